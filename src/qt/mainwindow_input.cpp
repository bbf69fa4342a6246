// SPDX-License-Identifier: MIT
// What the main window hears before its controls do: every key, the presses on the lists and
// the server descriptions, the menu key, where the focus goes and the what's-this clicks.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "app/program.h"
#include "core/context.h"
#include "platform/dialogs.h"
#include "qt/mainwindow.h"
#include "qt/mainwindow_parts.h"
#include "qt/qtkeys.h"

namespace zorvik::qt {

void MainWindow::focusMoved(QWidget* now) {
  if (refreshing_ || dying_ || !now || now->window() != this) return;
  std::string name;
  for (const QWidget* w = now; w && w != this && name.empty(); w = w->parentWidget())
    for (const auto& [n, c] : controls_)
      if (c == w) name = n;
  program_.props().focusedControl = name;
}

void MainWindow::keyPreview(QObject* receiver, const QKeyEvent& key) {
  SettingsWindow& props = program_.props();
  RequestPages& pages = program_.pages();
  const Key code = ProgramKey(key);
  const KeyModifiers held = ProgramModifiers(key.modifiers());
  act([&] { props.onKeyDown(code, held); });
  if (receiver == hotList_)
    act([&] { pages.onHotListKey(code); });
  else if (receiver == searchButton_)
    act([&] { pages.onSearchKey(code); });
  if (key.key() == Qt::Key_F1 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    const int context = helpContextOf(qobject_cast<QWidget*>(receiver));
    Context& ctx = program_.ctx();
    act([&] {
      if (ctx.ports.dialogs) ctx.ports.dialogs->showHelp(context);
    });
  }
}

namespace {

// Ctrl+Tab and Ctrl+PageDown: the next page; Ctrl+Shift+Tab and Ctrl+PageUp: the one before.
int PageStep(const QKeyEvent& key) {
  const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
  if (!(held & Qt::ControlModifier) || (held & (Qt::AltModifier | Qt::MetaModifier))) return 0;
  const bool shift = (held & Qt::ShiftModifier) != 0;
  switch (key.key()) {
    case Qt::Key_Tab:
      return shift ? -1 : 1;
    case Qt::Key_Backtab:  // Shift+Tab comes as this
      return -1;
    case Qt::Key_PageDown:
      return shift ? 0 : 1;
    case Qt::Key_PageUp:
      return shift ? 0 : -1;
    default:
      return 0;
  }
}

bool IsMenuKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
  return (key.key() == Qt::Key_Menu && held == Qt::NoModifier) ||
         (key.key() == Qt::Key_F10 && held == Qt::ShiftModifier);
}

bool IsPressKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
  return held == Qt::NoModifier &&
         (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Space);
}

constexpr ServerRole kInfoRoles[] = {ServerRole::Pages, ServerRole::Binary, ServerRole::Ftp};

}  // namespace

bool MainWindow::keyCommand(QWidget* receiver, const QKeyEvent& key) {
  // The pages from anywhere in the window: Qt's notebook hears these only from within itself.
  if (const int step = PageStep(key)) {
    const int n = pages_->count();
    if (n > 0) pages_->setCurrentIndex((pages_->currentIndex() + step + n) % n);
    return true;
  }
  for (auto [lst, popup] :
       {std::pair{historyList_, historyMenu_}, std::pair{queueList_, queueMenu_}})
    if (lst && receiver == lst && IsMenuKey(key)) {
      listMenuKey(lst, popup);
      return true;
    }
  // A server description opens by keyboard as by a click.
  for (int i = 0; i < 3; ++i)
    if (receiver == infoLabels_[i] && IsPressKey(key)) {
      SettingsWindow& props = program_.props();
      act([&] { props.onServerInfoClicked(kInfoRoles[i]); });
      return true;
    }
  return false;
}

void MainWindow::listMenuKey(QListView* lst, QMenu* popup) {
  if (popup->isVisible()) return;
  RequestPages& pages = program_.pages();
  const bool history = lst == historyList_;
  act([&] {
    if (history)
      pages.onHistoryMenuKey();
    else
      pages.onQueueMenuKey();
  });
  const ListView& view = history ? program_.props().historyList : program_.props().queueList;
  const QModelIndex item =
      view.hasSelection() ? lst->model()->index(view.itemIndex, 0) : QModelIndex();
  if (!(history ? pages.historyMenuArmed : pages.queueMenuArmed) || !item.isValid()) return;
  popup->popup(lst->viewport()->mapToGlobal(lst->visualRect(item).center()));
  // Opened by a key, the menu starts on its first command for the keys (and a screen reader).
  if (!popup->actions().isEmpty()) popup->setActiveAction(popup->actions().front());
}

void MainWindow::listMouseDown(QListView* lst, QMenu* popup, const QPoint& pos,
                               Qt::MouseButton pressed) {
  RequestPages& pages = program_.pages();
  const QModelIndex at = lst->indexAt(pos);
  const int row = at.isValid() ? at.row() : -1;
  const bool history = lst == historyList_;
  act([&] {
    if (history)
      pages.onHistoryMouseDown(row);
    else
      pages.onQueueMouseDown(row);
  });
  lst->setFocus(Qt::MouseFocusReason);
  const bool armed = history ? pages.historyMenuArmed : pages.queueMenuArmed;
  if (pressed == Qt::RightButton && armed) popup->popup(lst->viewport()->mapToGlobal(pos));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::Quit) {
    // The program is ending (Unload, the installer's flag): Qt closes the windows on the way,
    // and that close is no user's. Asked as one, the window would cancel and refuse, and Qt
    // would then keep the program running.
    quitting_ = true;
    QTimer::singleShot(0, this, [this] { quitting_ = false; });
    return false;
  }
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress: {
      // Once per key: at the control that has the focus, before it sees the key.
      QWidget* focus = focusWidget();
      if (w->window() != this || (focus ? w != focus : w != this)) break;
      const auto& key = *static_cast<QKeyEvent*>(event);
      keyPreview(w, key);
      if (key.key() == Qt::Key_F1) return true;
      return keyCommand(w, key);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      // The program decides what a press on these lists selects, and the menu comes only when
      // it says so: Qt's own handling of the clicks would select on its own.
      const bool history = historyList_ && w == historyList_->viewport();
      const bool queue = queueList_ && w == queueList_->viewport();
      const auto& mouse = *static_cast<QMouseEvent*>(event);
      if (history || queue) {
        if (event->type() == QEvent::MouseMove && mouse.buttons() == Qt::NoButton) break;
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
          listMouseDown(history ? historyList_ : queueList_, history ? historyMenu_ : queueMenu_,
                        mouse.position().toPoint(), mouse.button());
        return true;
      }
      if (event->type() == QEvent::MouseButtonRelease && mouse.button() == Qt::LeftButton &&
          w->rect().contains(mouse.position().toPoint())) {
        for (int i = 0; i < 3; ++i)
          if (w == infoLabels_[i]) {
            SettingsWindow& props = program_.props();
            act([&] { props.onServerInfoClicked(kInfoRoles[i]); });
            return true;
          }
      }
      break;
    }
    case QEvent::ContextMenu: {
      // The menu key as the desktop tells it (X11 sends this before the key itself).
      const auto& menuEvent = *static_cast<QContextMenuEvent*>(event);
      if (menuEvent.reason() != QContextMenuEvent::Keyboard) break;
      for (auto [lst, popup] :
           {std::pair{historyList_, historyMenu_}, std::pair{queueList_, queueMenu_}}) {
        if (!lst || (w != lst && w != lst->viewport())) continue;
        listMenuKey(lst, popup);
        return true;
      }
      break;
    }
    case QEvent::FocusIn:
      // Before the control hears of it: what it does on getting the focus (a list selects its
      // first line) must not bring the focus back to where the program last put it.
      focusMoved(w);
      break;
    case QEvent::QueryWhatsThis:
      if (w->window() != this) break;
      event->accept();  // every control has a topic, the contents at least
      return true;
    case QEvent::WhatsThis: {
      if (w->window() != this) break;
      // The help opens once the what's-this mode has ended; left unaccepted, the mode ends at
      // the button's release.
      const int context = helpContextOf(w);
      QTimer::singleShot(0, this, [this, context] {
        Context& ctx = program_.ctx();
        act([&] {
          if (ctx.ports.dialogs) ctx.ports.dialogs->showHelp(context);
        });
      });
      event->ignore();
      return true;
    }
    default:
      break;
  }
  return false;
}

}  // namespace zorvik::qt

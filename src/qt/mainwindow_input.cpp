// SPDX-License-Identifier: MIT
// What the main window hears before its controls do: every key, the presses on the lists and
// the server descriptions, the menu key, where the focus goes and the what's-this clicks.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <tuple>

#include "app/program.h"
#include "core/context.h"
#include "platform/dialogs.h"
#include "qt/mainwindow.h"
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

void MainWindow::listMouseDown(QListWidget* lst, QMenu* popup, const QPoint& pos,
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
      break;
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
        const ServerRole roles[] = {ServerRole::Pages, ServerRole::Binary, ServerRole::Ftp};
        for (int i = 0; i < 3; ++i)
          if (w == infoLabels_[i]) {
            SettingsWindow& props = program_.props();
            act([&] { props.onServerInfoClicked(roles[i]); });
            return true;
          }
      }
      break;
    }
    case QEvent::ContextMenu: {
      // The menu key: the menu of the line the last press armed.
      const auto& menuEvent = *static_cast<QContextMenuEvent*>(event);
      if (menuEvent.reason() != QContextMenuEvent::Keyboard) break;
      RequestPages& pages = program_.pages();
      for (auto [lst, popup, armed] :
           {std::tuple{historyList_, historyMenu_, pages.historyMenuArmed},
            std::tuple{queueList_, queueMenu_, pages.queueMenuArmed}}) {
        if (!lst || (w != lst && w != lst->viewport())) continue;
        QListWidgetItem* item = lst->currentItem();
        if (armed && item)
          popup->popup(lst->viewport()->mapToGlobal(lst->visualItemRect(item).center()));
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

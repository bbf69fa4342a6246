// SPDX-License-Identifier: MIT
#include "qt/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/program.h"
#include "diag/error.h"
#include "qt/mainwindow_parts.h"
#include "qt/qtwindows.h"
#include "qt/trayicon.h"

namespace zorvik::qt {

MainWindow::MainWindow(Program& program, QtWindows& windows)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowContextHelpButtonHint),
      program_(program),
      windows_(windows) {
  setObjectName(QStringLiteral("settingsWindow"));
  setWindowTitle(QStringLiteral("Zorvik"));
  setWindowIcon(TrayIcon::BrightIcon());

  pages_ = new Notebook;
  pages_->setObjectName(QStringLiteral("pages"));
  const std::pair<QWidget* (MainWindow::*)(), const char*> order[] = {
      {&MainWindow::buildGeneral, "General"},       {&MainWindow::buildMyDetails, "My Details"},
      {&MainWindow::buildServers, "Servers"},       {&MainWindow::buildHistory, "History"},
      {&MainWindow::buildQueue, "Queued Requests"}, {&MainWindow::buildHotList, "Hot List"},
      {&MainWindow::buildReceived, "Received"},     {&MainWindow::buildPreferences, "Preferences"},
      {&MainWindow::buildFriend, "Friend"},         {&MainWindow::buildAbout, "About"},
  };
  for (const auto& [build, caption] : order) {
    QWidget* page = (this->*build)();
    page->setAccessibleName(QString::fromUtf8(caption));
    pages_->addTab(page, caption);
  }

  // The client area never gets smaller than the notebook was drawn for (unless the screen is
  // smaller still); the layouts may make it larger (a bigger desktop font), and the window is
  // never resized by hand.
  body_ = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->addWidget(pages_, 1);
  bodyLayout->addWidget(buildButtons());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(body_);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  fitScreen();
  outer->activate();  // the size is known before the first show, for centring the window

  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    SettingsWindow& props = program_.props();
    act([&] {
      props.activePage = static_cast<Page>(index);
      props.onPageChanged();
    });
  });
  // The window sees every key before the control that has the focus, where the focus goes,
  // and the clicks on its lists and labels.
  qApp->installEventFilter(this);

  windows_.attachMain(this);
  windows_.onStateChanged = [this] { refresh(); };
  refresh();
}

MainWindow::~MainWindow() {
  // The filter and both links to windows_ are taken away first, so that no event or state change
  // comes in while the controls are being deleted.
  qApp->removeEventFilter(this);
  windows_.onStateChanged = nullptr;
  windows_.attachMain(nullptr);
  // The controls go while the members their signals reach are still here; what they report
  // on the way out is no user's doing.
  dying_ = true;
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QWidget* MainWindow::buildButtons() {
  SettingsWindow& p = program_.props();
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addStretch(1);
  h->addWidget(
      makeButton("btnOk", "&Ok", "Confirm the changes you made", p.okButton, [&p] { p.onOk(); }));
  h->addWidget(makeButton("btnCancel", "&Cancel", "Close without changes", p.cancelButton,
                          [&p] { p.onCancel(); }));
  h->addWidget(makeButton("btnUnload", "&Unload", "Remove Zorvik from memory", p.unloadButton,
                          [&p] { p.onUnload(); }));
  h->addWidget(makeButton("btnHelp", "&Help", nullptr, p.helpButton, [&p] { p.onHelp(); }));
  h->addWidget(makeButton("btnDecoderTools", "UUD&ecoder", "For processing files received",
                          p.joinerButton, [this] { program_.onJoiner(); }));
  return row;
}

// --- Showing the state -------------------------------------------------------------------------

void MainWindow::refresh() {
  // A widget changed here may report back into a refresh; that one waits for this one.
  if (refreshing_) {
    refreshAgain_ = true;
    return;
  }
  refreshing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{refreshing_};
  SettingsWindow& p = program_.props();
  do {
    refreshAgain_ = false;
    // Changing the page moves Qt's focus; what the system asked for is put back afterwards.
    const std::string focus = p.focusedControl;
    const int page = static_cast<int>(p.activePage);
    if (pages_->currentIndex() != page) {
      const QSignalBlocker block(pages_);
      pages_->setCurrentIndex(page);
    }
    for (auto& show : shows_) show();
    applyDefaults();
    applyFocus(focus);
    p.focusedControl = focus;
  } while (refreshAgain_);
}

void MainWindow::applyDefaults() {
  // This works in both directions: a button that Qt has made the default is set back when its
  // state does not ask for it.
  for (auto& [b, state] : buttons_)
    if (b && b->isDefault() != state->isDefault) b->setDefault(state->isDefault);
}

void MainWindow::applyFocus(const std::string& name) {
  // An empty or unknown name leaves the focus where it is.
  QWidget* w = control(name);
  if (!w) return;
  if (auto* box = qobject_cast<QGroupBox*>(w)) {
    // A radio group takes the focus on its selected button, else its first.
    const auto buttons = box->findChildren<QRadioButton*>();
    if (buttons.isEmpty()) return;
    // The first button stands in when none is checked; the loop replaces it with the checked one.
    w = buttons.front();
    for (QRadioButton* b : buttons)
      if (b->isChecked()) w = b;
  }
  // Skipped when the focus is already there, so that a refresh does not set off focus handling
  // again.
  if (focusWidget() != w) w->setFocus(Qt::OtherFocusReason);
}

QWidget* MainWindow::control(const std::string& name) const {
  // An empty focusedControl means that no named control has the focus.
  if (name.empty()) return nullptr;
  for (const auto& [n, w] : controls_)
    if (n == name) return w;
  return nullptr;
}

void MainWindow::fitScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  // Within the screen's free part, less the frame a window manager puts round the window.
  // Before the first show the frame is not known yet: an allowance as large as a common one
  // keeps the size the window is placed by the size it is shown at.
  constexpr int kFrameAllowance = 16;
  const QSize frame = frameGeometry().size() - size();
  const QSize room =
      screen->availableGeometry().size() -
      QSize(std::max(frame.width(), kFrameAllowance), std::max(frame.height(), kFrameAllowance));
  body_->setMinimumSize(std::min(640, room.width()), std::min(342, room.height()));
  const QMargins around = body_->layout()->contentsMargins();
  pages_->setWidest(room.width() - around.left() - around.right());
}

void MainWindow::setVisible(bool visible) {
  if (visible) fitScreen();  // the screen may have changed since the window was drawn
  QDialog::setVisible(visible);
  // Showing a dialog makes its first button the default when none is; only the program says.
  if (visible) applyDefaults();
}

// --- User actions ------------------------------------------------------------------------------

void MainWindow::act(const std::function<void()>& handler) {
  if (dying_) return;
  if (handler) program_.Event(kSettingsWindowPlace, handler);
  // Also after a handler that failed part way: what it changed shows.
  program_.Event(kSettingsWindowPlace, [this] { refresh(); });
}

void MainWindow::reject() {
  // Esc: the Cancel button's work; the program hides the window.
  SettingsWindow& props = program_.props();
  act([&] { props.onCancel(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (quitting_) {
    event->accept();
    return;
  }
  bool mayClose = false;
  act([&] { mayClose = program_.onCloseQuery(); });
  if (mayClose)
    event->accept();
  else
    event->ignore();
}

void MainWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Once the minimising is done (showMinimized shows the window after setting the state).
  QTimer::singleShot(0, this, [this] {
    if (!isMinimized()) return;
    SettingsWindow& props = program_.props();
    act([&] { props.onResize(true); });
    // Hidden instead: shown again, it comes back as it was.
    if (!isVisible()) setWindowState(windowState() & ~Qt::WindowMinimized);
  });
}

void MainWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  SettingsWindow& props = program_.props();
  act([&] { props.onShow(); });
}

}  // namespace zorvik::qt

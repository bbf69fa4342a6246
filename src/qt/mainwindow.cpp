// SPDX-License-Identifier: MIT
#include "qt/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

#include "app/autostart.h"
#include "app/program.h"
#include "core/context.h"
#include "diag/error.h"
#include "platform/dialogs.h"
#include "qt/qttext.h"
#include "qt/qtwindows.h"
#include "qt/trayicon.h"

namespace zorvik::qt {

namespace {

// The help topics F1 asks for; a widget without one takes the first of its parents'.
struct HelpEntry {
  const char* name;
  int context;
};
constexpr HelpEntry kHelpContexts[] = {
    {"optEnabled", 2},
    {"optConfirm", 3},
    {"chkCheckHistory", 17},
    {"txtURL", 22},
    {"btnGo", 22},
    {"txtEmail", 2000},
    {"txtSMTP", 2001},
    {"cboHTTPServersPages", 4},
    {"cboHTTPServersBinary", 6},
    {"cboFTPservers", 7},
    {"lstHistory", 9},
    {"grpAddToQueue", 25},
    {"chkOnFailure", 26},
    {"chkNotEnabled", 27},
    {"chkNever", 28},
    {"btnSend", 29},
    {"optBinaryFormat", 7550},
    {"grpSplitting", 7550},
    {"chkNoSplit", 7550},
    {"lblChunkSize", 7550},
    {"medChunksize", 7550},
    {"btnUnload", 19},
    {"TabSheet1", 4000},
    {"TabSheet3", 4002},
    {"TabSheet4", 4003},
    {"TabSheet5", 4004},
};

std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

// Plain text broken into lines in a box of its own size: so many average characters wide and
// as high as the text needs there (or a set number of lines). The window's size is then the
// same whatever page is on show; a label that fits its height to the width the layout gives
// it makes the fixed window jump between pages.
class WrappedText final : public QLabel {
 public:
  WrappedText(const QString& text, int chars, int lines = 0) : chars_(chars), lines_(lines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
  }
  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override {
    const int w = fontMetrics().averageCharWidth() * chars_;
    const int h = lines_ > 0 ? fontMetrics().lineSpacing() * lines_ + 2 * margin()
                             : QLabel::heightForWidth(w);
    return {w, h};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  int chars_;
  int lines_;
};

// Static text of the window's own: never markup.
QLabel* Text(const QString& caption) {
  auto* l = new QLabel(caption);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// The key as Windows numbers it (0 for keys the program has no use for).
int WindowsKeyCode(const QKeyEvent& e) {
  const int k = e.key();
  const bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? 0x60 + (k - Qt::Key_0) : k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Meta:
      return 91;
    case Qt::Key_Menu:
      return 93;
    case Qt::Key_Asterisk:
      return keypad ? 106 : 0;
    case Qt::Key_Plus:
      return keypad ? kKeyAdd : 0xBB;
    case Qt::Key_Equal:
      return 0xBB;
    case Qt::Key_Comma:
      return 0xBC;
    case Qt::Key_Minus:
      return keypad ? 109 : 0xBD;
    case Qt::Key_Period:
      return keypad ? 110 : 0xBE;
    case Qt::Key_Slash:
      return keypad ? 111 : 0xBF;
    case Qt::Key_NumLock:
      return 144;
    case Qt::Key_ScrollLock:
      return 145;
    default:
      return 0;
  }
}

ShiftState ShiftOf(Qt::KeyboardModifiers m) {
  ShiftState s;
  s.shift = (m & Qt::ShiftModifier) != 0;
  s.alt = (m & Qt::AltModifier) != 0;
  s.ctrl = (m & Qt::ControlModifier) != 0;
  return s;
}

void ShowLabel(QLabel* l, const LabelControl& state) {
  const QString text = ScreenText(state.caption);
  if (l->text() != text) l->setText(text);
  l->setEnabled(state.enabled);
}

}  // namespace

MainWindow::MainWindow(Program& program, QtWindows& windows)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowContextHelpButtonHint),
      program_(program),
      windows_(windows) {
  setObjectName(QStringLiteral("frmProps"));
  setWindowTitle(QStringLiteral("Zorvik"));
  setWindowIcon(TrayIcon::BrightIcon());

  pages_ = new QTabWidget;
  pages_->setObjectName(QStringLiteral("PageControl1"));
  // Every tab in sight while the screen has room; past that their captions are shortened.
  pages_->setUsesScrollButtons(false);
  pages_->setElideMode(Qt::ElideRight);
  const std::pair<QWidget* (MainWindow::*)(), const char*> order[] = {
      {&MainWindow::buildGeneral, "General"},
      {&MainWindow::buildMyDetails, "My Details"},
      {&MainWindow::buildServers, "Servers"},
      {&MainWindow::buildHistory, "History"},
      {&MainWindow::buildQueue, "Queued Requests"},
      {&MainWindow::buildHotList, "Hot List"},
      {&MainWindow::buildPreferences, "Preferences"},
      {&MainWindow::buildFriend, "Friend"},
      {&MainWindow::buildAbout, "About"},
  };
  for (const auto& [build, caption] : order) pages_->addTab((this->*build)(), caption);

  // The client area never gets smaller than the notebook was drawn for; the layouts may make
  // it larger (a bigger desktop font), and the window is never resized by hand.
  auto* body = new QWidget;
  body->setMinimumSize(640, 342);
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->addWidget(pages_, 1);
  bodyLayout->addWidget(buildButtons());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(body);
  outer->setSizeConstraint(QLayout::SetFixedSize);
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
  qApp->removeEventFilter(this);
  windows_.onStateChanged = nullptr;
  windows_.attachMain(nullptr);
  // The controls go while the members their signals reach are still here; what they report
  // on the way out is no user's doing.
  dying_ = true;
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// --- Building ---------------------------------------------------------------------------------

QPushButton* MainWindow::makeButton(const char* name, const char* caption, const char* hint,
                                    ButtonControl& state, std::function<void()> handler) {
  auto* b = new QPushButton(QString::fromUtf8(caption));
  b->setObjectName(QString::fromUtf8(name));
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  connect(b, &QPushButton::clicked, this, [this, handler = std::move(handler)] { act(handler); });
  shows_.push_back([b, &state] { b->setEnabled(state.enabled); });
  buttons_.emplace_back(b, &state);
  controls_.emplace_back(name, b);
  return b;
}

QCheckBox* MainWindow::makeCheck(const char* name, const char* caption, const char* hint,
                                 CheckControl& state, std::function<void()> handler) {
  auto* c = new QCheckBox(QString::fromUtf8(caption));
  c->setObjectName(QString::fromUtf8(name));
  if (hint) c->setToolTip(QString::fromUtf8(hint));
  connect(c, &QCheckBox::clicked, this, [this, &state, handler = std::move(handler)](bool on) {
    act([&] {
      state.checked = on;
      if (handler) handler();
    });
  });
  shows_.push_back([c, &state] {
    c->setChecked(state.checked);
    c->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, c);
  return c;
}

QLineEdit* MainWindow::makeEdit(const char* name, const char* hint, EditControl& state,
                                std::function<void(const std::string&)> handler) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromUtf8(name));
  if (hint) e->setToolTip(QString::fromUtf8(hint));
  connect(e, &QLineEdit::textEdited, this,
          [this, handler = std::move(handler)](const QString& text) {
            const std::string bytes = Bytes(text);
            act([&] { handler(bytes); });
          });
  shows_.push_back([e, &state] {
    const QString text = ScreenText(state.text);
    if (e->text() != text) e->setText(text);  // an equal text keeps the cursor where it is
    e->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, e);
  return e;
}

QGroupBox* MainWindow::makeRadios(const char* name, const char* caption, const char* hint,
                                  const std::vector<const char*>& items, int columns,
                                  RadioControl& state, std::function<void()> handler) {
  auto* box = new QGroupBox(QString::fromUtf8(caption));
  box->setObjectName(QString::fromUtf8(name));
  if (hint) box->setToolTip(QString::fromUtf8(hint));
  auto* grid = new QGridLayout(box);
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(items[static_cast<std::size_t>(i)]));
    group->addButton(r, i);
    grid->addWidget(r, i / columns, i % columns);
  }
  connect(group, &QButtonGroup::idClicked, this,
          [this, &state, handler = std::move(handler)](int id) {
            act([&] {
              state.select(id);
              if (handler) handler();
            });
          });
  shows_.push_back([box, group, &state] {
    QAbstractButton* want = group->button(state.itemIndex);
    if (!want) {
      if (QAbstractButton* on = group->checkedButton()) {
        group->setExclusive(false);  // an exclusive group keeps one button on
        on->setChecked(false);
        group->setExclusive(true);
      }
    } else if (!want->isChecked()) {
      want->setChecked(true);
    }
    box->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, box);
  return box;
}

QComboBox* MainWindow::makeCombo(const char* name, ListControl& state,
                                 std::function<void()> handler) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromUtf8(name));
  c->setEditable(false);
  // Server names come from a data file: their length must not decide the window's width.
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(28);
  connect(c, &QComboBox::activated, this, [this, &state, handler = std::move(handler)](int i) {
    act([&] {
      state.itemIndex = i;
      handler();
    });
  });
  shows_.push_back([c, &state, shown = std::vector<std::string>()]() mutable {
    const QSignalBlocker block(c);
    if (shown != state.items) {
      c->clear();
      for (const auto& item : state.items) c->addItem(ScreenText(item));
      shown = state.items;
    }
    const int n = c->count();
    const int want = state.itemIndex >= 0 && state.itemIndex < n ? state.itemIndex : -1;
    if (c->currentIndex() != want) c->setCurrentIndex(want);
    c->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, c);
  return c;
}

QListWidget* MainWindow::makeList(const char* name, ListControl& state,
                                  std::function<void()> handler) {
  auto* l = new QListWidget;
  l->setObjectName(QString::fromUtf8(name));
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setUniformItemSizes(true);
  l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // the bar's value is the top line
  connect(l, &QListWidget::currentRowChanged, this,
          [this, &state, handler = std::move(handler)](int row) {
            if (refreshing_) return;
            act([&] {
              state.itemIndex = row;
              if (handler) handler();
            });
          });
  connect(l->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, &state](int top) {
    if (!refreshing_ && !dying_) state.topIndex = top;
  });
  shows_.push_back([l, &state, shown = std::vector<std::string>(), top = -1]() mutable {
    const QSignalBlocker block(l);
    bool rebuilt = false;
    if (shown != state.items) {
      l->clear();
      QStringList texts;
      texts.reserve(static_cast<qsizetype>(state.items.size()));
      for (const auto& item : state.items) texts << ScreenText(item);
      l->addItems(texts);  // items are plain text: a line holding markup shows as typed
      shown = state.items;
      rebuilt = true;
    }
    const int n = l->count();
    if (n > 0 && (rebuilt || state.topIndex != top))
      l->scrollToItem(l->item(std::clamp(state.topIndex, 0, n - 1)),
                      QAbstractItemView::PositionAtTop);
    top = state.topIndex;
    const int want = state.itemIndex >= 0 && state.itemIndex < n ? state.itemIndex : -1;
    if (want < 0) {
      if (l->currentRow() != -1 || !l->selectedItems().isEmpty()) {
        l->setCurrentRow(-1);
        l->clearSelection();
      }
    } else if (l->currentRow() != want || !l->item(want)->isSelected()) {
      l->setCurrentRow(want);
      l->scrollToItem(l->item(want));
    }
    l->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, l);
  return l;
}

QLabel* MainWindow::makeLabel(const char* name, LabelControl& state, QWidget* buddy, QLabel* l) {
  if (!l) l = new QLabel;
  l->setObjectName(QString::fromUtf8(name));
  l->setTextFormat(Qt::PlainText);
  if (buddy) l->setBuddy(buddy);
  shows_.push_back([l, &state] { ShowLabel(l, state); });
  ShowLabel(l, state);
  controls_.emplace_back(name, l);
  return l;
}

QMenu* MainWindow::makeMenu(
    const char* name, QWidget* owner,
    const std::vector<std::pair<const char*, std::function<void()>>>& items) {
  auto* m = new QMenu(owner);
  m->setObjectName(QString::fromUtf8(name));
  for (const auto& [caption, handler] : items) {
    QAction* a = m->addAction(QString::fromUtf8(caption));
    connect(a, &QAction::triggered, this, [this, handler = handler] { act(handler); });
  }
  return m;
}

QWidget* MainWindow::buildGeneral() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet1"));
  auto* v = new QVBoxLayout(page);

  auto* top = new QHBoxLayout;
  QGroupBox* enabled =
      makeRadios("optEnabled", "Enabled", "When to make Zorvik active", {"Y&es", "&No"}, 2,
                 p.enabledChoice, [&p] { p.onEnabledChoice(); });
  QGroupBox* confirm =
      makeRadios("optConfirm", "When requesting files or pages", "User confirmation of requests",
                 {"&Ask me to confirm all requests", "Ask me to confirm &ZIP and EXE files only",
                  "&Just do it"},
                 1, p.confirmChoice, nullptr);
  top->addWidget(enabled, 0, Qt::AlignTop);
  top->addWidget(confirm, 1);
  v->addLayout(top);

  v->addWidget(makeCheck("chkCheckHistory", "Don't &repeat requests",
                         "Check History for duplicates", p.dontRepeatBox, nullptr));

  v->addWidget(
      Text(QStringLiteral("Manual entry: Type a URL from a book, magazine, etc. and press Go")));
  auto* manual = new QHBoxLayout;
  manual->addWidget(makeEdit("txtURL", nullptr, p.urlEdit,
                             [&p](const std::string& text) { p.urlEdit.text = text; }),
                    1);
  Dispatcher& dispatcher = program_.dispatcher();
  manual->addWidget(
      makeButton("btnGo", "&Go", nullptr, p.goButton, [&dispatcher] { dispatcher.onGo(); }));
  v->addLayout(manual);

  auto* tips = new QGroupBox(QStringLiteral("Tip Of The Day"));
  auto* t = new QHBoxLayout(tips);
  t->addWidget(makeCheck("chkShowTips", "Enabled", nullptr, p.showTipsBox,
                         [this] { program_.onShowTipsClicked(); }));
  t->addWidget(
      makeButton("btnNow", "Now", nullptr, p.tipNowButton, [this] { program_.onTipNow(); }));
  t->addStretch(1);
  v->addWidget(tips);
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildMyDetails() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet2"));
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox(QStringLiteral(
      "Where to return files and pages. Check the SMTP settings with your Service Provider"));
  detailsForm_ = new QFormLayout(group);
  QLineEdit* email =
      makeEdit("txtEmail", "Your e-mail address for delivery of pages and files", p.addressEdit,
               [&p](const std::string& text) { p.setTxtEmail(text); });
  QLineEdit* smtp = makeEdit("txtSMTP", "The mail server used to send mail", p.smtpServerEdit,
                             [&p](const std::string& text) { p.setTxtSMTP(text); });
  detailsForm_->addRow(makeLabel("StaticText2", p.addressLabel, email), email);
  detailsForm_->addRow(makeLabel("StaticText3", p.smtpServerLabel, smtp), smtp);
  // The login, below the server; the password goes to the desktop's keyring only.
  QComboBox* security = makeCombo("cboSecurity", p.securityChoice, [] {});
  security->setToolTip(QStringLiteral(
      "How the mail is protected: STARTTLS on port 587, TLS on port 465 (your provider says)"));
  detailsForm_->addRow(makeLabel("lblSecurity", p.securityLabel, security), security);
  QLineEdit* user =
      makeEdit("txtSMTPUser", "Your login at the mail server; empty: none", p.smtpUserEdit,
               [&p](const std::string& t) { p.smtpUserEdit.text = t; });
  detailsForm_->addRow(makeLabel("lblSMTPUser", p.smtpUserLabel, user), user);
  const auto askPassword = [this](const std::string& prompt) -> std::optional<std::string> {
    bool ok = false;
    const QString typed = QInputDialog::getText(this, QStringLiteral("Password"),
                                                ScreenText(prompt), QLineEdit::Password, {}, &ok);
    if (!ok) return std::nullopt;
    return Bytes(typed);
  };
  detailsForm_->addRow(
      QString(),
      makeButton("btnPassword", "&Password...", "Keep the password in the desktop's keyring",
                 p.passwordButton, [&p, askPassword] { p.onPassword(askPassword); }));
  v->addWidget(group);
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildServers() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet3"));
  auto* v = new QVBoxLayout(page);
  auto* group =
      new QGroupBox(QStringLiteral("The \"ByMail\" severs used to fetch files and pages"));
  auto* grid = new QGridLayout(group);
  grid->setColumnStretch(1, 1);
  struct Role {
    const char* caption;
    const char* list;
    const char* info;
    ListControl& state;
    LabelControl& infoState;
    void (SettingsWindow::*change)();
  };
  const Role roles[] = {
      {"Http (www) server for &pages", "cboHTTPServersPages", "infoHTTPServersPages",
       p.pagesServers, p.pagesServerInfo, &SettingsWindow::onPagesServerChanged},
      {"Http (www) server for progra&m/binary files", "cboHTTPServersBinary",
       "infoHTTPServersBinary", p.binaryServers, p.binaryServerInfo,
       &SettingsWindow::onBinaryServerChanged},
      {"&Ftp server", "cboFTPservers", "infoFTPservers", p.ftpServers, p.ftpServerInfo,
       &SettingsWindow::onFtpServerChanged},
  };
  int row = 0;
  for (int i = 0; i < 3; ++i) {
    const Role& r = roles[i];
    QComboBox* c = makeCombo(r.list, r.state, [&p, change = r.change] { (p.*change)(); });
    QLabel* caption = Text(QString::fromUtf8(r.caption));
    caption->setBuddy(c);
    // A description's length must not decide the window's size: three lines of it show,
    // and a click shows it whole.
    QLabel* info = makeLabel(r.info, r.infoState, nullptr, new WrappedText({}, 36, 3));
    info->setToolTip(QStringLiteral("Click to expand"));
    info->setCursor(Qt::PointingHandCursor);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoLabels_[i] = info;
    grid->addWidget(caption, row++, 0, 1, 2);
    grid->addWidget(c, row, 0, Qt::AlignTop);
    grid->addWidget(info, row++, 1);
  }
  v->addWidget(group);
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildHistory() {
  SettingsWindow& p = program_.props();
  RequestPages& pages = program_.pages();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet4"));
  auto* v = new QVBoxLayout(page);
  v->addWidget(Text(QStringLiteral("Right click a history item to access commands")));
  historyList_ = makeList("lstHistory", p.historyList, nullptr);
  v->addWidget(historyList_, 1);
  historyMenu_ = makeMenu("PopupMenu1", historyList_,
                          {{"&Show Detail", [&pages] { pages.onShowDetail(); }},
                           {"&Delete from History", [&pages] { pages.onDeleteFromHistory(); }},
                           {"Request &Again", [&pages] { pages.onRequestAgain(); }},
                           {"&Help", [&p] { p.onHelpMenu(); }}});
  return page;
}

QWidget* MainWindow::buildQueue() {
  SettingsWindow& p = program_.props();
  RequestPages& pages = program_.pages();
  Dispatcher& dispatcher = program_.dispatcher();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet5"));
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox(QStringLiteral("Add requests to queue"));
  group->setObjectName(QStringLiteral("grpAddToQueue"));
  auto* g = new QHBoxLayout(group);
  g->addWidget(
      makeCheck("chkOnFailure", "On &failure to send", nullptr, p.queueOnFailureBox, nullptr));
  g->addWidget(
      makeCheck("chkNotEnabled", "When Enabled is set to No", nullptr, p.queueWhenOffBox, nullptr));
  g->addWidget(makeCheck("chkNever", "&Never", nullptr, p.neverQueueBox,
                         [&p] { p.onNeverQueueReleased(); }));
  g->addStretch(1);
  v->addWidget(group);
  v->addWidget(Text(QStringLiteral("Right click a queued item to access commands")));
  queueList_ = makeList("lstQueue", p.queueList, nullptr);
  v->addWidget(queueList_, 1);
  queueMenu_ = makeMenu("PopupMenu2", queueList_,
                        {{"&Delete", [&pages] { pages.onDeleteQueued(); }},
                         {"Request &Now", [&pages] { pages.onRequestNow(); }},
                         {"Delete &All", [&pages] { pages.onDeleteAllQueued(); }}});
  auto* send = new QHBoxLayout;
  send->addStretch(1);
  send->addWidget(makeButton("btnSend", "&Send Queue", nullptr, p.sendQueueButton,
                             [&dispatcher] { dispatcher.onSendQueue(); }));
  v->addLayout(send);
  return page;
}

QWidget* MainWindow::buildHotList() {
  SettingsWindow& p = program_.props();
  RequestPages& pages = program_.pages();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tbsHot"));
  auto* v = new QVBoxLayout(page);
  auto* search = new QHBoxLayout;
  QLabel* look = Text(QStringLiteral("Look for: "));
  look->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  search->addWidget(look);
  search->addWidget(makeEdit("txtLookFor", nullptr, p.lookForEdit,
                             [&p, &pages](const std::string& text) {
                               p.lookForEdit.text = text;
                               pages.onLookForChanged();
                             }),
                    1);
  searchButton_ =
      makeButton("btnSearch", "Search", nullptr, p.searchButton, [&pages] { pages.onSearch(); });
  search->addWidget(searchButton_);
  search->addWidget(makeButton("btnRequest", "Request", nullptr, p.requestButton,
                               [&pages] { pages.onRequest(); }));
  v->addLayout(search);
  hotList_ = makeList("lstHot", p.hotList, [&pages] { pages.onHotListClicked(); });
  v->addWidget(hotList_, 1);
  return page;
}

QWidget* MainWindow::buildPreferences() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet6"));
  auto* v = new QVBoxLayout(page);
  v->addWidget(new WrappedText(QStringLiteral("IMPORTANT: This page allows you to express "
                                              "preferences. You will not always get the option "
                                              "you prefer because not all servers support all "
                                              "modes."),
                               72));
  v->addWidget(makeRadios("optBinaryFormat", " Binary file return format ", nullptr,
                          {"&UUencoded", "&MIME", "&Btoa"}, 3, p.binaryFormatChoice,
                          [&p] { p.onBinaryFormatChoice(); }));
  auto* split = new QGroupBox(QStringLiteral(" Splitting binary files into multiple e-mails "));
  split->setObjectName(QStringLiteral("grpSplitting"));
  auto* s = new QHBoxLayout(split);
  s->addWidget(makeCheck("chkNoSplit", "&Don't split", nullptr, p.noSplitBox,
                         [&p] { p.onNoSplitClicked(); }));
  s->addSpacing(fontMetrics().averageCharWidth() * 4);
  QLineEdit* size =
      makeEdit("medChunksize", nullptr, p.chunkSizeEdit, [&p](const std::string& text) {
        p.chunkSizeEdit.text = text;
        p.onChunkSizeChanged();
      });
  // Digits only; the program turns the text into a number and judges it.
  size->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), size));
  size->setMaximumWidth(fontMetrics().averageCharWidth() * 12);
  s->addWidget(makeLabel("lblChunkSize", p.chunkSizeLabel, size));
  s->addWidget(size);
  s->addStretch(1);
  v->addWidget(split);
  // Whether the login entry is there is read as the page is built and after each click.
  ShowAutostart(p);
  v->addWidget(makeCheck("chkAutostart", "Start Zorvik when I &log in", nullptr, p.autostartBox,
                         [&p] { onAutostartClicked(p); }));
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildFriend() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tbsFriend"));
  auto* v = new QVBoxLayout(page);
  QLabel* heading = Text(QStringLiteral("Tell A Friend About Zorvik!"));
  heading->setAlignment(Qt::AlignCenter);
  QFont big = heading->font();  // the desktop's font, larger
  big.setBold(true);
  if (big.pointSizeF() > 0)
    big.setPointSizeF(big.pointSizeF() * 1.5);
  else
    big.setPixelSize(big.pixelSize() * 3 / 2);
  heading->setFont(big);
  v->addWidget(heading);
  v->addWidget(new WrappedText(QStringLiteral("We hope you like Zorvik so much you'll want to "
                                              "tell your friends about it. Fill in these details "
                                              "to send your friend details about Zorvik and where "
                                              "to get it."),
                               72));
  auto* form = new QFormLayout;
  auto field = [&](const char* name, const char* caption, EditControl& state,
                   void (SettingsWindow::*change)()) {
    QLineEdit* e = makeEdit(name, nullptr, state, [&p, &state, change](const std::string& text) {
      state.text = text;
      (p.*change)();
    });
    form->addRow(Text(QString::fromUtf8(caption)), e);
  };
  field("txtFName", "Friend's name: ", p.friendNameEdit, &SettingsWindow::onFriendNameChanged);
  field("txtFemail", "Friend's e-mail address: ", p.friendAddressEdit,
        &SettingsWindow::onFriendAddressChanged);
  field("txtMyName", "Your Name: ", p.myNameEdit, &SettingsWindow::onMyNameChanged);
  v->addLayout(form);
  auto* send = new QHBoxLayout;
  send->addStretch(1);
  send->addWidget(makeButton("btnFSend", "Send", nullptr, p.friendSendButton,
                             [this] { program_.onFriendSend(); }));
  v->addLayout(send);
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildAbout() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet7"));
  auto* v = new QVBoxLayout(page);
  v->addStretch(1);
  QLabel* version = Text(ScreenText(VersionText()));
  version->setObjectName(QStringLiteral("VersionLabel1"));
  version->setAlignment(Qt::AlignCenter);
  v->addWidget(version);
  QLabel* maker = Text(QStringLiteral("Written and looked after by the Zorvik developers"));
  maker->setAlignment(Qt::AlignCenter);
  v->addWidget(maker);
  auto* image = new QLabel;
  image->setObjectName(QStringLiteral("TrayIconImageBright"));
  image->setPixmap(TrayIcon::BrightIcon().pixmap(32, 32));
  image->setAlignment(Qt::AlignCenter);
  v->addWidget(image);
  QLabel* news = new WrappedText(
      QStringLiteral("News of Zorvik, tips and fresh server lists travel the way your pages do: "
                     "by mail. The newsletter you may ask for at the first start announces new "
                     "releases and where to request them, together with the other programs of "
                     "our software library; update files bring new servers and tips, and Zorvik "
                     "takes them in when you copy them. The tip of the day shows a new tip each "
                     "day."),
      72);
  news->setAlignment(Qt::AlignCenter);
  v->addWidget(news);
  v->addStretch(1);
  return page;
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
  h->addWidget(makeButton("btnDecoderTools", "UUDecoder", "For processing files received",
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
  for (auto& [b, state] : buttons_)
    if (b && b->isDefault() != state->isDefault) b->setDefault(state->isDefault);
}

void MainWindow::applyFocus(const std::string& name) {
  QWidget* w = control(name);
  if (!w) return;
  if (auto* box = qobject_cast<QGroupBox*>(w)) {
    // A radio group takes the focus on its selected button, else its first.
    const auto buttons = box->findChildren<QRadioButton*>();
    if (buttons.isEmpty()) return;
    w = buttons.front();
    for (QRadioButton* b : buttons)
      if (b->isChecked()) w = b;
  }
  if (focusWidget() != w) w->setFocus(Qt::OtherFocusReason);
}

QWidget* MainWindow::control(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (const auto& [n, w] : controls_)
    if (n == name) return w;
  return nullptr;
}

void MainWindow::setVisible(bool visible) {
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
  const int code = WindowsKeyCode(key);
  const ShiftState shift = ShiftOf(key.modifiers());
  act([&] { props.onKeyDown(code, shift); });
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

int MainWindow::helpContextOf(const QWidget* widget) const {
  if (widget == pages_ || widget == pages_->tabBar()) widget = pages_->currentWidget();
  for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
    const QString name = w->objectName();
    for (const auto& e : kHelpContexts)
      if (name == QLatin1String(e.name)) return e.context;
  }
  return 0;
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

// SPDX-License-Identifier: MIT
// The main window, offscreen, over the whole program with fake ports (the Qt window port
// excepted) and a scripted SMTP server: what it shows comes from the program's state, and what
// the user does there reaches the program's handlers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "diag/error.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "fakes/lines.h"
#include "qt/access.h"
#include "qt/mainwindow.h"
#include "qt/qtwindows.h"
#include "qt/testapp.h"
#include "qt/windowfixture.h"
#include "records/records.h"

// Failures name the texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zorvik {
namespace {

namespace fs = std::filesystem;

QApplication& App() { return test::KeptTestApp<QApplication>("test_qt_mainwindow"); }

// sendEvent delivers straight to the widget and returns once the event is handled, so a test can
// check the outcome on the next line without running the event loop. A line edit inserts the text,
// not the key code, so keys like Backspace are sent with the text left empty.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

// Qt's codes for letter and digit keys equal the upper-case character codes, so "x" goes out as
// Key_X with the text "x". No Shift is sent, even for capitals.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) Key(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

// The point is in the widget's own coordinates. For a list the widget must be its viewport, which
// draws the lines and takes the mouse. The release names the button but lists none as still held,
// as a real release does.
void Click(QWidget* w, QPoint at, Qt::MouseButton button) {
  const QPointF local(at);
  const QPointF global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// A list's rows as the user sees them.
int Count(const QListView* l) { return l->model()->rowCount(); }
QString Row(const QListView* l, int i) { return l->model()->index(i, 0).data().toString(); }
int CurrentRow(const QListView* l) { return l->currentIndex().row(); }  // none: -1
bool Selected(const QListView* l, int i) {
  return l->selectionModel()->isSelected(l->model()->index(i, 0));
}
QPoint RowCenter(const QListView* l, int i) {
  return l->visualRect(l->model()->index(i, 0)).center();
}

// The lines differ from one another, so a comparison shows which one a deletion took out.
const std::vector<std::string> kHistory = {
    "http://one.example/ via query@saildocs.com on 01/03/2023 10:00:00",
    "http://two.example/ via query@saildocs.com on 02/03/2023 10:00:00",
    "http://three.example/ via query@saildocs.com on 03/03/2023 10:00:00",
};

// Each test starts the program itself, once the folder holds what it needs.
class MainWindow : public test::WindowFixture {
 protected:
  void SetUp() override {
    App();
    storeSettings();
  }

  // As the tray's right click shows it.
  void show() {
    program->onTrayClick(TrayClick::RightClick);
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
  }

  QTabWidget* pages() { return get<QTabWidget>("pages"); }
  // The user picks the page's tab.
  void openPage(Page page) { pages()->setCurrentIndex(static_cast<int>(page)); }
  // The page a control is on.
  int pageOf(const QWidget* w) {
    for (int i = 0; i < pages()->count(); ++i)
      if (pages()->widget(i)->isAncestorOf(w)) return i;
    return -1;
  }
  QWidget* focused() { return window->focusWidget() ? window->focusWidget() : window.get(); }
  std::vector<std::string> dialogTexts() const { return env.dialogs.texts(); }
};

// A widget of another kind gives an empty text, which is why the rows for line edits such as
// txtEmail expect "" as their caption.
QString CaptionOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

// Separators are actions too and would add an entry with an empty text, so comparing the whole
// list also shows that the menu has none.
QStringList TextsOf(const QList<QAction*>& actions) {
  QStringList out;
  for (const QAction* a : actions) out << a->text();
  return out;
}

// findChildren gives the buttons in the order they were added to the box. Other tests pick a
// choice by that index, such as [1] for "&No" in optEnabled.
QStringList RadioCaptions(QGroupBox* box) {
  QStringList out;
  for (const QRadioButton* r : box->findChildren<QRadioButton*>()) out << r->text();
  return out;
}

// --- What the window holds -----------------------------------------------------------------

TEST_F(MainWindow, PagesControlsCaptionsAndHintsAreThoseOfTheProgram) {
  start();
  show();
  EXPECT_EQ(window->windowTitle(), "Zorvik");

  const QStringList tabs = {"General",  "My Details", "Servers",     "History", "Queued Requests",
                            "Hot List", "Received",   "Preferences", "Friend",  "About"};
  const QStringList pageNames = {"generalPage", "detailsPage", "serversPage",  "historyPage",
                                 "queuePage",   "hotListPage", "receivedPage", "preferencesPage",
                                 "friendPage",  "aboutPage"};
  ASSERT_EQ(pages()->count(), tabs.size());
  for (int i = 0; i < pages()->count(); ++i) {
    EXPECT_EQ(pages()->tabText(i), tabs[i]);
    EXPECT_EQ(pages()->widget(i)->objectName(), pageNames[i]);
  }

  struct Row {
    const char* page;  // empty: along the bottom, on every page
    const char* name;
    const char* caption;
    const char* hint;
  };
  const Row rows[] = {
      {"generalPage", "optEnabled", "Enabled", "When to make Zorvik active"},
      {"generalPage", "optConfirm", "When requesting files or pages",
       "User confirmation of requests"},
      {"generalPage", "chkCheckHistory", "Don't &repeat requests", "Check History for duplicates"},
      {"generalPage", "btnGo", "&Go", ""},
      {"generalPage", "chkShowTips", "Ena&bled", ""},
      {"generalPage", "btnNow", "No&w", ""},
      {"detailsPage", "lblEmail", "A&ddress", ""},
      {"detailsPage", "txtEmail", "", "Your e-mail address for delivery of pages and files"},
      {"detailsPage", "lblSMTP", "&SMTP server address", ""},
      {"detailsPage", "txtSMTP", "", "The mail server used to send mail"},
      {"serversPage", "grpServers", "The \"ByMail\" servers used to fetch files and pages", ""},
      {"serversPage", "infoHTTPServersPages", nullptr, "Click to expand"},
      {"serversPage", "infoHTTPServersBinary", nullptr, "Click to expand"},
      {"serversPage", "infoFTPservers", nullptr, "Click to expand"},
      {"queuePage", "grpAddToQueue", "Add requests to queue", ""},
      {"queuePage", "chkOnFailure", "On &failure to send", ""},
      {"queuePage", "chkNotEnabled", "&When Enabled is set to No", ""},
      {"queuePage", "chkNever", "&Never", ""},
      {"queuePage", "btnSend", "&Send Queue", ""},
      {"hotListPage", "btnSearch", "&Search", ""},
      {"hotListPage", "btnRequest", "&Request", ""},
      {"preferencesPage", "optBinaryFormat", " Binary file return format ", ""},
      {"preferencesPage", "grpSplitting", " Splitting binary files into multiple e-mails ", ""},
      {"preferencesPage", "chkNoSplit", "&Don't split", ""},
      {"preferencesPage", "lblChunkSize", "Chun&ksize (Kbytes)", ""},
      {"friendPage", "btnFSend", "&Send", ""},
      {"", "btnOk", "&Ok", "Confirm the changes you made"},
      {"", "btnCancel", "&Cancel", "Close without changes"},
      {"", "btnUnload", "&Unload", "Remove Zorvik from memory"},
      {"", "btnHelp", "&Help", ""},
      {"", "btnDecoderTools", "UUD&ecoder", "For processing files received"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget* w = get<QWidget>(r.name);
    if (!w) continue;
    if (*r.page)
      EXPECT_EQ(pages()->widget(pageOf(w))->objectName(), r.page);
    else
      EXPECT_EQ(pageOf(w), -1);
    if (r.caption) {
      EXPECT_EQ(CaptionOf(w), r.caption);
    }
    EXPECT_EQ(w->toolTip(), r.hint);
  }
  for (const char* edit : {"txtURL", "txtEmail", "txtSMTP", "txtLookFor", "medChunksize",
                           "txtFName", "txtFemail", "txtMyName"})
    EXPECT_NE(get<QLineEdit>(edit), nullptr);
  for (const char* list : {"lstHistory", "lstQueue", "lstHot"})
    EXPECT_NE(get<QListView>(list), nullptr);
  for (const char* combo : {"cboHTTPServersPages", "cboHTTPServersBinary", "cboFTPservers"})
    EXPECT_FALSE(get<QComboBox>(combo)->isEditable());

  EXPECT_EQ(RadioCaptions(get<QGroupBox>("optEnabled")), QStringList({"&Yes", "&No"}));
  EXPECT_EQ(RadioCaptions(get<QGroupBox>("optConfirm")),
            QStringList({"&Ask me to confirm all requests",
                         "Ask me to confirm &ZIP and EXE files only", "&Just do it"}));
  EXPECT_EQ(RadioCaptions(get<QGroupBox>("optBinaryFormat")),
            QStringList({"UUe&ncoded", "&MIME", "&Btoa"}));
  EXPECT_EQ(TextsOf(get<QMenu>("historyMenu")->actions()),
            QStringList({"&Show Detail", "&Delete from History", "Request &Again", "&Help"}));
  EXPECT_EQ(TextsOf(get<QMenu>("queueMenu")->actions()),
            QStringList({"&Delete", "Request &Now", "Delete &All"}));

  // The bottom row, left to right.
  int x = -1;
  for (const char* name : {"btnOk", "btnCancel", "btnUnload", "btnHelp", "btnDecoderTools"}) {
    const int at = get<QWidget>(name)->mapTo(window.get(), QPoint()).x();
    EXPECT_GT(at, x) << name;
    x = at;
  }
}

TEST_F(MainWindow, AboutPageShowsTheVersionOfTheBuildAndTheBrightImage) {
  start();
  auto* version = get<QLabel>("versionLabel");
  EXPECT_EQ(version->text().toStdString(), VersionText());
  EXPECT_TRUE(version->alignment() & Qt::AlignHCenter);
  EXPECT_FALSE(get<QLabel>("TrayIconImageBright")->pixmap().isNull());
}

// A fixed dialog border without minimise and maximise boxes, a client area of at least
// 640 x 342, and with a desktop font twice as large every control still gets the room it asks
// for.
TEST_F(MainWindow, FixedWindowThatGrowsWithTheDesktopFont) {
  start();
  // Placed by the size it is shown at.
  const QSize before = window->size();
  show();
  EXPECT_EQ(window->size(), before);
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowContextHelpButtonHint);

  const QFont normal = QApplication::font();
  // The first round checks the unchanged font, the second doubles it, say from 10 to 20 points.
  // Changing the application's font must make the open window lay itself out again.
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    QFont f = normal;
    f.setPointSizeF(normal.pointSizeF() * scale);
    QApplication::setFont(f);
    QApplication::processEvents();
    EXPECT_GE(window->width(), 640);
    EXPECT_GE(window->height(), 342);
    // Equal minimum and maximum sizes are what keep the user from resizing the window, so both
    // must move together when it grows.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    for (int i = 0; i < pages()->count(); ++i) {
      // Only the controls of the current page are visible, so each page is opened and laid out
      // before it is measured.
      openPage(static_cast<Page>(i));
      QApplication::processEvents();
      for (QWidget* w : pages()->widget(i)->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w)))
          continue;
        // Controls without an object name are reported by their caption instead.
        SCOPED_TRACE((w->objectName().isEmpty() ? CaptionOf(w) : w->objectName()).toStdString());
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
        // Having enough room isn't sufficient: the control's rectangle, in window coordinates,
        // must also lie wholly inside the window.
        EXPECT_TRUE(window->rect().contains(QRect(w->mapTo(window.get(), QPoint()), w->size())));
      }
    }
  }
  // The application object is shared by the tests of this program, so the doubled font would carry
  // over into those that follow.
  QApplication::setFont(normal);
}

// --- State to widgets ----------------------------------------------------------------------

TEST_F(MainWindow, StateShowsInTheWidgetsWithoutFiringTheHandlersBack) {
  start();
  show();
  SettingsWindow& p = program->props();
  const std::size_t questions = dialogTexts().size();
  const std::size_t logLines = env.logLines().size();

  p.addressEdit.text = "other@example.org";
  p.urlEdit.enabled = false;
  p.neverQueueBox.checked = true;
  p.queueOnFailureBox.enabled = false;
  p.confirmChoice.select(0);
  p.binaryFormatChoice.select(2);
  program->core().lists().queue = {"http://a.example/", "http://b.example/"};
  p.queueList.itemIndex = 1;
  p.sendQueueButton.isDefault = true;
  p.goButton.isDefault = false;
  p.sendQueueButton.enabled = false;
  p.noSplitBox.checked = false;
  p.chunkSizeEdit.text = "";  // the chunk-size check would complain if a change event came back
  p.pagesServers.itemIndex = 2;
  p.activePage = Page::QueuedRequests;
  p.focusedControl = "lstQueue";
  windows.mainStateChanged();

  EXPECT_EQ(get<QLineEdit>("txtEmail")->text(), "other@example.org");
  EXPECT_FALSE(get<QLineEdit>("txtURL")->isEnabled());
  EXPECT_TRUE(get<QCheckBox>("chkNever")->isChecked());
  EXPECT_FALSE(get<QCheckBox>("chkOnFailure")->isEnabled());
  EXPECT_TRUE(get<QGroupBox>("optConfirm")->findChildren<QRadioButton*>()[0]->isChecked());
  EXPECT_TRUE(get<QGroupBox>("optBinaryFormat")->findChildren<QRadioButton*>()[2]->isChecked());
  auto* queue = get<QListView>("lstQueue");
  ASSERT_EQ(Count(queue), 2);
  EXPECT_EQ(Row(queue, 1), "http://b.example/");
  EXPECT_EQ(CurrentRow(queue), 1);
  EXPECT_TRUE(Selected(queue, 1));
  EXPECT_TRUE(get<QPushButton>("btnSend")->isDefault());
  EXPECT_FALSE(get<QPushButton>("btnGo")->isDefault());
  EXPECT_FALSE(get<QPushButton>("btnSend")->isEnabled());
  EXPECT_FALSE(get<QCheckBox>("chkNoSplit")->isChecked());
  EXPECT_EQ(get<QLineEdit>("medChunksize")->text(), "");
  EXPECT_EQ(get<QComboBox>("cboHTTPServersPages")->currentIndex(), 2);
  EXPECT_EQ(pages()->currentIndex(), static_cast<int>(Page::QueuedRequests));
  EXPECT_EQ(window->focusWidget(), queue);

  EXPECT_EQ(dialogTexts().size(), questions);
  EXPECT_EQ(env.logLines().size(), logLines);
  EXPECT_EQ(p.addressEdit.text, "other@example.org");
  EXPECT_EQ(p.queueList.itemIndex, 1);
  EXPECT_EQ(p.pagesServers.itemIndex, 2);

  // Selection and a radio choice taken back to none.
  p.queueList.itemIndex = -1;
  p.confirmChoice.select(-1);
  windows.mainStateChanged();
  EXPECT_EQ(CurrentRow(queue), -1);
  EXPECT_TRUE(!queue->selectionModel()->hasSelection());
  for (const QRadioButton* r : get<QGroupBox>("optConfirm")->findChildren<QRadioButton*>())
    EXPECT_FALSE(r->isChecked());
}

// List lines, server descriptions and whatever else comes from outside are shown as they are.
TEST_F(MainWindow, MarkupInOutsideTextShowsLiterally) {
  env.dir.write("History.Dat",
                test::CrLfText({"http://host/<b>bold</b>&amp; via query@saildocs.com on x"}));
  start();
  show();
  SettingsWindow& p = program->props();
  p.pagesServerInfo.caption = "<b>Fast</b> & <i>cheap</i>";
  program->core().lists().hot = {"<img src=x> -> http://h.example/"};
  windows.mainStateChanged();

  EXPECT_EQ(Row(get<QListView>("lstHistory"), 0),
            "http://host/<b>bold</b>&amp; via query@saildocs.com on x");
  EXPECT_EQ(Row(get<QListView>("lstHot"), 0), "<img src=x> -> http://h.example/");
  auto* info = get<QLabel>("infoHTTPServersPages");
  EXPECT_EQ(info->text(), "<b>Fast</b> & <i>cheap</i>");
  EXPECT_EQ(info->textFormat(), Qt::PlainText);
}

// A mail-server line of the hot list shows its field marks as a separator, on the screen and
// to a screen reader alike; Request sends the line's own bytes.
TEST_F(MainWindow, TheHotListShowsAMailServerRequestReadablyAndSendsItsBytes) {
  start();
  show();
  openPage(Page::HotList);
  auto* hot = get<QListView>("lstHot");
  ASSERT_GT(Count(hot), 1);
  const QString first =
      "Saildocs: how the page gateway works (help index) -> "
      "mailserver:query@saildocs.com | Zorvik request | send index | quit";
  EXPECT_EQ(Row(hot, 0), first);
  for (int i = 0; i < Count(hot); ++i)
    EXPECT_FALSE(Row(hot, i).contains(QChar(0x178))) << Row(hot, i).toStdString();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(hot);
  ASSERT_NE(list, nullptr);
  QAccessibleInterface* item = nullptr;
  for (int i = 0; i < list->childCount() && !item; ++i)
    if (list->child(i)->role() == QAccessible::ListItem) item = list->child(i);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(QAccessible::Name), first);

  socket.scriptHappyPath();
  hot->setCurrentIndex(hot->model()->index(0, 0));
  get<QPushButton>("btnRequest")->click();
  EXPECT_NE(socket.written.find("RCPT TO:<query@saildocs.com>"), std::string::npos);
  EXPECT_NE(socket.data.find("\r\nsend index\r\nquit"), std::string::npos) << socket.data;
}

// --- User actions to handlers --------------------------------------------------------------

TEST_F(MainWindow, TypingAChunkSizeWhileSplittingHoldsOkBackUntilItIsLegal) {
  start();
  show();
  openPage(Page::Preferences);
  get<QCheckBox>("chkNoSplit")->click();  // split from now on
  EXPECT_TRUE(env.ctx.settings.chunks);
  auto* size = get<QLineEdit>("medChunksize");
  auto* ok = get<QPushButton>("btnOk");
  ASSERT_EQ(size->text(), "60");
  size->setFocus();

  Type(size, "x");
  EXPECT_EQ(size->text(), "60");  // digits only
  Key(size, Qt::Key_Backspace);
  EXPECT_EQ(env.ctx.settings.chunkSize, 6);
  EXPECT_TRUE(ok->isEnabled());
  Key(size, Qt::Key_Backspace);
  EXPECT_EQ(dialogTexts().back(), "The Chunksize is not legal");
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_EQ(pages()->currentIndex(), static_cast<int>(Page::Preferences));
  EXPECT_EQ(window->focusWidget(), size);

  Type(size, "1");
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(env.ctx.settings.chunkSize, 1);
}

TEST_F(MainWindow, EscapeIsCancelAndPutsBackTheStoredSettings) {
  start();
  show();
  openPage(Page::MyDetails);
  auto* email = get<QLineEdit>("txtEmail");
  email->setFocus();
  email->end(false);
  Type(email, "x");
  EXPECT_EQ(program->props().addressEdit.text, "me@example.netx");
  EXPECT_EQ(env.logLines().back(), "Email: me@example.netx");

  Key(focused(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(env.ctx.StepMarker, 4411);
  EXPECT_EQ(email->text(), "me@example.net");
}

TEST_F(MainWindow, TheCloseBoxCancelsWhileShownAndEndsTheProgramWhileHidden) {
  start();
  show();
  // close() returns false when the window refuses the close event. The window still disappears,
  // but because Cancel hid it, and the program goes on running.
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(env.ctx.StepMarker, 91010);
  EXPECT_FALSE(env.app.terminated);

  // With the window already hidden there is nothing to cancel, so the same call is now accepted
  // and ends the program.
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(env.app.terminated);
}

// Unload (or the installer's flag) ends the program while the window is open: the close Qt
// makes on the way out is no user's, so nothing is cancelled and the end goes through.
TEST_F(MainWindow, QuittingClosesTheWindowWithoutTheCloseQuestion) {
  start();
  show();
  // The letter is typed and never confirmed. A Cancel on the way out would put the stored address
  // back, so the extra "x" still being there at the end proves that none ran.
  auto* email = get<QLineEdit>("txtEmail");
  openPage(Page::MyDetails);
  email->setFocus();
  email->end(false);
  Type(email, "x");
  get<QPushButton>("btnUnload")->click();
  EXPECT_TRUE(env.app.terminated);
  EXPECT_EQ(env.ctx.StepMarker, 99999);

  QWidget trayStandIn;  // another window of the program, as the tray icon's is
  trayStandIn.show();
  // quit() does nothing before the event loop runs, so it is posted to be the loop's first work.
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  // If a window refused to close, the loop would go on for good. After five seconds this records
  // the failure and leaves with exit(1), which asks no window.
  QTimer::singleShot(5000, [] {
    ADD_FAILURE() << "the quit was refused";
    QCoreApplication::exit(1);
  });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(env.ctx.StepMarker, 99999);  // no close question, no Cancel
  EXPECT_EQ(email->text(), "me@example.netx");
}

TEST_F(MainWindow, MinimisingHidesTheWindow) {
  start();
  show();
  window->showMinimized();
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  // Showing it again must bring back the normal window, not the minimised state it was hidden in.
  show();
  EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindow, RightClickOnAHistoryLineOffersItsMenuAndDeleteRewritesTheFile) {
  env.dir.write("History.Dat", test::CrLfText(kHistory));
  start();
  show();
  openPage(Page::History);
  QApplication::processEvents();
  auto* history = get<QListView>("lstHistory");
  auto* menu = get<QMenu>("historyMenu");
  ASSERT_EQ(Count(history), 3);

  Click(history->viewport(), RowCenter(history, 1), Qt::RightButton);
  EXPECT_EQ(CurrentRow(history), 1);
  EXPECT_EQ(program->props().historyList.itemIndex, 1);
  ASSERT_TRUE(menu->isVisible());
  menu->actions()[1]->trigger();  // "&Delete from History"
  menu->hide();
  EXPECT_EQ(env.dir.read("History.Dat"), test::CrLfText({kHistory[0], kHistory[2]}));
  ASSERT_EQ(Count(history), 2);
  EXPECT_EQ(Row(history, 1).toStdString(), kHistory[2]);

  // Below the last line: no menu, and no line selected.
  Click(history->viewport(), RowCenter(history, 0), Qt::LeftButton);
  EXPECT_EQ(CurrentRow(history), 0);
  EXPECT_FALSE(menu->isVisible());  // a left press arms the menu but does not open it
  Click(history->viewport(), QPoint(5, history->viewport()->height() - 2), Qt::RightButton);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(CurrentRow(history), -1);
  EXPECT_FALSE(program->pages().historyMenuArmed);
}

// A full history keeps its length when a line comes in (the oldest goes): the window shows the
// new line all the same, and the rest moved down by one.
TEST_F(MainWindow, ALineIntoAFullHistoryShows) {
  std::vector<std::string> full;
  for (std::size_t i = 0; i < MaxHistoryEntries; ++i)
    full.push_back("http://h" + std::to_string(i) + ".example/ via s on d t");
  env.dir.write("History.Dat", test::CrLfText(full));
  start();
  show();
  openPage(Page::History);
  auto* history = get<QListView>("lstHistory");
  const auto row = [history](int i) { return Row(history, i); };
  ASSERT_EQ(Count(history), static_cast<int>(MaxHistoryEntries));
  program->core().lists().AddToHistory("srv@host", "http://new.example/");
  windows.mainStateChanged();
  ASSERT_EQ(Count(history), static_cast<int>(MaxHistoryEntries));
  EXPECT_TRUE(row(0).startsWith("http://new.example/ via srv@host on ")) << row(0).toStdString();
  EXPECT_EQ(row(1).toStdString(), full[0]);
  EXPECT_EQ(row(static_cast<int>(MaxHistoryEntries) - 1).toStdString(),
            full[MaxHistoryEntries - 2]);
}

TEST_F(MainWindow, QueueMenuDeleteAllEmptiesTheQueueFile) {
  env.dir.write("Queue.Dat", test::CrLfText({"http://a.example/", "http://b.example/"}));
  start();
  show();
  openPage(Page::QueuedRequests);
  QApplication::processEvents();
  auto* queue = get<QListView>("lstQueue");
  auto* menu = get<QMenu>("queueMenu");
  Click(queue->viewport(), RowCenter(queue, 0), Qt::RightButton);
  ASSERT_TRUE(menu->isVisible());
  menu->actions()[2]->trigger();  // "Delete &All"
  menu->hide();
  EXPECT_EQ(Count(queue), 0);
  EXPECT_EQ(env.dir.read("Queue.Dat"), "");
}

// A send started in the window has its session in SMTP.LOG once its handler is done, not only
// after the next clipboard change: Go, Request Now and Send Queue.
TEST_F(MainWindow, SendsStartedInTheWindowLeaveTheirTranscriptAtOnce) {
  env.dir.write("Test Message.Flg", " ");
  env.dir.write("Queue.Dat", test::CrLfText({"http://a.example/", "http://b.example/"}));
  start();
  show();
  const auto sessions = [this] {
    const std::string log = env.dir.read("SMTP.LOG");
    int n = 0;
    for (std::size_t at = log.find("connecting to"); at != std::string::npos;
         at = log.find("connecting to", at + 1))
      ++n;
    return n;
  };
  ASSERT_FALSE(fs::exists(env.dir.file("SMTP.LOG")));

  for (int i = 0; i < 4; ++i) socket.scriptHappyPath();
  openPage(Page::QueuedRequests);
  QApplication::processEvents();
  auto* queue = get<QListView>("lstQueue");
  auto* menu = get<QMenu>("queueMenu");
  Click(queue->viewport(), RowCenter(queue, 0), Qt::RightButton);
  ASSERT_TRUE(menu->isVisible());
  menu->actions()[1]->trigger();  // "Request &Now"
  menu->hide();
  EXPECT_EQ(sessions(), 1) << "after Request Now";

  env.clock.advanceSeconds(5);           // no fast repeat of the line just mailed
  get<QPushButton>("btnSend")->click();  // both lines: Request Now left its line
  EXPECT_EQ(sessions(), 3) << "after Send Queue";
  EXPECT_EQ(env.dir.read("Queue.Dat"), "");

  openPage(Page::General);
  get<QLineEdit>("txtURL")->setFocus();
  Type(get<QLineEdit>("txtURL"), "http://go.example/");
  get<QPushButton>("btnGo")->click();
  EXPECT_EQ(sessions(), 4) << "after Go";
}

TEST_F(MainWindow, ClicksAndChoicesReachTheirHandlers) {
  start();
  show();
  SettingsWindow& p = program->props();

  // Enabled "No": switched off, the tray icon dim.
  get<QGroupBox>("optEnabled")->findChildren<QRadioButton*>()[1]->click();
  EXPECT_EQ(p.enabledChoice.itemIndex, 1);
  EXPECT_EQ(env.ctx.settings.enabled, 1);
  EXPECT_TRUE(env.ctx.NotEnabled);
  EXPECT_FALSE(env.taskIcon.bright);

  // The tips box is stored at once.
  get<QCheckBox>("chkShowTips")->click();
  EXPECT_TRUE(env.ctx.settings.tipEnabled);
  EXPECT_NE(env.dir.read("config/ZORVIK.INI").find("TipEnabled=1"), std::string::npos);

  // Another page: its default button.
  openPage(Page::HotList);
  EXPECT_EQ(p.activePage, Page::HotList);
  EXPECT_TRUE(get<QPushButton>("btnRequest")->isDefault());
  EXPECT_FALSE(get<QPushButton>("btnGo")->isDefault());

  // Another gateway for pages: its description beside it.
  openPage(Page::Servers);
  auto* combo = get<QComboBox>("cboHTTPServersPages");
  auto* info = get<QLabel>("infoHTTPServersPages");
  const QString before = info->text();
  combo->setFocus();
  Key(combo, Qt::Key_Down);
  EXPECT_EQ(p.pagesServers.itemIndex, 1);
  EXPECT_EQ(env.ctx.settings.gateways.pages, p.pagesServers.text());
  EXPECT_NE(info->text(), before);
  EXPECT_EQ(info->text().toStdString(), p.pagesServerInfo.caption);

  // A click on the description: all of it.
  const std::size_t shown = dialogTexts().size();
  Click(info, info->rect().center(), Qt::LeftButton);
  ASSERT_EQ(dialogTexts().size(), shown + 1);
  EXPECT_EQ(dialogTexts().back(), ExpandedServerInfo(env.ctx, p.pagesServers.text()));
}

TEST_F(MainWindow, HotListSearchWithF3InTheList) {
  env.dir.write("HotList.Dat",
                test::CrLfText({"Alpha -> http://a.example/", "Beta news -> http://b/",
                                "Gamma news -> http://g/"}));
  start();
  show();
  openPage(Page::HotList);
  auto* look = get<QLineEdit>("txtLookFor");
  auto* hot = get<QListView>("lstHot");
  auto* search = get<QPushButton>("btnSearch");
  EXPECT_FALSE(search->isEnabled());
  look->setFocus();
  Type(look, "NEWS");
  EXPECT_TRUE(search->isEnabled());
  search->click();
  EXPECT_EQ(CurrentRow(hot), 1);
  EXPECT_TRUE(get<QPushButton>("btnRequest")->isEnabled());

  hot->setFocus();
  Key(hot, Qt::Key_F3);
  EXPECT_EQ(CurrentRow(hot), 2);
  EXPECT_EQ(program->props().hotList.itemIndex, 2);

  // A line picked with the keyboard is the one Request sends.
  Key(hot, Qt::Key_Up);
  EXPECT_EQ(program->props().hotList.itemIndex, 1);
}

TEST_F(MainWindow, HiddenKeysAreSeenWhereverTheFocusIs) {
  start();
  show();
  openPage(Page::MyDetails);
  get<QLineEdit>("txtSMTP")->setFocus();
  ASSERT_EQ(window->focusWidget(), get<QLineEdit>("txtSMTP"));
  // The line edit has the focus and gets the key first, yet the window must still act on it.
  Key(focused(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(dialogTexts().back(), "Super debug status is: OFF. Change?");
  // The fake dialog's answer lets the change through, so each question flips its setting. The
  // question after this one therefore reads ON and switches it back off.
  EXPECT_TRUE(env.ctx.SuperDebug);
  Key(focused(), Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_EQ(dialogTexts().back(), "Super debug status is: ON. Change?");
  EXPECT_FALSE(env.ctx.SuperDebug);
  Key(focused(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(dialogTexts().back(), "Don't send mode is: OFF. Change?");
  EXPECT_TRUE(env.ctx.DontSend);

  // Near misses: Shift in place of Alt, and the 2 of the keypad in place of the one in the top
  // row. Neither may raise a question.
  const std::size_t shown = dialogTexts().size();
  Key(focused(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  Key(focused(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_EQ(dialogTexts().size(), shown);
}

TEST_F(MainWindow, F1OpensTheTopicOfTheControlElseOfItsPage) {
  env.dir.write("Queue.Dat", test::CrLfText({"http://a.example/"}));  // Send Queue enabled
  start();
  show();
  get<QCheckBox>("chkNoSplit")->click();  // the chunk size can be typed
  struct Case {
    const char* control;
    int context;
  };
  const Case cases[] = {
      {"txtEmail", 2000},    {"txtSMTP", 2001},      {"txtURL", 22},       {"btnGo", 22},
      {"chkShowTips", 4000},  // no topic of its own: the General page's
      {"cboFTPservers", 7},  {"lstHistory", 9},      {"chkNever", 28},     {"lstQueue", 4004},
      {"btnSend", 29},       {"medChunksize", 7550}, {"chkNoSplit", 7550}, {"txtFName", 0},
      {"btnUnload", 19},     {"btnOk", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QWidget* w = get<QWidget>(c.control);
    const int page = pageOf(w);
    if (page >= 0) openPage(static_cast<Page>(page));
    w->setFocus();
    ASSERT_EQ(window->focusWidget(), w);
    Key(w, Qt::Key_F1);
    ASSERT_FALSE(env.dialogs.helpShown.empty());
    EXPECT_EQ(env.dialogs.helpShown.back(), c.context);
  }
  // A radio button of a group: the group's topic.
  QRadioButton* no = get<QGroupBox>("optEnabled")->findChildren<QRadioButton*>()[1];
  openPage(Page::General);
  no->setFocus();
  Key(no, Qt::Key_F1);
  EXPECT_EQ(env.dialogs.helpShown.back(), 2);
}

// --- Keyboard and screen reader ------------------------------------------------------------

// On every page, with the buttons along the bottom: each control that takes the focus has a
// name a screen reader can say, each button an accelerator, and no accelerator is there twice.
TEST_F(MainWindow, EveryPageNamesItsControlsAndHasEachAcceleratorOnce) {
  start();
  show();
  for (int i = 0; i < pages()->count(); ++i) {
    SCOPED_TRACE(pages()->tabText(i).toStdString());
    openPage(static_cast<Page>(i));
    QApplication::processEvents();
    EXPECT_EQ(test::AccessProblems(window.get()), std::vector<std::string>{});
  }
  // Edits and lists by the captions beside them.
  struct Named {
    const char* control;
    const char* name;
  };
  const Named named[] = {
      {"txtURL", "Manual entry: Type a URL from a book, magazine, etc. and press Go"},
      {"lstHistory", "History"},
      {"lstQueue", "Queued Requests"},
      {"txtLookFor", "Look for: "},
      {"lstHot", "Hot List"},
      {"txtFName", "Friend's name: "},
      {"txtFemail", "Friend's e-mail address: "},
      {"txtMyName", "Your Name: "},
      {"txtEmail", "Address"},
      {"medChunksize", "Chunksize (Kbytes)"},
      // The mailbox's short captions, with the group's word.
      {"txtMailboxServer", "Mailbox server"},
      {"txtMailboxUser", "Mailbox user name"},
      {"txtMailboxCheck", "Mailbox check (minutes)"},
      {"btnMailboxPassword", "Mailbox password"},
      {"lstReceived", "Saved files"},
      {"lstWaiting", "Waiting for parts"},
  };
  for (const Named& n : named) {
    SCOPED_TRACE(n.control);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(get<QWidget>(n.control));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), n.name);
  }
}

// Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+Shift+Tab and Ctrl+PageUp to the one
// before, round the ends, once a press, wherever the focus is; the focus stays where it was
// unless it was on the page that went.
TEST_F(MainWindow, PageKeysSwitchPagesFromAnywhereInTheWindow) {
  start();
  show();
  struct Case {
    const char* from;  // "tabs": the notebook's tab bar
    Page on;
    int key;
    Qt::KeyboardModifiers held;
    Page to;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const Case cases[] = {
      {"btnCancel", Page::General, Qt::Key_Tab, ctrl, Page::MyDetails},
      {"btnCancel", Page::MyDetails, Qt::Key_Backtab, ctrlShift, Page::General},
      {"btnCancel", Page::MyDetails, Qt::Key_Tab, ctrlShift, Page::General},
      {"btnOk", Page::General, Qt::Key_PageUp, ctrl, Page::About},
      {"btnHelp", Page::About, Qt::Key_PageDown, ctrl, Page::General},
      {"btnCancel", Page::About, Qt::Key_Tab, ctrl, Page::General},
      {"txtEmail", Page::MyDetails, Qt::Key_PageDown, ctrl, Page::Servers},
      {"lstHot", Page::HotList, Qt::Key_PageDown, ctrl, Page::Received},
      {"txtFName", Page::Friend, Qt::Key_PageUp, ctrl, Page::Preferences},
      {"tabs", Page::Preferences, Qt::Key_Tab, ctrl, Page::Friend},
      {"tabs", Page::Preferences, Qt::Key_Backtab, ctrlShift, Page::Received},
      // Not page keys.
      {"btnCancel", Page::General, Qt::Key_PageDown, ctrlShift, Page::General},
      {"btnCancel", Page::General, Qt::Key_Tab, ctrl | Qt::AltModifier, Page::General},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " on page " + std::to_string(static_cast<int>(c.on)) +
                 ", key " + std::to_string(c.key));
    openPage(c.on);
    QApplication::processEvents();
    QWidget* w = std::string(c.from) == "tabs" ? pages()->tabBar() : get<QWidget>(c.from);
    w->setFocus();
    ASSERT_EQ(window->focusWidget(), w);
    Key(w, c.key, c.held);
    EXPECT_EQ(pages()->currentIndex(), static_cast<int>(c.to));
    EXPECT_EQ(program->props().activePage, c.to);
    if (pageOf(w) < 0 || c.to == c.on)
      EXPECT_EQ(window->focusWidget(), w);
    else
      EXPECT_EQ(pageOf(window->focusWidget()), static_cast<int>(c.to));
  }
  // The page's own work is done as after a click on its tab: its default button.
  openPage(Page::Received);
  Key(get<QWidget>("btnCancel"), Qt::Key_PageUp, ctrl);
  EXPECT_TRUE(get<QPushButton>("btnRequest")->isDefault());
}

// On a selected line the menu key and Shift+F10 open the list's menu, on its first command;
// its commands then go by their letters. Without a selected line there is no menu.
TEST_F(MainWindow, TheMenuKeyOpensAListsMenuAndItsCommandsGoByKey) {
  env.dir.write("History.Dat", test::CrLfText(kHistory));
  env.dir.write("Queue.Dat", test::CrLfText({"http://a.example/", "http://b.example/"}));
  start();
  show();
  SettingsWindow& p = program->props();
  openPage(Page::History);
  QApplication::processEvents();
  auto* history = get<QListView>("lstHistory");
  auto* menu = get<QMenu>("historyMenu");
  history->setFocus();
  p.historyList.itemIndex = -1;
  windows.mainStateChanged();
  Key(history, Qt::Key_Menu);
  Key(history, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_FALSE(menu->isVisible());

  Key(history, Qt::Key_Down);  // the first line
  Key(history, Qt::Key_Down);
  ASSERT_EQ(p.historyList.itemIndex, 1);
  Key(history, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->activeAction(), menu->actions().value(0));
  Key(menu, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));  // "&Show Detail"
  EXPECT_FALSE(menu->isVisible());
  ASSERT_FALSE(dialogTexts().empty());
  EXPECT_EQ(dialogTexts().back(), HistoryDetailText(kHistory[1]));
  Key(history, Qt::Key_F10);  // F10 alone is no menu key
  EXPECT_FALSE(menu->isVisible());
  Key(history, Qt::Key_Menu);
  ASSERT_TRUE(menu->isVisible());
  Key(menu, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));  // "&Delete from History"
  EXPECT_EQ(env.dir.read("History.Dat"), test::CrLfText({kHistory[0], kHistory[2]}));

  // The menu key as X11 tells it: a context menu event from the keyboard.
  openPage(Page::QueuedRequests);
  QApplication::processEvents();
  auto* queue = get<QListView>("lstQueue");
  auto* queueMenu = get<QMenu>("queueMenu");
  queue->setFocus();
  p.queueList.itemIndex = 0;
  windows.mainStateChanged();
  const auto menuKey = [&] {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                            queue->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(queue, &event);
  };
  menuKey();
  ASSERT_TRUE(queueMenu->isVisible());
  socket.scriptHappyPath();
  Key(queueMenu, Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));  // "Request &Now"
  EXPECT_NE(socket.data.find("http://a.example/"), std::string::npos) << socket.data;
  EXPECT_EQ(env.dir.read("Queue.Dat"), test::CrLfText({"http://a.example/", "http://b.example/"}));
  menuKey();
  ASSERT_TRUE(queueMenu->isVisible());
  Key(queueMenu, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));  // "Delete &All"
  EXPECT_EQ(env.dir.read("Queue.Dat"), "");
  EXPECT_EQ(Count(queue), 0);
}

// Tab reaches each server's description after its list; Enter or Space there shows all of it,
// as a click does (which leaves the focus where it was).
TEST_F(MainWindow, TheServerDescriptionsOpenByKeyboardToo) {
  start();
  show();
  openPage(Page::Servers);
  QApplication::processEvents();
  const SettingsWindow& p = program->props();
  auto* combo = get<QComboBox>("cboHTTPServersBinary");
  auto* info = get<QLabel>("infoHTTPServersBinary");
  combo->setFocus();
  Key(combo, Qt::Key_Tab);
  ASSERT_EQ(window->focusWidget(), info);
  const std::string all = ExpandedServerInfo(env.ctx, p.binaryServers.text());
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    const std::size_t shown = dialogTexts().size();
    Key(info, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    ASSERT_EQ(dialogTexts().size(), shown + 1);
    EXPECT_EQ(dialogTexts().back(), all);
  }
  combo->setFocus();
  Click(info, info->rect().center(), Qt::LeftButton);
  EXPECT_EQ(dialogTexts().back(), all);
  EXPECT_EQ(window->focusWidget(), combo);
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
// The History, Queued Requests and Hot List pages over the real sender, dispatcher and list
// files, with a scripted SMTP server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/pages.h"
#include "app/props.h"
#include "app/sender.h"
#include "compose/serverdir.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "fakes/lines.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "records/records.h"
#include "shipped_program.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// A direct mail-server request: blanks in its subject and body, no server directory needed.
const std::string kMailserver =
    "mailserver:gw@example.org\x9f"
    "Fetch this\x9f"
    "send http://host/page";

// Common ground for the page tests. The lists, props, pages, sender and fake socket that the tests
// use come from the SendingRoad base. A test fills the list files with load, sets the controls by
// hand, calls a page handler as the window would, then compares the lists in memory, the files on
// disk, the recorded dialogs and the socket traffic.
class Pages : public ::testing::Test, public test::SendingRoad {
 protected:
  void SetUp() override {
    test::SetUpShippedProgram(env, core);
    test::SetDispatchDefaults(settings);
    core.smtp().TimeOut = 1;
  }

  // Writes all three files before Load, so the lists come through the real file reading and a
  // later comparison with disk starts from known content. Anything a test does to the lists or
  // files must come after this call. An empty list still gets its file, with no lines in it.
  void load(const Lines& history, const Lines& queue, const Lines& hot = {}) {
    env.dir.write(HistoryFileName, test::CrLfText(history));
    env.dir.write(QueueFileName, test::CrLfText(queue));
    env.dir.write(HotListFileName, test::CrLfText(hot));
    lists.Load();
  }

  std::string historyFile() const { return env.dir.read(HistoryFileName); }
  std::string queueFile() const { return env.dir.read(QueueFileName); }
  // Any recorded socket call counts, even one that failed, so a false result proves that a handler
  // gave up before it reached the network.
  bool connected() const { return !socket.calls.empty(); }
  // Counts only dialogs whose text holds "Request Failed". Zero does not mean that no dialog was
  // shown; tests that need that look at env.dialogs.shown itself.
  int reports() const {
    int n = 0;
    for (const auto& t : env.dialogs.texts())
      if (t.find("Request Failed") != std::string::npos) ++n;
    return n;
  }
  // The next write of the list file fails: a folder with something in it stands in its way.
  void blockFile(const char* name) {
    // Call this after load, which writes to the same name. The list file has to go first, because
    // a folder cannot be created under a name that a file holds. The file put inside matters too:
    // an empty folder could be removed or replaced, one with content cannot.
    fs::remove(env.dir.file(name));
    fs::create_directory(env.dir.file(name));
    env.dir.write(std::string(name) + "/in-the-way", "x");
  }
};

// --- Hot List: search ------------------------------------------------------------------------

struct SearchCase {
  const char* name;
  Lines hot;
  const char* lookFor;
  std::vector<int> selected;  // after each press; -1: "No match for search string"
};

class HotListSearch : public Pages, public ::testing::WithParamInterface<SearchCase> {};

// Each row is a run of presses on one unchanged search text. A hit moves the selection and enables
// Request; a miss takes the selection away, disables Request and adds exactly one dialog. In the
// first row the presses select 0, 2 and 4, the fourth misses, and the fifth finds 0 again.
TEST_P(HotListSearch, EachPressFindsTheNextTitleThatHoldsTheText) {
  const auto& c = GetParam();
  load({}, {}, c.hot);
  props.lookForEdit.text = c.lookFor;
  // The test sets the text directly and then calls the handler itself, in the order a window
  // would: first the new text, then the notice of the change.
  pages.onLookForChanged();
  std::size_t misses = 0;
  for (std::size_t press = 0; press < c.selected.size(); ++press) {
    pages.onSearch();
    const int want = c.selected[press];
    EXPECT_EQ(props.hotList.itemIndex, want) << "press " << press + 1;
    EXPECT_EQ(props.requestButton.enabled, want >= 0) << "press " << press + 1;
    if (want < 0) ++misses;
    // This has to be an ASSERT: the checks below call back() on the dialogs, which is undefined on
    // an empty vector. Comparing with the running count also catches a dialog shown on a hit.
    ASSERT_EQ(env.dialogs.shown.size(), misses) << "press " << press + 1;
    if (want < 0) {
      EXPECT_EQ(env.dialogs.shown.back().text, "No match for search string");
      EXPECT_EQ(env.dialogs.shown.back().icon, IconKind::Stop);
      EXPECT_EQ(env.dialogs.shown.back().buttons, kButtonsOk);
      // The position goes back to 0 on a miss, which is what lets the next press begin at the
      // first line instead of missing for good.
      EXPECT_EQ(pages.HotListSearchPos, 0);
    }
  }
  EXPECT_FALSE(connected());
}

const Lines kNews = {"World NEWS -> http://a.example/", "Weather -> http://news.example/",
                     "http://plain.example/news.html", "Sport -> http://c.example/",
                     "Good news today -> http://d.example/"};

INSTANTIATE_TEST_SUITE_P(
    Pages, HotListSearch,
    ::testing::Values(
        // Title in any case, the bare line whole, never the URL after the separator; after the
        // miss the search starts again at the first line.
        SearchCase{"MatchesInTurnThenMissThenAgain", kNews, "News", {0, 2, 4, -1, 0}},
        SearchCase{"UrlAfterTheSeparatorIsNotSearched", kNews, "a.example", {-1, -1}},
        SearchCase{"BareLineIsSearchedWhole", kNews, "PLAIN.example", {2, -1}},
        SearchCase{"OnlyTheFirstSeparatorCounts",
                   {"One -> Two -> http://x/", "Two -> http://y/"},
                   "two",
                   {1, -1}},
        SearchCase{"EmptyTextNeverMatches", kNews, "", {-1, -1}},
        SearchCase{"TrailingBlankIsPartOfTheText", kNews, "news ", {4, -1}},
        SearchCase{"BlanksOnlyAreSearchedAsTyped", kNews, " ", {0, 4, -1}},
        // Windows-1252 capital and small E acute: only A to Z are folded.
        SearchCase{"AccentedCapitalDoesNotMatchItsSmallForm",
                   {"\xC9T\xC9 -> http://e.example/"},
                   "\xE9t\xE9",
                   {-1}},
        SearchCase{"AccentedLetterMatchesItself",
                   {"\xC9T\xC9 -> http://e.example/"},
                   "\xC9t\xC9",
                   {0, -1}},
        SearchCase{"EmptyList", {}, "news", {-1}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Pages, EditingTheSearchTextStartsAgainAtTheFirstLine) {
  load({}, {}, kNews);
  props.lookForEdit.text = "news";
  pages.onLookForChanged();
  pages.onSearch();
  pages.onSearch();
  ASSERT_EQ(props.hotList.itemIndex, 2);
  props.lookForEdit.text = "new";
  pages.onLookForChanged();
  EXPECT_EQ(pages.HotListSearchPos, 0);
  EXPECT_TRUE(props.searchButton.enabled);
  pages.onSearch();
  EXPECT_EQ(props.hotList.itemIndex, 0);
}

TEST_F(Pages, F3SearchesFromTheListAndFromTheButtonAndOtherKeysDoNot) {
  load({}, {}, kNews);
  props.lookForEdit.text = "news";
  pages.onHotListKey(Key::F3);
  EXPECT_EQ(props.hotList.itemIndex, 0);
  pages.onSearchKey(Key::F3);
  EXPECT_EQ(props.hotList.itemIndex, 2);
  pages.onHotListKey(Key::Other);
  pages.onSearchKey(Key::K);
  EXPECT_EQ(props.hotList.itemIndex, 2);
  EXPECT_EQ(pages.HotListSearchPos, 3);
}

// The list shows a mail-server request's field marks (0x9F, which a screen shows as a letter)
// as a separator a reader sees; the line itself, which Request sends, keeps its bytes.
TEST_F(Pages, TheHotListShowsTheFieldMarksOfAMailServerRequestReadably) {
  // Only marks inside a request that begins with "mailserver:" are replaced, each by " | ", and
  // that includes a mark at the very end, as in the second case. The third case has a mark on each
  // side of the separator and only the one in the request changes.
  const struct {
    std::string line, shown;
  } cases[] = {
      {"Help -> mailserver:query@saildocs.com\x9FZorvik request\x9Fsend index\x9Fquit",
       "Help -> mailserver:query@saildocs.com | Zorvik request | send index | quit"},
      {"mailserver:a@b.example\x9FS\x9F", "mailserver:a@b.example | S | "},
      // A title is shown as it is, and so is any other request.
      {"Caf\xE9 \x9F news -> mailserver:a@b.example\x9FS",
       "Caf\xE9 \x9F news -> mailserver:a@b.example | S"},
      {"Odd \x9F -> http://h.example/\x9F", "Odd \x9F -> http://h.example/\x9F"},
      {"No separator \x9F here", "No separator \x9F here"},
  };
  Lines hot;
  for (const auto& c : cases) hot.push_back(c.line);
  load({}, {}, hot);
  // The hook is called below, so the test must stop here if it was not set.
  ASSERT_NE(props.hotList.shown, nullptr);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(props.hotList.shown(cases[i].line), cases[i].shown);
    props.hotList.itemIndex = static_cast<int>(i);
    // text() has to give the stored bytes and not the readable form, since a request sent with " |
    // " in place of its marks would no longer have its fields.
    EXPECT_EQ(props.hotList.text(), cases[i].line);
  }
  EXPECT_EQ(props.historyList.shown, nullptr);
  EXPECT_EQ(props.queueList.shown, nullptr);
}

// The handler takes the button's state from the selection at the time of the click, so a click
// that selects nothing leaves Request disabled.
TEST_F(Pages, ClickOnAHotLineEnablesRequest) {
  load({}, {}, kNews);
  pages.onHotListClicked();
  EXPECT_FALSE(props.requestButton.enabled);
  props.hotList.itemIndex = 1;
  pages.onHotListClicked();
  EXPECT_TRUE(props.requestButton.enabled);
}

// --- Hot List: request -----------------------------------------------------------------------

struct HotRequestCase {
  const char* name;
  std::string line;
  std::string sent;  // the request as the history line has it
};

class HotListRequest : public Pages, public ::testing::WithParamInterface<HotRequestCase> {};

// The chosen line is the second one, so a handler that took the first would be caught. rfind with
// position 0 tests that the history line starts with the request followed by " via "; the rest
// holds the server and the time. The line waiting in the queue must survive, as this request does
// not send the queue along.
TEST_P(HotListRequest, SendsWhatFollowsTheFirstSeparator) {
  const auto& c = GetParam();
  load({}, {"http://waiting.example/"}, {"First -> http://first.example/", c.line});
  props.hotList.itemIndex = 1;
  socket.scriptHappyPath();
  pages.onRequest();
  ASSERT_EQ(lists.history.size(), 1u);
  EXPECT_EQ(lists.history[0].rfind(c.sent + " via ", 0), 0u) << lists.history[0];
  EXPECT_EQ(historyFile(), test::CrLfText(lists.history));
  EXPECT_EQ(queueFile(), "http://waiting.example/\r\n");
}

// The literals are split after \x9f because a hex escape takes in every hex digit that follows,
// and the b of "body" is one. Joining the two pieces would change the byte.
INSTANTIATE_TEST_SUITE_P(
    Pages, HotListRequest,
    ::testing::Values(HotRequestCase{"TitleAndUrl", "Title -> http://b.example/",
                                     "http://b.example/"},
                      HotRequestCase{"BareUrl", "http://bare.example/", "http://bare.example/"},
                      HotRequestCase{"SecondSeparatorBelongsToTheRequest",
                                     "Gateway -> mailserver:gw@example.org\x9fS -> T\x9f"
                                     "body",
                                     "mailserver:gw@example.org\x9fS -> T\x9f"
                                     "body"}),
    [](const auto& row) { return std::string(row.param.name); });

// No question, no duplicate test and no Enabled test.
TEST_F(Pages, HotListRequestGoesWhateverThePoliciesSay) {
  // The history already holds the very URL that is requested, so the duplicate test would have
  // something to find if it were applied.
  load({"http://b.example/ via query@saildocs.com on 01/01/2023 10:00:00"}, {},
       {"B -> http://b.example/"});
  props.confirmChoice.select(0);  // ask for every request
  props.dontRepeatBox.checked = true;
  props.enabledChoice.select(1);
  props.hotList.itemIndex = 0;
  socket.scriptHappyPath();
  pages.onRequest();
  EXPECT_TRUE(env.dialogs.shown.empty());
  ASSERT_EQ(lists.history.size(), 2u);
  EXPECT_NE(socket.data.find("send http://b.example/"), std::string::npos);
}

// A failed request from the Hot List is reported but leaves the queue alone, unlike Request Again
// on the History page, which puts it there. The line stays in the Hot List, from which it can be
// requested again.
TEST_F(Pages, HotListRequestThatFailsIsReportedAndNotQueued) {
  load({}, {"http://waiting.example/"}, {"B -> http://b.example/"});
  props.hotList.itemIndex = 0;
  socket.connectFailure = SocketError::Kind::Refused;
  pages.onRequest();
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(lists.queue, Lines{"http://waiting.example/"});
  EXPECT_EQ(queueFile(), "http://waiting.example/\r\n");
  EXPECT_TRUE(lists.history.empty());
}

TEST_F(Pages, HotListRequestWithoutASelectionSendsNothing) {
  load({}, {}, kNews);
  pages.onRequest();
  EXPECT_FALSE(connected());
  EXPECT_TRUE(env.dialogs.shown.empty());
}

// --- the context menus: mouse-down -----------------------------------------------------------

struct MouseCase {
  const char* name;
  int under;  // the line under the pointer
  int selected;
  bool armed;
};

class MouseDown : public Pages, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseDown, SelectsTheLineUnderThePointerAndArmsTheMenuOnlyThen) {
  const auto& c = GetParam();
  load({"http://a/ via s on d t", "http://b/ via s on d t", "http://c/ via s on d t"},
       {"http://a/", "http://b/", "http://c/"});
  props.historyList.itemIndex = 0;
  props.queueList.itemIndex = 0;
  pages.historyMenuArmed = pages.queueMenuArmed = !c.armed;
  pages.onHistoryMouseDown(c.under);
  pages.onQueueMouseDown(c.under);
  EXPECT_EQ(props.historyList.itemIndex, c.selected);
  EXPECT_EQ(props.queueList.itemIndex, c.selected);
  EXPECT_EQ(pages.historyMenuArmed, c.armed);
  EXPECT_EQ(pages.queueMenuArmed, c.armed);
}

// The lists have three lines, so 2 is the last valid index and 3 is the first one past the end. A
// press there must clear the selection, not keep the old one, or the menu's commands would act on
// a line the user did not point at.
INSTANTIATE_TEST_SUITE_P(Pages, MouseDown,
                         ::testing::Values(MouseCase{"OnALine", 1, 1, true},
                                           MouseCase{"OnTheLastLine", 2, 2, true},
                                           MouseCase{"BelowTheLastLine", 3, -1, false},
                                           MouseCase{"NoLine", -1, -1, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- the context menus: the menu key -----------------------------------------------------------

struct MenuKeyCase {
  const char* name;
  int selected;  // the line selected when the key comes
  bool armedBefore;
  bool armed;
};

class MenuKey : public Pages, public ::testing::WithParamInterface<MenuKeyCase> {};

// The key opens the menu on the selected line, whatever the mouse did last, and never without
// one; the selection stays as it is.
TEST_P(MenuKey, ArmsTheMenuExactlyWhenALineIsSelected) {
  const auto& c = GetParam();
  load({"http://a/ via s on d t", "http://b/ via s on d t"}, {"http://a/", "http://b/"});
  props.historyList.itemIndex = c.selected;
  props.queueList.itemIndex = c.selected;
  pages.historyMenuArmed = pages.queueMenuArmed = c.armedBefore;
  pages.onHistoryMenuKey();
  pages.onQueueMenuKey();
  EXPECT_EQ(pages.historyMenuArmed, c.armed);
  EXPECT_EQ(pages.queueMenuArmed, c.armed);
  EXPECT_EQ(props.historyList.itemIndex, c.selected);
  EXPECT_EQ(props.queueList.itemIndex, c.selected);
}

// With two lines in each list, index 2 points past the end: the menu must not be armed for it,
// though the index itself is left as it is. Checking only for a negative index would not be
// enough.
INSTANTIATE_TEST_SUITE_P(Pages, MenuKey,
                         ::testing::Values(MenuKeyCase{"OnASelectedLine", 1, false, true},
                                           MenuKeyCase{"ArmedAlready", 0, true, true},
                                           MenuKeyCase{"NoLineSelected", -1, true, false},
                                           MenuKeyCase{"SelectionPastTheEnd", 2, true, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- History ---------------------------------------------------------------------------------

struct DetailCase {
  const char* name;
  std::string line;
  std::string request, server, dateTime;
};

// Needs none of the Pages setup, because SplitHistoryLine is a free function that works on the
// text alone.
class HistoryDetail : public ::testing::TestWithParam<DetailCase> {};

TEST_P(HistoryDetail, SplitsTheLineTheProgramWrote) {
  const auto& c = GetParam();
  const HistoryFields f = SplitHistoryLine(c.line);
  EXPECT_EQ(f.request, c.request);
  EXPECT_EQ(f.server, c.server);
  EXPECT_EQ(f.dateTime, c.dateTime);
}

// The request ends at the last " via ", so one inside the request stays part of it: the second row
// keeps "Sent via radio on Monday" whole. The time is everything after the following " on ",
// blanks included. Without " via " only the first word is the request, and a line with no blank at
// all gives three empty fields.
INSTANTIATE_TEST_SUITE_P(
    Pages, HistoryDetail,
    ::testing::Values(
        DetailCase{"Url", "http://a.example/x via query@saildocs.com on 15/03/2023 12:00:00",
                   "http://a.example/x", "query@saildocs.com", "15/03/2023 12:00:00"},
        // A mail-server request holds blanks, and may hold " via " and " on " of its own.
        DetailCase{"RequestWithBlanks",
                   "mailserver:gw@x\x9fSent via radio on Monday\x9fsend it via gw@x on 1/2/23 "
                   "3:04:05 PM",
                   "mailserver:gw@x\x9fSent via radio on Monday\x9fsend it", "gw@x",
                   "1/2/23 3:04:05 PM"},
        DetailCase{"NoBlankAtAll", "http://a.example/", "", "", ""},
        DetailCase{"NoViaTakesTheFirstWord", "http://a.example/ by hand", "http://a.example/", "",
                   ""},
        DetailCase{"ViaWithoutOn", "http://a.example/ via gw@x", "http://a.example/", "gw@x", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// With nothing selected no dialog appears. The second line is then chosen, so the text shown must
// come from the selection and not from the top of the list.
TEST_F(Pages, ShowDetailShowsTheFieldsOfTheSelectedLine) {
  load({"http://new/ via a@gw on 15/03/2023 12:00:00",
        "http://old/ via query@saildocs.com on 14/03/2023 09:08:07"},
       {});
  pages.onShowDetail();
  EXPECT_TRUE(env.dialogs.shown.empty());
  pages.onHistoryMouseDown(1);
  pages.onShowDetail();
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  const auto& box = env.dialogs.shown[0];
  EXPECT_EQ(box.kind, "box");
  EXPECT_EQ(box.text,
            "http://old/\r\n\nVia: query@saildocs.com\r\n\nDate/Time: 14/03/2023 09:08:07");
  EXPECT_EQ(box.caption, "Zorvik");
  EXPECT_EQ(box.icon, IconKind::None);
  EXPECT_EQ(box.buttons, kButtonsOk);
}

TEST_F(Pages, DeleteFromHistoryIsOnDiskAtOnce) {
  const Lines lines = {"http://a/ via s on d t", "http://b/ via s on d t",
                       "http://c/ via s on d t"};
  load(lines, {});
  pages.onDeleteFromHistory();  // nothing selected
  EXPECT_EQ(lists.history, lines);
  EXPECT_EQ(historyFile(), test::CrLfText(lines));
  pages.onHistoryMouseDown(1);
  pages.onDeleteFromHistory();
  EXPECT_EQ(lists.history, (Lines{lines[0], lines[2]}));
  EXPECT_EQ(props.historyList.itemIndex, -1);
  EXPECT_EQ(historyFile(), test::CrLfText({lines[0], lines[2]}));
  pages.onDeleteFromHistory();  // the selection went with the line
  EXPECT_EQ(lists.history.size(), 2u);
}

// The line leaves the list in memory before the write is tried and is not put back when the write
// fails. Whoever catches the FileError therefore has a list that differs from the file.
TEST_F(Pages, DeleteFromHistoryThatCannotBeWrittenIsThrown) {
  load({"http://a/ via s on d t"}, {});
  blockFile(HistoryFileName);
  pages.onHistoryMouseDown(0);
  EXPECT_THROW(pages.onDeleteFromHistory(), FileError);
  EXPECT_TRUE(lists.history.empty());
}

// New history lines go in at the front, so after the send the old line has moved from index 0 to
// 1, with its own server and time unchanged.
TEST_F(Pages, RequestAgainSendsWithoutQuestionsAndKeepsTheOldLine) {
  const std::string old = "http://a.example/ via query@saildocs.com on 14/03/2023 09:08:07";
  load({old}, {});
  props.confirmChoice.select(0);
  props.dontRepeatBox.checked = true;  // it is in the history: no matter
  props.enabledChoice.select(1);       // switched off: no matter
  pages.onRequestAgain();              // nothing selected
  EXPECT_FALSE(connected());
  pages.onHistoryMouseDown(0);
  socket.scriptHappyPath();
  pages.onRequestAgain();
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_NE(socket.data.find("send http://a.example/\r\n"), std::string::npos);
  ASSERT_EQ(lists.history.size(), 2u);
  EXPECT_EQ(lists.history[1], old);
  EXPECT_EQ(historyFile(), test::CrLfText(lists.history));
}

// The whole request goes again, not only its text up to the first blank.
TEST_F(Pages, RequestAgainSendsAMailServerRequestWhole) {
  load({kMailserver + " via gw@example.org on 14/03/2023 09:08:07"}, {});
  pages.onHistoryMouseDown(0);
  socket.scriptHappyPath();
  pages.onRequestAgain();
  EXPECT_NE(socket.data.find("Subject: Fetch this\r\n"), std::string::npos) << socket.data;
  EXPECT_NE(socket.data.find("send http://host/page"), std::string::npos);
  EXPECT_EQ(lists.history[0].rfind(kMailserver + " via gw@example.org on ", 0), 0u);
}

// A line without a blank yields an empty request, as the NoBlankAtAll row above shows. It is
// dropped quietly: no report, no connection and no empty line in the queue.
TEST_F(Pages, RequestAgainOfALineWithoutABlankSendsNothing) {
  load({"nothing-but-one-word"}, {"http://waiting.example/"});
  pages.onHistoryMouseDown(0);
  pages.onRequestAgain();
  EXPECT_FALSE(connected());
  EXPECT_EQ(reports(), 0);
  EXPECT_EQ(queueFile(), "http://waiting.example/\r\n");
}

// The request joins the end of the queue, behind what waits already, and only the request is
// stored, without the " via " part. The failure adds no history line.
TEST_F(Pages, RequestAgainThatFailsIsQueuedOnDisk) {
  load({"http://a.example/ via s on d t"}, {"http://waiting.example/"});
  pages.onHistoryMouseDown(0);
  socket.connectFailure = SocketError::Kind::Refused;
  pages.onRequestAgain();
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(lists.queue, (Lines{"http://waiting.example/", "http://a.example/"}));
  EXPECT_EQ(queueFile(), "http://waiting.example/\r\nhttp://a.example/\r\n");
  EXPECT_EQ(lists.history.size(), 1u);
}

// The failure is still reported; neverQueue only keeps the request out of the queue, in memory and
// on disk.
TEST_F(Pages, RequestAgainThatFailsWithNeverCheckedIsNotQueued) {
  load({"http://a.example/ via s on d t"}, {});
  settings.neverQueue = true;
  pages.onHistoryMouseDown(0);
  socket.connectFailure = SocketError::Kind::Refused;
  pages.onRequestAgain();
  EXPECT_EQ(reports(), 1);
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(queueFile(), "");
}

// While another mail is in transit the request waits in the queue, and only once.
TEST_F(Pages, RequestAgainDuringAnotherMailIsQueuedOnce) {
  load({"http://a.example/ via s on d t"}, {});
  socket.scriptHappyPath();
  socket.scriptHappyPath();  // the queue, sent after the first mail
  bool nested = false;
  Lines queuedDuringTheSend;
  // The hook runs while the socket waits, which is where a user's click would be handled during a
  // send. It fires at each wait, those of the second mail too, so the flag limits it to one click.
  // The queue is copied inside the hook because it is sent after the first mail, so its state at
  // the end would not show what the click did.
  socket.onWait = [&] {
    if (nested) return;
    nested = true;
    pages.onHistoryMouseDown(0);
    pages.onRequestAgain();
    queuedDuringTheSend = lists.queue;
  };
  EXPECT_EQ(sender.SendRequest("http://other.example/"), SendResult::Mailed);
  EXPECT_EQ(queuedDuringTheSend, Lines{"http://a.example/"});
  EXPECT_EQ(env.dialogs.beeps, 0);  // no "Duplicate Request" from a second try
  EXPECT_EQ(reports(), 0);
}

// --- Queued Requests -------------------------------------------------------------------------

TEST_F(Pages, DeleteRemovesTheSelectedLineOnDisk) {
  load({}, {"http://a/", "http://b/", "http://c/"});
  pages.onDeleteQueued();
  EXPECT_EQ(lists.queue.size(), 3u);
  pages.onQueueMouseDown(0);
  pages.onDeleteQueued();
  EXPECT_EQ(lists.queue, (Lines{"http://b/", "http://c/"}));
  EXPECT_EQ(props.queueList.itemIndex, -1);
  EXPECT_EQ(queueFile(), "http://b/\r\nhttp://c/\r\n");
}

TEST_F(Pages, DeleteAllEmptiesTheQueueAndItsFile) {
  load({}, {"http://a/", "http://b/"});
  pages.onDeleteAllQueued();  // needs no selection
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(props.queueList.itemIndex, -1);
  EXPECT_EQ(queueFile(), "");
  EXPECT_TRUE(env.dialogs.shown.empty());  // no question
}

// The folder stays in the way for both calls, so each of the two handlers has to let the error out
// to its caller.
TEST_F(Pages, QueueChangeThatCannotBeWrittenIsThrown) {
  load({}, {"http://a/", "http://b/"});
  blockFile(QueueFileName);
  pages.onQueueMouseDown(0);
  EXPECT_THROW(pages.onDeleteQueued(), FileError);
  EXPECT_THROW(pages.onDeleteAllQueued(), FileError);
}

struct RequestNowCase {
  const char* name;
  std::string line;
  bool dontSend;
  bool connectFails;
  int reports;
};

class RequestNow : public Pages, public ::testing::WithParamInterface<RequestNowCase> {};

// The line stays whatever the outcome: the user deletes it (the next Send Queue mails it again).
TEST_P(RequestNow, LineStaysInTheQueue) {
  const auto& c = GetParam();
  load({}, {"http://first.example/", c.line, "http://last.example/"});
  env.ctx.DontSend = c.dontSend;
  if (c.connectFails)
    socket.connectFailure = SocketError::Kind::Refused;
  else
    socket.scriptHappyPath();
  pages.onQueueMouseDown(1);
  pages.onRequestNow();
  const Lines rest{"http://first.example/", c.line, "http://last.example/"};
  EXPECT_EQ(lists.queue, rest);
  EXPECT_EQ(queueFile(), test::CrLfText(rest));
  EXPECT_EQ(reports(), c.reports);
  EXPECT_FALSE(env.ctx.SendingQueue);
  EXPECT_FALSE(env.ctx.SendInProgress);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RequestNow,
    ::testing::Values(RequestNowCase{"Mailed", "http://now.example/", false, false, 0},
                      RequestNowCase{"ShownInsteadOfMailed", "http://now.example/", true, false, 0},
                      RequestNowCase{"Failed", "http://now.example/", false, true, 1},
                      RequestNowCase{"NoRequest", "not a request", false, false, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Pages, RequestNowWithoutASelectionSendsNothing) {
  load({}, {"http://a/"});
  pages.onRequestNow();
  EXPECT_FALSE(connected());
  EXPECT_EQ(lists.queue.size(), 1u);
}

// Events run while the mail goes: the list is left as they left it.
TEST_F(Pages, RequestNowLeavesTheListAsTheEventsDuringTheSendLeftIt) {
  load({}, {"http://a/", "http://b/", "http://c/"});
  socket.scriptHappyPath();
  bool once = false;
  socket.onWait = [&] {
    if (once) return;
    once = true;
    pages.onQueueMouseDown(0);
    pages.onDeleteQueued();
  };
  pages.onQueueMouseDown(1);
  pages.onRequestNow();
  EXPECT_EQ(lists.queue, (Lines{"http://b/", "http://c/"}));
  EXPECT_EQ(queueFile(), "http://b/\r\nhttp://c/\r\n");
}

TEST_F(Pages, RequestNowWhoseLineWasDeletedMeanwhileDeletesNothingElse) {
  load({}, {"http://a/", "http://b/", "http://c/"});
  socket.scriptHappyPath();
  bool once = false;
  socket.onWait = [&] {
    if (once) return;
    once = true;
    pages.onDeleteQueued();  // the user deletes the very line
  };
  pages.onQueueMouseDown(1);
  pages.onRequestNow();
  EXPECT_EQ(lists.queue, (Lines{"http://a/", "http://c/"}));
  EXPECT_EQ(queueFile(), "http://a/\r\nhttp://c/\r\n");
}

// Another mail is in transit: the line is queued already, so it stays until it is mailed.
TEST_F(Pages, RequestNowDuringAnotherMailKeepsTheLine) {
  load({}, {"http://b.example/"});
  socket.scriptHappyPath();
  socket.scriptHappyPath();  // the queue, sent after the first mail
  bool nested = false;
  // Copied inside the hook, since the queue is sent once the first mail is through and the list
  // may look different by then.
  Lines queueAfterRequestNow;
  socket.onWait = [&] {
    if (nested) return;
    nested = true;
    pages.onQueueMouseDown(0);
    pages.onRequestNow();
    queueAfterRequestNow = lists.queue;
  };
  EXPECT_EQ(sender.SendRequest("http://other.example/"), SendResult::Mailed);
  EXPECT_EQ(queueAfterRequestNow, Lines{"http://b.example/"});
  EXPECT_FALSE(env.ctx.SendingQueue);
}

// A line sent on its own while the whole queue is being sent leaves that send's flag set.
TEST_F(Pages, RequestNowKeepsTheFlagOfASendingQueue) {
  load({}, {"http://a.example/"});
  // Set by hand to stand for a queue send in progress. RequestNow has to put back the value it
  // found and not simply clear it: here the flag stays true, while in the rows above it starts
  // false and ends false.
  env.ctx.SendingQueue = true;
  socket.scriptHappyPath();
  pages.onQueueMouseDown(0);
  pages.onRequestNow();
  EXPECT_TRUE(env.ctx.SendingQueue);
  EXPECT_EQ(lists.queue, Lines{"http://a.example/"});
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
// What becomes of each URL: dropped, asked about, sent, or queued, and how the queue is sent,
// against the shipped server directory, the fake ports and a scripted SMTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/props.h"
#include "app/sender.h"
#include "compose/serverdir.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "records/records.h"
#include "shipped_program.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs URLs through the real Dispatcher and RequestSender, then compares the queue list,
// Queue.Dat, the history, the notices and the dialogs. The fixture starts each test from the
// default settings; a test changes the few it needs, says how many mails the server takes, and
// reads the outcome through the helpers. DuringTheSend and the fake application's onProcess let a
// test act inside a send or between two sends. SendInProgress and SendingQueue in the context tell
// these moments apart: the first is up for one mail, the second for the whole run of the queue.
const std::string kA = "http://example.com/a.html";
const std::string kB = "http://example.com/b.html";
const std::string kC = "http://example.com/c.html";

class Dispatch : public ::testing::Test, public test::SendingRoad {
 public:
  void SetUp() override {
    test::SetUpShippedProgram(env, core);
    // The one-time test message has gone already, unless a test wants it.
    env.dir.write("Test Message.Flg", " ");
    lists.Load();
    test::SetDispatchDefaults(settings);
  }

  // The request texts mailed in the test, oldest first (their history lines; the fake clock
  // dates them 15/03/2023).
  Lines Mailed() const {
    Lines out;
    for (auto it = lists.history.rbegin(); it != lists.history.rend(); ++it)
      if (it->find(" on 15/03/2023 ") != std::string::npos) out.push_back(FirstWord(*it));
    return out;
  }
  int NoticesOf(const std::string& text) const {
    const Lines n = Notices();
    return static_cast<int>(std::count(n.begin(), n.end(), text));
  }
  // The texts of the self-closing notices, in order.
  Lines Notices() const {
    Lines out;
    const auto& ev = env.windows.progress->events;
    for (std::size_t i = 0; i + 1 < ev.size(); ++i)
      if (ev[i] == "hidebar" && ev[i + 1].rfind("label ", 0) == 0)
        out.push_back(ev[i + 1].substr(6));
    return out;
  }
  Lines Reports() const {
    Lines out;
    for (const auto& t : env.dialogs.texts())
      if (t.rfind("Error in ", 0) == 0) out.push_back(t);
    return out;
  }
  Lines Questions() const {
    Lines out;
    for (const auto& s : env.dialogs.shown)
      if (s.icon == IconKind::Question) out.push_back(s.text);
    return out;
  }
  std::string QueueFile() const { return env.dir.read("Queue.Dat"); }
  void Queue(const Lines& lines) {
    lists.queue = lines;
    lists.SaveQueue();
  }
  void InHistory(const std::string& url) {
    lists.history.insert(lists.history.begin(),
                         url + " via query@saildocs.com on 01/03/2023 10:00:00");
  }
  // Mails that the server takes; any mail after them finds no answer and fails.
  void ServerTakes(int mails) {
    for (int i = 0; i < mails; ++i) socket.scriptHappyPath();
  }
  // Runs once, the first time the mail in transit waits on the network.
  void DuringTheSend(const std::function<void()>& fn) {
    socket.onWait = [fn, done = false]() mutable {
      if (done) return;
      done = true;
      fn();
    };
  }
  int Connects() const {
    return static_cast<int>(
        std::count_if(socket.calls.begin(), socket.calls.end(),
                      [](const std::string& c) { return c.rfind("connect", 0) == 0; }));
  }
};

// ---- Enabled: duplicates, the question, the send ----

struct EnabledCase {
  const char* name;
  // May be null; the default settings then stand as they are.
  std::function<void(Dispatch&)> setup;
  std::string url;
  int mails;  // the server takes this many
  Lines mailed;
  Lines queueAfter;
  // Also the number of "Duplicate Request" notices, since each beep comes with one.
  int beeps;
  Lines questions;
};

class EnabledDispatch : public Dispatch, public ::testing::WithParamInterface<EnabledCase> {};

TEST_P(EnabledDispatch, DuplicatesQuestionAndSend) {
  const EnabledCase& c = GetParam();
  if (c.setup) c.setup(*this);
  ServerTakes(c.mails);
  dispatch.DispatchURL(c.url);
  EXPECT_EQ(Mailed(), c.mailed);
  EXPECT_EQ(lists.queue, c.queueAfter);
  EXPECT_EQ(env.dialogs.beeps, c.beeps);
  EXPECT_EQ(NoticesOf("Duplicate Request"), c.beeps);
  EXPECT_EQ(Questions(), c.questions);
  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(env.ctx.SendingQueue);
}

auto WithQueue(const Lines& lines) {
  return [lines](Dispatch& d) { d.Queue(lines); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnabledDispatch,
    ::testing::Values(EnabledCase{"HostOnlyIsCompleted",
                                  nullptr,
                                  "http://example.com",
                                  1,
                                  {"http://example.com/"},
                                  {},
                                  0,
                                  {}},
                      // Completed first (two slashes), then the fragment is cut.
                      EnabledCase{"FragmentIsCutAfterCompletion",
                                  nullptr,
                                  "http://example.com#top",
                                  1,
                                  {"http://example.com"},
                                  {},
                                  0,
                                  {}},
                      EnabledCase{"InHistoryIsDroppedAndTheQueueNotLookedAt",
                                  [](Dispatch& d) {
                                    d.InHistory("HTTP://EXAMPLE.COM/A.HTML");
                                    d.Queue({kA});
                                  },
                                  kA,
                                  1,
                                  {},
                                  {kA},
                                  1,
                                  {}},
                      EnabledCase{"InQueueIsDropped",
                                  WithQueue({"Http://Example.com/a.html"}),
                                  kA,
                                  1,
                                  {},
                                  {"Http://Example.com/a.html"},
                                  1,
                                  {}},
                      // Sent anyway: it leaves the queue, and the rest of the queue follows.
                      EnabledCase{"InQueueRepeatAllowed",
                                  [](Dispatch& d) {
                                    d.settings.checkHistory = false;
                                    d.Queue({kB, kA, kC});
                                  },
                                  kA,
                                  3,
                                  {kA, kB, kC},
                                  {},
                                  1,
                                  {}},
                      EnabledCase{"InHistoryRepeatAllowed",
                                  [](Dispatch& d) {
                                    d.settings.checkHistory = false;
                                    d.InHistory(kA);
                                  },
                                  kA,
                                  1,
                                  {kA},
                                  {},
                                  1,
                                  {}},
                      EnabledCase{"AskedAndDeclined",
                                  [](Dispatch& d) {
                                    d.settings.confirm = 0;
                                    d.env.dialogs.answers = {kIdNo};
                                  },
                                  kA,
                                  1,
                                  {},
                                  {},
                                  0,
                                  {"Request " + kA + " by e-mail?"}},
                      EnabledCase{"AskedAndAccepted",
                                  [](Dispatch& d) {
                                    d.settings.confirm = 0;
                                    d.env.dialogs.answers = {kIdYes};
                                  },
                                  kA,
                                  1,
                                  {kA},
                                  {},
                                  0,
                                  {"Request " + kA + " by e-mail?"}},
                      EnabledCase{"ZipIsAskedAbout",
                                  [](Dispatch& d) {
                                    d.settings.confirm = 1;
                                    d.env.dialogs.answers = {kIdNo};
                                  },
                                  "http://example.com/f.zip",
                                  1,
                                  {},
                                  {},
                                  0,
                                  {"Request http://example.com/f.zip by e-mail?"}},
                      EnabledCase{"PageIsNotAskedAboutUnderTheZipPolicy",
                                  [](Dispatch& d) { d.settings.confirm = 1; },
                                  kA,
                                  1,
                                  {kA},
                                  {},
                                  0,
                                  {}}),
    [](const auto& row) { return std::string(row.param.name); });

// Compared as it is stored and mailed: the blanks and line ends around a URL are no part of
// it, whichever list holds it.
TEST_F(Dispatch, BlanksAroundAURLAreNoPartOfIt) {
  InHistory(kA);
  Queue({kB});
  ServerTakes(1);
  for (const std::string& url : {kA + " \t\r\n", " " + kA, "\t" + kB + " "})
    dispatch.DispatchURL(url);
  EXPECT_EQ(env.dialogs.beeps, 3);
  EXPECT_EQ(Connects(), 0);
  dispatch.DispatchURL(" http://example.com \n");
  EXPECT_EQ(Mailed(), Lines{"http://example.com/"});
  EXPECT_EQ(lists.queue, Lines{kB});
}

// ---- Enabled: a send that fails ----

struct FailureCase {
  const char* name;
  bool never;
  bool onFailure;
  bool queued;
};

class FailedDispatch : public Dispatch, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedDispatch, QueuedOnlyWhenTheChoicesSaySo) {
  settings.neverQueue = GetParam().never;
  settings.queueOnFailure = GetParam().onFailure;
  props.sendQueueButton.enabled = false;  // as the refresh leaves it for an empty queue
  dispatch.DispatchURL(kA);               // no answer from the server
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_TRUE(Mailed().empty());
  EXPECT_EQ(lists.queue, GetParam().queued ? Lines{kA} : Lines{});
  EXPECT_EQ(QueueFile(), GetParam().queued ? kA + "\r\n" : "");
  EXPECT_EQ(Notices(), GetParam().queued ? Lines{"Request Queued"} : Lines{});
  EXPECT_EQ(props.sendQueueButton.enabled, GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedDispatch,
                         ::testing::Values(FailureCase{"Defaults", false, true, true},
                                           FailureCase{"OnFailureUnchecked", false, false, false},
                                           FailureCase{"Never", true, true, false},
                                           FailureCase{"NeverWithoutOnFailure", true, false,
                                                       false}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- What is on disk at each moment of a send ----

// Queue.Dat (and whether History.Dat names kA) when the connection opens, when the end of the
// text goes out, when QUIT goes out (the server has accepted the mail), and after: a run that
// ends at any of these moments (a kill, a logout, a server that stalls on QUIT) neither loses
// the request nor mails it again at the next start.
struct Moments {
  std::string connect, dataEnd, quit, after;
  bool historyAtQuit = true;
};

struct MomentsCase {
  const char* name;
  std::function<void(Dispatch&)> send;  // sends kA, the server taking every mail
  Lines queuedBefore;
  Moments expected;
};

void PrintTo(const MomentsCase& row, std::ostream* os) { *os << row.name; }

class SendMoments : public Dispatch, public ::testing::WithParamInterface<MomentsCase> {};

TEST_P(SendMoments, TheRequestIsOnDiskUntilTheServerHasItAndGoneBeforeTheSessionEnds) {
  const MomentsCase& c = GetParam();
  Queue(c.queuedBefore);
  ServerTakes(3);
  Moments seen;
  bool historyAtQuit = false;
  bool connected = false, ended = false, quit = false;
  socket.onWait = [&] {
    if (connected) return;
    connected = true;  // the first wait is the connection's
    seen.connect = QueueFile();
  };
  socket.onWrite = [&](const std::string& bytes) {
    const bool end = bytes == ".\r\n" ||
                     (bytes.size() >= 5 && bytes.compare(bytes.size() - 5, 5, "\r\n.\r\n") == 0);
    if (end && !ended) {
      ended = true;
      seen.dataEnd = QueueFile();
    }
    if (bytes == "QUIT\r\n" && !quit) {
      quit = true;
      seen.quit = QueueFile();
      historyAtQuit = FileExists(env.dir.file("History.Dat")) &&
                      env.dir.read("History.Dat").rfind(kA + " via ", 0) == 0;
    }
  };
  c.send(*this);
  seen.after = QueueFile();
  EXPECT_EQ(seen.connect, c.expected.connect);
  EXPECT_EQ(seen.dataEnd, c.expected.dataEnd);
  EXPECT_EQ(seen.quit, c.expected.quit);
  EXPECT_EQ(seen.after, c.expected.after);
  EXPECT_EQ(historyAtQuit, c.expected.historyAtQuit);
  EXPECT_EQ(Mailed().front(), kA);
  EXPECT_TRUE(Reports().empty());
}

const std::string kAFile = kA + "\r\n";
const std::string kBFile = kB + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SendMoments,
    ::testing::Values(MomentsCase{"CopiedUrl",
                                  [](Dispatch& d) { d.dispatch.DispatchURL(kA); },
                                  {},
                                  {kAFile, kAFile, "", ""}},
                      // "Never" is about failed requests: one in transit is kept all the same.
                      MomentsCase{"CopiedUrlWithNever",
                                  [](Dispatch& d) {
                                    d.settings.neverQueue = true;
                                    d.dispatch.DispatchURL(kA);
                                  },
                                  {},
                                  {kAFile, kAFile, "", ""}},
                      // Queued already and sent anyway: one line on disk, gone with the mail.
                      MomentsCase{"CopiedUrlThatIsQueued",
                                  [](Dispatch& d) {
                                    d.settings.checkHistory = false;
                                    d.dispatch.DispatchURL(kA);
                                  },
                                  {kB, kA},
                                  {kBFile + kAFile, kBFile + kAFile, kBFile, ""}},
                      MomentsCase{"SendQueue",
                                  [](Dispatch& d) { d.pages.onSendQueue(); },
                                  {kA, kB},
                                  {kAFile + kBFile, kAFile + kBFile, kBFile, ""}},
                      MomentsCase{"RequestAgain",
                                  [](Dispatch& d) {
                                    d.InHistory(kA);
                                    d.props.historyList.itemIndex = 0;
                                    d.pages.onRequestAgain();
                                  },
                                  {},
                                  {kAFile, kAFile, "", ""}},
                      MomentsCase{"HotList",
                                  [](Dispatch& d) {
                                    d.lists.hot = {"A page -> " + kA};
                                    d.props.hotList.itemIndex = 0;
                                    d.pages.onRequest();
                                  },
                                  {},
                                  {kAFile, kAFile, "", ""}},
                      // Its line stays whatever the outcome, as the queue page says.
                      MomentsCase{
                          "RequestNow",
                          [](Dispatch& d) {
                            d.props.queueList.itemIndex = 1;
                            d.pages.onRequestNow();
                          },
                          {kB, kA},
                          {kBFile + kAFile, kBFile + kAFile, kBFile + kAFile, kBFile + kAFile}}),
    [](const auto& row) { return std::string(row.param.name); });

// A server that takes the mail and then never answers QUIT: the request went, and nothing of
// it waits to be mailed again.
TEST_F(Dispatch, ServerSilentAfterTakingTheMailLeavesNothingQueued) {
  Queue({kA});
  for (const char* r : {"220 hi", "250 hello", "250 ok", "250 ok", "354 go", "250 queued"})
    socket.reply(r);
  pages.onSendQueue();
  EXPECT_EQ(Mailed(), Lines{kA});
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(QueueFile(), "");
  EXPECT_TRUE(Reports().empty());
}

// The request's place is settled before the failure is reported: what the file holds while the
// report is up is what it holds afterwards.
TEST_F(Dispatch, FailedRequestIsQueuedOnDiskBeforeTheReport) {
  struct Case {
    const char* name;
    bool never, onFailure;
    std::function<void(Dispatch&)> send;
    std::string file;
  };
  const Case cases[] = {
      {"Copied", false, true, [](Dispatch& d) { d.dispatch.DispatchURL(kA); }, kAFile},
      {"CopiedWithNever", true, true, [](Dispatch& d) { d.dispatch.DispatchURL(kA); }, ""},
      {"CopiedOnFailureUnchecked", false, false, [](Dispatch& d) { d.dispatch.DispatchURL(kA); },
       ""},
      {"RequestAgain", false, false,
       [](Dispatch& d) {
         d.InHistory(kA);
         d.props.historyList.itemIndex = 0;
         d.pages.onRequestAgain();
       },
       kAFile},
      {"HotList", false, true,
       [](Dispatch& d) {
         d.lists.hot = {"A page -> " + kA};
         d.props.hotList.itemIndex = 0;
         d.pages.onRequest();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Queue({});
    lists.history.clear();
    env.dialogs.shown.clear();
    env.windows.progress->events.clear();
    settings.neverQueue = c.never;
    settings.queueOnFailure = c.onFailure;
    std::string atReport = "(no report)";
    env.dialogs.onShow = [&] {
      if (env.dialogs.shown.back().text.rfind("Error in Request Failed", 0) == 0)
        atReport = QueueFile();
    };
    c.send(*this);  // no answer from the server
    EXPECT_EQ(atReport, c.file);
    EXPECT_EQ(QueueFile(), c.file);
    EXPECT_EQ(Reports().size(), 1u);
    // The notice comes after the report, as before.
    EXPECT_EQ(Notices(), c.file.empty() ? Lines{} : Lines{"Request Queued"});
  }
}

// ---- Switched off ----

struct OffCase {
  const char* name;
  bool notEnabled;
  bool never;
  bool checkHistory;
  bool inHistory, inQueue;
  int askAnswer;  // 0: the policy does not ask
  int beeps;
  bool asked;
  Lines queueAfter;
};

class SwitchedOff : public Dispatch, public ::testing::WithParamInterface<OffCase> {};

TEST_P(SwitchedOff, MayAskAndQueueButNeverSends) {
  const OffCase& c = GetParam();
  settings.enabled = 1;
  settings.queueWhenOff = c.notEnabled;
  settings.neverQueue = c.never;
  settings.checkHistory = c.checkHistory;
  if (c.inHistory) InHistory(kA);
  if (c.inQueue) Queue({kA});
  if (c.askAnswer) {
    settings.confirm = 0;
    env.dialogs.answers = {c.askAnswer};
  }
  ServerTakes(1);
  dispatch.DispatchURL(kA);
  EXPECT_EQ(Connects(), 0);
  EXPECT_EQ(env.dialogs.beeps, c.beeps);
  EXPECT_EQ(Questions(), c.asked ? Lines{"Queue request for " + kA + " by e-mail?"} : Lines{});
  EXPECT_EQ(lists.queue, c.queueAfter);
  const bool added = c.queueAfter.size() > (c.inQueue ? 1u : 0u);
  EXPECT_EQ(NoticesOf("Request Queued"), added ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchedOff,
    ::testing::Values(
        OffCase{"QueueingNotChosen", false, false, true, false, false, 0, 0, false, {}},
        OffCase{"Never", true, true, true, false, false, 0, 0, false, {}},
        OffCase{"Queued", true, false, true, false, false, 0, 0, false, {kA}},
        OffCase{"AskedAndDeclined", true, false, true, false, false, kIdNo, 0, true, {}},
        OffCase{"InHistoryOnlyIsStillAsked", true, false, true, true, false, kIdYes, 1, true, {kA}},
        // No beep at first; on Yes the queue's own test finds it.
        OffCase{"InQueueOnly", true, false, true, false, true, kIdYes, 1, true, {kA}},
        OffCase{"InBothIsDropped", true, false, true, true, true, kIdYes, 2, false, {kA}},
        OffCase{"InBothRepeatAllowed", true, false, false, true, true, kIdYes, 3, true, {kA}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- A request that arrives while a mail is in transit ----

TEST_F(Dispatch, UrlDuringASendIsOnDiskAtOnceAndGoesOutAfterIt) {
  ServerTakes(2);
  std::string onDiskDuringTheSend;
  DuringTheSend([&] {
    dispatch.DispatchURL(kB);
    onDiskDuringTheSend = QueueFile();
  });
  dispatch.DispatchURL(kA);
  // Both are on disk while kA is in transit: a run that ended there would lose neither.
  EXPECT_EQ(onDiskDuringTheSend, kB + "\r\n" + kA + "\r\n");
  EXPECT_EQ(Notices(), Lines{"Request Queued"});
  EXPECT_EQ(Mailed(), (Lines{kA, kB}));
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(QueueFile(), "");
  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(env.ctx.SendingQueue);
  EXPECT_FALSE(env.ctx.SendInProgress);
}

// Copied again while its own mail is in transit: it goes out once.
struct AgainCase {
  const char* name;
  bool checkHistory;
  int beeps;
};

class CopiedAgain : public Dispatch, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(CopiedAgain, DuringItsOwnSendGoesOutOnce) {
  settings.checkHistory = GetParam().checkHistory;
  ServerTakes(2);
  DuringTheSend([&] { dispatch.DispatchURL("HTTP://example.com/a.html"); });
  dispatch.DispatchURL(kA);
  EXPECT_EQ(Mailed(), Lines{kA});
  EXPECT_EQ(Connects(), 1);
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(env.dialogs.beeps, GetParam().beeps);
  EXPECT_EQ(Notices(), Lines(GetParam().beeps, "Duplicate Request"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopiedAgain,
                         ::testing::Values(AgainCase{"RepeatsDropped", true, 1},
                                           AgainCase{"RepeatsAllowed", false, 2}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dispatch, UrlAlreadyQueuedGetsNoSecondLineDuringASend) {
  settings.checkHistory = false;
  Queue({kB});
  ServerTakes(2);
  DuringTheSend([&] { dispatch.DispatchURL(kB); });
  dispatch.DispatchURL(kA);
  EXPECT_EQ(Mailed(), (Lines{kA, kB}));
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(NoticesOf("Request Queued"), 0);
}

// "Never" keeps failed requests out of the queue; one that only waits for the mail in transit
// is no failure, and it goes out right after.
TEST_F(Dispatch, NeverDoesNotLoseARequestThatArrivesDuringASend) {
  settings.neverQueue = true;
  ServerTakes(2);
  DuringTheSend([&] { dispatch.DispatchURL(kB); });
  dispatch.DispatchURL(kA);
  EXPECT_EQ(Mailed(), (Lines{kA, kB}));
  EXPECT_TRUE(lists.queue.empty());
}

// The mail in transit fails: what arrived during it waits in the queue, not tried again now.
TEST_F(Dispatch, RequestHeldDuringAFailedSendStaysQueued) {
  DuringTheSend([&] { dispatch.DispatchURL(kB); });
  dispatch.DispatchURL(kA);
  EXPECT_EQ(Connects(), 1);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(lists.queue, (Lines{kB, kA}));
  EXPECT_EQ(QueueFile(), kB + "\r\n" + kA + "\r\n");
}

// The history's "Request Again" and the hot list's "Request" call the sender itself: the queue
// still follows their mail, and a request during it is no mail to them.
TEST_F(Dispatch, QueueFollowsAMailSentWithoutTheDispatcher) {
  ServerTakes(2);
  SendResult nested = SendResult::Mailed;
  DuringTheSend([&] { nested = sender.SendRequest(kB); });
  EXPECT_EQ(sender.SendRequest(kA), SendResult::Mailed);
  EXPECT_EQ(nested, SendResult::Queued);
  EXPECT_EQ(Mailed(), (Lines{kA, kB}));
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_FALSE(props.sendQueueButton.enabled);
}

TEST_F(Dispatch, SendQueuePressedDuringASendSendsItAfterwards) {
  Queue({kB, kC});
  ServerTakes(3);
  DuringTheSend([&] {
    pages.onSendQueue();
    EXPECT_EQ(lists.queue.size(), 2u) << "nothing sent while the mail is in transit";
  });
  EXPECT_EQ(sender.SendRequest(kA), SendResult::Mailed);
  EXPECT_EQ(Mailed(), (Lines{kA, kB, kC}));
  EXPECT_TRUE(lists.queue.empty());
}

// The success path keeps its order: the test message, then the queue.
TEST_F(Dispatch, TestMessageGoesBeforeTheRequestsHeldDuringTheSend) {
  fs::remove(env.dir.file("Test Message.Flg"));
  settings.newsLetterRequest = 1;
  ServerTakes(3);
  DuringTheSend([&] { dispatch.DispatchURL(kB); });
  dispatch.DispatchURL(kA);
  Lines rcpt;
  for (const auto& c : socket.commands())
    if (c.rfind("RCPT TO:", 0) == 0) rcpt.push_back(c);
  EXPECT_EQ(rcpt, (Lines{"RCPT TO:<query@saildocs.com>", "RCPT TO:<me@example.net>",
                         "RCPT TO:<query@saildocs.com>"}));
  EXPECT_EQ(Mailed(), (Lines{kA, kB}));
  EXPECT_TRUE(FileExists(env.dir.file("Test Message.Flg")));
}

// A queue file that cannot be written is reported; the list keeps the request, and neither the
// mail in transit nor the request itself is stopped by it.
TEST_F(Dispatch, QueueFileThatCannotBeWrittenIsReportedAndStopsNothing) {
  // A folder where the file would go: no write can replace it.
  ASSERT_TRUE(fs::create_directory(env.dir.file("Queue.Dat")));
  ServerTakes(2);
  DuringTheSend([&] { dispatch.DispatchURL(kB); });
  dispatch.DispatchURL(kA);
  EXPECT_EQ(Mailed(), (Lines{kA, kB}));
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(NoticesOf("Request Queued"), 1);
  // One report for the line added, one for the line removed; no other message.
  const Lines texts = env.dialogs.texts();
  ASSERT_EQ(texts.size(), 2u);
  for (const auto& t : texts) {
    EXPECT_EQ(t.rfind("Error in TfrmProps.", 0), 0u) << t;
    EXPECT_NE(t.find("Queue.Dat"), std::string::npos) << t;
  }
}

// ---- Sending the queue ----

TEST_F(Dispatch, SendQueueSendsEveryLineInOrderAndEmptiesTheFile) {
  Queue({kA, kB, kC});
  ServerTakes(3);
  bool flagDuring = false;
  DuringTheSend([&] { flagDuring = env.ctx.SendingQueue; });
  pages.onSendQueue();
  EXPECT_TRUE(flagDuring);
  EXPECT_FALSE(env.ctx.SendingQueue);
  EXPECT_EQ(Mailed(), (Lines{kA, kB, kC}));
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(QueueFile(), "");
  EXPECT_FALSE(props.sendQueueButton.enabled);
}

struct StopCase {
  const char* name;
  // With 1, kA goes, kB fails, and kB and kC are left.
  int mails;  // the server takes this many, then no more
  Lines left;
};

class SendQueueFailure : public Dispatch, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SendQueueFailure, StopsAtTheFailedLineAndKeepsItAndTheRest) {
  Queue({kA, kB, kC});
  ServerTakes(GetParam().mails);
  pages.onSendQueue();
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(lists.queue, GetParam().left);
  std::string file;
  for (const auto& l : GetParam().left) file += l + "\r\n";
  EXPECT_EQ(QueueFile(), file);
  EXPECT_FALSE(env.ctx.SendingQueue);
  EXPECT_TRUE(props.sendQueueButton.enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendQueueFailure,
                         ::testing::Values(StopCase{"FirstLine", 0, {kA, kB, kC}},
                                           StopCase{"SecondLine", 1, {kB, kC}},
                                           StopCase{"LastLine", 2, {kC}}),
                         [](const auto& row) { return std::string(row.param.name); });

// The user deletes lines on the queue page while the queue is being sent.
struct DeleteCase {
  const char* name;
  std::function<void(Lines&)> edit;
  Lines mailed;
};

class DeleteDuringSendQueue : public Dispatch, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteDuringSendQueue, OnlyTheLineSentLeavesTheQueue) {
  Queue({kA, kB, kC});
  ServerTakes(3);
  DuringTheSend([&] {
    GetParam().edit(lists.queue);
    lists.SaveQueue();
  });
  pages.onSendQueue();
  EXPECT_EQ(Mailed(), GetParam().mailed);
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(QueueFile(), "");
  EXPECT_TRUE(Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteDuringSendQueue,
    ::testing::Values(
        // The line in transit itself: the one behind it must not be deleted unsent.
        DeleteCase{"TheLineBeingSent", [](Lines& q) { q.erase(q.begin()); }, {kA, kB, kC}},
        DeleteCase{"ALineBehind", [](Lines& q) { q.erase(q.begin() + 1); }, {kA, kC}},
        DeleteCase{"All", [](Lines& q) { q.clear(); }, {kA}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dispatch, UrlDuringTheQueuesSendIsSentByTheSameRun) {
  Queue({kA, kB});
  ServerTakes(3);
  DuringTheSend([&] { dispatch.DispatchURL(kC); });
  pages.onSendQueue();
  EXPECT_EQ(Mailed(), (Lines{kA, kB, kC}));
  EXPECT_TRUE(lists.queue.empty());
}

// Between two sends of the queue nothing is in transit: the URL is sent there and then, and
// the queue's run goes on afterwards.
TEST_F(Dispatch, UrlBetweenTheQueuesSendsIsSentAndTheRunGoesOn) {
  Queue({kA, kB});
  ServerTakes(3);
  bool stillSendingQueue = false;
  env.app.onProcess = [&, done = false]() mutable {
    if (done || !env.ctx.SendingQueue || env.ctx.SendInProgress) return;
    done = true;
    dispatch.DispatchURL(kC);
    stillSendingQueue = env.ctx.SendingQueue;
  };
  pages.onSendQueue();
  EXPECT_EQ(Mailed(), (Lines{kA, kC, kB}));
  EXPECT_TRUE(stillSendingQueue) << "the nested run must not end the outer one's flag";
  EXPECT_FALSE(env.ctx.SendingQueue);
  EXPECT_TRUE(lists.queue.empty());
}

// Its failure is reported like any other, and the URL is not lost because the queue happened
// to be on its way; the queue's run ends there instead of trying it again at once.
TEST_F(Dispatch, UrlThatFailsBetweenTheQueuesSendsIsQueued) {
  Queue({kA});
  ServerTakes(1);
  env.app.onProcess = [&, done = false]() mutable {
    if (done || !env.ctx.SendingQueue || env.ctx.SendInProgress) return;
    done = true;
    dispatch.DispatchURL(kC);
  };
  pages.onSendQueue();
  EXPECT_EQ(Mailed(), Lines{kA});
  EXPECT_EQ(lists.queue, Lines{kC});
  EXPECT_EQ(QueueFile(), kC + "\r\n");
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Connects(), 2);
}

TEST_F(Dispatch, SendQueueWithAnEmptyQueueSendsNothing) {
  props.sendQueueButton.enabled = true;  // as Delete All can leave it
  pages.onSendQueue();
  EXPECT_EQ(Connects(), 0);
  EXPECT_FALSE(props.sendQueueButton.enabled);
  EXPECT_FALSE(env.ctx.SendingQueue);
}

// ---- No server selected for the request's kind ----

struct NoServerCase {
  const char* name;
  std::string url;
  std::string ServerSelection::*chosen;
  std::string message;
};

class NoServer : public Dispatch, public ::testing::WithParamInterface<NoServerCase> {};

TEST_P(NoServer, TheUserIsToldAndTheRequestQueued) {
  const std::string server = settings.gateways.*GetParam().chosen;
  settings.gateways.*GetParam().chosen = "";
  dispatch.DispatchURL(GetParam().url);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].text, GetParam().message);
  EXPECT_EQ(env.dialogs.shown[0].icon, IconKind::Exclamation);
  EXPECT_EQ(lists.queue, Lines{GetParam().url});
  EXPECT_EQ(QueueFile(), GetParam().url + "\r\n");
  EXPECT_EQ(Notices(), Lines{"Request Queued"});
  EXPECT_EQ(Connects(), 0);

  // Sent from the queue while the list is still empty: told once more, the line stays.
  env.dialogs.shown.clear();
  pages.onSendQueue();
  EXPECT_EQ(env.dialogs.texts(), Lines{GetParam().message});
  EXPECT_EQ(lists.queue, Lines{GetParam().url});

  // With a server chosen it goes.
  settings.gateways.*GetParam().chosen = server;
  ServerTakes(1);
  pages.onSendQueue();
  EXPECT_EQ(Mailed(), Lines{GetParam().url});
  EXPECT_TRUE(lists.queue.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoServer,
    ::testing::Values(NoServerCase{"Pages", kA, &ServerSelection::pages,
                                   "No page server selected: choose one on the Servers page"},
                      NoServerCase{"Binary", "http://example.com/f.zip", &ServerSelection::binary,
                                   "No binary server selected: choose one on the Servers page"},
                      NoServerCase{"Ftp", "ftp://example.com/pub/f.txt", &ServerSelection::ftp,
                                   "No FTP server selected: choose one on the Servers page"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dispatch, NoServerWithNeverIsToldButNotQueued) {
  settings.neverQueue = true;
  settings.gateways.pages = "";
  dispatch.DispatchURL(kA);
  EXPECT_EQ(env.dialogs.texts(), Lines{"No page server selected: choose one on the Servers page"});
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_TRUE(Notices().empty());
}

// A line with no server stops the run where it stands; the lines before it have gone.
TEST_F(Dispatch, QueueRunStopsAtALineWithoutItsServer) {
  settings.gateways.binary = "";
  Queue({kA, "http://example.com/f.zip", kB});
  ServerTakes(2);
  pages.onSendQueue();
  EXPECT_EQ(Mailed(), Lines{kA});
  EXPECT_EQ(lists.queue, (Lines{"http://example.com/f.zip", kB}));
  EXPECT_EQ(env.dialogs.texts(),
            Lines{"No binary server selected: choose one on the Servers page"});
}

// ---- The queue's own operations ----

TEST_F(Dispatch, QueueLinesAreNormalisedAndComparedWithoutCase) {
  dispatch.QueueRequest("http://go.example/?to=http://example.com/a.html");
  EXPECT_EQ(lists.queue, Lines{kA});
  dispatch.QueueRequest("HTTP://EXAMPLE.COM/A.HTML#top");
  EXPECT_EQ(lists.queue, Lines{kA});
  EXPECT_EQ(env.dialogs.beeps, 1);
  EXPECT_EQ(NoticesOf("Request Queued"), 1);
  EXPECT_EQ(NoticesOf("Duplicate Request"), 1);
  EXPECT_TRUE(dispatch.FoundInList("http://example.com/A.html", RequestList::Queue));
  EXPECT_FALSE(dispatch.FoundInList("http://example.com/a.htm", RequestList::Queue));
  EXPECT_EQ(env.dialogs.beeps, 2);

  Queue({kA, kB, kC});
  props.queueList.itemIndex = 2;  // kC selected on the page
  dispatch.RemoveFromQueue("HTTP://example.com/b.html");
  EXPECT_EQ(lists.queue, (Lines{kA, kC}));
  EXPECT_EQ(props.queueList.text(), kC);
  EXPECT_EQ(QueueFile(), kA + "\r\n" + kC + "\r\n");
  dispatch.RemoveFromQueue("http://example.com/none.html");
  EXPECT_EQ(lists.queue.size(), 2u);
}

TEST_F(Dispatch, QueueRequestWithNeverDoesNothing) {
  settings.neverQueue = true;
  dispatch.QueueRequest(kA);
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(env.dialogs.beeps, 0);
}

// ---- Manual entry ----

struct GoCase {
  const char* name;
  std::string typed;
  std::string inBox;
  Lines mailed;
};

class ManualEntry : public Dispatch, public ::testing::WithParamInterface<GoCase> {};

TEST_P(ManualEntry, CompletedInTheBoxThenDispatched) {
  props.urlEdit.text = GetParam().typed;
  ServerTakes(1);
  pages.onGo();
  EXPECT_EQ(props.urlEdit.text, GetParam().inBox);
  EXPECT_EQ(Mailed(), GetParam().mailed);
  if (GetParam().mailed.empty()) {
    ASSERT_EQ(env.dialogs.shown.size(), 1u);
    EXPECT_EQ(env.dialogs.shown[0].text, "The URL you entered is either invalid or not supported");
    EXPECT_EQ(env.dialogs.shown[0].icon, IconKind::Stop);
    EXPECT_EQ(env.dialogs.shown[0].buttons, kButtonsOk);
    EXPECT_EQ(Connects(), 0);
    EXPECT_TRUE(lists.queue.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManualEntry,
    ::testing::Values(GoCase{"Www",
                             "www.host.example/page",
                             "http://www.host.example/page",
                             {"http://www.host.example/page"}},
                      GoCase{"Ftp",
                             "FTP.host.example/pub",
                             "ftp://FTP.host.example/pub",
                             {"ftp://FTP.host.example/pub"}},
                      GoCase{"BlanksAndControlsTrimmed",
                             " \thttp://example.com/a.html \r\n",
                             "http://example.com/a.html",
                             {"http://example.com/a.html"}},
                      GoCase{"Https",
                             "https://example.com/a.html",
                             "https://example.com/a.html",
                             {"https://example.com/a.html"}},
                      GoCase{"HttpsInCapitals",
                             "HTTPS://Example.com/",
                             "HTTPS://Example.com/",
                             {"HTTPS://Example.com/"}},
                      GoCase{"NoScheme", "host.example/page", "host.example/page", {}},
                      GoCase{"BlanksOnly", "   ", "", {}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zorvik

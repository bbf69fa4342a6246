// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lists.h"
#include "app/sender.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// A direct mail-server request needs no server directory.
const std::string kRequest =
    "mailserver:gw@example.org\x9f"
    "Fetch\x9f"
    "send http://host/page";

class Sender : public ::testing::Test {
 protected:
  Sender() {
    env.ctx.settings.address = "me@example.net";
    env.ctx.settings.smtp.server = ParseServerAddress("smtp.example.net");
    lists.edited = [this](ListName list, const ListEdit&) {
      ++(list == ListName::History ? historyChanges : queueChanges);
    };
    sender.OnStep = [this](const std::string& word) { words.push_back(word); };
    sender.NewsLetterStateChanged = [this] { ++newsletterSaves; };
  }

  test::FakeEnv env;
  test::FakeSocket socket;
  Message message;
  SmtpClient smtp{socket, env.clock};
  RequestLists lists{env.ctx, false};
  int historyChanges = 0, queueChanges = 0, newsletterSaves = 0;
  std::vector<std::string> words;  // as the owner heard them
  RequestSender sender{env.ctx, lists, message, smtp};

  // Filters the log down to the known status words and folds a run of "Progress" into one, so the
  // result does not depend on how many pieces the text was sent in. Sending, Progress, Progress,
  // Sent becomes Sending, Progress, Sent.
  std::vector<std::string> steps() const {
    // The status words as the debug log has them, from "Requesting" on.
    std::vector<std::string> out;
    for (const auto& l : env.logLines())
      if (l == "Requesting" || l == "Openning" || l == "Connection Open" || l == "Preparing" ||
          l == "Sending" || l == "Progress" || l == "Sent" || l == "Closing" || l == "Close")
        if (out.empty() || l != "Progress" || out.back() != "Progress") out.push_back(l);
    return out;
  }
  // Keeps the window's creation, its bar positions and its destruction. Labels, moves and
  // "hidebar" drop out, since the test is for "bar " with its blank at the very start. The events
  // come in the order the window received them, so "create" has to precede the first position.
  std::vector<std::string> bars() const {
    std::vector<std::string> out;
    for (const auto& e : env.windows.progress->events)
      if (e.rfind("bar ", 0) == 0 || e == "create" || e == "destroy") out.push_back(e);
    return out;
  }
};

TEST_F(Sender, MailedRequestMovesTheBarAndAddsItsHistoryLine) {
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  EXPECT_EQ(steps(),
            (std::vector<std::string>{"Requesting", "Openning", "Connection Open", "Preparing",
                                      "Sending", "Progress", "Sent", "Closing", "Close"}));
  EXPECT_EQ(bars(), (std::vector<std::string>{"create", "bar 12", "bar 25", "bar 40", "bar 60",
                                              "bar 80", "bar 100", "destroy"}));
  EXPECT_EQ(sender.LastOperation(), "Close");
  // The window hears every status word as it is recorded, a piece of the text at a time.
  ASSERT_EQ(std::count(words.begin(), words.end(), "Progress"), 1);  // one small piece
  EXPECT_EQ(words, (std::vector<std::string>{"Openning", "Connection Open", "Preparing", "Sending",
                                             "Progress", "Sent", "Closing", "Close"}));
  EXPECT_EQ(sender.FailureReason(), "");
  EXPECT_EQ(env.ctx.settings.requestCount, 1);
  EXPECT_FALSE(env.ctx.SendInProgress);
  ASSERT_EQ(lists.history.size(), 1u);
  EXPECT_EQ(lists.history[0].rfind(kRequest.substr(0, kRequest.find(' ')) + " ", 0), 0u);
  EXPECT_NE(lists.history[0].find(" via gw@example.org on 15/03/2023 12:00:00"), std::string::npos);
  EXPECT_EQ(historyChanges, 1);
  EXPECT_TRUE(env.dialogs.shown.empty());
  const auto cmds = socket.commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "MAIL FROM:<me@example.net>"), cmds.end());
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "RCPT TO:<gw@example.org>"), cmds.end());
  EXPECT_EQ(socket.calls.front(), "connect smtp.example.net 25");
}

// A pasted address often brings a blank along; the required-field check does not see it,
// and the mail must not fail on it.
TEST_F(Sender, AddressAndServerAreTakenWithoutTheBlanksAroundThem) {
  env.ctx.settings.address = " me@example.net \t";
  env.ctx.settings.smtp.server = ParseServerAddress("smtp.example.net ");
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  EXPECT_EQ(sender.FailureReason(), "");
  EXPECT_TRUE(env.dialogs.shown.empty());
  const auto cmds = socket.commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "MAIL FROM:<me@example.net>"), cmds.end());
  EXPECT_NE(socket.data.find("From: me@example.net\r\n"), std::string::npos) << socket.data;
  EXPECT_EQ(socket.calls.front(), "connect smtp.example.net 25");
  EXPECT_EQ(lists.history.size(), 1u);
}

// The label is "..." plus at most the last 29 characters. The dots come first even when nothing
// was cut, as the 22-character request shows.
TEST_F(Sender, LabelShowsTheEndOfTheText) {
  socket.scriptHappyPath();
  sender.SendRequest("mailserver:a@b.example");  // 22 characters: all of it
  socket.written.clear();
  socket.scriptHappyPath();
  // The text has 22 + 1 + 80 + 1 + 10 = 114 characters, so the label starts at index 85: 18 times
  // "s", the separator and the ten digits. The literal is split after \x9f because a hex escape
  // swallows every hex digit that follows it, and the digits would become part of the escape.
  const std::string longText = "mailserver:a@b.example\x9f" + std::string(80, 's') +
                               "\x9f"
                               "0123456789";
  sender.SendRequest(longText);
  std::vector<std::string> labels;
  // Events of both sends gather in the same list, hence two labels. substr(6) removes the "label "
  // prefix.
  for (const auto& e : env.windows.progress->events)
    if (e.rfind("label ", 0) == 0) labels.push_back(e.substr(6));
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0], "...mailserver:a@b.example");
  EXPECT_EQ(labels[1], "..." + longText.substr(longText.size() - 29));
}

TEST_F(Sender, ProgressWindowStaysOnTheScreen) {
  // Near the left and the bottom edge at once, so one move has to obey both limits: x is raised
  // from 5 to 242 and y lowered from 760 to 686. The cursor must be set before the request, as the
  // window is placed during the send.
  env.windows.cursor = {5, 760};
  socket.scriptHappyPath();
  sender.SendRequest(kRequest);
  // 192 x 32 on 1024 x 768: x at least 242, y at most 768 - 32 - 50.
  EXPECT_NE(std::find(env.windows.progress->events.begin(), env.windows.progress->events.end(),
                      "move 242,686"),
            env.windows.progress->events.end());
}

// One way for a send to fail: the script prepares the socket, and the other fields hold what the
// sender must report afterwards.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and made of
  // letters, digits or underscores, as googletest demands.
  const char* name;
  std::function<void(test::FakeSocket&)> script;
  // The last status word reached. It appears in the warning and is also the last word the window
  // heard.
  const char* lastOperation;
  const char* reason;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that Sender already has.
class SenderFailure : public Sender, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SenderFailure, OneReportNoHistoryAndTheWindowGone) {
  GetParam().script(socket);
  env.ctx.StepMarker = 7;
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Failed);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  const auto& r = env.dialogs.shown[0];
  // The report as it always was, and the reason in plain words on a line of its own.
  EXPECT_EQ(r.text,
            std::string("Error in Request Failed.7 with The last successful operation was <") +
                GetParam().lastOperation + ">\n" + GetParam().reason);
  EXPECT_EQ(r.type, DlgType::Warning);
  EXPECT_EQ(r.helpContext, 9002);
  EXPECT_EQ(sender.FailureReason(), GetParam().reason);
  EXPECT_EQ(words.back(), GetParam().lastOperation);
  EXPECT_TRUE(lists.history.empty());
  EXPECT_EQ(env.ctx.settings.requestCount, 0);
  EXPECT_EQ(env.windows.progress->events.back(), "destroy");
  EXPECT_FALSE(env.ctx.SendInProgress);

  // Nothing of the failure is left over for the next request.
  env.dialogs.shown.clear();
  socket.incoming.clear();
  socket.connectFailure.reset();
  socket.onWrite = nullptr;
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  EXPECT_EQ(lists.history.size(), 1u);
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(sender.FailureReason(), "");
}

// Host not found and no answer both end at "Openning": a connection without a greeting does not
// yet count as "Connection Open". The "NoAnswer" script is empty on purpose, so the client waits
// until its 120 seconds run out. The two refusals end at "Close", because the conversation is
// still closed in order after them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SenderFailure,
    ::testing::Values(
        FailureCase{"HostNotFound",
                    [](test::FakeSocket& s) { s.connectFailure = SocketError::Kind::HostNotFound; },
                    "Openning", "SMTP server smtp.example.net not found"},
        FailureCase{"RecipientRejected",
                    [](test::FakeSocket& s) {
                      // Replies are used in order: greeting, HELO, MAIL, RCPT, QUIT. The 550
                      // therefore answers the recipient, and the 221 lets the client say goodbye
                      // after the refusal.
                      s.reply("220 hi");
                      s.reply("250 hello");
                      s.reply("250 ok");
                      s.reply("550 no such user");
                      s.reply("221 bye");
                    },
                    "Close",
                    "The SMTP server refused the recipient "
                    "<gw@example.org>: 550 no such user"},
        // The server still waits for text: not sent, whatever came before.
        FailureCase{"TextAnsweredWith354",
                    [](test::FakeSocket& s) {
                      s.reply("220 hi");
                      s.reply("250 hello");
                      s.reply("250 ok");
                      s.reply("250 ok");
                      // The first 354 is the normal answer to DATA; the second one answers the
                      // finished text, where only a success code would mean that the mail was
                      // accepted.
                      s.reply("354 go");
                      s.reply("354 still waiting");
                      s.reply("221 bye");
                    },
                    "Close", "The SMTP server refused the message: 354 still waiting"},
        FailureCase{"NoAnswer", [](test::FakeSocket&) {}, "Openning",
                    "No answer from the SMTP server within 120 seconds"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Sender, RefusedTextsAreDoneWithoutAWord) {
  // Lines within a request are separated by \x9f, as in kRequest; a real line feed makes the whole
  // text unacceptable.
  EXPECT_EQ(sender.SendRequest("mailserver:a@b.example\nsecond line"), SendResult::Refused);
  EXPECT_EQ(sender.RefusalReason(), "the text holds a line feed");
  EXPECT_EQ(sender.SendRequest("no request at all"), SendResult::Refused);
  EXPECT_EQ(sender.RefusalReason(), "not a supported URL or mail-server request");
  // No server selected for it: the composer's own words.
  EXPECT_EQ(sender.SendRequest("http://host/file.zip"), SendResult::Refused);
  // The fixture's selection is empty, so a link that needs a binary server fails while the mail is
  // being composed, before a window or a connection exists.
  EXPECT_EQ(sender.RefusalReason(), "No binary server selected");
  EXPECT_EQ(env.logLines().back(), "No binary server selected");
  EXPECT_TRUE(words.empty());
  EXPECT_EQ(env.windows.progressCreated, 0);
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_TRUE(socket.calls.empty());
  EXPECT_FALSE(env.ctx.SendInProgress);
}

TEST_F(Sender, FastRepeatIsDiscardedForThreeSecondsEvenWhenTheClockGoesBack) {
  const std::string url = "mailserver:gw@example.org";
  socket.scriptHappyPath();
  ASSERT_EQ(sender.SendRequest(url), SendResult::Mailed);
  ASSERT_EQ(lists.history.size(), 1u);
  env.clock.mono += 1;
  env.clock.nowDays -= 1.0 / 24;  // the wall clock is set back an hour
  EXPECT_EQ(sender.SendRequest(url), SendResult::Refused);
  EXPECT_EQ(env.logLines().back(), "Fast Duplicate Discarded");
  EXPECT_EQ(sender.RefusalReason(), "Fast Duplicate Discarded");
  EXPECT_EQ(lists.history.size(), 1u);
  env.clock.mono += 2.5;
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest(url), SendResult::Mailed);
  EXPECT_EQ(lists.history.size(), 2u);
}

// Three seconds after its history line the same text goes out again, not a moment before.
TEST_F(Sender, FastRepeatEndsAtExactlyThreeSeconds) {
  const std::string url = "mailserver:gw@example.org";
  socket.scriptHappyPath();
  ASSERT_EQ(sender.SendRequest(url), SendResult::Mailed);
  ASSERT_EQ(lists.history.size(), 1u);
  const double sentAt = env.clock.mono;
  env.clock.mono = sentAt + 2.999;
  EXPECT_EQ(sender.SendRequest(url), SendResult::Refused);
  EXPECT_EQ(sender.RefusalReason(), "Fast Duplicate Discarded");
  EXPECT_EQ(lists.history.size(), 1u);
  env.clock.mono = sentAt + 3.0;
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest(url), SendResult::Mailed);
  EXPECT_EQ(sender.RefusalReason(), "");
  EXPECT_EQ(lists.history.size(), 2u);
}

TEST_F(Sender, DontSendShowsTheMailInstead) {
  env.ctx.DontSend = true;
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Shown);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].text, "gw@example.org\r\nFetch\r\nsend http://host/page\r\n\r\n");
  EXPECT_EQ(env.dialogs.shown[0].caption, "Zorvik");
  EXPECT_EQ(env.dialogs.shown[0].icon, IconKind::None);
  EXPECT_EQ(bars(), (std::vector<std::string>{"create", "bar 12", "bar 25", "destroy"}));
  EXPECT_TRUE(socket.calls.empty());
  EXPECT_TRUE(lists.history.empty());
  EXPECT_EQ(env.ctx.settings.requestCount, 0);
}

// Without a holder (the command line) a request that arrives during a send is refused, and
// neither it nor the program's own mail touches the components the first mail is using.
TEST_F(Sender, WithoutAHolderARequestDuringASendIsRefusedAndTheMailGoesOn) {
  socket.scriptHappyPath();
  bool nested = false;
  SendResult nestedResult = SendResult::Mailed;
  bool auxResult = true;
  socket.onWait = [&] {
    if (nested) return;
    nested = true;  // a clipboard change handled while the first mail waits
    nestedResult = sender.SendRequest("mailserver:second@example.org");
    auxResult = sender.SendAuxMail(false, "friend@example.org", "s", "b");
  };
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  EXPECT_EQ(nestedResult, SendResult::Refused);
  EXPECT_EQ(sender.RefusalReason(), "another mail is in transit");
  EXPECT_FALSE(auxResult);
  ASSERT_EQ(lists.history.size(), 1u);
  EXPECT_NE(lists.history[0].find("via gw@example.org"), std::string::npos);
  EXPECT_EQ(std::count(socket.calls.begin(), socket.calls.end(), "close"), 1);
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(queueChanges, 0);
  EXPECT_TRUE(env.dialogs.shown.empty());
}

// Records what the sender hands over, as the main window's dispatcher would take it.
struct RecordingHolder : RequestHolder {
  RequestSender* sender = nullptr;
  std::vector<std::string> held;  // "transit TEXT (while SENDING)" or "noserver TEXT"
  bool take = true;
  bool mayGo = true;
  std::vector<std::string> mayGoCalls;  // the state seen at each call
  bool Hold(const std::string& text, Unsendable why) override {
    held.push_back(why == Unsendable::InTransit
                       ? "transit " + text + " (while " + sender->InTransit() + ")"
                       : "noserver " + text + " (" + sender->RefusalReason() + ")");
    return take;
  }
  bool HeldMayGo() override {
    mayGoCalls.push_back(sender->Busy() ? "busy" : "idle");
    return mayGo;
  }
  std::vector<std::string> failed;  // "TEXT" or "TEXT queue", each when it is told
  void Failed(const std::string& text, bool queue, const std::function<void()>& report) override {
    failed.push_back(text + (queue ? " queue" : ""));
    report();
  }
};

class SenderWithHolder : public Sender {
 protected:
  void SetUp() override {
    holder.sender = &sender;
    sender.SetHolder(&holder);
  }
  // The holder belongs to the derived class and is destroyed before the sender, so the pointer is
  // withdrawn while both still exist.
  void TearDown() override { sender.SetHolder(nullptr); }
  // The first mail's text waits for an answer once; then request text arrives.
  void ArriveDuring(const std::string& text, SendResult* result) {
    // The flag lives inside the closure, hence "mutable", and is set before the nested request so
    // that a further wait cannot send it twice. The text is copied, but the result is written
    // through a pointer, so the caller's variable has to outlive the send.
    socket.onWait = [this, text, result, done = false]() mutable {
      if (done) return;
      done = true;
      *result = sender.SendRequest(text);
    };
  }
  RecordingHolder holder;
};

TEST_F(SenderWithHolder, RequestDuringASendIsHeldAndMayGoOnceTheMailIsThrough) {
  socket.scriptHappyPath();
  SendResult nested = SendResult::Mailed;
  ArriveDuring("mailserver:second@example.org", &nested);
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  EXPECT_EQ(nested, SendResult::Queued);
  EXPECT_EQ(holder.held, std::vector<std::string>{"transit mailserver:second@example.org (while " +
                                                  kRequest + ")"});
  // Once, with the components free again.
  EXPECT_EQ(holder.mayGoCalls, std::vector<std::string>{"idle"});
  EXPECT_EQ(sender.InTransit(), "");
  EXPECT_EQ(lists.history.size(), 1u);
}

// The program's own mails use the same components: a request during one waits for it too.
TEST_F(SenderWithHolder, RequestDuringTheTestMessageIsHeldAndMayGoAfterIt) {
  env.ctx.settings.newsLetterRequest = 1;
  socket.scriptHappyPath();
  SendResult nested = SendResult::Mailed;
  ArriveDuring("mailserver:second@example.org", &nested);
  sender.SendTestMessage();
  EXPECT_EQ(nested, SendResult::Queued);
  EXPECT_EQ(holder.held,
            std::vector<std::string>{"transit mailserver:second@example.org (while )"});
  EXPECT_EQ(holder.mayGoCalls, std::vector<std::string>{"idle"});
  EXPECT_TRUE(FileExists(env.dir.file("Test Message.Flg")));
}

TEST_F(SenderWithHolder, AfterAFailedMailTheHeldWaitForTheNextThatGoesThrough) {
  SendResult nested = SendResult::Mailed;
  ArriveDuring("mailserver:second@example.org", &nested);
  socket.connectFailure = SocketError::Kind::Refused;
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Failed);
  EXPECT_EQ(nested, SendResult::Queued);
  // A failed mail suggests that the held request would fail as well, so the holder is not asked
  // yet.
  EXPECT_TRUE(holder.mayGoCalls.empty());

  // The holder may also ask to wait longer: the next mail through asks again.
  socket.connectFailure.reset();
  socket.onWait = nullptr;
  holder.mayGo = false;
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest("mailserver:third@example.org"), SendResult::Mailed);
  // Asked after this mail and told to wait, so the question stays open for the next one.
  EXPECT_EQ(holder.mayGoCalls.size(), 1u);
  holder.mayGo = true;
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest("mailserver:fourth@example.org"), SendResult::Mailed);
  EXPECT_EQ(holder.mayGoCalls.size(), 2u);
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest("mailserver:fifth@example.org"), SendResult::Mailed);
  // The holder agreed after the fourth mail, which settles the matter; the fifth no longer asks.
  EXPECT_EQ(holder.mayGoCalls.size(), 2u) << "nothing held any more";
}

TEST_F(SenderWithHolder, RequestNotTakenIsAFailureNotAMail) {
  holder.take = false;
  socket.scriptHappyPath();
  SendResult nested = SendResult::Mailed;
  ArriveDuring("mailserver:second@example.org", &nested);
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  EXPECT_EQ(nested, SendResult::Failed);
  // A request the holder did not take is not waiting anywhere, so there is nothing to ask about
  // once the first mail is through.
  EXPECT_TRUE(holder.mayGoCalls.empty());
}

// An empty server list is no reason to drop the request: the holder gets it with the reason.
TEST_F(SenderWithHolder, RequestWithoutItsServerGoesToTheHolder) {
  EXPECT_EQ(sender.SendRequest("http://host/file.zip"), SendResult::Queued);
  EXPECT_EQ(holder.held,
            std::vector<std::string>{"noserver http://host/file.zip (No binary server selected)"});
  holder.take = false;
  EXPECT_EQ(sender.SendRequest("ftp://host/pub/f.txt"), SendResult::Failed);
  EXPECT_EQ(holder.held.back(), "noserver ftp://host/pub/f.txt (No FTP server selected)");
  // Nothing was in transit, so nothing waits for a mail to go through.
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  EXPECT_TRUE(holder.mayGoCalls.empty());
  // A text that is no request is still refused, not held.
  EXPECT_EQ(sender.SendRequest("no request at all"), SendResult::Refused);
  // Still the two requests from above: Hold() was not called for a text that cannot become a
  // request at all.
  EXPECT_EQ(holder.held.size(), 2u);
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(socket.calls.front(), "connect smtp.example.net 25");
  // One connection for the whole test: neither of the requests without a server reached the
  // network.
  EXPECT_EQ(std::count(socket.calls.begin(), socket.calls.end(), "close"), 1);
}

TEST_F(Sender, NoticeHasAWindowOfItsOwnEvenDuringASend) {
  socket.scriptHappyPath();
  bool noticed = false;
  std::string afterNotice;
  socket.onWait = [&] {
    if (noticed) return;
    noticed = true;
    sender.ShowNotice("Duplicate Request");
    afterNotice = sender.LastOperation();
  };
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  const auto& ev = env.windows.progress->events;
  const auto first = std::find(ev.begin(), ev.end(), "label Duplicate Request");
  ASSERT_NE(first, ev.end());
  // The notice: no bar, its text, modal for two seconds, gone before the send goes on.
  EXPECT_EQ(*(first - 1), "hidebar");
  EXPECT_EQ(*(first + 1), "modal 2000");
  EXPECT_EQ(*(first + 2), "destroy");
  EXPECT_EQ(env.windows.progressCreated, 2);
  // The send's own window still moves on to 100 afterwards.
  EXPECT_EQ(std::count(first, ev.end(), "bar 100"), 1);
  EXPECT_EQ(afterNotice, "Requesting");
  EXPECT_EQ(lists.history.size(), 1u);
}

// Adds nothing to the fixture; it only gives the tests of the program's own mails a group name.
class AuxMail : public Sender {};

TEST_F(AuxMail, TestMessageOnceWithNewsletterCopyAndQuietEvents) {
  env.dir.write("Test Message.Txt", "Hello \xfe and \xfe again");
  env.ctx.DistributionTag = "dist\xfe-0";
  env.ctx.settings.newsLetterRequest = 2;
  sender.NewsletterMailbox = "news@example.org";
  socket.scriptHappyPath(2);
  sender.SendTestMessage();
  EXPECT_EQ(env.ctx.settings.newsLetterRequest, 3);
  EXPECT_EQ(newsletterSaves, 1);
  EXPECT_EQ(env.dir.read("Test Message.Flg"), " ");
  EXPECT_EQ(env.windows.progressCreated, 0);
  EXPECT_TRUE(lists.history.empty());
  EXPECT_EQ(sender.LastOperation(), "");  // the program's own mails record no step
  EXPECT_TRUE(words.empty());
  const auto cmds = socket.commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "RCPT TO:<me@example.net>"), cmds.end());
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "RCPT TO:<news@example.org>"), cmds.end());
  // Each marker once, the tag not searched again (the 8-bit body goes out quoted-printable).
  EXPECT_NE(socket.written.find("Hello dist=FE-0y and dist=FE-0y again"), std::string::npos);
  EXPECT_EQ(socket.written.find("news@example.org>\r\n", socket.written.find("DATA")),
            std::string::npos)
      << "no Bcc header";

  // Sent once: the flag beside the program stops it.
  socket.written.clear();
  sender.SendTestMessage();
  EXPECT_TRUE(socket.written.empty());

  // The next request mail shows its progress and gets its history line.
  socket.scriptHappyPath();
  EXPECT_EQ(sender.SendRequest(kRequest), SendResult::Mailed);
  EXPECT_EQ(lists.history.size(), 1u);
  EXPECT_EQ(env.windows.progressCreated, 1);
}

// Marked as sent the moment the server has accepted it: a run that ends while the server has
// yet to answer QUIT (or never does) does not send it again.
TEST_F(AuxMail, TestMessageIsMarkedSentBeforeTheSessionEnds) {
  env.ctx.settings.newsLetterRequest = 2;
  sender.NewsletterMailbox = "news@example.org";  // a second recipient
  for (const char* r : {"220 hi", "250 hello", "250 ok", "250 ok", "250 ok", "354 go", "250 ok"})
    socket.reply(r);  // and no answer to QUIT
  bool flagAtQuit = false;
  int savesAtQuit = -1;
  socket.onWrite = [&](const std::string& bytes) {
    if (bytes != "QUIT\r\n") return;
    flagAtQuit = FileExists(env.dir.file("Test Message.Flg"));
    savesAtQuit = newsletterSaves;
  };
  sender.SendTestMessage();
  EXPECT_TRUE(flagAtQuit);
  EXPECT_EQ(savesAtQuit, 1);
  EXPECT_EQ(env.ctx.settings.newsLetterRequest, 3);
  EXPECT_TRUE(env.dialogs.shown.empty());

  // One the server refuses after its text is not marked.
  fs::remove(env.dir.file("Test Message.Flg"));
  env.ctx.settings.newsLetterRequest = 1;
  for (const char* r : {"220 hi", "250 hello", "250 ok", "250 ok", "354 go", "452 full", "221 bye"})
    socket.reply(r);
  sender.SendTestMessage();
  EXPECT_FALSE(FileExists(env.dir.file("Test Message.Flg")));
  EXPECT_EQ(env.ctx.settings.newsLetterRequest, 1);
  EXPECT_EQ(newsletterSaves, 1);
}

TEST_F(AuxMail, NoMailboxNoBlindCopyButStateStillThree) {
  env.ctx.settings.newsLetterRequest = 2;
  sender.NewsletterMailbox.clear();
  socket.scriptHappyPath(1);
  sender.SendTestMessage();
  EXPECT_EQ(env.ctx.settings.newsLetterRequest, 3);
  const auto cmds = socket.commands();
  EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(),
                          [](const std::string& c) { return c.rfind("RCPT", 0) == 0; }),
            1);
}

TEST_F(AuxMail, FailedTestMessageIsSilentAndTriedAgainLater) {
  env.ctx.settings.newsLetterRequest = 1;
  socket.connectFailure = SocketError::Kind::Refused;
  sender.SendTestMessage();
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_FALSE(FileExists(env.dir.file("Test Message.Flg")));
  EXPECT_EQ(env.ctx.settings.newsLetterRequest, 1);
  EXPECT_FALSE(sender.Busy());
}

TEST_F(AuxMail, FriendMailBodyAndTheTwoAnswers) {
  env.dir.write("Friend.Txt", "Zorvik fetches pages by mail.");
  socket.scriptHappyPath();
  sender.onFriendSend(" Ann ", "ann@example.org", "Bob");
  EXPECT_NE(
      socket.written.find("From: Bob   To:  Ann \r\n\r\nZorvik fetches pages by mail.\r\n\r\nBob"),
      std::string::npos);
  EXPECT_NE(socket.written.find("Subject: Using this \"Zorvik\" software"), std::string::npos);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].text, "Message sent.");
  EXPECT_EQ(env.dialogs.shown[0].icon, IconKind::None);

  socket.connectFailure = SocketError::Kind::Refused;
  sender.onFriendSend("Ann", "ann@example.org", "Bob");
  EXPECT_EQ(env.dialogs.shown.back().text, "Problem sending message. Try again later");
  EXPECT_EQ(env.dialogs.shown.back().icon, IconKind::Stop);
}

TEST_F(AuxMail, AddressesAreTakenWithoutTheBlanksAroundThem) {
  env.ctx.settings.address = "me@example.net ";
  env.ctx.settings.newsLetterRequest = 1;
  socket.scriptHappyPath();
  sender.SendTestMessage();
  EXPECT_TRUE(FileExists(env.dir.file("Test Message.Flg")));
  EXPECT_NE(socket.written.find("MAIL FROM:<me@example.net>\r\n"), std::string::npos);
  EXPECT_NE(socket.written.find("RCPT TO:<me@example.net>\r\n"), std::string::npos);

  socket.written.clear();
  socket.scriptHappyPath();
  sender.onFriendSend("Ann", " ann@example.org ", "Bob");
  EXPECT_EQ(env.dialogs.shown.back().text, "Message sent.");
  EXPECT_NE(socket.written.find("RCPT TO:<ann@example.org>\r\n"), std::string::npos);
}

TEST_F(AuxMail, DistributionTagFromDistInfo) {
  env.dir.write("DISTINFO.DAT", "[General]\r\nDistInfo=  ship-build  \r\n");
  sender.ReadDistributionTag();
  // The blanks around the value in the file are not part of the tag.
  EXPECT_EQ(env.ctx.DistributionTag, "ship-build");
}

}  // namespace
}  // namespace zorvik

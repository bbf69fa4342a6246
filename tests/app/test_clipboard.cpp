// SPDX-License-Identifier: MIT
// The clipboard watch against fakes: what a change logs and hands over, and in which order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/clipboard.h"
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

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;

class ClipboardWatchTest : public ::testing::Test {
 protected:
  // With the details incomplete no hook is called, so the tests need them complete from the start.
  void SetUp() override { env.ctx.DetailsComplete = true; }

  void Copy(const std::string& text) {
    env.clipboard.content = text;
    watch.OnClipboardChange();
  }

  test::FakeEnv env;
  Strings intake;
  Strings dispatched;
  // Declared last, since it takes env.ctx and its hooks write to the two lists above.
  ClipboardWatch watch{env.ctx,
                       {[this](const std::string& t) {
                          // False means that no update was installed, so the change goes on to the
                          // URL test.
                          intake.push_back(t);
                          return false;
                        },
                        [this](const std::string& u) { dispatched.push_back(u); }}};
};

// The fixed part is nine characters, so 512 adds 503 letters. Below 9 the unsigned subtraction
// would wrap.
std::string UrlOfLength(std::size_t n) { return "http://h/" + std::string(n - 9, 'a'); }

struct TextCase {
  const char* name;
  std::string text;
  std::string dispatched;  // empty: nothing is
};

TEST_F(ClipboardWatchTest, EveryTextGoesToTheUpdateIntakeAndOnlyAShortSupportedURLIsDispatched) {
  const std::string update =
      "Hello\r\n---Begin Zorvik Update File---\r\nbegin 644 a.txt\r\n#86)C\r\n`\r\nend\r\n"
      "---End Zorvik Update File---\r\n";
  const TextCase cases[] = {
      {"512 characters", UrlOfLength(512), UrlOfLength(512)},
      {"513 characters", UrlOfLength(513), ""},
      {"512 characters and blanks", "  " + UrlOfLength(512) + "\r\n", UrlOfLength(512)},
      {"CR LF after the URL", "http://host/page\r\n", "http://host/page"},
      {"leading blank", " http://host/", "http://host/"},
      {"blanks and tabs around", " \t http://host/a.zip \t", "http://host/a.zip"},
      {"empty clipboard", "", ""},
      {"only blanks", " \t\r\n", ""},
      {"trailing blank", "http://host/ ", "http://host/"},
      {"line feed alone", "http://host/\n", "http://host/"},
      {"a second line", "http://host/\r\nmore", ""},
      {"scheme case kept", "HTTP://Host/Page", "HTTP://Host/Page"},
      {"news", "news:comp.lang", "news:comp.lang"},
      {"https", "https://host/", "https://host/"},
      {"https in capitals", " HTTPS://Host/Page\r\n", "HTTPS://Host/Page"},
      {"update file", update, ""},
      {"long mail", "http://x/\r\n" + std::string(100000, 'm'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    intake.clear();
    dispatched.clear();
    Copy(c.text);
    EXPECT_EQ(intake, Strings{c.text});
    EXPECT_EQ(dispatched, c.dispatched.empty() ? Strings{} : Strings{c.dispatched});
  }
  EXPECT_EQ(env.logLines(), Strings(std::size(cases), "CB change detected"));
}

TEST_F(ClipboardWatchTest, WithBlankDetailsAChangeIsOnlyLogged) {
  env.ctx.DetailsComplete = false;
  env.ctx.SuperDebug = true;
  Copy("http://host/");
  EXPECT_TRUE(intake.empty());
  EXPECT_TRUE(dispatched.empty());
  EXPECT_EQ(env.logLines(), Strings{"CB change detected"});
}

TEST_F(ClipboardWatchTest, SuperDebugLogsTextsShorterThan1024Characters) {
  struct Case {
    const char* name;
    bool superDebug;
    std::string text;
    bool logged;
  };
  const Case cases[] = {
      {"1023 characters", true, std::string(1023, 'x'), true},
      {"1024 characters", true, std::string(1024, 'x'), false},
      {"empty", true, "", true},
      {"mode off", false, "http://host/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so the lines compared below come from this change alone.
    env.dir.write("DebugLog.Txt", "");
    env.ctx.SuperDebug = c.superDebug;
    Copy(c.text);
    Strings want{"CB change detected"};
    if (c.logged) want.push_back("CB<<<" + c.text + ">>>");
    EXPECT_EQ(env.logLines(), want);
    // The intake gets the text whether it was logged or not; back() because the list grows from
    // case to case.
    EXPECT_EQ(intake.back(), c.text);
  }
}

// The intake restarts the program when it installs an update (or ends it at once).
TEST_F(ClipboardWatchTest, AnInstalledUpdateFileEndsTheChangeBeforeTheURLTest) {
  watch.setHooks({[](const std::string&) { return true; },
                  [this](const std::string& u) { dispatched.push_back(u); }});
  Copy("http://host/");
  watch.setHooks({[](const std::string&) -> bool { throw test::FakeProcess::Exit{0}; },
                  [this](const std::string& u) { dispatched.push_back(u); }});
  EXPECT_THROW(Copy("http://host/"), test::FakeProcess::Exit);
  EXPECT_TRUE(dispatched.empty());
}

// Pending events run before the change is logged or the clipboard read.
TEST_F(ClipboardWatchTest, PendingEventsRunBeforeTheChangeIsLoggedOrRead) {
  env.app.onProcess = [this] {
    EXPECT_TRUE(env.logLines().empty());
    EXPECT_TRUE(intake.empty());
  };
  Copy("http://host/");
  env.app.onProcess = nullptr;
  EXPECT_EQ(env.app.processed, 1);
  EXPECT_EQ(env.logLines(), Strings{"CB change detected"});
  EXPECT_EQ(dispatched, Strings{"http://host/"});
}

// A change that arrives while messages run before the read is handled inside the first,
// and both read the clipboard as it is by then.
TEST_F(ClipboardWatchTest, AChangeBeforeTheReadIsHandledInsideAndBothSeeTheNewText) {
  env.app.onProcess = [this] {
    env.app.onProcess = nullptr;
    Copy("http://second/");
  };
  Copy("http://first/");
  // The nested copy replaced the clipboard's text before the outer change read it, so the first
  // URL is never dispatched.
  EXPECT_EQ(dispatched, (Strings{"http://second/", "http://second/"}));
  EXPECT_EQ(env.logLines(), (Strings{"CB change detected", "CB change detected"}));
}

// Once read, each entry keeps to its own text, whatever a change handled inside it does.
TEST_F(ClipboardWatchTest, AChangeDuringTheWorkLeavesTheFirstEntrysTextAlone) {
  watch.setHooks({[this](const std::string& t) {
                    intake.push_back(t);
                    if (t == "http://first/") Copy("http://second/");
                    return false;
                  },
                  [this](const std::string& u) { dispatched.push_back(u); }});
  Copy("http://first/");
  EXPECT_EQ(intake, (Strings{"http://first/", "http://second/"}));
  // The nested change runs to its end inside the outer intake call, so its URL is dispatched
  // first.
  EXPECT_EQ(dispatched, (Strings{"http://second/", "http://first/"}));
}

// The program's own hooks: a copied URL is mailed through the dispatcher, and an update file
// is installed and the program restarted.
class ProgramHooks : public ::testing::Test, public test::SendingRoad {
 protected:
  void SetUp() override {
    test::SetUpShippedProgram(env, core);
    env.dir.write("Test Message.Flg", " ");
    lists.Load();
    test::SetDispatchDefaults(settings);
    env.ctx.DetailsComplete = true;
  }

  ClipboardWatch watch{env.ctx, ProgramClipboardHooks(env.ctx, dispatch)};
};

TEST_F(ProgramHooks, ACopiedURLIsMailed) {
  socket.scriptHappyPath();
  env.clipboard.content = "http://example.com";
  watch.OnClipboardChange();
  EXPECT_NE(socket.written.find("\r\nsend http://example.com/\r\n"), std::string::npos);
  ASSERT_FALSE(lists.history.empty());
  EXPECT_EQ(lists.history.front().rfind("http://example.com/ ", 0), 0u);
}

// "Don't repeat requests" compares what it stores: a copy of the same URL with other blanks
// around it is a duplicate, and the mail carries the URL alone.
TEST_F(ProgramHooks, BlanksAroundACopiedURLAreNoPartOfIt) {
  socket.scriptHappyPath();
  env.clipboard.content = " http://example.com/a.html \r\n";
  watch.OnClipboardChange();
  EXPECT_NE(socket.written.find("\r\nsend http://example.com/a.html\r\n"), std::string::npos);
  ASSERT_EQ(lists.history.size(), 1u);
  EXPECT_EQ(lists.history.front().rfind("http://example.com/a.html via ", 0), 0u);
  for (const char* again : {"http://example.com/a.html ", "\thttp://example.com/a.html\n"}) {
    SCOPED_TRACE(again);
    env.clock.advanceSeconds(60);
    const std::size_t before = socket.written.size();
    env.clipboard.content = again;
    watch.OnClipboardChange();
    EXPECT_EQ(socket.written.size(), before);
  }
  EXPECT_EQ(lists.history.size(), 1u);
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(env.dialogs.beeps, 2);
}

TEST_F(ProgramHooks, ACopiedUpdateFileIsInstalledAndTheProgramRestarts) {
  env.clipboard.content =
      "Fresh tips:\r\n---Begin Zorvik Update File---\r\nbegin 644 tips.dat\r\n"
      ")=&EP(&]N90T*\r\n`\r\nend\r\n---End Zorvik Update File---\r\n";
  watch.OnClipboardChange();
  EXPECT_EQ(env.dir.read("tips.dat"), "tip one\r\n");
  EXPECT_EQ(env.process.started.size(), 1u);
  EXPECT_TRUE(env.app.terminated);
  // The installed update ended the change, so nothing was mailed.
  EXPECT_TRUE(socket.written.empty());
}

}  // namespace
}  // namespace zorvik

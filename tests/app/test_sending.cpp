// SPDX-License-Identifier: MIT
// The main window, the composer, the sender and the records together: what the user's
// settings select is what goes out, and what went out is on disk at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/dispatch.h"
#include "app/props.h"
#include "app/sender.h"
#include "compose/serverdir.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "ini/profile.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "records/records.h"
#include "shipped_program.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

class Sending : public ::testing::Test, public test::SendingRoad {
 protected:
  void SetUp() override {
    test::SetUpShippedProgram(env, core);
    lists.Load();
    settings.smtp.server = ParseServerAddress("smtp.example.net:2525");
  }
};

TEST_F(Sending, PageRequestGoesToTheSelectedGatewayAndItsHistoryLineIsSavedAtOnce) {
  socket.scriptHappyPath();
  ASSERT_EQ(sender.SendRequest("http://example.com/page.html"), SendResult::Mailed);
  EXPECT_EQ(socket.calls.front(), "connect smtp.example.net 2525");
  EXPECT_NE(socket.written.find("RCPT TO:<query@saildocs.com>"), std::string::npos);
  EXPECT_NE(socket.written.find("\r\nsend http://example.com/page.html\r\nquit\r\n"),
            std::string::npos);
  const std::string saved = env.dir.read("History.Dat");
  EXPECT_EQ(saved.rfind("http://example.com/page.html via query@saildocs.com on ", 0), 0u) << saved;
}

// A request that arrives during a send is in Queue.Dat before that mail has ended, and so is
// the mail in transit, so a crash loses nothing; the one that went leaves it, the one that
// then fails stays there.
TEST_F(Sending, RequestArrivingDuringASendIsQueuedOnDiskAtOnce) {
  settings.enabled = 0;
  settings.confirm = 2;
  props.noSplitBox.checked = true;
  socket.scriptHappyPath();  // the first mail only; the queued one finds no answer
  std::string onDisk;
  bool nested = false;
  socket.onWait = [&] {
    if (!nested) {
      nested = true;
      dispatch.DispatchURL("http://example.com/other.html");
      onDisk = env.dir.read("Queue.Dat");
    }
  };
  dispatch.DispatchURL("http://example.com/page.html");
  EXPECT_EQ(onDisk, "http://example.com/other.html\r\nhttp://example.com/page.html\r\n");
  EXPECT_EQ(env.dir.read("Queue.Dat"), "http://example.com/other.html\r\n");
  EXPECT_EQ(env.dir.read("History.Dat").rfind("http://example.com/page.html via ", 0), 0u);
}

TEST_F(Sending, TestMessageStateReachesTheSettingsFile) {
  settings.newsLetterRequest = 1;
  socket.scriptHappyPath();
  sender.SendTestMessage();
  EXPECT_EQ(ini::GetPrivateProfileInt("General", "NewsLetterRequest", 0, env.ctx.settingsFile()),
            3);
}

}  // namespace
}  // namespace zorvik

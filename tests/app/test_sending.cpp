// SPDX-License-Identifier: MIT
// The main window, the composer, the sender and the records together: what the user's
// settings select is what goes out, and what went out is on disk at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/props.h"
#include "app/sender.h"
#include "app/sending.h"
#include "compose/serverdir.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "ini/profile.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "records/records.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

class Sending : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("ZORVIK_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    for (const auto& e : fs::directory_iterator(fs::path(src) / "data"))
      if (e.is_regular_file() && e.path().filename() != "CMakeLists.txt")
        fs::copy_file(e.path(), env.dir.file(e.path().filename().string()));
    LoadServerDirectory(env.ctx, props.cboHTTPServersPages, props.cboHTTPServersBinary,
                        props.cboFTPservers);
    props.cboHTTPServersPages.itemIndex = 0;
    props.cboHTTPServersBinary.itemIndex = 0;
    props.cboFTPservers.itemIndex = 0;
    LoadRequestLists(env.ctx, props.lstHistory, props.lstQueue, props.lstHot, files);
    props.txtEmail.text = "me@example.net";
    props.txtSMTP.text = "smtp.example.net:2525";
  }

  test::FakeEnv env;
  TfrmProps props{env.ctx};
  RequestFiles files;
  test::FakeSocket socket;
  Message message;
  SmtpClient smtp{socket, env.clock};
};

TEST_F(Sending, PageRequestGoesToTheSelectedGatewayAndItsHistoryLineIsSavedAtOnce) {
  RequestSender sender(env.ctx, SenderWindowOf(props, files), message, smtp);
  socket.scriptHappyPath();
  ASSERT_TRUE(sender.SendRequest("http://example.com/page.html"));
  EXPECT_EQ(socket.calls.front(), "connect smtp.example.net 2525");
  EXPECT_NE(socket.written.find("RCPT TO:<query@saildocs.com>"), std::string::npos);
  EXPECT_NE(socket.written.find("\r\nsend http://example.com/page.html\r\nquit\r\n"),
            std::string::npos);
  const std::string saved = env.dir.read("History.Dat");
  EXPECT_EQ(saved.rfind("http://example.com/page.html via query@saildocs.com on ", 0), 0u) << saved;
}

TEST_F(Sending, DeferredFailureIsQueuedOnDisk) {
  RequestSender sender(env.ctx, SenderWindowOf(props, files), message, smtp);
  socket.scriptHappyPath();
  smtp.TimeOut = 1;
  bool nested = false;
  socket.onWait = [&] {
    if (!nested) {
      nested = true;
      sender.SendRequest("http://example.com/other.html");
    }
  };
  ASSERT_TRUE(sender.SendRequest("http://example.com/page.html"));
  EXPECT_EQ(env.dir.read("Queue.Dat"), "http://example.com/other.html\r\n");
}

TEST_F(Sending, TestMessageStateReachesTheSettingsFile) {
  RequestSender sender(env.ctx, SenderWindowOf(props, files), message, smtp);
  env.ctx.NewsLetterRequest = 1;
  socket.scriptHappyPath();
  sender.SendTestMessage();
  EXPECT_EQ(ini::GetPrivateProfileInt("General", "NewsLetterRequest", 0, env.ctx.settingsFile()),
            3);
}

}  // namespace
}  // namespace zorvik

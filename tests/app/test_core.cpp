// SPDX-License-Identifier: MIT
// The core both programs run on, in the tool's role: the tray program's files only read, its
// operations called with plain arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core.h"
#include "core/context.h"
#include "fakes/fakecore.h"
#include "fakes/fakes.h"
#include "mail/message.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

using Lines = std::vector<std::string>;

// The shipped data, with the templates' gateways given the user's own addresses.
class ToolCore : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyShippedData(env.dir.path());
    test::OwnGateways(env.dir.path());
  }
  void writeSettings(const std::string& text) { env.dir.write("config/ZORVIK.INI", text); }

  test::FakeEnv env;
  test::CoreOverFakes program{env, Core::Role::Tool};
  Core& core = program.core;
  Settings& settings = env.ctx.settings;
};

// The stored server of each role when its list holds it, else the suggested one; nothing is
// asked, and neither Suggest.Ini nor the settings file is written.
TEST_F(ToolCore, StartsOnTheStoredSettingsWithoutAskingOrWriting) {
  const std::string stored =
      "[General]\r\nEmail=me@example.net\r\nprefBinaryFormat=9\r\n"
      "[Servers]\r\nSMTP=Mail.Example.net:587\r\nHTTPPages=getweb@gateway.home.arpa\r\n";
  writeSettings(stored);
  const std::string suggest = env.dir.read("Suggest.Ini");
  core.StartBesideProgram();
  EXPECT_EQ(settings.address, "me@example.net");
  EXPECT_EQ(settings.smtp.server.host, "Mail.Example.net");
  EXPECT_EQ(settings.smtp.server.port, 587);
  EXPECT_EQ(settings.smtp.security, Security::StartTls);
  EXPECT_EQ(settings.gateways.pages, "getweb@gateway.home.arpa");
  EXPECT_FALSE(settings.gateways.binary.empty());
  EXPECT_EQ(settings.binaryFormat, 2);  // as the Preferences page takes it: Btoa
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_EQ(env.dir.read("config/ZORVIK.INI"), stored);
  EXPECT_EQ(env.dir.read("Suggest.Ini"), suggest);
}

TEST_F(ToolCore, AnIllegalChunkSizeIsToldAndStopsNothing) {
  writeSettings("[General]\r\nChunks=1\r\nChunkSize=0\r\n");
  core.StartBesideProgram();
  ASSERT_EQ(env.dialogs.texts(), Lines{"The Chunksize is not legal"});
  EXPECT_EQ(env.dialogs.shown[0].type, DlgType::Error);
  const Message* mail = core.Compose("http://host/a.zip");
  ASSERT_NE(mail, nullptr);
  EXPECT_FALSE(mail->Recipients.empty());
}

TEST_F(ToolCore, ComposeGivesTheMailOrWhyThereIsNone) {
  core.StartBesideProgram();
  const Message* mail = core.Compose("http://www.example.com/page.html");
  ASSERT_NE(mail, nullptr);
  ASSERT_EQ(mail->Recipients.size(), 1u);
  EXPECT_EQ(mail->Recipients[0].address, "query@saildocs.com");
  EXPECT_EQ(core.Compose("hello"), nullptr);
  EXPECT_FALSE(core.RefusalReason().empty());
  EXPECT_TRUE(program.socket.calls.empty());
}

// A text pasted from a terminal or read from a file: the blanks and line ends around it are
// no part of the request.
TEST_F(ToolCore, ComposeTakesTheTextWithoutTheBlanksAroundIt) {
  core.StartBesideProgram();
  for (const char* text : {" http://www.example.com/a.html", "http://www.example.com/a.html \t",
                           "\thttp://www.example.com/a.html\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    const Message* mail = core.Compose(text);
    ASSERT_NE(mail, nullptr) << core.RefusalReason();
    EXPECT_EQ(mail->BodyText(), "send http://www.example.com/a.html\r\nquit\r\n");
  }
}

// A request whose role has no server is refused with the composer's words: the tool has no
// queue to keep it in, and asks nothing.
TEST_F(ToolCore, ARequestThatCannotGoIsRefusedNotQueued) {
  core.StartBesideProgram();
  settings.address = "me@example.net";
  settings.smtp.server = ParseServerAddress("smtp.example.net");
  settings.gateways.binary.clear();
  EXPECT_EQ(core.Send("http://host/a.zip"), SendResult::Refused);
  EXPECT_EQ(core.RefusalReason(), "No binary server selected");
  EXPECT_TRUE(core.lists().queue.empty());
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_FALSE(FileExists(env.dir.file("Queue.Dat")));
  EXPECT_TRUE(program.socket.calls.empty());
}

// The directory as it ships: its templates' placeholder gateways are never chosen for the
// user, and one the user chose is never mailed; the tool refuses either request.
TEST(ShippedCore, APlaceholderGatewayIsNeitherChosenNorMailed) {
  test::FakeEnv env;
  test::CopyShippedData(env.dir.path());
  test::CoreOverFakes program{env, Core::Role::Tool};
  Core& core = program.core;
  Settings& settings = env.ctx.settings;
  core.StartBesideProgram();
  EXPECT_EQ(settings.gateways.pages, "query@saildocs.com");
  EXPECT_EQ(settings.gateways.binary, "");
  EXPECT_EQ(settings.gateways.ftp, "");
  settings.address = "me@example.net";
  settings.smtp.server = ParseServerAddress("smtp.example.net");
  EXPECT_EQ(core.Send("ftp://host/pub/a.zip"), SendResult::Refused);
  EXPECT_EQ(core.RefusalReason(), "No FTP server selected");

  env.dir.write("config/ZORVIK.INI", "[Servers]\r\nHTTPBinary=getweb@gateway.example\r\n");
  core.StartBesideProgram();
  EXPECT_EQ(settings.gateways.binary, "getweb@gateway.example");  // the user's own choice
  settings.address = "me@example.net";
  settings.smtp.server = ParseServerAddress("smtp.example.net");
  EXPECT_EQ(core.Compose("http://host/a.zip"), nullptr);
  EXPECT_EQ(core.Send("http://host/a.zip"), SendResult::Refused);
  EXPECT_EQ(core.RefusalReason(),
            "The binary server getweb@gateway.example is a placeholder, which no mail reaches");
  EXPECT_TRUE(program.socket.calls.empty());
  EXPECT_TRUE(core.lists().history.empty());
  EXPECT_TRUE(env.dialogs.shown.empty());
}

// The same request in the tray program's core waits in its queue, on disk.
TEST(ProgramCore, ARequestThatCannotGoWaitsInTheQueue) {
  test::FakeEnv env;
  test::CopyShippedData(env.dir.path());
  test::CoreOverFakes program{env};
  Core& core = program.core;
  core.LoadServerDirectory();
  core.ChooseServers(false);
  core.lists().Load();
  env.ctx.settings.gateways.binary.clear();
  EXPECT_EQ(core.Send("http://host/a.zip"), SendResult::Queued);
  EXPECT_EQ(core.lists().queue, Lines{"http://host/a.zip"});
  EXPECT_EQ(env.dir.read("Queue.Dat"), "http://host/a.zip\r\n");
  EXPECT_TRUE(program.socket.calls.empty());
  // So does one whose gateway is a placeholder, the user told where to choose another.
  env.ctx.settings.gateways.ftp = "ftpmail-a@gateway.example";
  EXPECT_EQ(core.Send("ftp://host/pub/a.zip"), SendResult::Queued);
  EXPECT_EQ(core.lists().queue, (Lines{"http://host/a.zip", "ftp://host/pub/a.zip"}));
  EXPECT_EQ(env.dialogs.texts().back(),
            "The FTP server ftpmail-a@gateway.example is a placeholder, which no mail reaches: "
            "choose one on the Servers page");
  EXPECT_TRUE(program.socket.calls.empty());
  EXPECT_TRUE(core.lists().history.empty());
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/runtool.h"
#include "fakes/tempdir.h"

namespace zorvik {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

using Result = test::ToolResult;

// A program folder with the shipped data, and a settings folder of its own.
class CliCompose : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("ZORVIK_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    fs::create_directory(dir.file("prog"));
    fs::create_directory(dir.file("config"));
    for (const auto& e : fs::directory_iterator(fs::path(src) / "data"))
      if (e.is_regular_file() && e.path().filename() != "CMakeLists.txt")
        fs::copy_file(e.path(), dir.file("prog/" + e.path().filename().string()));
  }

  void Settings(const std::string& text) {
    fs::create_directories(dir.file("config/zorvik"));
    dir.write("config/zorvik/ZORVIK.INI", text);
  }

  Result Tool(std::vector<std::string> args, bool withProgramDir = true) {
    if (withProgramDir) args.insert(args.begin(), {"--program-dir", dir.file("prog")});
    args.insert(args.begin(), "compose");
    return test::RunTool(dir, args, {"XDG_CONFIG_HOME=" + dir.file("config")});
  }

  TempDir dir;
};

TEST_F(CliCompose, NewUserGetsASaildocsRequest) {
  const Result r = Tool({"http://www.example.com/page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "To: query@saildocs.com\nSubject: Zorvik request\n\n"
            "send http://www.example.com/page.html\r\nquit");
  EXPECT_EQ(r.err, "");
  const std::string log = dir.read("prog/DebugLog.Txt");
  EXPECT_NE(log.find(": To: query@saildocs.com\r\n"), std::string::npos);
  EXPECT_NE(log.find(": Body: send http://www.example.com/page.html\r\nquit\r\n"),
            std::string::npos);
}

TEST_F(CliCompose, SettingsChooseServersAndPreferences) {
  Settings(
      "[Servers]\nHTTPPages=getweb@gateway.example\nHTTPBinary=www4mail@gateway.example\n"
      "FTP=ftpmail-b@gateway.example\n[General]\nprefBinaryFormat=0\nChunks=1\nChunkSize=0x1E\n");
  Result r = Tool({"http://host/index.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: getweb@gateway.example\nSubject: \n\nGET http://host/index.html");

  r = Tool({"http://host/a.zip"});
  EXPECT_EQ(r.out, "To: www4mail@gateway.example\nSubject: \n\nXUUENCODE\r\nhttp://host/a.zip");

  r = Tool({"ftp://host/pub/a.zip"});
  EXPECT_EQ(r.out,
            "To: ftpmail-b@gateway.example\nSubject: \n\nconnect host\r\nbinary\r\nuuencode\r\n"
            "chunksize 30000\r\nchdir /pub\r\nget a.zip\r\nquit\r\n");
}

TEST_F(CliCompose, StoredNamesNotListedFallBackToFirstServer) {
  // Letter case counts; a negative format reads as MIME.
  Settings("[Servers]\nHTTPBinary=GETWEB@gateway.example\n[General]\nprefBinaryFormat=-4\n");
  const Result r = Tool({"http://host/a.zip"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: getweb@gateway.example\nSubject: \n\nSPLIT 20000 http://host/a.zip");
}

TEST_F(CliCompose, FormatPastBtoaIsTakenAsBtoa) {
  Settings("[Servers]\nFTP=ftpmail-a@gateway.example\n[General]\nprefBinaryFormat=9\n");
  const Result r = Tool({"ftp://host/a.zip"});
  EXPECT_NE(r.out.find("\r\nbtoa\r\n"), std::string::npos) << r.out;
}

TEST_F(CliCompose, MailserverRequest) {
  const Result r = Tool({"mailserver:query@saildocs.com\x9FHelp\x9Fsend index\x9Fquit"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: query@saildocs.com\nSubject: Help\n\nsend index\r\nquit");
}

TEST_F(CliCompose, NoRequestPrintsNothingAndFails) {
  for (const char* text : {"https://host/", "hello", "http://a/\nhttp://b/"}) {
    SCOPED_TRACE(text);
    const Result r = Tool({text});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no request"), std::string::npos) << r.err;
  }
}

TEST_F(CliCompose, EmptyRoleIsNoRequest) {
  dir.write("prog/uservers.da2", "[p@x]\r\nType=0\r\nverbPagesHttp=GET\r\n");
  Result r = Tool({"http://host/a.zip"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("No binary server selected"), std::string::npos) << r.err;
  r = Tool({"http://host/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "To: p@x\nSubject: \n\nGET http://host/");
}

TEST_F(CliCompose, UnwritableLogDoesNotStopTheAnswer) {
  fs::create_directory(dir.file("prog/DebugLog.Txt"));
  const Result r = Tool({"http://host/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "To: query@saildocs.com\nSubject: Zorvik request\n\nsend http://host/\r\nquit");
  EXPECT_NE(r.err.find("debug log"), std::string::npos);
}

TEST_F(CliCompose, MissingServerDirectoryFails) {
  fs::remove(dir.file("prog/uservers.da2"));
  const Result r = Tool({"http://host/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("uservers.da2"), std::string::npos);
}

TEST_F(CliCompose, UsageErrors) {
  EXPECT_EQ(Tool({}).status, 2);
  EXPECT_EQ(Tool({"a", "b"}).status, 2);
  EXPECT_EQ(Tool({"--program-dir"}, false).status, 2);
  const Result r = Tool({"--", "--program-dir"});  // after "--" a text, and no request
  EXPECT_EQ(r.status, 1);
}

// The build puts the shipped data beside the tool, which is the default program folder.
TEST_F(CliCompose, DefaultProgramDirIsTheToolsFolder) {
  const Result r = Tool({"http://host/page.htm"}, false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("To: query@saildocs.com\n", 0), 0u) << r.out;
}

}  // namespace
}  // namespace zorvik

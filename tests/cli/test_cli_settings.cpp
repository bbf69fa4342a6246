// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/runtool.h"
#include "fakes/tempdir.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using Result = test::ToolResult;

// zorvik-tool settings on an account whose home folder is home/ of the test's folder.
class CliSettings : public ::testing::Test {
 protected:
  // Only the home folder itself is made, so .config is missing as on a new account.
  void SetUp() override { fs::create_directory(dir.file("home")); }

  Result Tool(std::vector<std::string> args, const std::string& xdg = "") {
    args.insert(args.begin(), "settings");
    // Both variables are set on every run, which keeps the real settings of whoever runs the tests
    // out of it. An empty XDG_CONFIG_HOME counts as not set, and the tool then uses .config in the
    // home folder.
    return test::RunTool(dir, args, {"HOME=" + dir.file("home"), "XDG_CONFIG_HOME=" + xdg});
  }

  test::TempDir dir;
};

// The README's first step on a fresh account: no ~/.config yet.
TEST_F(CliSettings, SetOnAFreshAccountMakesThePrivateFolderAndGetReadsItBack) {
  Result r = Tool({"set", "General", "Email", "me@example.net"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(dir.read("home/.config/zorvik/ZORVIK.INI"), "[General]\r\nEmail=me@example.net\r\n");
  EXPECT_EQ(test::ModeOf(dir.file("home/.config")), 0700u);
  EXPECT_EQ(test::ModeOf(dir.file("home/.config/zorvik")), 0700u);

  EXPECT_EQ(Tool({"set", "Servers", "SMTP", "mail.example.net:587"}).status, 0);
  r = Tool({"get", "general", "EMAIL"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "me@example.net\n");
  EXPECT_EQ(Tool({"get", "Servers", "SMTP"}).out, "mail.example.net:587\n");
  // A missing key, as ini get gives it: its default, else an empty line.
  r = Tool({"get", "General", "Missing"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(Tool({"get", "General", "Missing", "none"}).out, "none\n");
}

// The value as the program reads it, from the file under XDG_CONFIG_HOME when that is set;
// a get makes no folder.
TEST_F(CliSettings, GetReadsAsTheProgramDoesAndMakesNothing) {
  // Points at a folder that does not exist: the get still succeeds with an empty line, and must
  // create neither that folder nor the one under home.
  const Result none = Tool({"get", "General", "Email"}, dir.file("xdg"));
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "\n");
  EXPECT_FALSE(fs::exists(dir.file("xdg")));
  EXPECT_FALSE(fs::exists(dir.file("home/.config")));

  fs::create_directories(dir.file("xdg/zorvik"));
  // The blank inside the quotes belongs to the value and comes back; the one after the closing
  // quote does not.
  dir.write("xdg/zorvik/ZORVIK.INI", "[General]\nEmail = \"me@example.net \" \n");
  EXPECT_EQ(Tool({"get", "General", "Email"}, dir.file("xdg")).out, "me@example.net \n");
  EXPECT_EQ(Tool({"set", "General", "Count", "2"}, dir.file("xdg")).status, 0);
  // The set leaves the old lines as they were and follows the file's LF, though a new file gets CR
  // LF.
  EXPECT_EQ(dir.read("xdg/zorvik/ZORVIK.INI"),
            "[General]\nEmail = \"me@example.net \" \nCount=2\n");
  EXPECT_FALSE(fs::exists(dir.file("home/.config")));
}

// Refused values exit 1 with the reason and leave the file as it was: a value with a line
// break says so (it would end the value and start a key of its own), a key or section the file
// cannot hold and a folder that cannot be made name the file.
TEST_F(CliSettings, RefusedWriteExitsOneWithTheReason) {
  EXPECT_EQ(Tool({"set", "General", "Email", "me@example.net"}).status, 0);
  const std::string file = dir.file("home/.config/zorvik/ZORVIK.INI");
  const std::string before = dir.read("home/.config/zorvik/ZORVIK.INI");
  struct Refused {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string unable = "zorvik-tool: Unable to write to " + file + "\n";
  const std::string lineBreak = "zorvik-tool: the value holds a line break\n";
  const Refused cases[] = {
      {{"set", "General", "Email", "me@example.net\r\nSMTP=evil"}, lineBreak},
      {{"set", "General", "Email", "a\nb"}, lineBreak},
      {{"set", "General", "Email", "a\rb"}, lineBreak},
      {{"set", "General", "Em=ail", "a"}, unable},
      {{"set", "Gen]eral", "Email", "a"}, unable},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = Tool(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(dir.read("home/.config/zorvik/ZORVIK.INI"), before);

  // A settings folder that cannot be made.
  dir.write("plainfile", "");
  const Result r = Tool({"set", "General", "Email", "me@example.net"}, dir.file("plainfile"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to write to " + dir.file("plainfile") + "/zorvik/ZORVIK.INI"),
            std::string::npos)
      << r.err;
  // Refused before anything is made.
  const Result fresh = Tool({"set", "General", "Email", "a\nb"}, dir.file("fresh"));
  EXPECT_EQ(fresh.err, lineBreak);
  EXPECT_FALSE(fs::exists(dir.file("fresh")));
}

TEST_F(CliSettings, UsageErrorsExitTwo) {
  // Set takes exactly three arguments after its name, and get two, or three with a default.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frob", "S", "K"},
      {"get", "S"},
      {"get", "S", "K", "d", "extra"},
      {"set", "S", "K"},
      {"set", "S", "K", "V", "extra"},
  };
  for (const auto& args : bad) {
    const Result r = Tool(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]) << " with " << args.size();
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  // The rows with set must fail before any folder is made.
  EXPECT_FALSE(fs::exists(dir.file("home/.config")));
}

}  // namespace
}  // namespace zorvik

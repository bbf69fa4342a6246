// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fakes/fakes.h"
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
    fs::create_directory(dir.file("prog"));
    fs::create_directory(dir.file("config"));
    test::CopyShippedData(dir.file("prog/"));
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

  // compose --program-dir PROG args... with input as its standard input.
  Result ToolReading(const std::string& input, std::vector<std::string> args) {
    dir.write("stdin", input);
    args.insert(args.begin(), {"compose", "--program-dir", dir.file("prog")});
    return test::RunTool(dir, args, {"XDG_CONFIG_HOME=" + dir.file("config")}, "",
                         dir.file("stdin"));
  }

  TempDir dir;
};

TEST_F(CliCompose, NewUserGetsASaildocsRequest) {
  const Result r = Tool({"http://www.example.com/page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "To: query@saildocs.com\nSubject: Zorvik request\n\n"
            "send http://www.example.com/page.html\r\nquit\n");
  EXPECT_EQ(r.err, "");
  const std::string log = dir.read("prog/DebugLog.Txt");
  EXPECT_NE(log.find(": To: query@saildocs.com\r\n"), std::string::npos);
  EXPECT_NE(log.find(": Body: send http://www.example.com/page.html\r\nquit\r\n"),
            std::string::npos);
}

// What a new user copies first, from any browser's address bar.
TEST_F(CliCompose, AnHttpsLinkIsARequestAsItWasCopied) {
  for (const char* url : {"https://www.example.com/page.html", "HTTPS://Example.com/"}) {
    const Result r = Tool({url});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("To: query@saildocs.com\nSubject: Zorvik request\n\nsend ") + url +
                         "\r\nquit\n");
    EXPECT_EQ(r.err, "");
  }
  test::OwnGateways(dir.file("prog/"));
  Settings("[Servers]\nHTTPBinary=www4mail@gateway.home.arpa\n[General]\nprefBinaryFormat=0\n");
  const Result r = Tool({"https://host/a.zip"});
  EXPECT_EQ(r.out,
            "To: www4mail@gateway.home.arpa\nSubject: \n\nXUUENCODE\r\nhttps://host/a.zip\n");
}

TEST_F(CliCompose, SettingsChooseServersAndPreferences) {
  test::OwnGateways(dir.file("prog/"));
  Settings(
      "[Servers]\nHTTPPages=getweb@gateway.home.arpa\nHTTPBinary=www4mail@gateway.home.arpa\n"
      "FTP=ftpmail-b@gateway.home.arpa\n[General]\nprefBinaryFormat=0\nChunks=1\nChunkSize=0x1E\n");
  Result r = Tool({"http://host/index.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: getweb@gateway.home.arpa\nSubject: \n\nGET http://host/index.html\n");

  r = Tool({"http://host/a.zip"});
  EXPECT_EQ(r.out, "To: www4mail@gateway.home.arpa\nSubject: \n\nXUUENCODE\r\nhttp://host/a.zip\n");

  r = Tool({"ftp://host/pub/a.zip"});
  EXPECT_EQ(r.out,
            "To: ftpmail-b@gateway.home.arpa\nSubject: \n\nconnect host\r\nbinary\r\nuuencode\r\n"
            "chunksize 30000\r\nchdir /pub\r\nget a.zip\r\nquit\r\n");
}

// settings set writes the file the program reads, its folder made on the way.
TEST_F(CliCompose, WhatSettingsSetStoresIsWhatComposeUses) {
  test::OwnGateways(dir.file("prog/"));
  const Result set =
      test::RunTool(dir, {"settings", "set", "Servers", "HTTPPages", "getweb@gateway.home.arpa"},
                    {"XDG_CONFIG_HOME=" + dir.file("config")});
  ASSERT_EQ(set.status, 0) << set.err;
  const Result r = Tool({"http://host/index.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: getweb@gateway.home.arpa\nSubject: \n\nGET http://host/index.html\n");
}

TEST_F(CliCompose, StoredNamesNotListedFallBackToFirstServer) {
  test::OwnGateways(dir.file("prog/"));
  // Letter case counts; a negative format reads as MIME.
  Settings("[Servers]\nHTTPBinary=GETWEB@gateway.home.arpa\n[General]\nprefBinaryFormat=-4\n");
  const Result r = Tool({"http://host/a.zip"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: getweb@gateway.home.arpa\nSubject: \n\nSPLIT 20000 http://host/a.zip\n");
}

TEST_F(CliCompose, FormatPastBtoaIsTakenAsBtoa) {
  test::OwnGateways(dir.file("prog/"));
  Settings("[Servers]\nFTP=ftpmail-a@gateway.home.arpa\n[General]\nprefBinaryFormat=9\n");
  const Result r = Tool({"ftp://host/a.zip"});
  EXPECT_NE(r.out.find("\r\nbtoa\r\n"), std::string::npos) << r.out;
}

TEST_F(CliCompose, MailserverRequest) {
  const Result r = Tool({"mailserver:query@saildocs.com\x9FHelp\x9Fsend index\x9Fquit"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: query@saildocs.com\nSubject: Help\n\nsend index\r\nquit\n");
}

// The body ends with one line end, its own when it has one; a body of no lines adds none.
TEST_F(CliCompose, PrintedMailEndsWithOneLineEnd) {
  const struct {
    const char* text;
    const char* end;
  } rows[] = {
      {"http://host/", "\n\nsend http://host/\r\nquit\n"},
      {"mailserver:a@b.example\x9FS\x9Fline\x9F", "\n\nline\r\n"},
      {"mailserver:a@b.example\x9FS\x9F\x9F", "\n\n\r\n"},
      {"mailserver:a@b.example\x9FS", "Subject: S\n\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.text)));
    const Result r = Tool({row.text});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string end = row.end;
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << r.out;
  }
}

// "-" reads the text from standard input (one for a shell argument is too long, or holds
// 0x9F bytes a terminal will not pass), less the blanks and line ends around it, also after
// "--".
TEST_F(CliCompose, DashTakesTheTextFromStandardInput) {
  const std::string longUrl = "http://host/" + std::string(3000, 'p');
  const std::string mail =
      "To: query@saildocs.com\nSubject: Zorvik request\n\nsend " + longUrl + "\r\nquit\n";
  for (const std::string& input :
       {longUrl, longUrl + "\n", longUrl + "\r\n", longUrl + "\n\n", " " + longUrl + " \r\n\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(input.substr(input.size() - 4)));
    const Result r = ToolReading(input, {"-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mail);
  }
  Result r =
      ToolReading("mailserver:query@saildocs.com\x9FHelp\x9Fsend index\x9Fquit\n", {"--", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: query@saildocs.com\nSubject: Help\n\nsend index\r\nquit\n");

  // A line end between two lines is the text's own: no request.
  for (const char* input : {"http://host/\nhttp://other/\n", "\n\n", ""}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(input)));
    r = ToolReading(input, {"-"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no request"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ToolReading("http://host/", {"-", "-"}).status, 2);
}

// A URL pasted from a terminal brings blanks along; they are no part of the request, in the
// mail and its subject alike.
TEST_F(CliCompose, BlanksAroundTheTextAreNoPartOfIt) {
  for (const char* text : {" http://www.example.com/page.html", "http://www.example.com/page.html ",
                           "\thttp://www.example.com/page.html\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    const Result r = Tool({text});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "To: query@saildocs.com\nSubject: Zorvik request\n\n"
              "send http://www.example.com/page.html\r\nquit\n");
  }
}

TEST_F(CliCompose, NoRequestPrintsNothingAndFails) {
  for (const char* text : {"https:/host/", "hello", "http://a/\nhttp://b/"}) {
    SCOPED_TRACE(text);
    const Result r = Tool({text});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no request"), std::string::npos) << r.err;
  }
}

// A carriage return would end the request line in the mail: the tool composes nothing and says
// why, for a page gateway's second command and an FTP script's line of its own alike.
TEST_F(CliCompose, CarriageReturnInTheTextIsRefusedWithTheReason) {
  for (const char* text : {"http://h/\rsend http://other/", "ftp://h/d/\rdelete *\r/f",
                           "mailserver:query@saildocs.com\x9FHelp\x9Fsend index\rquit"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    fs::remove(dir.file("prog/DebugLog.Txt"));
    const Result r = Tool({text});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zorvik-tool: no request: Request refused: the text holds a carriage return\n");
    const std::string log = dir.read("prog/DebugLog.Txt");
    EXPECT_NE(log.find(": Request refused: the text holds a carriage return\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("other"), std::string::npos) << log;
    EXPECT_EQ(log.find(": To: "), std::string::npos) << log;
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
  EXPECT_EQ(r.out, "To: p@x\nSubject: \n\nGET http://host/\n");
}

// The shipped directory's binary and FTP gateways are placeholders: none is chosen, and one
// chosen all the same is never mailed. Either way nothing is printed but why, with the page
// where the choice is made.
TEST_F(CliCompose, APlaceholderGatewayIsNeverChosenNorMailed) {
  const struct {
    const char* settings;
    const char* text;
    const char* err;
  } cases[] = {
      {"", "http://host/a.zip",
       "zorvik-tool: no request: No binary server selected: choose one on the Servers page\n"},
      {"", "ftp://host/pub/a.zip",
       "zorvik-tool: no request: No FTP server selected: choose one on the Servers page\n"},
      {"[Servers]\nHTTPBinary=getweb@gateway.example\n", "http://host/a.zip",
       "zorvik-tool: no request: The binary server getweb@gateway.example is a placeholder, "
       "which no mail reaches: choose one on the Servers page\n"},
      {"[Servers]\nFTP=ftpmail-b@gateway.example\n", "ftp://host/pub/a.zip",
       "zorvik-tool: no request: The FTP server ftpmail-b@gateway.example is a placeholder, "
       "which no mail reaches: choose one on the Servers page\n"},
      {"[Servers]\nHTTPPages=www4mail@gateway.example\n", "http://host/",
       "zorvik-tool: no request: The page server www4mail@gateway.example is a placeholder, "
       "which no mail reaches: choose one on the Servers page\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.text);
    Settings(c.settings);
    const Result r = Tool({c.text});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The page gateway that ships is a real one.
  Settings("");
  EXPECT_EQ(Tool({"http://host/"}).status, 0);
}

TEST_F(CliCompose, UnwritableLogDoesNotStopTheAnswer) {
  fs::create_directory(dir.file("prog/DebugLog.Txt"));
  const Result r = Tool({"http://host/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "To: query@saildocs.com\nSubject: Zorvik request\n\nsend http://host/\r\nquit\n");
  EXPECT_NE(r.err.find("debug log"), std::string::npos);
}

// Every run adds to the debug log: the tool keeps it to the tray program's limit, at a whole
// line, and says nothing of it. A log within the limit keeps every line.
TEST_F(CliCompose, TheDebugLogIsKeptToTheTrayProgramsLimit) {
  std::string big, last;
  for (int i = 0; big.size() < 200000; ++i) {
    last = "old entry " + std::to_string(i) + "\r\n";
    big += last;
  }
  dir.write("no-update.txt", "no update here\n");
  const struct {
    std::vector<std::string> args;
    bool inProg;  // the tool's own folder is the program folder: a copy in prog
  } runs[] = {
      {{"compose", "--program-dir", dir.file("prog"), "http://host/"}, false},
      {{"update", dir.file("no-update.txt"), "--program-dir", dir.file("prog")}, false},
      {{"join", "--out", dir.file("out"), dir.file("no-update.txt")}, true},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args[0]);
    dir.write("prog/DebugLog.Txt", big);
    std::optional<test::ToolCopy> copy;
    if (run.inProg) copy.emplace(dir.file("prog"));
    const Result r = test::RunTool(dir, run.args, {"XDG_CONFIG_HOME=" + dir.file("config")});
    EXPECT_EQ(r.err.find("log"), std::string::npos) << r.err;
    const std::string log = dir.read("prog/DebugLog.Txt");
    EXPECT_LE(log.size(), 33000u);
    EXPECT_EQ(log.rfind("old entry ", 0), 0u) << log.substr(0, 40);
    EXPECT_NE(log.find(last), std::string::npos);
  }
  const std::string small = "15/03/2023 12:00:00: kept\r\n";
  dir.write("prog/DebugLog.Txt", small);
  ASSERT_EQ(Tool({"http://host/"}).status, 0);
  EXPECT_EQ(dir.read("prog/DebugLog.Txt").rfind(small, 0), 0u);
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

// The tool's own folder is the default program folder; a copy of the tool in the test's
// program folder, so the build's folder gets no debug log.
TEST_F(CliCompose, DefaultProgramDirIsTheToolsFolder) {
  const test::ToolCopy copy(dir.file("prog"));
  const Result r = Tool({"http://host/page.htm"}, false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("To: query@saildocs.com\n", 0), 0u) << r.out;
  EXPECT_NE(dir.read("prog/DebugLog.Txt").find(": Body: send http://host/page.htm"),
            std::string::npos);
}

// The tray program's stored files are only read: a due suggestion is neither asked about
// nor marked used, the settings file gets no LocalRoot, the lists are not written.
TEST_F(CliCompose, TheTrayProgramsFilesStayAsTheyAre) {
  test::OwnGateways(dir.file("prog/"));
  const std::string settings = "[Servers]\nHTTPPages=getweb@gateway.home.arpa\n";
  Settings(settings);
  const std::string suggest = dir.read("prog/Suggest.Ini");
  ASSERT_EQ(suggest.find("Used"), std::string::npos) << "the shipped file is due";
  const Result r = Tool({"http://host/index.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "To: getweb@gateway.home.arpa\nSubject: \n\nGET http://host/index.html\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("config/zorvik/ZORVIK.INI"), settings);
  EXPECT_EQ(dir.read("prog/Suggest.Ini"), suggest);
  EXPECT_FALSE(fs::exists(dir.file("prog/History.Dat")));
  EXPECT_FALSE(fs::exists(dir.file("prog/Queue.Dat")));
}

TEST_F(CliCompose, NoSettingsFileIsCreated) {
  test::OwnGateways(dir.file("prog/"));
  const Result r = Tool({"http://host/a.zip"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Nothing stored: the suggested binary gateway.
  EXPECT_EQ(r.out.rfind("To: getweb@gateway.home.arpa\n", 0), 0u) << r.out;
  EXPECT_FALSE(fs::exists(dir.file("config/zorvik/ZORVIK.INI")));
}

// The window-state refresh's message about the chunk size goes to standard error, as every
// message of the program's own routines does, and is answered without waiting.
TEST_F(CliCompose, IllegalChunkSizeIsShownAndTheAnswerStillComes) {
  test::OwnGateways(dir.file("prog/"));
  Settings("[Servers]\nHTTPBinary=getweb@gateway.home.arpa\n[General]\nChunks=1\nChunkSize=0\n");
  const Result r = Tool({"http://host/a.zip"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "The Chunksize is not legal\n");
  EXPECT_EQ(r.out.rfind("To: getweb@gateway.home.arpa\n", 0), 0u) << r.out;
}

// The tool stamps its log lines in the user's layouts (LC_ALL, else LC_TIME, else LANG), read
// from the same locale data as the tray program's, so one log holds one style.
TEST_F(CliCompose, LogLinesInTheUsersDateAndTimeLayouts) {
  struct Row {
    std::vector<std::string> env;
    const char* stamp;
  };
  const Row rows[] = {
      {{"LC_ALL=C.UTF-8"}, R"(\d{1,2} [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d)"},
      {{"LC_ALL=", "LANG=C.UTF-8", "LC_TIME=de_DE.UTF-8"}, R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d)"},
      {{"LC_ALL=", "LC_TIME=", "LANG=en_US.UTF-8"},
       R"(\d{1,2}/\d{1,2}/\d\d \d{1,2}:\d\d:\d\d [AP]M)"},
      {{"LC_ALL=", "LANG=C.UTF-8", "LC_TIME=es_ES.UTF-8"},
       R"(\d{1,2}/\d{1,2}/\d\d \d{1,2}:\d\d:\d\d)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stamp);
    fs::remove(dir.file("prog/DebugLog.Txt"));
    std::vector<std::string> env = row.env;
    env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    const Result r =
        test::RunTool(dir, {"compose", "--program-dir", dir.file("prog"), "http://host/"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = dir.read("prog/DebugLog.Txt");
    ASSERT_FALSE(log.empty());
    const std::regex line(std::string("^") + row.stamp + ": ");
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string l = log.substr(at, end - at);
      if (l.find(": ") == std::string::npos) continue;  // the rest of a multi-line entry
      EXPECT_TRUE(std::regex_search(l, line)) << l;
    }
  }
}

}  // namespace
}  // namespace zorvik

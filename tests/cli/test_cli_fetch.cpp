// SPDX-License-Identifier: MIT
// zorvik-tool fetch run whole against the tests' Dovecot: what it prints, its exit statuses,
// and the settings of [Mailbox] with the options over them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/dovecot.h"
#include "fakes/runtool.h"
#include "fakes/tempdir.h"
#include "fakes/tlscerts.h"

namespace zorvik {
namespace {

using test::Dovecot;

// Builds mail k of a two-part series. Only the subject says which part it is, and the sender is
// the one the settings written in SetUp accept under From.
std::string Part(int k, const std::string& data) {
  return "From: Robot <robot@gw.example>\nTo: me@example.org\nSubject: Re: get notes.txt (" +
         std::to_string(k) + "/2)\n\n" + data;
}

class FetchTool : public testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so no test meets a
    // server that did not start.
    if (Dovecot::Program().empty()) GTEST_SKIP() << "dovecot is not installed";
    ASSERT_TRUE(certs.make()) << certs.error();
    ASSERT_TRUE(dovecot.start({certs.leaf, certs.leafKey})) << dovecot.error();
    // The program folder of a build, without its programs.
    namespace fs = std::filesystem;
    // path() is joined to names without a slash throughout this fixture, so it has to end in one.
    fs::create_directories(scratch.path() + "prog");
    fs::create_directories(scratch.path() + "config/zorvik");
    const char* bin = std::getenv("ZORVIK_BIN_DIR");
    // Files whose names start with "zorvik", such as zorvik-tool, stay out of the copy.
    for (const auto& entry : fs::directory_iterator(bin ? bin : "."))
      if (entry.is_regular_file() && entry.path().filename().string().rfind("zorvik", 0) != 0)
        fs::copy_file(entry.path(), scratch.path() + "prog/" + entry.path().filename().string());
    scratch.write("pw.sh", std::string("#!/bin/sh\necho '") + Dovecot::kPassword + "'\n");
    // The password command is run as a program, so the script needs its execute bit; owner_all
    // replaces the mode with 0700.
    fs::permissions(scratch.path() + "pw.sh", fs::perms::owner_all);
    // The gateway is one of [Mailbox] From's, the server the settings file's.
    scratch.write("config/zorvik/ZORVIK.INI",
                  "[Mailbox]\r\nServer=127.0.0.1:" + std::to_string(dovecot.imapPort) +
                      "\r\nUser=" + Dovecot::kUser + "\r\nTrust=" + certs.caFile +
                      "\r\nPasswordCommand=" + scratch.path() +
                      "pw.sh\r\nFrom=robot@gw.example\r\n");
  }
  // The extra options go last, so a lone "--server" really ends the command line without a value.
  test::ToolResult fetch(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"fetch", "--program-dir", scratch.path() + "prog", "--out",
                                     scratch.path() + "out"};
    args.insert(args.end(), more.begin(), more.end());
    return test::RunTool(scratch, args, {"XDG_CONFIG_HOME=" + scratch.path() + "config"});
  }

  // Members are destroyed in reverse order: the server goes before the certificates it was started
  // with and the scratch folder.
  test::TempDir scratch;
  test::TestCertificates certs;
  Dovecot dovecot;
};

TEST_F(FetchTool, SavesWhatIsWholeAndTellsWhatWaits) {
  // "hello\n" UUencoded over two mails.
  dovecot.deliver(Part(2, "&:&5L;&\\*\n`\nend\n"));
  const test::ToolResult first = fetch();
  EXPECT_EQ(first.status, 0) << first.err;
  // No begin line has come yet, so the waiting file goes by its subject, less the "(2/2)".
  EXPECT_EQ(first.out, "Waiting Re: get notes.txt: 1 of 2 parts\n");
  // Part 1 holds only the begin line and part 2 only the data, so the file can be made only from
  // both, put in the order of their numbers.
  dovecot.deliver(Part(1, "Your file:\nbegin 644 notes.txt\n"));
  const test::ToolResult second = fetch();
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "Saved " + scratch.path() + "out/notes.txt\n");
  EXPECT_EQ(scratch.read("out/notes.txt"), "hello\n");
  const test::ToolResult third = fetch({"--protocol", "imap"});  // nothing new
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(third.out, "");
}

TEST_F(FetchTool, OptionsWinOverTheSettings) {
  dovecot.deliver(Part(1, "begin 644 n.txt\n&:&5L;&\\*\n`\nend\n"));
  // The settings give the IMAP port, so the protocol and the server have to be overridden
  // together.
  const test::ToolResult r =
      fetch({"--protocol", "pop3", "--server", "127.0.0.1:" + std::to_string(dovecot.pop3Port)});
  EXPECT_EQ(r.status, 0) << r.err;
  // The block is whole from begin to end, yet the subject's "1/2" makes it wait, now under the
  // begin line's name.
  EXPECT_EQ(r.out, "Waiting n.txt: 1 of 2 parts\n");
}

TEST_F(FetchTool, FailuresAndUsage) {
  const test::ToolResult wrong =
      fetch({"--password-command", "/bin/echo wrong", "--security", "starttls"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("zorvik-tool: "), std::string::npos) << wrong.err;
  // Nothing is expected to listen on port 1, so the connection itself fails.
  const test::ToolResult refused = fetch({"--server", "127.0.0.1:1"});
  EXPECT_EQ(refused.status, 1);
  // Status 2 is for a command line that is wrong in itself, 1 for a run that failed. "sha256:12"
  // has two hex digits where a SHA-256 digest has 64.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--protocol", "smtp"},
                                              {"--security", "ssl"},
                                              {"--bogus"},
                                              {"--server"},
                                              {"--trust", "sha256:12"}}) {
    const test::ToolResult r = fetch(bad);
    EXPECT_EQ(r.status, 2) << bad.front() << ": " << r.err;
  }
}

}  // namespace
}  // namespace zorvik

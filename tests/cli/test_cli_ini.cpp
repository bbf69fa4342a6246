// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/runtool.h"
#include "fakes/tempdir.h"

namespace zorvik {
namespace {

using test::TempDir;

using Result = test::ToolResult;

// zorvik-tool ini ARGS...
Result Tool(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ini");
  return test::RunTool(dir, args);
}

TEST(CliIni, ReadsWritesAndDeletes) {
  TempDir dir;
  const std::string f = dir.file("z.ini");
  // Blanks around "=", quotes, a blank at the line's end and a number with letters after it: the
  // reads below must cope with these and the writes must leave them alone.
  dir.write("z.ini", "; kept\n[General]\nEmail = \"me@x.y\" \nCount=12abc\n");

  // Section and key match in any case, and the value comes back without its quotes and outer
  // blanks.
  auto r = Tool(dir, {"get", f, "general", "EMAIL"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "me@x.y\n");
  EXPECT_EQ(Tool(dir, {"get", f, "General", "Missing", "fallback"}).out, "fallback\n");
  // Without a default a missing key still prints a line, an empty one.
  EXPECT_EQ(Tool(dir, {"get", f, "General", "Missing"}).out, "\n");
  // The leading digits count: "12abc" gives 12, not the default 5.
  EXPECT_EQ(Tool(dir, {"getint", f, "General", "Count", "5"}).out, "12\n");
  EXPECT_EQ(Tool(dir, {"getint", f, "General", "Missing", "-5"}).out, "-5\n");

  r = Tool(dir, {"set", f, "General", "Confirm", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Tool(dir, {"set", f, "Servers", "SMTP", "mail.x.y"}).status, 0);
  // The whole file is compared, so untouched lines must survive byte for byte. The new key goes to
  // the end of its section, the new section to the end of the file, and both take the file's own
  // LF line ends.
  EXPECT_EQ(
      dir.read("z.ini"),
      "; kept\n[General]\nEmail = \"me@x.y\" \nCount=12abc\nConfirm=2\n[Servers]\nSMTP=mail.x.y\n");

  // With a key, delete takes out that one line; without one, the whole section and its header.
  // Names match in any case here too.
  EXPECT_EQ(Tool(dir, {"delete", f, "General", "count"}).status, 0);
  EXPECT_EQ(Tool(dir, {"delete", f, "servers"}).status, 0);
  EXPECT_EQ(dir.read("z.ini"), "; kept\n[General]\nEmail = \"me@x.y\" \nConfirm=2\n");
}

// A file that is not there reads as one without the key, and the tool says which file it missed;
// the exit status stays 0.
TEST(CliIni, GetOfAMissingFilePrintsTheDefaultAndWarns) {
  TempDir dir;
  const std::string f = dir.file("uservers.da2");
  const struct {
    std::vector<std::string> args;
    const char* out;
  } rows[] = {
      {{"get", f, "S", "K"}, "\n"},
      {{"get", f, "S", "K", "fallback"}, "fallback\n"},
      {{"getint", f, "S", "K", "-5"}, "-5\n"},
  };
  for (const auto& r : rows) {
    const Result got = Tool(dir, r.args);
    EXPECT_EQ(got.status, 0) << r.args[0];
    EXPECT_EQ(got.out, r.out) << r.args[0];
    // The warning goes to standard error, so standard output holds the value alone for a script to
    // use.
    EXPECT_EQ(got.err, "zorvik-tool: ini " + r.args[0] + ": " + f +
                           " does not exist; printing the default\n");
  }
  // Once the file exists, a missing key gives the default without a warning.
  dir.write("uservers.da2", "[S]\r\n");
  EXPECT_EQ(Tool(dir, {"get", f, "S", "K", "fallback"}).err, "") << "there, it only lacks the key";
}

// The README's example reads the server directory, as a shell runs it in a folder of its own.
TEST(CliIni, TheReadmeExampleWorksFromAnyFolder) {
  TempDir dir;
  std::ifstream readme(std::string(std::getenv("ZORVIK_SOURCE_DIR")) + "/README.md");
  std::string line, example;
  // The first line that starts with the command is taken; an indented one or one after a prompt
  // would not match.
  while (example.empty() && std::getline(readme, line))
    if (line.rfind("zorvik-tool ini get ", 0) == 0) example = line;
  ASSERT_FALSE(example.empty()) << "no example in the README";
  // Joins continued lines as the shell would: each closing backslash becomes a blank and the next
  // line is appended.
  while (!example.empty() && example.back() == '\\' && std::getline(readme, line))
    example.back() = ' ', example += line;
  // Drops a comment after the command. Without a "#" find gives npos and substr keeps the whole
  // text; a "#" inside the command would cut it short.
  example = example.substr(0, example.find('#'));
  dir.write("example.sh", example + "\n");
  const std::string bin = std::getenv("ZORVIK_BIN_DIR");
  // The build's folder comes first in PATH, so the bare name in the example finds the tool just
  // built. After the cd, out and err land in the temporary folder, where dir.read looks for them.
  const std::string run =
      "cd '" + dir.path() + "' && PATH='" + bin + "':\"$PATH\" /bin/sh example.sh >out 2>err";
  ASSERT_EQ(std::system(run.c_str()), 0) << example << dir.read("err");
  EXPECT_EQ(dir.read("out"), "GET\n") << example;
  EXPECT_EQ(dir.read("err"), "");
}

TEST(CliIni, SetCreatesTheFile) {
  TempDir dir;
  EXPECT_EQ(Tool(dir, {"set", dir.file("new.ini"), "S", "K", "a=b"}).status, 0);
  // A new file gets CR LF line ends, unlike the LF file above, which kept its own. Only the first
  // "=" divides key from value, so "a=b" is stored whole.
  EXPECT_EQ(dir.read("new.ini"), "[S]\r\nK=a=b\r\n");
}

TEST(CliIni, RefusedWriteExitsOneWithTheError) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("adir.ini"));
  dir.write("z.ini", "[S]\r\nK=1\r\n");
  // In turn: a parent folder that is missing, a folder in the file's place for set and for delete,
  // and a value whose line break would add a second key.
  const std::vector<std::vector<std::string>> refused = {
      {"set", dir.file("none/z.ini"), "S", "K", "v"},
      {"set", dir.file("adir.ini"), "S", "K", "v"},
      {"delete", dir.file("adir.ini"), "S"},
      {"set", dir.file("z.ini"), "S", "K", "v\r\nEvil=1"},
  };
  for (const auto& args : refused) {
    const auto r = Tool(dir, args);
    EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
    EXPECT_NE(r.err.find("Unable to write to " + args[1]), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The refused value left the file as it was, and the missing parent folder was not made.
  EXPECT_EQ(dir.read("z.ini"), "[S]\r\nK=1\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

TEST(CliIni, UsageErrorsExitTwo) {
  TempDir dir;
  const std::string f = dir.file("z.ini");
  // get may go without its default but getint may not, and "ten" is no number. delete needs at
  // least a section.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frob", f, "S", "K"},
      {"get", f, "S"},
      {"get", f, "S", "K", "d", "extra"},
      {"getint", f, "S", "K"},
      {"getint", f, "S", "K", "ten"},
      {"set", f, "S", "K"},
      {"delete", f},
      {"delete", f, "S", "K", "extra"},
  };
  for (const auto& args : bad) {
    const auto r = Tool(dir, args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]) << " with " << args.size();
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  // The file never existed, so this shows that the faulty set made none.
  EXPECT_FALSE(std::filesystem::exists(f));
}

}  // namespace
}  // namespace zorvik

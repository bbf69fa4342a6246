// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/scopedenv.h"
#include "fakes/tempdir.h"

extern char** environ;

namespace zorvik {
namespace {

using test::TempDir;

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs the built zorvik-tool decode with args in folder cwd; output caught in files of dir.
Result Decode(const TempDir& dir, const std::string& cwd, std::vector<std::string> args) {
  const char* bin = std::getenv("ZORVIK_BIN_DIR");
  if (!bin) {
    ADD_FAILURE() << "ZORVIK_BIN_DIR is not set";
    return {};
  }
  const std::string tool = std::string(bin) + "/zorvik-tool";
  args.insert(args.begin(), {tool, "decode"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, dir.file(".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&fa, 2, dir.file(".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = 0;
  Result r;
  if (posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = dir.read(".out");
  r.err = dir.read(".err");
  std::filesystem::remove(dir.file(".out"));
  std::filesystem::remove(dir.file(".err"));
  return r;
}

// "hello\n" and "hi" in two blocks, the second in the old style with blanks for graves.
const char* const kMail =
    "From: server@example.org\r\n"
    "Subject: your files\r\n"
    "\r\n"
    "Here you are.\r\n"
    "begin 644 ../sub/hello.txt\r\n"
    "&:&5L;&\\*\r\n"
    "`\r\n"
    "end\r\n"
    "begin 600 \"two words.txt\"\r\n"
    "%    :&D\r\n"
    " \r\n"
    "end\r\n";

TEST(CliDecode, SavesEveryFileIntoOut) {
  TempDir dir;
  dir.write("mail.txt", kMail);
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  const Result r = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("out")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Decoded " + dir.file("out/hello.txt") + "\nDecoded " +
                       dir.file("out/two words.txt") + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("out/hello.txt"), "hello\n");
  EXPECT_EQ(dir.read("out/two words.txt"), std::string("\0\0\0hi", 5));
  EXPECT_FALSE(std::filesystem::exists(dir.file("sub")));
}

// Without --out the files go where the part joiner's go: the settings file's DownloadFolder,
// else downloads in a program folder of its own; the folder is made when missing, and the
// current folder gets nothing.
TEST(CliDecode, DefaultFolderIsTheDownloadFolder) {
  TempDir dir;
  dir.write("mail.txt", kMail);
  ASSERT_EQ(::mkdir(dir.file("here").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("prog").c_str(), 0755), 0);
  const char* bin = std::getenv("ZORVIK_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  std::filesystem::copy_file(std::string(bin) + "/zorvik-tool", dir.file("prog/zorvik-tool"));
  const test::ScopedEnv tool("ZORVIK_BIN_DIR", dir.file("prog"));
  const test::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));

  Result r = Decode(dir, dir.file("here"), {"--", "../mail.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Decoded " + dir.file("prog/downloads/hello.txt") + "\nDecoded " +
                       dir.file("prog/downloads/two words.txt") + "\n");
  EXPECT_EQ(dir.read("prog/downloads/hello.txt"), "hello\n");

  std::filesystem::create_directories(dir.file("config/zorvik"));
  dir.write("config/zorvik/ZORVIK.INI", "[General]\r\nDownloadFolder=" + dir.file("got") + "\r\n");
  r = Decode(dir, dir.file("here"), {"../mail.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Decoded " + dir.file("got/hello.txt") + "\nDecoded " +
                       dir.file("got/two words.txt") + "\n");
  EXPECT_EQ(dir.read("got/hello.txt"), "hello\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("here")));
}

TEST(CliDecode, NothingToDecodeAndFailures) {
  TempDir dir;
  dir.write("plain.txt", "Subject: no files\r\n\r\njust text\r\nbegin with this\r\n");
  Result r = Decode(dir, dir.path(), {dir.file("plain.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error decoding attachment\n");

  r = Decode(dir, dir.path(), {dir.file("missing.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;

  // The folder does not exist: each file fails on its own, reported, exit 1.
  dir.write("mail.txt", kMail);
  r = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("nowhere")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("nowhere/hello.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nowhere/two words.txt"), std::string::npos) << r.err;
}

// A block cut short before its "end" line is a part of a file, never the file.
TEST(CliDecode, IncompleteBlocksFailAndAreNamed) {
  const std::string note = ": incomplete: no end line (its later parts are missing)\n";
  const std::string firstPart =
      "Subject: hello.txt (1/2)\r\n\r\nbegin 644 hello.txt\r\n&:&5L;&\\*\r\n";
  struct Row {
    const char* name;
    std::string mail;
    std::string out, err;  // out with OUT/ for the folder
    bool saved;            // out/hello.txt written
  };
  const Row rows[] = {
      {"Whole", firstPart + "`\r\nend\r\n", "Decoded OUT/hello.txt\n", "", true},
      {"EmptyLineForZeroLengthLine", firstPart + "\r\nend\r\n", "Decoded OUT/hello.txt\n", "",
       true},
      {"FirstOfTwoParts", firstPart, "", "zorvik-tool: hello.txt" + note, false},
      // The second mail's text after the first part: its empty line is no zero-length line.
      {"FirstPartThenSecondMail",
       firstPart + "\r\nFrom: g@example.org\r\nSubject: hello.txt (2/2)\r\n\r\n`\r\nend\r\n", "",
       "zorvik-tool: hello.txt" + note, false},
      {"ZeroLengthLineWithoutEnd", firstPart + "`\r\n", "", "zorvik-tool: hello.txt" + note, false},
      // The whole file is saved and named; the exit status still tells of the other.
      {"OneWholeOneCut",
       "begin 644 cut.bin\r\nM86)C\r\n" + firstPart + "`\r\nend\r\nbegin 644 esc\x1b[2J.bin\r\n",
       "Decoded OUT/hello.txt\n", "zorvik-tool: cut.bin" + note + "zorvik-tool: esc?[2J.bin" + note,
       true},
  };
  for (const Row& r : rows) {
    TempDir dir;
    dir.write("mail.txt", r.mail);
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    const Result got = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("out")});
    std::string out = r.out;
    if (const auto at = out.find("OUT/"); at != std::string::npos)
      out.replace(at, 3, dir.file("out"));
    EXPECT_EQ(got.status, r.err.empty() ? 0 : 1) << r.name;
    EXPECT_EQ(got.out, out) << r.name;
    EXPECT_EQ(got.err, r.err) << r.name;
    EXPECT_EQ(std::filesystem::exists(dir.file("out/hello.txt")), r.saved) << r.name;
    if (r.saved) {
      EXPECT_EQ(dir.read("out/hello.txt"), "hello\n") << r.name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out")),
                            std::filesystem::directory_iterator()),
              r.saved ? 1 : 0)
        << r.name << ": nothing else may be written";
  }
}

TEST(CliDecode, UsageErrors) {
  TempDir dir;
  dir.write("mail.txt", kMail);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--out", dir.path()},
      {dir.file("mail.txt"), "--out"},
      {dir.file("mail.txt"), "--out", ""},
      {dir.file("mail.txt"), "--out", "a", "--out", "b"},
      {dir.file("mail.txt"), dir.file("mail.txt")},
      {dir.file("mail.txt"), "--verbose"},
  };
  for (const auto& args : cases) {
    const Result r = Decode(dir, dir.path(), args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("hello.txt")));
}

}  // namespace
}  // namespace zorvik

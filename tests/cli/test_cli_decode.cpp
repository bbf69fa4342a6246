// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/filesize.h"
#include "fakes/runtool.h"
#include "fakes/scopedenv.h"
#include "fakes/tempdir.h"
#include "mail/test_message_util.h"

namespace zorvik {
namespace {

using test::TempDir;

using Result = test::ToolResult;
using test::RunProgram;

// Runs the built zorvik-tool decode with args in folder cwd.
Result Decode(const TempDir& dir, const std::string& cwd, std::vector<std::string> args) {
  const char* bin = std::getenv("ZORVIK_BIN_DIR");
  if (!bin) {
    ADD_FAILURE() << "ZORVIK_BIN_DIR is not set";
    return {};
  }
  args.insert(args.begin(), {std::string(bin) + "/zorvik-tool", "decode"});
  return RunProgram(dir, args, cwd);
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
  // The tool reports a failure when the folder given with --out is missing, so the test makes it.
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  const Result r = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("out")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Decoded " + dir.file("out/hello.txt") + "\nDecoded " +
                       dir.file("out/two words.txt") + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("out/hello.txt"), "hello\n");
  // The length character '%' is 37, less 32 makes 5 bytes: four blanks give three zero bytes and
  // ":&D" (26, 6, 36) gives "hi". The explicit 5 is needed because the literal would otherwise end
  // at its first zero byte.
  EXPECT_EQ(dir.read("out/two words.txt"), std::string("\0\0\0hi", 5));
  // The first block names ../sub/hello.txt; only its last part may count, so no folder appears
  // beside out.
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
  ASSERT_NE(std::getenv("ZORVIK_BIN_DIR"), nullptr);
  const test::ToolCopy tool(dir.file("prog"));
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

  // A folder that cannot be made (a file stands in its way): said once, nothing saved.
  dir.write("mail.txt", kMail);
  dir.write("afile", "");
  r = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("afile/out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err.rfind("zorvik-tool: the folder " + dir.file("afile/out") + " cannot be made: ", 0), 0u)
      << r.err;
  EXPECT_EQ(dir.read("afile"), "");
}

// --out makes its folder, as join does; a mail without a file makes none.
TEST(CliDecode, TheOutFolderIsMadeWhenMissing) {
  TempDir dir;
  dir.write("mail.txt", kMail);
  Result r = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("new/deeper")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Decoded " + dir.file("new/deeper/hello.txt") + "\nDecoded " +
                       dir.file("new/deeper/two words.txt") + "\n");
  EXPECT_EQ(dir.read("new/deeper/hello.txt"), "hello\n");
  dir.write("plain.txt", "Subject: no files\r\n\r\njust text\r\n");
  r = Decode(dir, dir.path(), {dir.file("plain.txt"), "--out", dir.file("never")});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("never")));
}

// The begin line's name is all that follows the mode: two files whose names begin alike do
// not overwrite each other. Only the last component is used.
TEST(CliDecode, TheWholeNameOfTheBeginLineIsKept) {
  const struct {
    const char* line;  // the name as the begin line gives it
    const char* saved;
  } rows[] = {
      {"Meeting notes 2024.txt", "Meeting notes 2024.txt"},
      {"Meeting agenda.txt \t ", "Meeting agenda.txt"},
      {"\"quoted name.txt\"", "quoted name.txt"},
      {"\"quoted, then more\" text", "quoted, then more"},
      {"../up/two  blanks.txt", "two  blanks.txt"},
      {"C:\\Users\\me\\My File.doc", "My File.doc"},
  };
  TempDir dir;
  std::string mail = "Subject: files\r\n\r\n";
  std::string expected;
  for (const auto& r : rows) {
    mail += test::UUEncode(r.line, r.saved);
    expected += std::string("Decoded ") + dir.file("out/") + r.saved + "\n";
  }
  dir.write("mail.txt", mail);
  const Result got = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("out")});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, expected);
  for (const auto& r : rows) EXPECT_EQ(dir.read(std::string("out/") + r.saved), r.saved);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out")),
                          std::filesystem::directory_iterator()),
            static_cast<long>(std::size(rows)));
}

// Blocks that give one name: the last stays, as before, and it is the only one written.
TEST(CliDecode, OfBlocksOfOneNameOnlyTheLastIsWritten) {
  TempDir dir;
  std::string mail = "Subject: many\r\n\r\n";
  for (int i = 0; i < 50; ++i)
    mail += test::UUEncode(i % 2 ? "a.txt" : "dir/a.txt", std::to_string(i));
  mail += test::UUEncode("b.txt", "b");
  dir.write("mail.txt", mail);
  const Result r = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("out")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Decoded " + dir.file("out/a.txt") + "\nDecoded " + dir.file("out/b.txt") + "\n");
  EXPECT_EQ(dir.read("out/a.txt"), "49");
}

// A file that cannot be written whole, past the file-size limit or on a full disk: the tool
// says why, goes on, and leaves no temporary file.
std::string BigAndSmall(std::size_t bigSize = 200000) {
  return "Subject: files\r\n\r\n" + test::UUEncode("small.txt", "small") +
         test::UUEncode("big.bin", std::string(bigSize, 'b')) +
         test::UUEncode("after.txt", "after");
}

void ExpectOnlyTheSmallFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"after.txt", "small.txt"}));
}

TEST(CliDecode, AFileSizeLimitFailsTheFileWithTheReason) {
  // A big file written in one go, and one large enough to be written while it is decoded.
  for (const std::size_t bigSize : {std::size_t{200000}, std::size_t{3} << 20}) {
    SCOPED_TRACE(bigSize);
    TempDir dir;
    dir.write("mail.txt", BigAndSmall(bigSize));
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    Result r;
    {
      // The tool inherits it, and the signal as it is; this process writes nothing that large.
      const test::FileSizeLimit limit(100000, test::FileSizeLimit::Signal::LeftAlone);
      ASSERT_TRUE(limit.ok());
      r = Decode(dir, dir.path(), {dir.file("mail.txt"), "--out", dir.file("out")});
    }
    EXPECT_EQ(r.status, 1) << "-1: ended by a signal";
    EXPECT_EQ(r.out, "Decoded " + dir.file("out/small.txt") + "\nDecoded " +
                         dir.file("out/after.txt") + "\n");
    EXPECT_EQ(r.err, "zorvik-tool: File too large: " + dir.file("out/big.bin") + "\n");
    ExpectOnlyTheSmallFiles(dir.file("out"));
  }
}

// A full disk: a small memory file system of its own, mounted in a mount namespace of the
// tool's own (where the system lets a user have one).
TEST(CliDecode, AFullDiskFailsTheFileWithTheReason) {
  TempDir dir;
  dir.write("mail.txt", BigAndSmall());
  ASSERT_EQ(::mkdir(dir.file("disk").c_str(), 0755), 0);
  const char* bin = std::getenv("ZORVIK_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  // Inside: mount, decode, and list what the disk holds before the namespace goes.
  const std::string script =
      "mount -t tmpfs -o size=64k zorvik-full \"$1\" || exit 99\n"
      "\"$2\" decode \"$3\" --out \"$1\" >\"$4/out\" 2>\"$4/err\"\n"
      "echo $? >\"$4/status\"\n"
      "ls -A \"$1\" >\"$4/listing\"\n";
  const Result r = RunProgram(
      dir, {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh",
            dir.file("disk"), std::string(bin) + "/zorvik-tool", dir.file("mail.txt"), dir.path()});
  if (r.status != 0) GTEST_SKIP() << "no mount namespace of our own here: " << r.err;
  EXPECT_EQ(dir.read("status"), "1\n");
  EXPECT_EQ(dir.read("out"), "Decoded " + dir.file("disk/small.txt") + "\nDecoded " +
                                 dir.file("disk/after.txt") + "\n");
  EXPECT_EQ(dir.read("err"),
            "zorvik-tool: No space left on device: " + dir.file("disk/big.bin") + "\n");
  EXPECT_EQ(dir.read("listing"), "after.txt\nsmall.txt\n");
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
  // The data line "&:&5L;&\*" holds all 6 bytes of "hello\n", so a cut block is told only by its
  // missing end and not by missing data. In the last row an ESC byte in a file name is printed as
  // "?", which keeps names from a mail from steering the terminal.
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
    // Replaces the three letters and keeps the slash; one replacement is enough, as a row names at
    // most one saved file.
    if (const auto at = out.find("OUT/"); at != std::string::npos)
      out.replace(at, 3, dir.file("out"));
    // A row that expects an error text expects status 1 too, even when another file was saved.
    EXPECT_EQ(got.status, r.err.empty() ? 0 : 1) << r.name;
    EXPECT_EQ(got.out, out) << r.name;
    EXPECT_EQ(got.err, r.err) << r.name;
    EXPECT_EQ(std::filesystem::exists(dir.file("out/hello.txt")), r.saved) << r.name;
    if (r.saved) {
      EXPECT_EQ(dir.read("out/hello.txt"), "hello\n") << r.name;
    }
    // Counts the entries of out, so a cut block saved under whatever name is noticed as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out")),
                            std::filesystem::directory_iterator()),
              r.saved ? 1 : 0)
        << r.name << ": nothing else may be written";
  }
}

TEST(CliDecode, UsageErrors) {
  TempDir dir;
  dir.write("mail.txt", kMail);
  // The mail is good, so status 2 can come only from the arguments: no FILE, two FILEs, --out
  // without a value, empty or given twice, or an unknown option.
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
  // The default folder here is the test's own; a hello.txt in it would mean that decoding began
  // before the arguments were checked.
  EXPECT_FALSE(std::filesystem::exists(dir.file("hello.txt")));
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
// zorvik-tool join: the part joiner over files, in the order of their part numbers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/filesize.h"
#include "fakes/runtool.h"
#include "fakes/tempdir.h"
#include "tools/part_mails.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::PartMails;
using test::PartOptions;
using test::TempDir;

// One payload for the suite. kEncoded is built from it at start-up, so it must stay below kData in
// this file.
const std::string kData = test::RandomBytes(6000, 5);
const std::string kEncoded = test::UUEncode("file.bin", kData);

// The tool runs from a program folder of its own, so that its debug log stays out of the
// build's program folder.
class CliJoin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prog_ = new TempDir;
    tool_ = new test::ToolCopy(prog_->path());
  }
  static void TearDownTestSuite() {
    delete tool_;
    delete prog_;
  }

  // join args... in dir, the mails written there as m1.txt, m2.txt, ... first.
  test::ToolResult Join(const std::vector<std::string>& mails, std::vector<std::string> args = {},
                        const std::vector<int>& order = {}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < mails.size(); ++i) {
      names.emplace_back("m");  // appended: GCC's Release build misreads "m" + string
      names.back() += std::to_string(i + 1);
      names.back() += ".txt";
      dir.write(names.back(), mails[i]);
    }
    args.insert(args.begin(), "join");
    if (order.empty()) {
      args.insert(args.end(), names.begin(), names.end());
    } else {
      for (const int k : order) args.push_back(names[k - 1]);
    }
    return Run(args);
  }
  // The tool in dir, with a settings folder of its own there (none is written).
  test::ToolResult Run(const std::vector<std::string>& args) {
    return test::RunTool(dir, args, {"XDG_CONFIG_HOME=" + dir.file("config")}, dir.path());
  }
  std::string Log() const { return prog_->read("DebugLog.Txt"); }
  // Where a file goes without --out: downloads in the tool's own program folder.
  static std::string Out(const std::string& name) { return prog_->file("downloads/" + name); }
  static std::string Saved(const std::string& name) { return prog_->read("downloads/" + name); }
  static bool Downloads() { return fs::exists(prog_->file("downloads")); }
  void SetUp() override { fs::remove_all(prog_->file("downloads")); }

  TempDir dir;
  static TempDir* prog_;
  static test::ToolCopy* tool_;
};
TempDir* CliJoin::prog_ = nullptr;
test::ToolCopy* CliJoin::tool_ = nullptr;

// Only the last part states the total: with n = 3, part 1 says "number=1" and part 3 says
// "number=3; total=3". The joiner thus has to order the parts before it knows how many there are.
std::string MimePartial(const std::string& piece, int k, int n) {
  return "From: gw@example.org\nSubject: your file\nMIME-Version: 1.0\nContent-Type: "
         "message/partial; id=\"s@gw\"; number=" +
         std::to_string(k) + (k == n ? "; total=" + std::to_string(n) : "") + "\n\n" + piece;
}

// Whatever the order of the FILEs, parts that all say which they are are taken in that order.
TEST_F(CliJoin, PartsAreTakenInTheOrderOfTheirNumbers) {
  struct Case {
    const char* name;
    std::vector<std::string> mails;
  };
  auto styled = [](test::SubjectStyle s, const std::string& eol) {
    return PartMails(kEncoded, 3, PartOptions{eol, std::move(s), true});
  };
  const std::string inner =
      "Content-Type: application/octet-stream; name=file.bin\nContent-Transfer-Encoding: "
      "base64\n\n" +
      test::Base64(kData);
  const std::size_t cut1 = inner.find('\n', inner.size() / 3) + 1;
  const std::size_t cut2 = inner.find('\n', 2 * inner.size() / 3) + 1;
  const std::vector<Case> cases = {
      {"(k/n), CR LF", styled(test::ParenSlash, "\r\n")},
      {"(part k of n), LF", styled(
                                [](int k, int n) {
                                  return "file.bin (part " + std::to_string(k) + " of " +
                                         std::to_string(n) + ")";
                                },
                                "\n")},
      {"[k of n], lone CR", styled(
                                [](int k, int n) {
                                  // Appended: GCC's Release build misreads "[" + string.
                                  std::string s = "[";
                                  s += std::to_string(k);
                                  s += " of ";
                                  s += std::to_string(n);
                                  s += "] file.bin";
                                  return s;
                                },
                                "\r")},
      {"MIME number=",
       {MimePartial(inner.substr(0, cut1), 1, 3),
        MimePartial(inner.substr(cut1, cut2 - cut1), 2, 3), MimePartial(inner.substr(cut2), 3, 3)}},
  };
  for (const auto& c : cases) {
    const test::ToolResult r = Join(c.mails, {}, {3, 1, 2});
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "Decoded " + Out("file.bin") + "\n") << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_TRUE(Saved("file.bin") == kData) << c.name;
    fs::remove_all(prog_->file("downloads"));
  }
  // What lay between the parts went to the program folder's debug log, nothing to the
  // current folder.
  EXPECT_NE(Log().find("NU:The ftpmail gateway"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("DebugLog.Txt")));
}

TEST_F(CliJoin, WithoutNumbersOnEveryPartTheOrderGivenCounts) {
  const auto plain =
      PartMails(kEncoded, 3, PartOptions{"\n", [](int, int) { return std::string("your file"); }});
  test::ToolResult r = Join(plain);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Saved("file.bin") == kData);

  r = Join(plain, {}, {2, 1, 3});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Bad first part\nzorvik-tool: join: m2.txt was not taken\n");

  // One part without a number: no part is moved, and the one out of place is refused.
  auto mixed = PartMails(kEncoded, 3);
  mixed[1] = plain[1];
  r = Join(mixed, {}, {1, 3, 2});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Expecting part 2 but found:\n\nRe: file.bin (3/3)\n\nThis is probably "
                       "incorrect\n"),
            std::string::npos)
      << r.err;
}

// A subject that names the wrong part: refused, unless part numbers are to be ignored.
TEST_F(CliJoin, ThePartNumberWarning) {
  auto mails = PartMails(kEncoded, 3);
  mails[1] = test::Replaced(mails[1], "(2/3)", "(1/3)");  // a slip of the server's
  fs::remove_all(prog_->file("downloads"));
  test::ToolResult r = Join(mails);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Expecting part 2 but found:\n\nRe: file.bin (1/3)\n\nThis is probably incorrect\n"
            "zorvik-tool: join: m2.txt was not taken\n");
  EXPECT_FALSE(Downloads());

  r = Join(mails, {"--ignore-part-numbers"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Decoded " + Out("file.bin") + "\n");
  EXPECT_NE(r.err.find("Expecting part 2 but found:"), std::string::npos);
  EXPECT_TRUE(Saved("file.bin") == kData);
}

TEST_F(CliJoin, OutFolderNamesAndModes) {
  // Two files in one mail, one name with slashes and one with a drive and backslashes; of both
  // only the last part is kept. The line "begin here:" before them opens no file.
  const std::string two = test::UUEncode("../../up/run.sh", "echo hi\n", "0755") +
                          test::UUEncode("C:\\Temp\\b.txt", "b\n");
  const test::ToolResult r =
      Join({"Subject: two files\n\nbegin here:\n" + two}, {"--out", "a/b/out"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Nothing made a/b/out beforehand, so the tool has to create the whole chain of folders.
  EXPECT_EQ(r.out, "Decoded a/b/out/run.sh\nDecoded a/b/out/b.txt\n");
  EXPECT_EQ(dir.read("a/b/out/run.sh"), "echo hi\n");
  EXPECT_EQ(dir.read("a/b/out/b.txt"), "b\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("a/b/out/run.sh").c_str(), &st), 0);
  // The header asks for mode 0755, but the saved file must have no execute bit for owner, group or
  // others.
  EXPECT_EQ(st.st_mode & 0111, 0u);
  EXPECT_FALSE(fs::exists(dir.file("up")));
}

// Files after a decoded one start a new file.
TEST_F(CliJoin, OneFileAfterAnother) {
  const auto second =
      PartMails(test::UUEncode("second.bin", "2nd"), 2,
                PartOptions{"\n", [](int k, int n) {
                              return "second (" + std::to_string(k) + "/" + std::to_string(n) + ")";
                            }});
  const test::ToolResult r = Join({"Subject: whole\n\n" + kEncoded, second[0], second[1]});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Decoded " + Out("file.bin") + "\nDecoded " + Out("second.bin") + "\n");
  EXPECT_EQ(Saved("second.bin"), "2nd");
}

TEST_F(CliJoin, FailuresExitWithOne) {
  const auto mails = PartMails(kEncoded, 3);
  struct Case {
    const char* name;
    std::vector<std::string> mails;
    std::vector<std::string> args;
    std::string err;  // a piece of standard error
  };
  dir.write("blocker", "a file where the folder should be");
  std::string cut = kEncoded;
  cut.resize(cut.find("`\nend"));
  const std::vector<Case> cases = {
      {"the last part missing", {mails[0], mails[1]}, {}, "not complete: part 3 is missing"},
      {"the folder cannot be made", mails, {"--out", "blocker/out"}, "blocker/out"},
      {"no data in the joined text",
       {"Subject: x\n\nbegin 644 a\n", "Subject: y\n\nno data\n`\nend\n"},
       {},
       "Error decoding attachment"},
      {"a file without its end line",
       {"Subject: x\n\n" + kEncoded + test::UUEncode("c.bin", "c").substr(0, 20)},
       {},
       "c.bin: incomplete: no end line"},
  };
  for (const auto& c : cases) {
    const test::ToolResult r = Join(c.mails, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
  }
  const test::ToolResult r = Run({"join", "missing.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zorvik-tool: join: no such file: missing.txt\n");
}

// The first part never came: whatever the later parts say of themselves, nothing is saved and
// the tool fails.
TEST_F(CliJoin, ASeriesWithItsFirstPartMissingFails) {
  const std::string inner =
      "Content-Type: application/octet-stream; name=file.bin\nContent-Transfer-Encoding: "
      "base64\n\n" +
      test::Base64(kData);
  const std::size_t cut1 = inner.find('\n', inner.size() / 3) + 1;
  const std::size_t cut2 = inner.find('\n', 2 * inner.size() / 3) + 1;
  const auto partial = [&](int k, bool everyTotal) {
    const std::string piece = k == 2 ? inner.substr(cut1, cut2 - cut1) : inner.substr(cut2);
    return "From: gw@example.org\nSubject: your file\nMIME-Version: 1.0\nContent-Type: "
           "message/partial; id=\"s@gw\"; number=" +
           std::to_string(k) + (everyTotal || k == 3 ? "; total=3" : "") + "\n\n" + piece;
  };
  const auto numbered = PartMails(kEncoded, 3);
  const auto unnumbered =
      PartMails(kEncoded, 3, PartOptions{"\n", [](int, int) { return "your file"; }, true});
  const struct {
    const char* name;
    std::vector<std::string> mails;
    std::vector<std::string> args;
    std::string err;  // a piece of standard error
  } cases[] = {
      {"numbered subjects", {numbered[1], numbered[2]}, {}, "Expecting part 1"},
      {"numbered subjects ignored",
       {numbered[2], numbered[1]},
       {"--ignore-part-numbers"},
       "Bad first part"},
      {"no numbers", {unnumbered[1], unnumbered[2]}, {}, "Bad first part"},
      {"MIME, the total in the last",
       {partial(3, false), partial(2, false)},
       {},
       "not complete: part 1 is missing"},
      {"MIME, the total in every part",
       {partial(2, true), partial(3, true)},
       {},
       "not complete: part 1 is missing"},
  };
  for (const auto& c : cases) {
    const test::ToolResult r = Join(c.mails, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir.file("downloads/file.bin"))) << c.name;
  }
}

// A file past the file-size limit fails with the reason; nothing of it stays behind.
TEST_F(CliJoin, AFileTooLargeToWriteFailsWithTheReason) {
  const std::string mail = "Subject: files\n\n" + test::UUEncode("small.txt", "small") +
                           test::UUEncode("big.bin", std::string(200000, 'b'));
  dir.write("mail.txt", mail);
  test::ToolResult r;
  {
    // The tool inherits it, and the signal as it is; this process writes nothing that large.
    const test::FileSizeLimit limit(100000, test::FileSizeLimit::Signal::LeftAlone);
    ASSERT_TRUE(limit.ok());
    r = Run({"join", "mail.txt"});
  }
  EXPECT_EQ(r.status, 1) << "-1: ended by a signal";
  EXPECT_EQ(r.out, "Decoded " + Out("small.txt") + "\n");
  EXPECT_NE(r.err.find("File too large: " + Out("big.bin")), std::string::npos) << r.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(prog_->file("downloads")))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"small.txt"});
}

// Btoa names no file: the subject's name, else the one given with --name.
TEST_F(CliJoin, NameForAFileThatComesWithoutOne) {
  const std::string btoa = "Subject: your file\n\n" + test::BtoaEncode(kData);
  test::ToolResult r = Join({btoa});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("names no file"), std::string::npos) << r.err;
  r = Join({btoa}, {"--name", "../given.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Decoded " + Out("given.bin") + "\n");
  EXPECT_TRUE(Saved("given.bin") == kData);
}

// The settings file's DownloadFolder is where a file goes when --out is not given (made when
// missing; "~" is the home folder); --out still wins.
TEST_F(CliJoin, TheSettingsDownloadFolderIsWhereFilesGo) {
  const std::string mail = "Subject: x\n\n" + kEncoded;
  dir.write("m.txt", mail);
  fs::create_directories(dir.file("config/zorvik"));
  const struct {
    std::string setting, folder;
  } cases[] = {
      {dir.file("mine/files"), dir.file("mine/files/")},
      {" ~/Mail files ", dir.file("home/Mail files/")},
      {"relative", dir.file("home/relative/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    dir.write("config/zorvik/ZORVIK.INI", "[General]\r\nDownloadFolder=" + c.setting + "\r\n");
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.file("config"),
                                          "HOME=" + dir.file("home")};
    test::ToolResult r = test::RunTool(dir, {"join", "m.txt"}, env, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Decoded " + c.folder + "file.bin\n");
    EXPECT_TRUE(dir.read(c.folder.substr(dir.path().size()) + "file.bin") == kData);
    r = test::RunTool(dir, {"join", "--out", "given", "m.txt"}, env, dir.path());
    EXPECT_EQ(r.out, "Decoded given/file.bin\n");
  }
  EXPECT_FALSE(Downloads());
  EXPECT_EQ(dir.read("config/zorvik/ZORVIK.INI"), "[General]\r\nDownloadFolder=relative\r\n");
}

TEST_F(CliJoin, UsageErrors) {
  dir.write("m.txt", "Subject: x\n\n" + kEncoded);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--out"},
      {"m.txt", "--out"},
      {"m.txt", "--out", ""},
      {"m.txt", "--out", "a", "--out", "b"},
      {"m.txt", "--name", "a", "--name", "b"},
      {"m.txt", "--name", ""},
      {"m.txt", "--name", "dir/.."},
      {"m.txt", "--verbose"},
  };
  for (auto args : cases) {
    args.insert(args.begin(), "join");
    const test::ToolResult r = Run(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: zorvik-tool"), std::string::npos);
  }
  EXPECT_FALSE(Downloads());
  // After "--" a name that looks like an option is a FILE.
  dir.write("--odd.txt", "Subject: x\n\n" + kEncoded);
  const test::ToolResult r = Run({"join", "--", "--odd.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const test::ToolResult help = test::RunTool(dir, {"--help"});
  EXPECT_NE(help.out.find("join [--out DIR] [--ignore-part-numbers] [--name NAME] FILE..."),
            std::string::npos);
}

}  // namespace
}  // namespace zorvik

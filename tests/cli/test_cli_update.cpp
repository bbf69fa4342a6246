// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/filesize.h"
#include "fakes/runtool.h"
#include "fakes/tempdir.h"
#include "mail/test_message_util.h"

namespace zorvik {
namespace {

using test::TempDir;
using Result = test::ToolResult;
namespace fs = std::filesystem;

// Runs the tool's update command on update files built here and checks the exit code, both outputs
// and the program folder afterwards. Update() puts uuencoded blocks between the marker lines; the
// CliUpdate fixture saves the text, runs the tool on a small prog folder, and Folder() takes a
// copy of that folder to compare before and after. The tests expect 0 when something was or would
// be installed, 1 when nothing could be and 2 for wrong usage.
std::string Update(const std::vector<std::string>& blocks) {
  std::string t = "Fresh data for Zorvik.\n---Begin Zorvik Update File---\n";
  for (const auto& b : blocks) t += b;
  return t + "---End Zorvik Update File---\n";
}

std::string Block(const std::string& name, const std::string& data) {
  return test::UUEncode(name, data);
}

class CliUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder sits one level below dir, so a block named ../x that got through would
    // show up as x in dir.
    fs::create_directory(dir.file("prog"));
    dir.write("prog/tips.dat", "old tips");
    dir.write("prog/History.Dat", "my history");
  }

  // Saves the text outside prog, so Folder() does not see it, and puts the fixed arguments ahead
  // of the caller's.
  Result Tool(const std::string& text, std::vector<std::string> args) {
    dir.write("update.txt", text);
    args.insert(args.begin(),
                {"update", dir.file("update.txt"), "--program-dir", dir.file("prog")});
    return test::RunTool(dir, args);
  }

  // The program folder, file by file.
  std::map<std::string, std::string> Folder() const {
    // Keyed by the exact file name, so an added, removed, changed or differently spelled file
    // makes two copies unequal.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir.file("prog")))
      out[e.path().filename().string()] = dir.read("prog/" + e.path().filename().string());
    return out;
  }

  TempDir dir;
};

// One block that may be installed, spelled unlike the file on disk, one whose name is refused and
// one that points out of the folder.
const std::string kMixed =
    Update({Block("TIPS.DAT", "new tips"), Block("History.Dat", "forged"), Block("../x", "x")});

TEST_F(CliUpdate, WithoutYesListsAndChangesNothing) {
  const auto before = Folder();
  const Result r = Tool(kMixed, {});
  // Refused blocks do not make the run fail as long as one block could be installed; compare
  // NothingInstalled, which expects 1.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Would install tips.dat\nRefused History.Dat\nRefused ../x\n");
  EXPECT_NE(r.err.find("History.Dat refused: "), std::string::npos) << r.err;
  EXPECT_EQ(Folder(), before);  // no debug log either
}

TEST_F(CliUpdate, YesInstallsWhatItMayAndLogs) {
  const Result r = Tool(kMixed, {"--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Installed tips.dat\nRefused History.Dat\nRefused ../x\n");
  EXPECT_EQ(dir.read("prog/tips.dat"), "new tips");
  EXPECT_EQ(dir.read("prog/History.Dat"), "my history");
  EXPECT_FALSE(fs::exists(dir.file("x")));
  const std::string log = dir.read("prog/DebugLog.Txt");
  EXPECT_NE(log.find(": Update file: installed tips.dat\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(": Update file: refused History.Dat: "), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir.file("prog/AllowDuplicateInstance.Flg")));  // no restart
}

struct NothingCase {
  const char* name;
  std::string text;
  std::string out;  // standard output
  // Searched for as a substring, while out has to match completely.
  std::string err;  // part of standard error
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the whole struct.
void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from CliUpdate.
class NothingInstalled : public CliUpdate, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingInstalled, ExitsWithOne) {
  const auto before = Folder();
  // Both runs share one folder, so the second also checks that the first left nothing behind that
  // changes the result.
  for (const bool yes : {false, true}) {
    const Result r =
        Tool(GetParam().text, yes ? std::vector<std::string>{"--yes"} : std::vector<std::string>{});
    EXPECT_EQ(r.status, 1) << yes;
    EXPECT_EQ(r.out, GetParam().out) << yes;
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    auto after = Folder();
    // The log is no installed file, so it is left out of the comparison; erase does nothing when
    // there is none.
    after.erase("DebugLog.Txt");
    EXPECT_EQ(after, before) << yes;
  }
}

const std::string kTips = Block("tips.dat", "new tips");

// NoUpdateFile is a sound block without the marker lines. BlockWithoutEndLine cuts the block
// before its last "end" line, while Update() still adds the closing marker. In
// BadBlockAfterAGoodOne the data holds characters of code 127, above the 96 that uuencoding goes
// up to; Friend.Txt before it is sound, yet must be neither installed nor reported, so one bad
// block stops the whole file.
INSTANTIATE_TEST_SUITE_P(
    Cases, NothingInstalled,
    ::testing::Values(
        NothingCase{"OnlyRefused", Update({Block("History.Dat", "x"), Block("zorvik", "x")}),
                    "Refused History.Dat\nRefused zorvik\n", "zorvik refused: "},
        NothingCase{"NoBlock", Update({}), "", "holds no file"},
        NothingCase{"NoUpdateFile", kTips, "", "is no update file"},
        NothingCase{"BlockWithoutEndLine", Update({kTips.substr(0, kTips.rfind("end\n"))}), "",
                    "the block of tips.dat is incomplete"},
        NothingCase{
            "BadBlockAfterAGoodOne",
            Update({Block("Friend.Txt", "hi"), "begin 644 tips.dat\n#8\x7f\x7f\x7f\n`\nend\n"}), "",
            "the block of tips.dat is incomplete"}),
    [](const auto& p) { return p.param.name; });

// The write is refused by the file size limit, which holds for root too and which the tool
// inherits: one file too large for it leaves the other out as well.
TEST_F(CliUpdate, WriteThatFailsInstallsNothing) {
  const auto before = Folder();
  // Written before the limit applies, because 300000 bytes grow by about a third when uuencoded
  // and this file would exceed 200000 itself.
  dir.write("update.txt",
            Update({Block("Friend.Txt", "hi"), Block("tips.dat", std::string(300000, 'T'))}));
  Result r;
  {
    // The limit covers only the tool's run. Friend.Txt with its 2 bytes fits and tips.dat does
    // not, so a tool that kept the files already written would leave Friend.Txt behind.
    const test::FileSizeLimit limit(200000);
    ASSERT_TRUE(limit.ok());
    r = test::RunTool(
        dir, {"update", dir.file("update.txt"), "--program-dir", dir.file("prog"), "--yes"});
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot write tips.dat: File too large; nothing was installed"),
            std::string::npos)
      << r.err;
  auto after = Folder();
  after.erase("DebugLog.Txt");
  EXPECT_EQ(after, before);
}

TEST_F(CliUpdate, MissingFileFails) {
  // Calls RunTool directly, since Tool() would write an update file first.
  const Result r =
      test::RunTool(dir, {"update", dir.file("none.txt"), "--program-dir", dir.file("prog")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

// Without --program-dir the tool's own folder is the program folder.
TEST_F(CliUpdate, DefaultProgramFolderIsTheTools) {
  ASSERT_NE(std::getenv("ZORVIK_BIN_DIR"), nullptr);
  dir.write("update.txt", Update({kTips}));
  Result r;
  {
    const test::ToolCopy tool(dir.file("prog"));
    // Here --yes comes before the file name, elsewhere after it; both orders have to work.
    r = test::RunTool(dir, {"update", "--yes", dir.file("update.txt")});
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Installed tips.dat\n");
  EXPECT_EQ(dir.read("prog/tips.dat"), "new tips");
}

TEST(CliUpdateHelp, HelpNamesTheCommand) {
  TempDir dir;
  const Result r = test::RunTool(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  update FILE [--program-dir DIR] [--yes]\n"), std::string::npos) << r.out;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UpdateUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UpdateUsage, ExitsWithTwo) {
  TempDir dir;
  // A sound file, so that exit code 2 can only come from the arguments; an unreadable file would
  // give 1.
  dir.write("u.txt", Update({kTips}));
  std::vector<std::string> args = {"update"};
  // The table of cases is built before the test has a folder, so "U" stands for the path and is
  // replaced here.
  for (const auto& a : GetParam().args) args.push_back(a == "U" ? dir.file("u.txt") : a);
  const Result r = test::RunTool(dir, args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("usage: zorvik-tool"), std::string::npos) << r.err;
}

// An empty --program-dir is refused like a missing value and does not fall back to the tool's own
// folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateUsage,
    ::testing::Values(UsageCase{"NoFile", {}}, UsageCase{"OnlyYes", {"--yes"}},
                      UsageCase{"TwoFiles", {"U", "U"}},
                      UsageCase{"UnknownOption", {"U", "--force"}},
                      UsageCase{"ProgramDirWithoutValue", {"U", "--program-dir"}},
                      UsageCase{"EmptyProgramDir", {"U", "--program-dir", ""}}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace zorvik

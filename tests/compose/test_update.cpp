// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "compose/update.h"
#include "compose/updateinstall.h"
#include "compose/updateplan.h"
#include "core/context.h"
#include "fakes/fakes.h"
#include "fakes/filesize.h"
#include "fakes/tempdir.h"
#include "mail/test_message_util.h"
#include "platform/dialogs.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {
namespace {

using test::FakeEnv;
namespace fs = std::filesystem;

// Feeds update texts to ProcessUpdateFile in a FakeEnv, whose program folder, dialogs, process
// starts and log can be read afterwards. Block encodes one file, UpdateText puts blocks between
// the markers, and Listing photographs the folder so that a test can compare it before and after.
// The suites go from files that may be installed, over refused names, to updates that are
// cancelled, damaged or fail midway, and end with texts that are no update at all. ExpectRestarted
// and ExpectNoRestart check the two ways a run can end, so a new test should call one of them
// besides checking the outcome.
const std::string kBegin(kUpdateBeginMarker);
const std::string kEnd(kUpdateEndMarker);

// A name with a blank goes into the block in quotes, so "Test Message.Txt" is handed over with a
// quote at both ends and stays one name.
std::string Block(const std::string& name, const std::string& data) {
  return test::UUEncode(name.find(' ') == std::string::npos ? name : "\"" + name + "\"", data);
}

// An update file as it arrives in a mail: text around the markers and between the blocks.
std::string UpdateText(const std::vector<std::string>& blocks) {
  // The "(next file)" line after a block lies outside it as long as the block has its end line.
  // When a test takes that line away, this text is what the decoder meets next.
  std::string t = "Subject: fresh data for Zorvik\n\nCopy all of this mail.\n" + kBegin + "\n";
  for (const auto& b : blocks) t += b + "(next file)\n";
  return t + kEnd + "\n-- \nThe Zorvik team\n";
}

// One server section naming one template. Callers join several of them to get a directory with
// more than one server, and vary the key to cover different template settings.
std::string Directory(const std::string& server, const std::string& key, const std::string& tpl) {
  return "[" + server + "]\r\nType=320\r\n" + key + "=" + tpl + "\r\n";
}

// Everything in the program folder but the debug log: names (dot names too), kinds, modes
// and bytes, so that any change or leftover shows.
std::map<std::string, std::string> Listing(const FakeEnv& env) {
  // The map is sorted by name, so two listings compare equal whatever order the directory iterator
  // delivers.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(env.dir.path())) {
    const std::string name = e.path().filename().string();
    // The log is left out because refusals and failures add lines to it even when the folder has
    // to stay as it was.
    if (name == "DebugLog.Txt") continue;
    // lstat looks at a link itself. With stat, a link replaced by a copy of its target would go
    // unnoticed, and a dangling link could not be examined.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    // st_mode holds the file type as well as the permissions, so a file that turns into a folder
    // shows too. A folder adds its mode alone, not what is inside it.
    std::string what = std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += fs::read_symlink(e.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      what += env.dir.read(name);
    }
    out[name] = what;
  }
  return out;
}

// Compares whole lines as logLines gives them, which is without the date and time.
bool Logged(const FakeEnv& env, const std::string& line) {
  for (const auto& l : env.logLines()) {
    if (l == line) return true;
  }
  return false;
}

// A restart asked of the platform: the program file again, with its own arguments.
void ExpectRestarted(const FakeEnv& env) {
  // The count is asserted first because the next two lines index into the list. An ASSERT leaves
  // just this helper, so the calling test goes on.
  ASSERT_EQ(env.process.started.size(), 1u);
  EXPECT_EQ(env.process.started[0].program, env.ctx.ProgramFile);
  EXPECT_EQ(env.process.started[0].args, env.ctx.Args);
  EXPECT_TRUE(env.app.terminated);
  EXPECT_EQ(env.dir.read("AllowDuplicateInstance.Flg"), "\r");
}

// Checks all three traces of a restart: a started process, the end of the application, and the
// flag file that lets a second copy run beside the first.
void ExpectNoRestart(const FakeEnv& env) {
  EXPECT_TRUE(env.process.started.empty());
  EXPECT_FALSE(env.app.terminated);
  EXPECT_FALSE(fs::exists(env.dir.file("AllowDuplicateInstance.Flg")));
}

// The files that come with the program -------------------------------------------------------

TEST(UpdateIntake, EveryShippedFileInAnyLetterCaseIsInstalledUnderItsOwnName) {
  FakeEnv env;
  env.ctx.Args = {"/p"};
  std::vector<std::string> blocks;
  for (const auto& name : ShippedDataFileNames()) blocks.push_back(Block(UpperCase(name), name));
  const mode_t old = ::umask(077);  // a strict umask still gives the data files 0644
  const UpdateOutcome r = ProcessUpdateFile(env.ctx, UpdateText(blocks));
  ::umask(old);
  EXPECT_EQ(r, UpdateOutcome::Restarting);
  for (const auto& name : ShippedDataFileNames()) {
    EXPECT_EQ(env.dir.read(name), name) << name;
    EXPECT_EQ(test::ModeOf(env.dir.file(name)), 0644u) << name;
    EXPECT_FALSE(fs::exists(env.dir.file(UpperCase(name)))) << name;
  }
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  const auto& question = env.dialogs.shown[0];
  EXPECT_EQ(question.kind, "dlg");
  EXPECT_EQ(question.type, DlgType::Confirmation);
  EXPECT_EQ(question.dlgButtons, unsigned{mbOK | mbCancel});
  for (const auto& name : ShippedDataFileNames())
    EXPECT_NE(question.text.find("    " + name + "\r\n"), std::string::npos) << name;
  EXPECT_EQ(question.text.find("refused"), std::string::npos);
  EXPECT_EQ(env.dialogs.shown[1].text, "Zorvik will restart with fresh data");
  EXPECT_EQ(env.dialogs.shown[1].icon, IconKind::Information);
  EXPECT_TRUE(Logged(env, "Update file: installed Test Message.Txt"));
  ExpectRestarted(env);
}

// The two spellings differ in case at most; the test expects the one already on the disk to win.
struct ExistingCase {
  const char* name;
  std::string existing;  // the file already in the program folder
  std::string block;     // the name the update gives
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stand beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class ExistingName : public ::testing::TestWithParam<ExistingCase> {};

// The program finds its files whatever their case; a second spelling beside the first would
// leave the old one the one it reads.
TEST_P(ExistingName, IsReplacedUnderTheNameItHas) {
  FakeEnv env;
  env.dir.write(GetParam().existing, "old");
  ::chmod(env.dir.file(GetParam().existing).c_str(), 0600);
  EXPECT_EQ(ProcessUpdateFile(env.ctx, UpdateText({Block(GetParam().block, "new")})),
            UpdateOutcome::Restarting);
  EXPECT_EQ(env.dir.read(GetParam().existing), "new");
  EXPECT_EQ(test::ModeOf(env.dir.file(GetParam().existing)), 0644u);
  std::size_t spellings = 0;
  for (const auto& e : fs::directory_iterator(env.dir.path()))
    spellings += SameTextNoCase(e.path().filename().string(), GetParam().existing);
  EXPECT_EQ(spellings, 1u);
}

// The case names become part of the test names, so they must differ from one another and hold
// letters and digits without blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingName,
    ::testing::Values(ExistingCase{"SameCase", "tips.dat", "tips.dat"},
                      ExistingCase{"InstalledInCapitals", "HOTLIST.DAT", "HotList.Dat"},
                      ExistingCase{"UpdateInSmallLetters", "Suggest.Ini", "suggest.ini"},
                      ExistingCase{"NameWithABlank", "test message.txt", "Test Message.TXT"}),
    [](const auto& p) { return p.param.name; });

// Body templates --------------------------------------------------------------------------

TEST(UpdateIntake, TemplateNamedByTheInstalledDirectoryIsInstalled) {
  FakeEnv env;
  // Two servers name templates under different keys, and the second name is in quotes, which must
  // not become part of the file name.
  env.dir.write("uservers.da2", Directory("pages@example.org", "filePagesHttp", "pages.tpl") +
                                    Directory("files@example.org", "fileBinaryHttpU", "\"u.tpl\""));
  // u.tpl exists in capitals while pages.tpl does not exist yet. That gives the order of
  // precedence: a file on the disk decides the spelling, otherwise the directory does, and the
  // update's own spelling comes last.
  env.dir.write("U.TPL", "old");
  EXPECT_EQ(ProcessUpdateFile(env.ctx, UpdateText({Block("PAGES.TPL", "send \xFE\r\n"),
                                                   Block("u.tpl", "get \xFE \xFD\r\n")})),
            UpdateOutcome::Restarting);
  EXPECT_EQ(env.dir.read("pages.tpl"), "send \xFE\r\n");  // the directory's spelling
  EXPECT_EQ(env.dir.read("U.TPL"), "get \xFE \xFD\r\n");  // the file that was there
  ExpectRestarted(env);
}

TEST(UpdateIntake, TemplateNamedOnlyByTheUpdatesOwnDirectoryIsInstalled) {
  FakeEnv env;
  env.dir.write("uservers.da2", Directory("old@example.org", "filePagesHttp", "old.tpl"));
  const std::string fresh = Directory("new@example.org", "fileBinaryHttpM", "fresh.tpl");
  // The template stands before the directory that names it, so names cannot be judged block by
  // block in the order they arrive. The directory in the update has to be known first.
  const UpdateOutcome r = ProcessUpdateFile(
      env.ctx, UpdateText({Block("fresh.tpl", "mime"), Block("Uservers.Da2", fresh),
                           Block("old.tpl", "stale")}));
  // The refused old.tpl does not stop the update; the other two blocks are installed and the
  // program restarts.
  EXPECT_EQ(r, UpdateOutcome::Restarting);
  EXPECT_EQ(env.dir.read("uservers.da2"), fresh);
  EXPECT_EQ(env.dir.read("fresh.tpl"), "mime");
  // The new directory no longer names the old template: the update may not write it.
  EXPECT_FALSE(fs::exists(env.dir.file("old.tpl")));
  EXPECT_TRUE(Logged(env, "Update file: refused old.tpl: it is no data file of Zorvik"));
}

// Refused names ---------------------------------------------------------------------------

struct RefusedCase {
  // A case needs a name and a block; an empty directoryNames leaves the server directory out, and
  // null functions are skipped.
  const char* name;
  std::string block;                           // the refused block's name
  std::string directoryNames;                  // a template the installed directory names
  std::function<void(FakeEnv&)> setUp;         // what the program folder holds besides
  std::function<void(const FakeEnv&)> intact;  // what must be as it was
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedName : public ::testing::TestWithParam<RefusedCase> {};

// One refused block beside a good one: the good one is installed, the user hears of the
// refused one before confirming, and the log names it.
TEST_P(RefusedName, IsLeftOutAndNamed) {
  FakeEnv env;
  const RefusedCase& c = GetParam();
  if (!c.directoryNames.empty())
    env.dir.write("uservers.da2", Directory("s@example.org", "filePagesHttp", c.directoryNames));
  if (c.setUp) c.setUp(env);
  // Taken after setUp, so the links, folders and files a case prepares count as part of the state
  // that must survive.
  const auto before = Listing(env);
  const UpdateOutcome r = ProcessUpdateFile(
      env.ctx, UpdateText({Block(c.block, "#!/bin/sh\nrm -rf ~\n"), Block("Friend.Txt", "hi")}));
  EXPECT_EQ(r, UpdateOutcome::Restarting);
  EXPECT_EQ(env.dir.read("Friend.Txt"), "hi");
  auto after = Listing(env);
  // These two files are what a successful install adds here. With them taken out, the folder must
  // match the earlier listing entry by entry, which also catches a stray temporary file.
  for (const char* n : {"Friend.Txt", "AllowDuplicateInstance.Flg"}) after.erase(n);
  EXPECT_EQ(after, before);
  ASSERT_FALSE(env.dialogs.shown.empty());
  const std::string& question = env.dialogs.shown[0].text;
  // The name is searched from this position on, so that finding it in the list of files to be
  // replaced would not pass for a refusal.
  const auto refused = question.find("refused");
  ASSERT_NE(refused, std::string::npos) << question;
  // The expected name goes through PrintableName as well, because the case with an escape
  // character in its name cannot be expected to appear in the dialog byte for byte.
  const std::string shown = PrintableName(c.block);
  EXPECT_NE(question.find("    " + shown + "\r\n", refused), std::string::npos) << question;
  bool logged = false;
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  // The reason after the colon is left open, as it differs between cases.
  for (const auto& l : env.logLines())
    logged = logged || l.rfind("Update file: refused " + shown + ": ", 0) == 0;
  EXPECT_TRUE(logged);
  if (c.intact) c.intact(env);
}

// An outside folder a link in the program folder points into.
const test::TempDir& Outside() {
  // The folder is made on first use and lasts until the program ends, so setUp and intact of a
  // case see the same one.
  static test::TempDir dir;
  return dir;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedName,
    ::testing::Values(
        RefusedCase{"History", "History.Dat", "", nullptr, nullptr},
        RefusedCase{"QueueInCapitals", "QUEUE.DAT", "", nullptr, nullptr},
        RefusedCase{"Log", "DebugLog.Txt", "", nullptr, nullptr},
        RefusedCase{"UpALevel", "../x", "", nullptr, nullptr},
        RefusedCase{"Hidden", ".hidden", "", nullptr, nullptr},
        RefusedCase{"Program", "zorvik", "", nullptr, nullptr},
        RefusedCase{"WithAFolder", "help/zorvik.html", "", nullptr, nullptr},
        RefusedCase{"HiddenInAFolder", "sub/.hidden", "", nullptr, nullptr},
        RefusedCase{"OnlyAFolder", "sub/", "", nullptr, nullptr},
        RefusedCase{"AProgramInAFolder", "../bin/zorvik", "zorvik", nullptr, nullptr},
        RefusedCase{"ControlCharacter", "tips\x1b.dat", "", nullptr, nullptr},
        RefusedCase{"Library", "libzorvik.so", "", nullptr, nullptr},
        RefusedCase{"LinkInTheProgramFolder", "tips.dat", "",
                    [](FakeEnv& env) {
                      Outside().write("real.dat", "outside");
                      fs::create_symlink(Outside().file("real.dat"), env.dir.file("tips.dat"));
                    },
                    [](const FakeEnv&) { EXPECT_EQ(Outside().read("real.dat"), "outside"); }},
        RefusedCase{"DanglingLink", "HotList.Dat", "",
                    [](FakeEnv& env) {
                      fs::create_symlink(Outside().file("gone.dat"), env.dir.file("HotList.Dat"));
                    },
                    [](const FakeEnv&) { EXPECT_FALSE(fs::exists(Outside().file("gone.dat"))); }},
        RefusedCase{"FolderAtTheName", "DistInfo.Dat", "",
                    [](FakeEnv& env) { fs::create_directory(env.dir.file("DistInfo.Dat")); },
                    nullptr},
        // A server directory (perhaps an earlier update's) that names one of these as a
        // template does not make it replaceable.
        RefusedCase{"TemplateNamedHistory", "History.Dat", "History.Dat", nullptr, nullptr},
        RefusedCase{"TemplateNamedAfterTheProgram", "Zorvik", "zorvik", nullptr, nullptr},
        RefusedCase{"TemplateNamedAfterTheTool", "zorvik-tool", "zorvik-tool", nullptr, nullptr},
        RefusedCase{"TemplateThatIsAScript", "run.sh", "run.sh", nullptr, nullptr},
        RefusedCase{"TemplateThatIsALibrary", "libqt.so.6", "libqt.so.6", nullptr, nullptr},
        RefusedCase{"TemplateThatIsAFlagFile", "Installer.Flg", "Installer.Flg", nullptr, nullptr},
        RefusedCase{"TemplateWithoutExtension", "helper", "helper", nullptr, nullptr},
        RefusedCase{"TemplateThatIsAProgramInTheFolder", "page.tpl", "page.tpl",
                    [](FakeEnv& env) {
                      env.dir.write("page.tpl", "#!/bin/sh\n");
                      ::chmod(env.dir.file("page.tpl").c_str(), 0755);
                    },
                    nullptr},
        RefusedCase{"TemplateWithAFolder", "up.tpl", "../up.tpl", nullptr, nullptr},
        RefusedCase{"NotNamedAnywhere", "extra.tpl", "", nullptr, nullptr}),
    [](const auto& p) { return p.param.name; });

// The folder part of a block's name goes, as a received file's does: what is left is judged
// as any name, and nothing is written outside the program folder.
TEST(UpdateIntake, ABlockWithAFolderIsTakenUnderItsLastComponent) {
  FakeEnv env;
  env.dir.write("Friend.Txt", "old");
  const std::string directory = Directory("s@example.org", "filePagesHttp", "Pages.tpl");
  const UpdateOutcome r = ProcessUpdateFile(
      env.ctx, UpdateText({Block("../tips.dat", "tips"), Block("sub\\friend.txt", "friend"),
                           Block("C:Suggest.Ini", "suggest"), Block("a/b/uservers.da2", directory),
                           Block("/abs/olute/pages.TPL", "pages")}));
  EXPECT_EQ(r, UpdateOutcome::Restarting);
  EXPECT_EQ(env.dir.read("tips.dat"), "tips");
  EXPECT_EQ(env.dir.read("Friend.Txt"), "friend");  // the name it had
  EXPECT_EQ(env.dir.read("Suggest.Ini"), "suggest");
  EXPECT_EQ(env.dir.read("uservers.da2"), directory);
  EXPECT_EQ(env.dir.read("Pages.tpl"), "pages");  // named by the update's own directory
  for (const char* n : {"sub", "a", "abs", "C:Suggest.Ini"})
    EXPECT_FALSE(fs::exists(env.dir.file(n))) << n;
  ASSERT_FALSE(env.dialogs.shown.empty());
  EXPECT_EQ(env.dialogs.shown[0].text,
            "This update file replaces these files of Zorvik:\r\n\r\n    tips.dat\r\n"
            "    Friend.Txt\r\n    Suggest.Ini\r\n    uservers.da2\r\n    Pages.tpl\r\n\r\n"
            "Install the update? Zorvik then restarts.");
}

// A dot name stays refused when a server directory names it a template, the update's own
// directory as much as the installed one: an update must not hide a file in the folder.
TEST(UpdateIntake, AHiddenNameIsRefusedWhereverADirectoryNamesIt) {
  for (const char* name : {".hidden.tpl", "dir/.hidden.tpl", ".tpl"}) {
    for (const bool own : {true, false}) {
      SCOPED_TRACE(std::string(name) + (own ? ", the update's directory" : ", the installed"));
      FakeEnv env;
      std::string tpl = name;
      tpl = tpl.substr(tpl.rfind('/') + 1);
      const std::string directory = Directory("s@example.org", "fileBinaryHttpU", tpl);
      std::vector<std::string> blocks = {Block(name, "sneaked in"), Block("Friend.Txt", "hi")};
      if (own)
        blocks.push_back(Block("uservers.da2", directory));
      else
        env.dir.write("uservers.da2", directory);
      EXPECT_EQ(ProcessUpdateFile(env.ctx, UpdateText(blocks)), UpdateOutcome::Restarting);
      EXPECT_EQ(env.dir.read("Friend.Txt"), "hi");
      EXPECT_EQ(env.dir.read("uservers.da2"), directory);
      EXPECT_FALSE(fs::exists(env.dir.file(tpl)));
      EXPECT_TRUE(
          Logged(env, std::string("Update file: refused ") + name + ": it has a hidden name"));
    }
  }
}

TEST(UpdateIntake, OnlyRefusedBlocksInstallNothingAndSaySo) {
  FakeEnv env;
  env.dir.write("History.Dat", "mine");
  // Taken with the user's own History.Dat in place, so both its bytes and its mode are covered by
  // the comparison.
  const auto before = Listing(env);
  EXPECT_EQ(ProcessUpdateFile(env.ctx, UpdateText({Block("History.Dat", "x"), Block("../y", "y")})),
            UpdateOutcome::NothingInstalled);
  EXPECT_EQ(Listing(env), before);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);  // no question: there is nothing to confirm
  EXPECT_EQ(env.dialogs.shown[0].kind, "box");
  // Both refused names must follow one another in the order of their blocks.
  EXPECT_NE(env.dialogs.shown[0].text.find("    History.Dat\r\n    ../y\r\n"), std::string::npos);
  ExpectNoRestart(env);
}

TEST(UpdateIntake, LaterBlockOfTheSameFileWins) {
  FakeEnv env;
  EXPECT_EQ(ProcessUpdateFile(
                env.ctx, UpdateText({Block("tips.dat", "first"), Block("TIPS.DAT", "second")})),
            UpdateOutcome::Restarting);
  EXPECT_EQ(env.dir.read("tips.dat"), "second");
  ASSERT_FALSE(env.dialogs.shown.empty());
  // The whole text is compared, which shows that two blocks for one file give one line in the
  // question, in the program's spelling and not in the capitals of the later block.
  EXPECT_EQ(env.dialogs.shown[0].text,
            "This update file replaces these files of Zorvik:\r\n\r\n    tips.dat\r\n\r\n"
            "Install the update? Zorvik then restarts.");
}

// Asking, and all or nothing -------------------------------------------------------------

class UpdateSafety : public ::testing::Test {
 protected:
  // Friend.Txt and tips.dat exist while Suggest.Ini does not, so the update made by Good both
  // replaces files and creates one. Undoing it therefore means restoring some and removing
  // another.
  void SetUp() override {
    env.dir.write("Friend.Txt", "old friend");
    env.dir.write("tips.dat", "old tips");
    before = Listing(env);
  }
  // tips.dat comes last on purpose: tests that make it fail can then see what happens to the files
  // handled before it.
  std::string Good() const {
    return UpdateText({Block("Friend.Txt", "new friend"), Block("Suggest.Ini", "new suggest"),
                       Block("tips.dat", "new tips")});
  }
  // Compares with the listing in before. A test that changes the folder itself has to take that
  // listing again first.
  void ExpectUnchanged() {
    EXPECT_EQ(Listing(env), before);
    ExpectNoRestart(env);
  }
  // The error report, shown once, naming the reason.
  void ExpectReported(const std::string& reason) {
    // The list must not be empty, since back() on an empty one is undefined.
    ASSERT_FALSE(env.dialogs.shown.empty());
    const std::string& last = env.dialogs.shown.back().text;
    EXPECT_EQ(last.rfind("Error in ProcessUpdateFile.", 0), 0u) << last;
    EXPECT_NE(last.find(reason), std::string::npos) << last;
    EXPECT_NE(last.find("nothing was installed"), std::string::npos) << last;
  }
  FakeEnv env;
  std::map<std::string, std::string> before;
};

TEST_F(UpdateSafety, CancelChangesNothing) {
  // The fake dialogs confirm when no answer is set, as the other tests rely on, so a refusal has
  // to be queued here.
  env.dialogs.answers = {mrCancel};
  EXPECT_EQ(ProcessUpdateFile(env.ctx, Good()), UpdateOutcome::Cancelled);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  ExpectUnchanged();
}

TEST_F(UpdateSafety, NoDialogsMeansNoInstall) {
  // Without a way to ask, the update counts as declined; it must not be installed unasked.
  env.ctx.ports.dialogs = nullptr;
  EXPECT_EQ(ProcessUpdateFile(env.ctx, Good()), UpdateOutcome::Cancelled);
  ExpectUnchanged();
}

struct DamagedCase {
  const char* name;
  std::string damaged;  // the middle block
  std::string reason;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that is already a Test. TestWithParam would
// bring in a second Test base.
class DamagedBlock : public UpdateSafety, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedBlock, AmongGoodOnesChangesNothing) {
  // The damaged block stands between two good ones, so neither an early nor a late good block may
  // be installed.
  const std::string text = UpdateText(
      {Block("Friend.Txt", "new friend"), GetParam().damaged, Block("tips.dat", "new tips")});
  EXPECT_EQ(ProcessUpdateFile(env.ctx, text), UpdateOutcome::Failed);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);  // the report; no question
  ExpectReported(GetParam().reason);
  ExpectUnchanged();
}

// Cuts at the last "end" line and keeps everything before it. The line that marks the end of the
// data stays, so the missing end line is the one fault.
std::string WithoutEndLine(const std::string& block) {
  return block.substr(0, block.rfind("end\n"));
}

// 100 bytes encode to 34 groups of 4 characters, 136 in all, so the cut at character 70 used below
// falls inside the data.
const std::string kSuggest = Block("Suggest.Ini", std::string(100, 'S'));

// In the first case '#' announces 3 bytes (35 - 32), and 0x7f lies above the uuencode alphabet,
// which ends at the backquote, 0x60. The second and fourth cases cut the data short, once followed
// by plain text and an end line, once by neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBlock,
    ::testing::Values(
        DamagedCase{"CharacterOutsideTheAlphabet", "begin 644 Suggest.Ini\n#86\x7f C\n`\nend\n",
                    "the block of Suggest.Ini is incomplete"},
        DamagedCase{"DataCutByText", kSuggest.substr(0, 70) + "\nthis line is no data\nend\n",
                    "the block of Suggest.Ini is incomplete"},
        DamagedCase{"NoEndLineAfterTheZeroLine", WithoutEndLine(kSuggest),
                    "the block of Suggest.Ini is incomplete"},
        DamagedCase{"NoEndLineNorZeroLine", WithoutEndLine(kSuggest).substr(0, 70) + "\n",
                    "the block of Suggest.Ini is incomplete"}),
    [](const auto& p) { return p.param.name; });

TEST_F(UpdateSafety, LastBlockWithoutItsEndLineChangesNothing) {
  // Cut before the end marker: the last block runs into the end of the update.
  const std::string good = Good();
  // The search from the back finds the end line of tips.dat, the last block. The "(next file)"
  // text goes with it, so the end marker follows the data directly.
  const std::string text = good.substr(0, good.rfind("end\n")) + kEnd + "\n";
  EXPECT_EQ(ProcessUpdateFile(env.ctx, text), UpdateOutcome::Failed);
  ExpectReported("the block of tips.dat is incomplete");
  ExpectUnchanged();
}

// The files are written before any is renamed: one that cannot be written leaves the folder as
// it was. The size limit holds for every user, root too.
TEST_F(UpdateSafety, WriteThatFailsMidwayChangesNothing) {
  const std::string text =
      UpdateText({Block("Friend.Txt", "new friend"), Block("tips.dat", std::string(200000, 't'))});
  UpdateOutcome r{};
  {
    const test::FileSizeLimit limit(100000);
    ASSERT_TRUE(limit.ok());
    r = ProcessUpdateFile(env.ctx, text);
  }
  EXPECT_EQ(r, UpdateOutcome::Failed);
  ExpectReported("cannot write tips.dat");
  ExpectUnchanged();
}

// An installed file is on the disk before it takes its place: each file is synced while its
// name still holds what was there, and the folder once every file is in place. Else a crash
// right after the update could leave empty files where the data was.
TEST(UpdateInstall, EachFileIsSyncedBeforeItsRenameAndTheFolderLast) {
  FakeEnv env;
  env.dir.write("tips.dat", "old tips");
  const UpdatePlan plan = PlanUpdate(
      env.ctx,
      UpdateText({Block("tips.dat", "new tips"), Block("Friend.Txt", "new friend"),
                  Block("uservers.da2", Directory("s@example.org", "filePagesHttp", "pages.tpl")),
                  Block("pages.tpl", "send \xFE")}));
  ASSERT_TRUE(plan.installsAny());
  struct Synced {
    std::string path, bytes;                   // what the synced file held
    std::map<std::string, std::string> names;  // what each target held then
  };
  std::vector<Synced> synced;
  const FileSync watch = [&](int fd) {
    Synced s;
    std::error_code ec;
    s.path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    if (fs::is_regular_file(s.path)) s.bytes = ReadFileString(s.path);
    for (const auto& b : plan.blocks)
      s.names[b.fileName] = fs::exists(env.dir.file(b.fileName)) ? env.dir.read(b.fileName) : "";
    synced.push_back(s);
    return ::fsync(fd);
  };
  std::string why;
  ASSERT_TRUE(InstallUpdate(env.ctx, plan, &why, watch)) << why;
  for (const auto& b : plan.blocks) {
    SCOPED_TRACE(b.fileName);
    EXPECT_EQ(env.dir.read(b.fileName), b.data);
    const auto it = std::find_if(synced.begin(), synced.end(), [&](const Synced& s) {
      return s.bytes == b.data && s.path != env.dir.file(b.fileName);
    });
    ASSERT_NE(it, synced.end()) << "never synced before it was put in place";
    EXPECT_NE(it->names.at(b.fileName), b.data) << "synced after its rename";
    EXPECT_EQ(fs::path(it->path).parent_path(), fs::path(env.dir.path()).parent_path());
  }
  ASSERT_FALSE(synced.empty());
  EXPECT_EQ(fs::path(synced.back().path), fs::path(env.dir.path()).parent_path());
  for (const auto& b : plan.blocks) EXPECT_EQ(synced.back().names.at(b.fileName), b.data);
}

// While the question waits, pending events may change the folder: a file that cannot be
// replaced after others were puts those back, a new one goes again.
TEST_F(UpdateSafety, ReplaceThatFailsAfterOthersPutsThemBack) {
  bool changed = false;
  // The hook runs for the error report as well, so the exchange lets it change the folder at the
  // first dialog and no more.
  env.dialogs.onShow = [this, &changed] {
    if (std::exchange(changed, true)) return;
    fs::remove(env.dir.file("tips.dat"));
    // A file cannot be renamed over a folder. This one appears after the update was checked and
    // before it is installed, so the failure hits the replacing step.
    fs::create_directory(env.dir.file("tips.dat"));
    env.dir.write("tips.dat/inside", "x");
    // The folder now differs from what SetUp saw, and the update is expected to return to this
    // newer state.
    before = Listing(env);
  };
  EXPECT_EQ(ProcessUpdateFile(env.ctx, Good()), UpdateOutcome::Failed);
  ExpectReported("cannot replace tips.dat");
  ExpectUnchanged();
  EXPECT_EQ(env.dir.read("Friend.Txt"), "old friend");
  EXPECT_FALSE(fs::exists(env.dir.file("Suggest.Ini")));
}

// A clipboard change while the question waits hands over a second update file.
TEST_F(UpdateSafety, SecondUpdateWhileTheFirstAsksIsIgnored) {
  // Starts as an outcome the test does not expect, so a hook that was not called would be noticed.
  UpdateOutcome inner = UpdateOutcome::NoUpdate;
  bool asked = false;
  env.dialogs.onShow = [&] {
    // The notice of the restart triggers the hook too; without this guard the second update would
    // be handed over again.
    if (std::exchange(asked, true)) return;
    inner = ProcessUpdateFile(env.ctx, UpdateText({Block("tips.dat", "second update")}));
  };
  EXPECT_EQ(ProcessUpdateFile(env.ctx, Good()), UpdateOutcome::Restarting);
  EXPECT_EQ(inner, UpdateOutcome::NothingInstalled);
  EXPECT_EQ(env.dir.read("tips.dat"), "new tips");
  // One start in all: the inner call must not have asked for a restart of its own.
  EXPECT_EQ(env.process.started.size(), 1u);
  // The run is ending: a later one is ignored too.
  EXPECT_EQ(ProcessUpdateFile(env.ctx, Good()), UpdateOutcome::NothingInstalled);
  EXPECT_EQ(env.process.started.size(), 1u);
}

TEST_F(UpdateSafety, AfterACancelTheNextUpdateIsTakenIn) {
  // The single answer is used up by the first question, so the second run is confirmed. What keeps
  // a second update out while one is asking has to be released on a cancel as well.
  env.dialogs.answers = {mrCancel};
  EXPECT_EQ(ProcessUpdateFile(env.ctx, Good()), UpdateOutcome::Cancelled);
  EXPECT_EQ(ProcessUpdateFile(env.ctx, Good()), UpdateOutcome::Restarting);
}

TEST_F(UpdateSafety, RestartOnlyWhenTheNewCopyStarts) {
  // The new copy does not start, so the running one must not end, and the flag file must not stay
  // behind. The new files are kept: a failed restart does not undo the install.
  env.process.startResult = false;
  EXPECT_EQ(ProcessUpdateFile(env.ctx, Good()), UpdateOutcome::RestartFailed);
  EXPECT_EQ(env.dir.read("Friend.Txt"), "new friend");  // installed all the same
  EXPECT_FALSE(env.app.terminated);
  EXPECT_FALSE(fs::exists(env.dir.file("AllowDuplicateInstance.Flg")));
  ASSERT_FALSE(env.dialogs.shown.empty());
  EXPECT_EQ(env.dialogs.shown.back().text.rfind("Error in RestartProgram.", 0), 0u);
}

// What is an update file ---------------------------------------------------------------------

struct TextCase {
  // The expected outcome also tells the test whether a dialog is allowed: only Failed may show
  // one.
  const char* name;
  std::string text;
  UpdateOutcome outcome;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class AnyClipboardText : public ::testing::TestWithParam<TextCase> {};

// Every text handed over removes a leftover work file; only an update file does more.
TEST_P(AnyClipboardText, DeletesTheLeftoverWorkFile) {
  FakeEnv env;
  // The leftover holds the start of a block for tips.dat, and the test checks that no such file
  // comes out of it.
  env.dir.write("uudecoder.tmp", "PseudoHeader: x\r\n\r\nbegin 644 tips.dat\r\n");
  EXPECT_EQ(ProcessUpdateFile(env.ctx, GetParam().text), GetParam().outcome);
  EXPECT_FALSE(fs::exists(env.dir.file("uudecoder.tmp")));
  EXPECT_FALSE(fs::exists(env.dir.file("tips.dat")));
  // Markers with no block between them stay silent, unlike an update whose blocks are all refused,
  // which does tell the user.
  if (GetParam().outcome != UpdateOutcome::Failed) {
    EXPECT_TRUE(env.dialogs.shown.empty());
  }
  ExpectNoRestart(env);
}

// A good block, so where a case gives NoUpdate the fault lies in the markers around it and not in
// the data.
const std::string kTips = Block("tips.dat", "1,tip\n");

// Both markers must be there, in order and in their exact case, before a text counts as an update.
// NothingInstalled then means that no block stood between them; a block after the end marker does
// not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnyClipboardText,
    ::testing::Values(
        TextCase{"Url", "http://www.example.com/", UpdateOutcome::NoUpdate},
        TextCase{"Empty", "", UpdateOutcome::NoUpdate},
        TextCase{"BlockWithoutMarkers", kTips, UpdateOutcome::NoUpdate},
        TextCase{"MarkersInTheWrongOrder", kEnd + "\n" + kTips + kBegin + "\n",
                 UpdateOutcome::NoUpdate},
        TextCase{"NoEndMarker", kBegin + "\n" + kTips, UpdateOutcome::NoUpdate},
        TextCase{"MarkersInOtherCase", LowerCase(kBegin) + "\n" + kTips + LowerCase(kEnd),
                 UpdateOutcome::NoUpdate},
        TextCase{"NoBlock", kBegin + "\nnothing here\n" + kEnd, UpdateOutcome::NothingInstalled},
        TextCase{"BlockAfterTheEndMarker", kBegin + "\n" + kEnd + "\n" + kTips,
                 UpdateOutcome::NothingInstalled},
        TextCase{"DamagedUpdate", kBegin + "\n" + WithoutEndLine(kTips) + kEnd,
                 UpdateOutcome::Failed}),
    [](const auto& p) { return p.param.name; });

TEST(UpdateIntake, MailWithDoubledCarriageReturnsDecodesAlike) {
  FakeEnv env;
  std::string text;
  // Turns every line feed into CR CR LF, as happens when a line end is converted twice. The data
  // must still come out as the same 300 bytes.
  for (const char c : UpdateText({Block("tips.dat", std::string(300, '\xA7'))}))
    text += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  EXPECT_EQ(ProcessUpdateFile(env.ctx, text), UpdateOutcome::Restarting);
  EXPECT_EQ(env.dir.read("tips.dat"), std::string(300, '\xA7'));
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "fakes/scopedenv.h"
#include "fakes/tempdir.h"

namespace zorvik {
namespace {

// A program path and the folder expected from it.
struct ProgramDirCase {
  const char* name;
  std::string programFile, dir;
};

class ProgramDir : public ::testing::TestWithParam<ProgramDirCase> {};

// Works on the text of the path alone; none of these folders has to exist.
TEST_P(ProgramDir, IsTheFoldersPathWithItsSeparator) {
  EXPECT_EQ(ProgramDirOf(GetParam().programFile), GetParam().dir);
}

// The result is everything up to and including the last slash, or "./" when there is none. It thus
// ends in a separator in every row and file names can be appended directly: "build/bin/zorvik"
// gives "build/bin/". Repeated slashes at the end are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Startup, ProgramDir,
    ::testing::Values(ProgramDirCase{"Absolute", "/opt/zorvik/zorvik", "/opt/zorvik/"},
                      ProgramDirCase{"Relative", "build/bin/zorvik", "build/bin/"},
                      ProgramDirCase{"BareName", "zorvik", "./"}, ProgramDirCase{"Empty", "", "./"},
                      ProgramDirCase{"InTheRoot", "/zorvik", "/"},
                      ProgramDirCase{"DotSlash", "./zorvik", "./"},
                      // A path that ends in its separator names the folder itself.
                      ProgramDirCase{"TrailingSeparator", "/opt/zorvik/", "/opt/zorvik/"},
                      ProgramDirCase{"TrailingSeparators", "/opt/zorvik//", "/opt/zorvik//"},
                      // A backslash is part of a name here, not a separator.
                      ProgramDirCase{"BackslashInAName", "/home/ann/a\\b/zorvik",
                                     "/home/ann/a\\b/"},
                      ProgramDirCase{"BackslashOnly", "a\\zorvik", "./"}),
    [](const auto& row) { return std::string(row.param.name); });

// The inputs for both folder functions. A null pointer is a variable that is not set, "" one that
// is set but empty; the two have to be treated alike.
struct PathCase {
  const char* name;
  const char *xdg, *home, *account;
  std::string path;
};

class SettingsPath : public ::testing::TestWithParam<PathCase> {};

// The values are passed in as arguments, so these rows neither read nor change the environment of
// the test process.
TEST_P(SettingsPath, FollowsTheEnvironment) {
  const auto& c = GetParam();
  EXPECT_EQ(SettingsDirectoryPath(c.xdg, c.home, c.account), c.path);
}

// The order is an absolute XDG folder, then HOME, then the account's home, then /tmp, with an
// empty value passed over like a missing one. A separator is added only where it is lacking:
// "/cfg" and "/cfg/" both give "/cfg/zorvik/", and "/" gives "/zorvik/" without a double slash.
INSTANTIATE_TEST_SUITE_P(
    Startup, SettingsPath,
    ::testing::Values(
        PathCase{"XdgAbsolute", "/cfg", "/home/ann", "/home/acct", "/cfg/zorvik/"},
        PathCase{"XdgTrailingSeparator", "/cfg/", "/home/ann", nullptr, "/cfg/zorvik/"},
        PathCase{"XdgIsTheRoot", "/", "/home/ann", nullptr, "/zorvik/"},
        // A relative XDG_CONFIG_HOME is invalid: the home's .config instead.
        PathCase{"XdgRelative", "cfg", "/home/ann", nullptr, "/home/ann/.config/zorvik/"},
        PathCase{"XdgEmpty", "", "/home/ann", nullptr, "/home/ann/.config/zorvik/"},
        PathCase{"XdgUnset", nullptr, "/home/ann", nullptr, "/home/ann/.config/zorvik/"},
        PathCase{"HomeTrailingSeparator", nullptr, "/home/ann/", nullptr,
                 "/home/ann/.config/zorvik/"},
        PathCase{"HomeUnsetTakesTheAccountsHome", nullptr, nullptr, "/home/acct",
                 "/home/acct/.config/zorvik/"},
        PathCase{"HomeEmptyTakesTheAccountsHome", nullptr, "", "/home/acct",
                 "/home/acct/.config/zorvik/"},
        PathCase{"NoHomeAtAll", nullptr, nullptr, nullptr, "/tmp/.config/zorvik/"},
        PathCase{"AccountHomeEmpty", nullptr, nullptr, "", "/tmp/.config/zorvik/"}),
    [](const auto& row) { return std::string(row.param.name); });

// Reuses PathCase, as the same inputs are weighed in the same order; only the folder below the
// home differs.
class UserDataPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(UserDataPath, FollowsTheEnvironment) {
  const auto& c = GetParam();
  EXPECT_EQ(UserDataDirectoryPath(c.xdg, c.home, c.account), c.path);
}

// A shorter table, since the rules are those of the settings folder. XdgEmpty also covers a home
// that ends in a slash.
INSTANTIATE_TEST_SUITE_P(
    Startup, UserDataPath,
    ::testing::Values(
        PathCase{"XdgAbsolute", "/data", "/home/ann", "/home/acct", "/data/zorvik/"},
        PathCase{"XdgTrailingSeparator", "/data/", "/home/ann", nullptr, "/data/zorvik/"},
        // A relative XDG_DATA_HOME is invalid: the home's .local/share instead.
        PathCase{"XdgRelative", "data", "/home/ann", nullptr, "/home/ann/.local/share/zorvik/"},
        PathCase{"XdgEmpty", "", "/home/ann/", nullptr, "/home/ann/.local/share/zorvik/"},
        PathCase{"HomeUnsetTakesTheAccountsHome", nullptr, nullptr, "/home/acct",
                 "/home/acct/.local/share/zorvik/"},
        PathCase{"NoHomeAtAll", nullptr, "", nullptr, "/tmp/.local/share/zorvik/"}),
    [](const auto& row) { return std::string(row.param.name); });

using test::ScopedEnv;

using test::ModeOf;

TEST(Startup, SettingsFolderIsCreatedPrivateWithTheFoldersAboveIt) {
  test::TempDir dir;
  // Neither a nor a/b exists yet, so the call has to create three levels. Each one made on the way
  // must be private too, not just the last.
  const ScopedEnv xdg("XDG_CONFIG_HOME", dir.file("a/b").c_str());
  const std::string settings = SettingsDirectory();
  EXPECT_EQ(settings, dir.file("a/b/zorvik/"));
  EXPECT_EQ(ModeOf(dir.file("a")), 0700u);
  EXPECT_EQ(ModeOf(dir.file("a/b")), 0700u);
  EXPECT_EQ(ModeOf(dir.file("a/b/zorvik")), 0700u);
}

TEST(Startup, ExistingSettingsFolderKeepsItsModeAndFiles) {
  test::TempDir dir;
  // The umask can take bits away from the mode given to mkdir, so the chmod after it makes sure of
  // 0755. Otherwise the check below might compare with a mode the folder never had.
  ASSERT_EQ(::mkdir(dir.file("zorvik").c_str(), 0755), 0);
  ::chmod(dir.file("zorvik").c_str(), 0755);
  dir.write("zorvik/ZORVIK.INI", "[General]\r\n");
  const ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  // A folder that is already there is the user's: it is returned as it is, not tightened to 0700.
  EXPECT_EQ(SettingsDirectory(), dir.file("zorvik/"));
  EXPECT_EQ(ModeOf(dir.file("zorvik")), 0755u);
  EXPECT_EQ(dir.read("zorvik/ZORVIK.INI"), "[General]\r\n");
}

TEST(Startup, WithoutXdgTheHomesConfigFolder) {
  test::TempDir dir;
  // A relative value is passed over, so the folder is made under HOME. Taking it as it stands
  // would create it in the directory the tests run in, which the last check rules out.
  const ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
  const ScopedEnv home("HOME", dir.file("home").c_str());
  EXPECT_EQ(SettingsDirectory(), dir.file("home/.config/zorvik/"));
  EXPECT_EQ(ModeOf(dir.file("home/.config/zorvik")), 0700u);
  struct stat st {};
  EXPECT_NE(::stat("relative", &st), 0);  // nothing made where the tests run
}

namespace fs = std::filesystem;

// An install unpacked in a temporary folder: <t>/usr/bin/ for the program, <t>/usr/share/zorvik/
// for its data, and the user's folder under <t>/home/.
class ProgramFolderTest : public ::testing::Test {
 protected:
  // Ships four files at the top level and one in a subfolder, because the seeding treats the two
  // differently.
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(data_ + "help");
    Ship("uservers.da2", "[Servers]\r\n");
    // The byte 0xfe cannot occur in UTF-8, so this file survives only if it is copied byte for
    // byte.
    Ship("saildocs.tpl", "send \xfe\r\nquit");
    Ship("tips.dat", "Tip one\r\n");
    Ship("Test Message.Txt", "Hello\r\n");
    Ship("help/zorvik.html", "<html></html>");
  }

  // Writes into the installed data, so calling it again for the same name plays the arrival of a
  // new version.
  void Ship(const std::string& name, const std::string& bytes) { t_.write(Data(name), bytes); }
  // Data and User give paths relative to t_, for its read, write and file. The members data_ and
  // user_ are the same folders as absolute paths, for the filesystem calls.
  std::string Data(const std::string& name) const { return "usr/share/zorvik/" + name; }
  std::string User(const std::string& name) const { return "home/.local/share/zorvik/" + name; }

  // One start of the program. It reads layout_ and the disk at the time of the call, so a test
  // arranges both first and calls it again to play the next start.
  ProgramFolder Start(bool writable = true) {
    return ChooseProgramFolder(bin_, writable, layout_, user_);
  }

  // Declared before the paths, which are initialised from it. All three end in a slash because
  // file names are appended to them directly.
  test::TempDir t_;
  const std::string bin_ = t_.file("usr/bin/");
  const std::string data_ = t_.file("usr/share/zorvik/");
  const std::string user_ = t_.file("home/.local/share/zorvik/");
  // The configured folders are elsewhere: the data is found from the program's own folder.
  InstallLayout layout_{"/nonexistent/bin/", "../share/zorvik/", "/nonexistent/share/zorvik/"};
};

// The conditions that decide between the program's own folder and one per user, with the expected
// outcome in perUser.
struct FolderCase {
  const char* name;
  const char* besideTheProgram;  // a file put next to it; null: none
  bool writable;
  bool isTheInstallsBinFolder;
  bool installedDataAround;  // <t>/usr/share/zorvik/ is there
  bool perUser;
};

class ProgramFolderChoice : public ProgramFolderTest,
                            public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ProgramFolderChoice, IsTheProgramsOwnOnlyWhenSelfContained) {
  const FolderCase& c = GetParam();
  // A std::string must not be built from a null pointer, so the rows without a file are left out
  // here.
  if (c.besideTheProgram) t_.write("usr/bin/" + std::string(c.besideTheProgram), "[Servers]\r\n");
  // Makes the program's folder the one the install was configured with; otherwise layout_ names a
  // folder that does not exist.
  if (c.isTheInstallsBinFolder) layout_.binDir = bin_;
  if (!c.installedDataAround) fs::remove_all(t_.file("usr/share"));
  const ProgramFolder folder = Start(c.writable);
  EXPECT_EQ(folder.perUser, c.perUser);
  // When the folder is the program's own, the user's must not be created either, as the next check
  // shows.
  EXPECT_EQ(folder.dir, c.perUser ? user_ : bin_);
  // A program folder of its own leaves the user's alone.
  EXPECT_EQ(fs::exists(user_), c.perUser);
  // Only an install without its data has anything to say.
  EXPECT_EQ(folder.problems.size(), c.perUser && !c.installedDataAround ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, ProgramFolderChoice,
    ::testing::Values(FolderCase{"BuildFolder", "uservers.da2", true, false, false, false},
                      FolderCase{"DataInAnotherCase", "USERVERS.DA2", true, false, false, false},
                      // Data beside it wins over an install around it.
                      FolderCase{"DataBesideAnInstall", "uservers.da2", true, false, true, false},
                      FolderCase{"NotWritable", "uservers.da2", false, false, true, true},
                      FolderCase{"NotWritableWithoutAnyData", nullptr, false, false, false, true},
                      FolderCase{"InstalledLayout", "tips.dat", true, false, true, true},
                      FolderCase{"AloneWithoutAnInstall", nullptr, true, false, false, false},
                      FolderCase{"InstallsBinFolder", "uservers.da2", true, true, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgramFolderTest, InstalledSeedsEveryShippedFileIntoAPrivateFolder) {
  const ProgramFolder folder = Start();
  ASSERT_TRUE(folder.perUser);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(folder.problems.empty()) << folder.problems.front();
  EXPECT_EQ(folder.shippedDir, data_);
  EXPECT_EQ(ModeOf(user_), 0700u);
  // Compared with the shipped files rather than with literals. The files are 0644, but the 0700
  // folder around them keeps other users out.
  for (const char* name : {"uservers.da2", "saildocs.tpl", "tips.dat", "Test Message.Txt"}) {
    EXPECT_EQ(t_.read(User(name)), t_.read(Data(name))) << name;
    EXPECT_EQ(ModeOf(t_.file(User(name))), 0644u) << name;
  }
  // Only the top-level files are seeded. The help stays in the installed data, where HelpFilePath
  // looks for it.
  EXPECT_FALSE(fs::exists(user_ + "help"));
  // Nothing of the seeding is left behind but the record.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(user_)) names.push_back(e.path().filename());
  // The four files and the record of what was copied; a fifth name beyond these would be a
  // leftover of the copying.
  EXPECT_EQ(names.size(), 5u);
}

TEST_F(ProgramFolderTest, ChangedFilesStayAndMissingOnesComeBack) {
  // The first start copies the files and writes the record that the second one compares with.
  Start();
  t_.write(User("uservers.da2"), "[Servers]\r\nmine=1\r\n");
  // A missing file is not taken as a wish to be rid of it: the next start copies it again.
  fs::remove(user_ + "tips.dat");
  const ProgramFolder again = Start();
  EXPECT_TRUE(again.problems.empty()) << again.problems.front();
  EXPECT_EQ(t_.read(User("uservers.da2")), "[Servers]\r\nmine=1\r\n");
  EXPECT_EQ(t_.read(User("tips.dat")), "Tip one\r\n");
}

TEST_F(ProgramFolderTest, ANewVersionReachesOnlyTheFilesLeftAsTheyCame) {
  Start();
  // Changed by the user, or by an update file: the same to the seeding.
  t_.write(User("uservers.da2"), "[Servers]\r\nmine=1\r\n");
  // Both files get a new version, but only tips.dat is still as it was copied. uservers.da2 no
  // longer matches its record and so keeps the user's line.
  Ship("uservers.da2", "[Servers]\r\nversion=2\r\n");
  Ship("tips.dat", "Tip two\r\n");
  Start();
  EXPECT_EQ(t_.read(User("uservers.da2")), "[Servers]\r\nmine=1\r\n");
  EXPECT_EQ(t_.read(User("tips.dat")), "Tip two\r\n");
  // The record follows the version copied in, so the one after reaches it too.
  Ship("tips.dat", "Tip three\r\n");
  // If the record still described "Tip one", the copy holding "Tip two" would look changed by the
  // user and this version would not arrive.
  Start();
  EXPECT_EQ(t_.read(User("tips.dat")), "Tip three\r\n");
  // Put back as it was shipped, a file follows again.
  t_.write(User("uservers.da2"), "[Servers]\r\nversion=2\r\n");
  // This start has to come before version 3 is shipped: only now does the user's copy equal the
  // shipped file, which lets it be recorded as unchanged.
  Start();
  Ship("uservers.da2", "[Servers]\r\nversion=3\r\n");
  Start();
  EXPECT_EQ(t_.read(User("uservers.da2")), "[Servers]\r\nversion=3\r\n");
}

TEST_F(ProgramFolderTest, FilesFoundThereWithoutARecordAreTheUsers) {
  fs::create_directories(user_);
  // Differs from the shipped tips, so without a record it counts as the user's own. The next file
  // equals the shipped one and is therefore updated later like a copied one.
  t_.write(User("tips.dat"), "My tips\r\n");
  t_.write(User("Test Message.Txt"), "Hello\r\n");  // as shipped
  Start();
  Ship("tips.dat", "Tip two\r\n");
  Ship("Test Message.Txt", "Hello again\r\n");
  Start();
  EXPECT_EQ(t_.read(User("tips.dat")), "My tips\r\n");
  EXPECT_EQ(t_.read(User("Test Message.Txt")), "Hello again\r\n");
}

TEST_F(ProgramFolderTest, AFileInAnotherLetterCaseIsNotCopiedAgain) {
  fs::create_directories(user_);
  // On a file system that tells letter case apart, looking for the exact name would miss this file
  // and put a second, shipped one beside it.
  t_.write(User("USERVERS.DA2"), "[Servers]\r\nmine=1\r\n");
  Start();
  EXPECT_FALSE(fs::exists(user_ + "uservers.da2"));
  EXPECT_EQ(t_.read(User("USERVERS.DA2")), "[Servers]\r\nmine=1\r\n");
}

TEST_F(ProgramFolderTest, LinksTheUserPutThereAreLeftAlone) {
  fs::create_directories(user_);
  t_.write("elsewhere.dat", "Elsewhere\r\n");
  // The target lies outside the user's folder. Copying onto the link would overwrite that file, so
  // its content is checked as well as the link.
  fs::create_symlink(t_.file("elsewhere.dat"), user_ + "tips.dat");
  // fs::exists follows links and reports a dangling one as missing. Seeding by that answer could
  // create gone.dat through the link, which the last check rules out.
  fs::create_symlink(t_.file("gone.dat"), user_ + "uservers.da2");  // dangling
  Start();
  Ship("tips.dat", "Tip two\r\n");
  Start();
  EXPECT_TRUE(fs::is_symlink(user_ + "tips.dat"));
  EXPECT_TRUE(fs::is_symlink(user_ + "uservers.da2"));
  EXPECT_EQ(t_.read("elsewhere.dat"), "Elsewhere\r\n");
  EXPECT_FALSE(fs::exists(t_.file("gone.dat")));
}

TEST_F(ProgramFolderTest, WithoutDataBesideItTheConfiguredDataFolder) {
  // Takes the data away from ../share/zorvik/, where it is looked for first, so that only the
  // configured dataDir is left to find it.
  fs::rename(t_.file("usr/share"), t_.file("opt-share"));
  layout_.dataDir = t_.file("opt-share/zorvik/");
  // Marks the program's folder as the install's own, so the user's folder is chosen and seeded.
  layout_.binDir = bin_;
  const ProgramFolder folder = Start();
  EXPECT_EQ(folder.shippedDir, layout_.dataDir);
  EXPECT_EQ(t_.read(User("tips.dat")), "Tip one\r\n");
}

TEST_F(ProgramFolderTest, WithoutAnyDataTheFolderIsMadeAndTheLackSaid) {
  fs::remove_all(t_.file("usr/share"));
  // Not writable, so the user's folder is chosen although there is nothing to fill it with. It is
  // still created, and the lack is reported in problems instead of stopping the start.
  const ProgramFolder folder = Start(false);
  EXPECT_EQ(folder.dir, user_);
  EXPECT_TRUE(fs::is_directory(user_));
  EXPECT_TRUE(folder.shippedDir.empty());
  // ASSERT, because the next line reads the first entry.
  ASSERT_EQ(folder.problems.size(), 1u);
  EXPECT_NE(folder.problems[0].find("no data files"), std::string::npos) << folder.problems[0];
}

TEST_F(ProgramFolderTest, TheRunningProgramFindsItsFolderFromItsEnvironment) {
  // The build's own layout: the data found from the program's folder, as in a package
  // unpacked anywhere.
  const InstallLayout built = BuiltInstallLayout();
  // dataFromBin is relative to the program's folder, so it is appended to bin_ here and to the
  // matching path below t_ in the next line.
  fs::create_directories(bin_ + built.dataFromBin);
  t_.write("usr/bin/" + built.dataFromBin + "tips.dat", "Tip one\r\n");
  const ScopedEnv xdg("XDG_DATA_HOME", t_.file("xdg").c_str());
  // Takes the path of the program file, not of its folder. No such file is created here; only the
  // folder part counts.
  const ProgramFolder folder = ProgramDirectory(bin_ + "zorvik");
  EXPECT_TRUE(folder.perUser);
  EXPECT_EQ(folder.dir, t_.file("xdg/zorvik/"));
  EXPECT_EQ(t_.read("xdg/zorvik/tips.dat"), "Tip one\r\n");
  // The build folder, with its data beside the program, stays its own.
  t_.write("usr/bin/uservers.da2", "[Servers]\r\n");
  // The same call now gives the other answer, even though the user's folder exists from the call
  // before: the choice is made afresh from what lies beside the program.
  EXPECT_EQ(ProgramDirectory(bin_ + "zorvik").dir, bin_);
}

TEST_F(ProgramFolderTest, HelpIsBesideTheProgramElseInTheInstalledData) {
  const InstallLayout built = BuiltInstallLayout();
  fs::create_directories(bin_ + built.dataFromBin + "help");
  t_.write("usr/bin/" + built.dataFromBin + "help/zorvik.html", "<html></html>");
  const std::string installed = HelpFilePath(bin_);
  // The path found may lead through "..", so both sides are resolved before they are compared.
  // canonical also fails if the file does not exist.
  EXPECT_EQ(fs::canonical(installed), fs::canonical(bin_ + built.dataFromBin + "help/zorvik.html"));
  fs::create_directories(bin_ + "help");
  t_.write("usr/bin/help/zorvik.html", "<html></html>");
  // With both help files there, the one beside the program wins. Its path is a plain append to the
  // folder, so the strings can be compared directly.
  EXPECT_EQ(HelpFilePath(bin_), bin_ + "help/zorvik.html");
}

}  // namespace
}  // namespace zorvik

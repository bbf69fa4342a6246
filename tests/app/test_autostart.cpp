// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/autostart.h"
#include "app/props.h"
#include "fakes/fakecore.h"
#include "fakes/fakes.h"
#include "fakes/scopedenv.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// Tests the autostart entry: where its file lies, how the program path is quoted in its Exec line,
// and how the form's box follows the file on disk. Two tables drive AutostartFilePath and
// AutostartExec. The box tests click through chkAutostartClick with XDG_CONFIG_HOME pointing into
// the fake folder, then look at the file; ScopedEnv keeps that variable to one test. The last test
// hands an entry with an awkward path to desktop-file-validate where that is installed.
struct PathCase {
  const char* name;
  const char *xdg, *home;
  std::string path;
};

class AutostartPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(AutostartPath, IsInTheConfigurationsAutostartFolder) {
  EXPECT_EQ(AutostartFilePath(GetParam().xdg, GetParam().home, nullptr), GetParam().path);
}

// A relative XDG value counts as unset, so "cfg" gives the path under /home/ann/.config; the slash
// that ends "/home/ann/" is not doubled.
INSTANTIATE_TEST_SUITE_P(Autostart, AutostartPath,
                         ::testing::Values(PathCase{"Xdg", "/cfg", "/home/ann",
                                                    "/cfg/autostart/zorvik.desktop"},
                                           PathCase{"XdgRelative", "cfg", "/home/ann",
                                                    "/home/ann/.config/autostart/zorvik.desktop"},
                                           PathCase{"NoXdg", nullptr, "/home/ann/",
                                                    "/home/ann/.config/autostart/zorvik.desktop"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ExecCase {
  const char* name;
  std::string programFile;
  std::string exec;  // as it stands in the file; empty: refused
};

class AutostartExecLine : public ::testing::TestWithParam<ExecCase> {};

// The expected texts are escaped once more for C++: the eight backslashes in the Backslash row are
// four in the file, one made two by the quoting and each of these doubled. A percent sign is
// doubled because it would open a field code.
TEST_P(AutostartExecLine, QuotesThePathAsOneArgument) {
  EXPECT_EQ(AutostartExec(GetParam().programFile), GetParam().exec);
}

// In the file a backslash is doubled once for the quoting and again for the string value.
INSTANTIATE_TEST_SUITE_P(
    Autostart, AutostartExecLine,
    ::testing::Values(
        ExecCase{"Installed", "/usr/bin/zorvik", "\"/usr/bin/zorvik\" /s"},
        ExecCase{"Blanks", "/home/ann/my apps/zorvik", "\"/home/ann/my apps/zorvik\" /s"},
        ExecCase{"ShellCharacters", "/opt/a;b|c&d'e(f)/zorvik", "\"/opt/a;b|c&d'e(f)/zorvik\" /s"},
        ExecCase{"Quote", "/opt/a\"b/zorvik", "\"/opt/a\\\\\"b/zorvik\" /s"},
        ExecCase{"Dollar", "/opt/$HOME/zorvik", "\"/opt/\\\\$HOME/zorvik\" /s"},
        ExecCase{"Backtick", "/opt/`id`/zorvik", "\"/opt/\\\\`id\\\\`/zorvik\" /s"},
        ExecCase{"Backslash", "/opt/a\\b/zorvik", "\"/opt/a\\\\\\\\b/zorvik\" /s"},
        ExecCase{"FieldCode", "/opt/100%u/zorvik", "\"/opt/100%%u/zorvik\" /s"},
        ExecCase{"Utf8", "/opt/caf\xc3\xa9/zorvik", "\"/opt/caf\xc3\xa9/zorvik\" /s"},
        // No line of the file may be split or added to, and the file is UTF-8.
        ExecCase{"LineBreak", "/opt/a\nExec=evil/zorvik", ""},
        ExecCase{"CarriageReturn", "/opt/a\rb/zorvik", ""}, ExecCase{"Tab", "/opt/a\tb/zorvik", ""},
        ExecCase{"NotUtf8", "/opt/caf\xe9/zorvik", ""}, ExecCase{"Empty", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

class AutostartBox : public ::testing::Test {
 protected:
  void SetUp() override { env.ctx.ProgramFile = "/usr/bin/zorvik"; }
  void Click(bool on) {
    form.autostartBox.checked = on;
    onAutostartClicked(form);
  }

  test::FakeEnv env;
  test::CoreOverFakes program{env};
  SettingsWindow form{program.core};
  const test::ScopedEnv xdg{"XDG_CONFIG_HOME", env.dir.file("cfg")};
  const std::string entry = env.dir.file("cfg/autostart/zorvik.desktop");
};

TEST_F(AutostartBox, TickedWritesTheEntryForTheRunningProgramAndUntickedRemovesIt) {
  ShowAutostart(form);
  EXPECT_FALSE(form.autostartBox.checked);  // off until the user asks

  Click(true);
  EXPECT_TRUE(form.autostartBox.checked);
  const std::string text = env.dir.read("cfg/autostart/zorvik.desktop");
  EXPECT_NE(text.find("\nExec=\"/usr/bin/zorvik\" /s\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_GT(env.windows.stateChanges, 0);

  Click(false);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(form.autostartBox.checked);
  // Already gone is no failure.
  Click(false);
  EXPECT_TRUE(env.dialogs.shown.empty());
}

TEST_F(AutostartBox, ShowsAnEntryMadeOrRemovedOutside) {
  fs::create_directories(env.dir.file("cfg/autostart"));
  env.dir.write("cfg/autostart/zorvik.desktop", "[Desktop Entry]\n");
  ShowAutostart(form);
  EXPECT_TRUE(form.autostartBox.checked);
  fs::remove(entry);
  ShowAutostart(form);
  EXPECT_FALSE(form.autostartBox.checked);
}

TEST_F(AutostartBox, AnEntryThatCannotBeWrittenIsReportedAndTheBoxStaysClear) {
  // A file where the folder should be.
  fs::create_directories(env.dir.file("cfg"));
  env.dir.write("cfg/autostart", "");
  Click(true);
  EXPECT_FALSE(form.autostartBox.checked);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_NE(env.dialogs.shown[0].text.find("cannot start when you log in"), std::string::npos)
      << env.dialogs.shown[0].text;

  env.ctx.ProgramFile = "/opt/a\nb/zorvik";
  fs::remove(env.dir.file("cfg/autostart"));
  Click(true);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(form.autostartBox.checked);
  EXPECT_EQ(env.dialogs.shown.size(), 2u);
}

TEST(AutostartEntryFile, PassesTheDesktopEntryCheckerWithAnAwkwardPath) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "desktop-file-validate is not installed";
  test::TempDir dir;
  std::string error;
  // The test does not make the autostart folder, so WriteAutostart has to.
  ASSERT_TRUE(WriteAutostart(dir.file("autostart/zorvik.desktop"),
                             "/home/ann/my \"apps\" $x `y` 100% a\\b/zorvik", &error))
      << error;
  const std::string command =
      "desktop-file-validate '" + dir.file("autostart/zorvik.desktop") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace zorvik

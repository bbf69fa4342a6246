// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/startup.h"
#include "fakes/tempdir.h"

namespace zorvik {
namespace {

struct ProgramDirCase {
  const char* name;
  std::string programFile, dir;
};

class ProgramDir : public ::testing::TestWithParam<ProgramDirCase> {};

TEST_P(ProgramDir, IsTheFoldersPathWithItsSeparator) {
  EXPECT_EQ(ProgramDirOf(GetParam().programFile), GetParam().dir);
}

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

struct PathCase {
  const char* name;
  const char *xdg, *home, *account;
  std::string path;
};

class SettingsPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SettingsPath, FollowsTheEnvironment) {
  const auto& c = GetParam();
  EXPECT_EQ(SettingsDirectoryPath(c.xdg, c.home, c.account), c.path);
}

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

// Sets a variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(Startup, SettingsFolderIsCreatedPrivateWithTheFoldersAboveIt) {
  test::TempDir dir;
  const ScopedEnv xdg("XDG_CONFIG_HOME", dir.file("a/b").c_str());
  const std::string settings = SettingsDirectory();
  EXPECT_EQ(settings, dir.file("a/b/zorvik/"));
  EXPECT_EQ(ModeOf(dir.file("a")), 0700u);
  EXPECT_EQ(ModeOf(dir.file("a/b")), 0700u);
  EXPECT_EQ(ModeOf(dir.file("a/b/zorvik")), 0700u);
}

TEST(Startup, ExistingSettingsFolderKeepsItsModeAndFiles) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("zorvik").c_str(), 0755), 0);
  ::chmod(dir.file("zorvik").c_str(), 0755);
  dir.write("zorvik/ZORVIK.INI", "[General]\r\n");
  const ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  EXPECT_EQ(SettingsDirectory(), dir.file("zorvik/"));
  EXPECT_EQ(ModeOf(dir.file("zorvik")), 0755u);
  EXPECT_EQ(dir.read("zorvik/ZORVIK.INI"), "[General]\r\n");
}

TEST(Startup, WithoutXdgTheHomesConfigFolder) {
  test::TempDir dir;
  const ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
  const ScopedEnv home("HOME", dir.file("home").c_str());
  EXPECT_EQ(SettingsDirectory(), dir.file("home/.config/zorvik/"));
  EXPECT_EQ(ModeOf(dir.file("home/.config/zorvik")), 0700u);
  struct stat st {};
  EXPECT_NE(::stat("relative", &st), 0);  // nothing made where the tests run
}

}  // namespace
}  // namespace zorvik

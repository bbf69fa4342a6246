// SPDX-License-Identifier: MIT
// Where received files go: the setting, the program folder of its own, and the desktop's
// download folder of an installed program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/downloads.h"
#include "core/context.h"
#include "fakes/scopedenv.h"
#include "fakes/tempdir.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

TEST(UserDirs, TheDownloadLineAsTheShellReadsIt) {
  const std::string home = "/home/me/";
  const struct {
    const char* text;
    const char* folder;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/me/Downloads/"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "  XDG_DOWNLOAD_DIR=\"$HOME/T\\\"el\\\\chargements\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
       "/home/me/T\"el\\chargements/"},
      {"XDG_DOWNLOAD_DIR=\"/srv/incoming/\"", "/srv/incoming/"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/me/"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\r\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\r\n", "/home/me/b/"},
      // Not what the format allows: no folder.
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", ""},
      {"XDG_DOWNLOAD_DIR=$HOME/Downloads\n", ""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/open\n", ""},
      {"XDG_DOWNLOAD_DIRS=\"/x\"\n", ""},
      {"# XDG_DOWNLOAD_DIR=\"/x\"\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadDirOfUserDirs(c.text, home), c.folder) << c.text;
}

class UserDownloads : public ::testing::Test {
 protected:
  // A stand-in for xdg-user-dir: prints what it is given to print, and ends as told.
  std::string Asker(const std::string& body) {
    std::string path = dir.file("ask.sh");
    dir.write("ask.sh", "#!/bin/sh\n[ \"$1\" = DOWNLOAD ] || exit 9\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string Ask(const std::string& program) {
    return UserDownloadDirectory(program, dir.file("config/"), dir.file("home/"));
  }

  test::TempDir dir;
};

TEST_F(UserDownloads, TheDesktopsAnswerFirstThenItsFileThenDownloads) {
  EXPECT_EQ(Ask(Asker("echo /media/big/Downloads")), "/media/big/Downloads/");
  EXPECT_EQ(Ask(Asker("printf '/x/y/\\r\\nmore\\n'")), "/x/y/");
  // No answer to take: the file the desktop keeps, else the home's Downloads.
  const std::string fallback = dir.file("home/Downloads/");
  for (const std::string& program :
       {Asker("echo Downloads"), Asker("echo /x; exit 1"), Asker(""), Asker("kill -9 $$"),
        dir.file("missing-program"), std::string("no-such-program-zorvik")}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(Ask(program), fallback);
  }
  fs::create_directories(dir.file("config"));
  dir.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  EXPECT_EQ(Ask(dir.file("missing-program")), dir.file("home/Téléchargements/"));
  EXPECT_EQ(Ask(Asker("echo /answer")), "/answer/");
}

// A helper that never answers costs the start its time limit, no more.
TEST_F(UserDownloads, AnAskerThatHangsIsGivenUp) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(Asker("echo /late; exec sleep 60")), dir.file("home/Downloads/"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(DownloadFolder, TheSettingElseTheProgramFolderElseTheDesktops) {
  test::TempDir dir;
  Context ctx;
  ctx.ProgramDir = dir.file("prog/");
  const ScopedEnv home("HOME", dir.file("home"));
  const ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
  // No xdg-user-dir to ask: the settings file of the desktop decides.
  const ScopedEnv path("PATH", dir.file("empty"));

  EXPECT_EQ(DownloadFolder(ctx), dir.file("prog/downloads/"));
  ctx.ProgramDirPerUser = true;
  EXPECT_EQ(DownloadFolder(ctx), dir.file("home/Downloads/Zorvik/"));
  fs::create_directories(dir.file("config"));
  dir.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
  EXPECT_EQ(DownloadFolder(ctx), dir.file("home/Incoming/Zorvik/"));

  const struct {
    const char* setting;
    std::string folder;
  } set[] = {
      {"/srv/mail files", "/srv/mail files/"},
      {" /srv/in/ ", "/srv/in/"},
      {"~", dir.file("home/")},
      {"~/Received", dir.file("home/Received/")},
      {"Received", dir.file("home/Received/")},
  };
  for (const bool perUser : {false, true}) {
    ctx.ProgramDirPerUser = perUser;
    for (const auto& c : set) {
      ctx.settings.downloadFolder = c.setting;
      EXPECT_EQ(DownloadFolder(ctx), c.folder) << c.setting;
    }
  }
  EXPECT_FALSE(fs::exists(dir.file("prog"))) << "nothing is made";
  EXPECT_FALSE(fs::exists(dir.file("home")));
}

}  // namespace
}  // namespace zorvik

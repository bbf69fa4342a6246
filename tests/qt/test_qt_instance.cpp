// SPDX-License-Identifier: MIT
// The single-instance lock and the restart's process start, for real: lock files, local
// sockets and a started program in a temporary folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fakes/scopedenv.h"
#include "fakes/tempdir.h"
#include "qt/instance.h"
#include "qt/process.h"
#include "qt/pump.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

QCoreApplication& App() { return test::TestApp<QCoreApplication>("test_qt_instance"); }

QString Folder(const test::TempDir& dir) { return QString::fromStdString(dir.path()); }

TEST(SingleInstance, ASecondCopyFindsTheLockHeldUntilTheFirstLetsGo) {
  App();
  test::TempDir dir;
  qt::SingleInstance first("zorvik", Folder(dir));
  qt::SingleInstance second("zorvik", Folder(dir));
  ASSERT_TRUE(first.take());
  EXPECT_FALSE(second.take());
  // Another program name is another lock.
  qt::SingleInstance other("zorvik-copy", Folder(dir));
  EXPECT_TRUE(other.take());
  first.release();
  EXPECT_TRUE(second.take());
}

TEST(SingleInstance, ALockLeftByACopyThatDiedIsTakenOver) {
  App();
  test::TempDir dir;
  // A child takes the lock and dies without a word, as a kill -9 leaves it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QLockFile lock(Folder(dir) + "/zorvik.lock");
    ::_exit(lock.tryLock(0) ? 0 : 1);  // no unlock: the file stays behind
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(dir.file("zorvik.lock")));
  qt::SingleInstance next("zorvik", Folder(dir));
  EXPECT_TRUE(next.take());
}

TEST(SingleInstance, ASecondCopyAsksTheFirstForItsWindow) {
  App();
  test::TempDir dir;
  qt::SingleInstance first("zorvik", Folder(dir));
  ASSERT_TRUE(first.take());
  int shown = 0;
  ASSERT_TRUE(first.listen([&] { ++shown; }));
  qt::SingleInstance second("zorvik", Folder(dir));
  EXPECT_FALSE(second.take());
  EXPECT_TRUE(second.askToShow());
  EXPECT_TRUE(test::Pump([&] { return shown > 0; }, 5000));
  EXPECT_EQ(shown, 1);
}

TEST(SingleInstance, WithNobodyListeningTheAskFailsAndASocketLeftOverIsReplaced) {
  App();
  test::TempDir dir;
  qt::SingleInstance alone("zorvik", Folder(dir));
  EXPECT_FALSE(alone.askToShow(200));
  // A socket file of a copy that crashed.
  {
    QFile stale(alone.socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(alone.take());
  EXPECT_TRUE(alone.listen([] {}));
}

// Without XDG_RUNTIME_DIR the lock and the socket go to a folder of the user's own, never to a
// name in /tmp that another local user could take first.
TEST(PrivateRuntimeFolder, IsMadePrivateAndTakenOnlyWhenItIsOurs) {
  test::TempDir dir;
  const QString base = QString::fromStdString(dir.path()).chopped(1);
  const uid_t me = ::geteuid();
  const std::string mine = dir.file("zorvik-" + std::to_string(me));
  const struct {
    const char* name;
    std::function<void()> setUp;  // what stands at the name before
    uid_t uid;
    const char* refusal;  // "": taken
    mode_t umask = 022;
  } rows[] = {
      {"missing", [] {}, me, ""},
      {"ours, 0700", [&] { ::mkdir(mine.c_str(), 0700); }, me, ""},
      {"made under a strict umask", [] {}, me, "", 0277},
      {"open to others",
       [&] {
         ::mkdir(mine.c_str(), 0700);
         ::chmod(mine.c_str(), 0777);
       },
       me, "may be used by other users (its mode is 777, not 700)"},
      {"another user's", [&] { ::mkdir(mine.c_str(), 0700); }, me + 1, "belongs to another user"},
      {"a link to a folder of ours",
       [&] {
         fs::create_directory(dir.file("elsewhere"));
         fs::permissions(dir.file("elsewhere"), fs::perms::owner_all);
         fs::create_directory_symlink(dir.file("elsewhere"), mine);
       },
       me, "is a link"},
      {"a file", [&] { dir.write("zorvik-" + std::to_string(me), ""); }, me, "is no folder"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(mine);
    fs::remove_all(dir.file("elsewhere"));
    const std::string name = dir.file("zorvik-" + std::to_string(r.uid));
    fs::remove_all(name);
    r.setUp();
    if (r.uid != me && fs::exists(mine)) fs::rename(mine, name);
    QString problem;
    const mode_t oldMask = ::umask(r.umask);
    const QString got = qt::PrivateRuntimeFolder(base, r.uid, &problem);
    ::umask(oldMask);
    if (*r.refusal == '\0') {
      EXPECT_EQ(got.toStdString(), mine);
      EXPECT_EQ(problem, QString());
      struct stat st {};
      ASSERT_EQ(::lstat(mine.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    } else {
      EXPECT_EQ(got, QString());
      EXPECT_EQ(problem.toStdString(), "the folder " + name + " for the lock of the running copy " +
                                           r.refusal + "; remove it or set XDG_RUNTIME_DIR");
    }
  }
}

// What the program asks for: with XDG_RUNTIME_DIR unset and the folder Qt would make in its
// place taken (here by a file), its own private folder, not the temporary folder itself.
TEST(PrivateRuntimeFolder, StandsInWhereQtHasNoRuntimeFolder) {
  test::TempDir dir;
  const std::string tmp = dir.path().substr(0, dir.path().size() - 1);
  QString problem, got;
  {
    const test::ScopedEnv tmpdir("TMPDIR", tmp), runtime("XDG_RUNTIME_DIR", nullptr);
    // Qt names its folder after the user; both ways of knowing the name are covered.
    std::vector<std::string> users;
    if (const char* user = std::getenv("USER")) users.push_back(user);
    if (const passwd* pw = ::getpwuid(::geteuid())) users.push_back(pw->pw_name);
    users.push_back(std::to_string(::geteuid()));
    for (const auto& u : users) dir.write("runtime-" + u, "taken");
    got = qt::RuntimeFolder(&problem);
  }
  EXPECT_EQ(got.toStdString(), tmp + "/zorvik-" + std::to_string(::geteuid()))
      << problem.toStdString();
  struct stat st {};
  ASSERT_EQ(::lstat(got.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The lock and the socket go there.
  qt::SingleInstance instance("zorvik", got);
  EXPECT_EQ(instance.lockPath(), got + "/zorvik.lock");
}

TEST(PosixProcess, StartsTheProgramWithItsArgumentsAsBytesAndNoShell) {
  test::TempDir dir;
  qt::PosixProcess process;
  // A Latin-1 byte and shell characters must reach the program exactly.
  const std::string name = dir.file("caf\xe9 $(x);*");
  ASSERT_TRUE(process.startDetached("/usr/bin/touch", {name}));
  for (int i = 0; i < 200 && !fs::exists(name); ++i) ::usleep(10000);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_FALSE(process.startDetached(dir.file("no-such-program"), {}));
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
// The single-instance lock and the restart's process start, for real: lock files, local
// sockets and a started program in a temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <filesystem>
#include <string>

#include "fakes/tempdir.h"
#include "qt/instance.h"
#include "qt/process.h"
#include "qt/pump.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "test_qt_instance";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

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

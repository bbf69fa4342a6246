// SPDX-License-Identifier: MIT
// A write past the file-size limit: what it does to a process that catches the signal, to the
// programs it starts, and that both programs catch it from their start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/tempdir.h"
#include "posix/filesize.h"
#include "text/fileutil.h"

extern char** environ;

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// fn in a child process whose files may grow to limit bytes; the child's wait status.
int InChild(rlim_t limit, const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit r {};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::_exit(fn());
  }
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  return ws;
}

TEST(FileSizeLimit, AWritePastItFailsWithTheReasonOnceTheSignalIsCaught) {
  const struct {
    const char* name;
    bool caught;
  } rows[] = {{"caught", true}, {"default", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    const int ws = InChild(1000, [&] {
      if (r.caught) posix::CatchFileSizeSignal();
      std::string error;
      if (WriteFileAtomic(dir.file("big.bin"), std::string(5000, 'x'), &error)) return 10;
      return error == std::strerror(EFBIG) ? 0 : 11;
    });
    if (r.caught) {
      ASSERT_TRUE(WIFEXITED(ws)) << "ended by signal " << WTERMSIG(ws);
      EXPECT_EQ(WEXITSTATUS(ws), 0);
      EXPECT_TRUE(fs::is_empty(dir.path())) << "a temporary file was left";
    } else {
      // What the programs did before: the process ends, its temporary file stays.
      ASSERT_TRUE(WIFSIGNALED(ws));
      EXPECT_EQ(WTERMSIG(ws), SIGXFSZ);
      EXPECT_FALSE(fs::is_empty(dir.path()));
    }
  }
}

// The handler does not outlive exec: a program started from here has the default again.
TEST(FileSizeLimit, AProgramStartedAfterTheCatchHasTheDefault) {
  TempDir dir;
  const std::string out = dir.file("out");
  const int ws = InChild(1000, [&] {
    posix::CatchFileSizeSignal();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::execl("/usr/bin/head", "head", "-c", "5000", "/dev/zero", static_cast<char*>(nullptr));
    return 127;
  });
  ASSERT_TRUE(WIFSIGNALED(ws)) << "status " << WEXITSTATUS(ws);
  EXPECT_EQ(WTERMSIG(ws), SIGXFSZ);
}

// Whether process pid catches sig, as /proc says; false once it has gone.
bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (sig - 1)) & 1;
  }
  return false;
}

// The tray program catches it from its start, before it writes anything (zorvik-tool's
// writes are seen failing in test_cli_decode).
TEST(FileSizeLimit, TheTrayProgramCatchesItFromItsStart) {
  TempDir dir;
  const char* bin = std::getenv("ZORVIK_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  // A program folder of its own, so that the build's is left alone.
  fs::copy_file(fs::path(bin) / "zorvik", dir.file("zorvik"));
  fs::create_directory(dir.file("run"));
  fs::permissions(dir.file("run"), fs::perms::owner_all);
  std::vector<std::string> vars = {
      "HOME=" + dir.file("home"),          "XDG_CONFIG_HOME=" + dir.file("config"),
      "XDG_DATA_HOME=" + dir.file("data"), "XDG_RUNTIME_DIR=" + dir.file("run"),
      "QT_QPA_PLATFORM=offscreen",         "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = dir.file("zorvik");
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  bool caught = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!caught && std::chrono::steady_clock::now() < until) {
    caught = Catches(pid, SIGXFSZ);
    if (!caught) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(caught);
}

}  // namespace
}  // namespace zorvik

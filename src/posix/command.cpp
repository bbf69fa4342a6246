// SPDX-License-Identifier: MIT
#include "posix/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace zorvik::posix {

namespace {

constexpr std::size_t kMaxOutput = 1u << 16;
constexpr int kSliceMs = 100;

long long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The child until it has been waited for; killed and waited for when it is left running.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (!reaped_) Kill();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // True once it has ended (its status in *status).
  bool Ended(int* status) {
    for (;;) {
      const pid_t w = ::waitpid(pid_, status, WNOHANG);
      if (w == pid_) return reaped_ = true;
      if (w == 0) return false;
      if (errno == EINTR) continue;
      reaped_ = true;  // not ours to wait for any more: its status is lost
      throw PasswordCommandError("cannot wait for the password command: " +
                                 std::string(std::strerror(errno)));
    }
  }
  void Kill() noexcept {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Appends what can be read now; false at the end of the output.
bool ReadAvailable(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      if (out.size() < kMaxOutput) out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

}  // namespace

std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : command + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

std::string RunPasswordCommand(const std::vector<std::string>& words, int seconds,
                               const std::function<void()>& whileWaiting) {
  if (words.empty()) throw PasswordCommandError("the password command is empty");
  const std::string& name = words.front();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw PasswordCommandError("cannot run the password command: " +
                               std::string(std::strerror(errno)));
  Fd out(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0)
    throw PasswordCommandError("cannot run the password command " + name + ": " +
                               std::strerror(spawned));
  Child child(pid);
  ::fcntl(out.get(), F_SETFL, ::fcntl(out.get(), F_GETFL) | O_NONBLOCK);

  // The whole run has the time, however it spends it: printing slowly, or keeping its output
  // open after the line (a program it started may hold it), or not ending after closing it.
  const long long deadline = NowMs() + static_cast<long long>(seconds) * 1000;
  std::string text;
  bool reading = true;
  int status = 0;
  for (;;) {
    if (reading) reading = ReadAvailable(out.get(), text);
    if (child.Ended(&status)) {
      if (reading) ReadAvailable(out.get(), text);  // what it wrote just before it ended
      break;
    }
    const long long left = deadline - NowMs();
    if (left <= 0) {
      child.Kill();
      throw PasswordCommandError("the password command " + name + " did not finish within " +
                                 std::to_string(seconds) + " seconds");
    }
    const int slice = static_cast<int>(std::min<long long>(left, kSliceMs));
    // Woken by its output or its end; once the output is closed, by the clock alone.
    pollfd p{out.get(), POLLIN, 0};
    ::poll(reading ? &p : nullptr, reading ? 1 : 0, reading ? slice : std::min(slice, 20));
    if (whileWaiting) whileWaiting();
  }
  if (WIFSIGNALED(status))
    throw PasswordCommandError("the password command " + name + " was ended by signal " +
                               std::to_string(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw PasswordCommandError("the password command " + name + " failed with exit status " +
                               std::to_string(WEXITSTATUS(status)));
  std::string password = text.substr(0, text.find('\n'));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty())
    throw PasswordCommandError("the password command " + name + " printed no password");
  return password;
}

}  // namespace zorvik::posix

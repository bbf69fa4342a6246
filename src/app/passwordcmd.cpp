// SPDX-License-Identifier: MIT
#include "app/passwordcmd.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mail/smtp.h"

// Splits a command into words, runs the program named by the first one without a shell, and takes
// the first line of its output as the password. The two functions work in that order: SplitCommand
// may return no words at all, while RunPasswordCommand needs at least one. The child writes into a
// pipe that is read to its end before the exit status is judged. A failed pipe or start, an end by
// signal, a status other than 0 and an empty first line each end in an SmtpError.
extern char** environ;

namespace zorvik {

std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // The added blank ends the last word, so the loop needs no extra push after it. Runs of blanks
  // give no empty words.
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

std::string RunPasswordCommand(const std::vector<std::string>& words) {
  const std::string& name = words.front();
  int fds[2];
  if (::pipe(fds) != 0)
    throw SmtpError("cannot run the password command: " + std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // posix_spawnp returns its error number instead of setting errno, hence strerror(spawned).
  if (spawned != 0) {
    ::close(fds[0]);
    throw SmtpError("cannot run the password command " + name + ": " + std::strerror(spawned));
  }
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past 64 KiB the output is still read but dropped, as a child facing a full pipe would block
    // and never end.
    if (out.size() < (1u << 16)) out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status))
    throw SmtpError("the password command " + name + " was ended by signal " +
                    std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0)
    throw SmtpError("the password command " + name + " failed with exit status " +
                    std::to_string(WEXITSTATUS(status)));
  std::string password = out.substr(0, out.find('\n'));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) throw SmtpError("the password command " + name + " printed no password");
  return password;
}

}  // namespace zorvik

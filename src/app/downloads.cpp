// SPDX-License-Identifier: MIT
#include "app/downloads.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "app/startup.h"
#include "core/context.h"
#include "text/readastr.h"
#include "text/strutil.h"

extern char** environ;

namespace zorvik {

namespace {

std::string WithSeparator(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

constexpr int kAnswerMilliseconds = 5000;

// The first line a program prints on its standard output, when it ends with status 0 within
// the time given; its input and errors go nowhere. None when it is not there or fails.
std::optional<std::string> FirstLineOf(const std::vector<std::string>& words) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers borrow the strings of words, which must stay unchanged until the spawn returns.
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  bool timedOut = false;
  // One fixed deadline: output that trickles in, or a poll cut short by a signal, does not extend
  // the reading time.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // A result of 0 means that poll ran out of time or that no time was left to call it; a poll
      // error is not counted as a timeout.
      timedOut = ready == 0;
      break;
    }
    char buf[1024];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the output, which can only arrive because the parent closed its own write
    // end after the spawn.
    if (n <= 0) break;
    // Output past the limit is still read but dropped, so the child does not block on a full pipe.
    // At 4095 bytes one more block fits, so out holds at most 5119.
    if (out.size() < 4096) out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // A killed child still has to be waited for below, or it would stay a zombie.
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  pid_t waited = 0;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // A child the program does not wait for (SIGCHLD ignored) leaves no status to check.
  if (timedOut || (waited == pid && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)))
    return std::nullopt;
  std::string line = out.substr(0, out.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string DownloadDirOfUserDirs(const std::string& text, const std::string& home) {
  static constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
  std::string found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    // Moves on before any continue below can skip the line; after a last line without a newline
    // this passes the end and stops the loop.
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    if (line.empty() || line.front() != '"') continue;
    // The shell's double quotes: a backslash keeps the next character as it is.
    std::string value;
    bool closed = false;
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    // A value without its closing quote is ignored, and a path found earlier stands.
    if (!closed) continue;
    // Six characters cover "$HOME/", as home brings its own separator: with home "/home/u/",
    // "$HOME/In" gives "/home/u/In". A bare "$HOME" has five, hence the min.
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
      found = home + value.substr(std::min<std::size_t>(value.size(), 6));
    else if (!value.empty() && value.front() == '/')
      found = value;
  }
  // Empty must stay empty as the sign for none, since WithSeparator would make "/" of it.
  return found.empty() ? found : WithSeparator(found);
}

std::string UserDownloadDirectory(const std::string& xdgUserDir, const std::string& configHome,
                                  const std::string& home) {
  if (const auto line = FirstLineOf({xdgUserDir, "DOWNLOAD"});
      line && !line->empty() && line->front() == '/')
    return WithSeparator(*line);
  std::string dirs;
  // An unreadable file leaves dirs empty, which names no folder and so leads to the default.
  try {
    dirs = ReadFileString(configHome + "user-dirs.dirs");
  } catch (const FileError&) {
  }
  const std::string named = DownloadDirOfUserDirs(dirs, home);
  return named.empty() ? home + "Downloads/" : named;
}

std::string DownloadFolder(const Context& ctx) {
  const std::string set = Trim(ctx.settings.downloadFolder);
  if (!set.empty()) {
    if (set.front() == '/') return WithSeparator(set);
    // Needs its own case: without the slash, "~" would be taken below as a folder of that name.
    if (set == "~") return HomeFolder();
    return WithSeparator(HomeFolder() + (set.rfind("~/", 0) == 0 ? set.substr(2) : set));
  }
  if (!ctx.ProgramDirPerUser) return ctx.ProgramDir + "downloads/";
  return UserDownloadDirectory("xdg-user-dir", ConfigHome(), HomeFolder()) + "Zorvik/";
}

}  // namespace zorvik

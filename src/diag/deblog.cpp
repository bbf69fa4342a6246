// SPDX-License-Identifier: MIT
#include "diag/deblog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "core/context.h"
#include "diag/writefile.h"
#include "platform/application.h"
#include "text/datetime.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {

// Opening and closing the log for each line cost a compose run more system time than all its
// other file work.
class DebugLogFile {
 public:
  DebugLogFile() = default;
  DebugLogFile(const DebugLogFile&) = delete;
  DebugLogFile& operator=(const DebugLogFile&) = delete;
  ~DebugLogFile() { Drop(); }

  // The descriptor for fileName: the one held while the name still leads to its file, a new
  // one otherwise (the tray program's trim puts a new file in the old one's place).
  int For(const std::string& fileName) {
    struct stat st {};
    if (fd_ >= 0 && fileName == name_ && ::stat(fileName.c_str(), &st) == 0 && st.st_dev == dev_ &&
        st.st_ino == ino_)
      return fd_;
    Drop();
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError(std::string(std::strerror(errno)) + ": " + fileName);
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      throw FileError(std::string(std::strerror(e)) + ": " + fileName);
    }
    fd_ = fd;
    name_ = fileName;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return fd_;
  }

  // The date and time of a line.
  const std::string& Stamp(const Clock& clock, double now) { return stamp_.Stamp(clock, now); }

  // After a failed write the next line starts from a fresh open, as the first one did.
  void Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::string name_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  StampCache stamp_;
};

namespace {

void AppendLogLine(Context& ctx, const std::string& text) {
  const std::string fileName = ctx.ProgramDir + "DebugLog.Txt";
  if (!ctx.DebugLog) ctx.DebugLog = std::make_shared<DebugLogFile>();
  DebugLogFile& log = *ctx.DebugLog;
  std::string line;
  if (ctx.ports.clock) line = log.Stamp(*ctx.ports.clock, ctx.ports.clock->now());
  line.append(": ").append(text).append("\r\n");
  const int fd = log.For(fileName);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      log.Drop();
      throw FileError(std::string(std::strerror(e)) + ": " + fileName);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void WriteDebugLog(Context& ctx, const std::string& text) {
  try {
    AppendLogLine(ctx, text);
  } catch (const FileError& e) {
    // With no handler set, the same exception goes on to the caller.
    if (!ctx.DebugLogFailed) throw;
    ctx.DebugLogFailed(e.what());
  }
}

void WriteDebugLogQuietly(Context& ctx, const std::string& text) {
  try {
    WriteDebugLog(ctx, text);
  } catch (const std::exception&) {
  }
}

void LogStepMarker(Context& ctx) { WriteDebugLog(ctx, "LPS " + std::to_string(ctx.StepMarker)); }

void TrimDebugLog(Context& ctx) {
  TrimFileToSizeCosmetic(ctx, ctx.ProgramDir + "DebugLog.Txt", kDebugLogLimit);
  WriteDebugLog(ctx, "Log trimmed");
}

void TrimDebugLogQuietly(const Context& ctx) noexcept {
  try {
    const std::string fileName = ctx.ProgramDir + "DebugLog.Txt";
    // Most starts find the log within its limit: a look at its size, and no read.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 ||
        static_cast<std::size_t>(st.st_size) <= kDebugLogLimit)
      return;
    std::string text = ReadFileString(fileName);
    if (text.size() <= kDebugLogLimit) return;
    text.erase(0, text.size() - (kDebugLogLimit + 1));
    // From the first whole line on, as the tray program's trim leaves it.
    const auto lf = text.find('\n');
    if (lf != std::string::npos && lf + 1 != text.size()) text.erase(0, lf + 1);
    if (!WriteFileAtomic(fileName, text)) RewriteFileInPlace(fileName, text);
  } catch (const std::exception&) {
    // A log too long costs only room on the disk; the tool's work goes on either way.
  }
}
}  // namespace zorvik

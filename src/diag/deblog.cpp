// SPDX-License-Identifier: MIT
#include "diag/deblog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "core/context.h"
#include "diag/writefile.h"
#include "platform/application.h"
#include "text/datetime.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {

namespace {

void AppendLogLine(Context& ctx, const std::string& text) {
  const std::string fileName = ctx.ProgramDir + "DebugLog.Txt";
  std::string line;
  if (ctx.ports.clock) {
    const double now = ctx.ports.clock->now();
    line = ShortDateLongTime(*ctx.ports.clock, now);
  }
  line += ": " + text + "\r\n";
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw FileError(std::string(std::strerror(errno)) + ": " + fileName);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      throw FileError(std::string(std::strerror(e)) + ": " + fileName);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw FileError(std::string(std::strerror(errno)) + ": " + fileName);
}

}  // namespace

void WriteDebugLog(Context& ctx, const std::string& text) {
  try {
    AppendLogLine(ctx, text);
  } catch (const FileError& e) {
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

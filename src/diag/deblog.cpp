// SPDX-License-Identifier: MIT
#include "diag/deblog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "core/context.h"
#include "diag/writefile.h"
#include "platform/application.h"
#include "text/datetime.h"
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
  TrimFileToSizeCosmetic(ctx, ctx.ProgramDir + "DebugLog.Txt", 32000);
  WriteDebugLog(ctx, "Log trimmed");
}
}  // namespace zorvik

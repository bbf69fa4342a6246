// SPDX-License-Identifier: MIT
#include "diag/writefile.h"

#include <exception>

#include "core/context.h"
#include "diag/error.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {

namespace {

// A trim that fails fails again at every start and every day: one message box a run, and
// after that only the log hears of it.
void ReportTrimFailure(Context& ctx, const std::string& where, const std::string& detail) {
  if (!ctx.LogTrimFailureShown) {
    ctx.LogTrimFailureShown = true;
    ReportErrorNoThrow(ctx, where, detail);
    return;
  }
  try {
    FormatErrorReport(ctx, where, detail);
  } catch (const std::exception&) {
    // The log is the only place left to tell, and it cannot be written either.
  }
}

// Through a temporary file where the folder takes one; otherwise over the file's own bytes,
// for a program folder the user may not write with a log that the user may.
void WriteTrimmed(Context& ctx, const std::string& fileName, const std::string& text) {
  std::string why;
  if (WriteFileAtomic(fileName, text, &why) || RewriteFileInPlace(fileName, text)) return;
  ReportTrimFailure(ctx, "WriteFileString:" + fileName, why);
}

}  // namespace

bool WriteFileString(Context& ctx, const std::string& fileName, const std::string& text) {
  std::string why;
  if (WriteFileAtomic(fileName, text, &why)) return true;
  // Shown even when the debug log cannot take it; the failure goes no further.
  ReportErrorNoThrow(ctx, "WriteFileString:" + fileName, why);
  return false;
}

void TrimFileToSize(Context& ctx, const std::string& fileName, std::size_t limit) {
  if (!FileExists(fileName)) return;
  const std::string text = ReadFileString(fileName);
  if (text.size() > limit) WriteTrimmed(ctx, fileName, text.substr(text.size() - (limit + 1)));
}

void TrimFileToSizeCosmetic(Context& ctx, const std::string& fileName, std::size_t limit) {
  try {
    // Both cuts in memory and one write, so a write that fails fails once.
    std::string text = ReadFileString(fileName);
    if (FileExists(fileName) && text.size() > limit) text.erase(0, text.size() - (limit + 1));
    const auto lf = text.find('\n');
    if (lf != std::string::npos && lf + 1 != text.size()) text.erase(0, lf + 1);
    WriteTrimmed(ctx, fileName, text);
  } catch (const std::exception& e) {
    ReportTrimFailure(ctx, "TrimFileToSizeCosmetic: " + fileName, e.what());
  }
}

}  // namespace zorvik

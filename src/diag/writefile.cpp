// SPDX-License-Identifier: MIT
#include "diag/writefile.h"

#include <exception>

#include "diag/error.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {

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
  if (text.size() > limit) WriteFileString(ctx, fileName, text.substr(text.size() - (limit + 1)));
}

void TrimFileToSizeCosmetic(Context& ctx, const std::string& fileName, std::size_t limit) {
  try {
    TrimFileToSize(ctx, fileName, limit);
    std::string text = ReadFileString(fileName);
    const auto lf = text.find('\n');
    if (lf != std::string::npos && lf + 1 != text.size()) text.erase(0, lf + 1);
    WriteFileString(ctx, fileName, text);
  } catch (const std::exception& e) {
    ReportError(ctx, "TrimFileToSizeCosmetic: " + fileName, e.what());
  }
}

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "diag/error.h"

#include <cstdio>
#include <exception>

#include "core/context.h"
#include "diag/deblog.h"
#include "diag/messager.h"
#include "platform/dialogs.h"

namespace zorvik {

namespace {

// Only builds the words and logs nothing, so ReportErrorNoThrow can have the text in hand before
// it risks the log.
std::string ReportText(const Context& ctx, const std::string& where, const std::string& detail) {
  return "Error in " + where + "." + std::to_string(ctx.StepMarker) + " with " + detail;
}

}  // namespace

std::string FormatErrorReport(Context& ctx, const std::string& where, const std::string& detail) {
  std::string text = ReportText(ctx, where, detail);
  // When this throws, the text is never returned, so ReportError and ReportErrorWithHelp end here
  // without showing a dialog.
  WriteDebugLog(ctx, text);
  return text;
}

void ReportError(Context& ctx, const std::string& where, const std::string& detail) {
  MessageBoxByKind(ctx, FormatErrorReport(ctx, where, detail), IconKind::Exclamation, kButtonsOk);
}

void ReportErrorNoThrow(Context& ctx, const std::string& where,
                        const std::string& detail) noexcept {
  const std::string text = ReportText(ctx, where, detail);
  try {
    WriteDebugLog(ctx, text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvik: %s (debug log: %s)\n", text.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "zorvik: %s\n", text.c_str());
  }
  // A try of its own, so a log failure caught above does not cost the user the message box.
  try {
    MessageBoxByKind(ctx, text, IconKind::Exclamation, kButtonsOk);
  } catch (...) {
    std::fprintf(stderr, "zorvik: %s\n", text.c_str());
  }
}

void ReportErrorWithHelp(Context& ctx, const std::string& where, const std::string& detail,
                         int helpContext) {
  ReportErrorWithHelp(ctx, where, detail, std::string(), helpContext);
}

void ReportErrorWithHelp(Context& ctx, const std::string& where, const std::string& detail,
                         const std::string& reason, int helpContext) {
  std::string text = FormatErrorReport(ctx, where, detail);
  if (!reason.empty()) text += "\n" + reason;
  // Without a dialogs port the report is only in the log, and the reason, added after logging, is
  // dropped.
  if (ctx.ports.dialogs)
    ctx.ports.dialogs->messageDlg(text, DlgType::Warning, mbOK | mbHelp, helpContext);
}

void AppException(Context& ctx, const std::string& sender, const std::string& message) noexcept {
  // With sender "TaskIcon1", message "bad value" and StepMarker 4417 the report reads "Error in
  // TaskIcon1.4417 with UH bad value".
  ReportErrorNoThrow(ctx, sender, "UH " + message);
}

void Guarded(Context& ctx, const std::string& sender, const std::function<void()>& fn) noexcept {
  try {
    // An empty fn throws std::bad_function_call, which is reported like any other exception.
    fn();
  } catch (const std::exception& e) {
    AppException(ctx, sender, e.what());
  } catch (...) {
    // Something thrown that is not a std::exception has no what() to quote, hence the fixed words.
    AppException(ctx, sender, "unknown error");
  }
}

}  // namespace zorvik

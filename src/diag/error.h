// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace zorvik {

struct Context;

// The places error reports and the log name a failure by ("Error in TfrmProps.90999 with
// ..."): the words users and their old reports know, kept as they are.
inline constexpr const char* kSettingsWindowPlace = "TfrmProps";
inline constexpr const char* kTipWindowPlace = "TfrmTips";
inline constexpr const char* kJoinerWindowPlace = "TfrmDecode";
inline constexpr const char* kTrayIconPlace = "TaskIcon1";
inline constexpr const char* kApplicationPlace = "TApplication";
// A file the part joiner could not save.
inline constexpr const char* kJoinerSavePlace = "DecodeJoinedFile";

// "Error in " + where + "." + StepMarker + " with " + detail, written to the debug log.
std::string FormatErrorReport(Context& ctx, const std::string& where, const std::string& detail);

// The report in a message box (exclamation, OK); the program goes on.
void ReportError(Context& ctx, const std::string& where, const std::string& detail);

// ReportError for a caller whose failure goes no further: when the debug log cannot be
// written the report is still shown (and also written to standard error). Never throws.
void ReportErrorNoThrow(Context& ctx, const std::string& where, const std::string& detail) noexcept;

// The report in the warning dialog with OK and Help for the given help context.
void ReportErrorWithHelp(Context& ctx, const std::string& where, const std::string& detail,
                         int helpContext);
// The same with the reason shown on a line of its own below the report (none when empty); the
// debug log keeps the report's one line.
void ReportErrorWithHelp(Context& ctx, const std::string& where, const std::string& detail,
                         const std::string& reason, int helpContext);

// The application-wide handler: ReportError(sender, "UH " + message). Never throws; when even
// the log cannot be written the report goes to standard error and is still shown.
void AppException(Context& ctx, const std::string& sender, const std::string& message) noexcept;

// Runs fn; any exception ends in AppException(sender, ...). Every entry from the platform
// into the system goes through here, so nothing is thrown through the event loop.
void Guarded(Context& ctx, const std::string& sender, const std::function<void()>& fn) noexcept;

}  // namespace zorvik

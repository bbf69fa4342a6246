// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

struct Context;

// Appends "date time: text" and CR LF to ProgramDir + "DebugLog.Txt", opening and closing the
// file each time. Throws FileError when the log cannot be written (unless ctx.DebugLogFailed
// takes the failure).
void WriteDebugLog(Context& ctx, const std::string& text);

// WriteDebugLog for a line that only records what is done either way: a failure is passed over.
void WriteDebugLogQuietly(Context& ctx, const std::string& text);

// "LPS " + StepMarker.
void LogStepMarker(Context& ctx);

// Trims DebugLog.Txt to about its last 32,000 characters at a whole line, then logs "Log trimmed".
void TrimDebugLog(Context& ctx);
}  // namespace zorvik

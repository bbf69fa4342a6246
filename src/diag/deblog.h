// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>

namespace zorvik {

struct Context;

// Appends "date time: text" and CR LF to ProgramDir + "DebugLog.Txt" in one write(2) to a
// descriptor opened with O_APPEND, so a line is whole in the file once the call returns, also
// beside another process logging to the same file. The descriptor stays open in ctx.DebugLog
// while the name leads to the same file; a log replaced (trimmed) or removed meanwhile is
// opened again. Throws FileError when the log cannot be written (unless ctx.DebugLogFailed
// takes the failure).
void WriteDebugLog(Context& ctx, const std::string& text);

// WriteDebugLog for a line that only records what is done either way: a failure is passed over.
void WriteDebugLogQuietly(Context& ctx, const std::string& text);

// "LPS " + StepMarker.
void LogStepMarker(Context& ctx);

// The debug log is kept to about this many characters.
inline constexpr std::size_t kDebugLogLimit = 32000;

// Trims DebugLog.Txt to about its last kDebugLogLimit characters at a whole line, then logs
// "Log trimmed".
void TrimDebugLog(Context& ctx);

// For a program beside the tray program (zorvik-tool): a log over kDebugLogLimit is cut to
// the same size as TrimDebugLog cuts it, and nothing is logged, shown or thrown, whatever
// happens; a log within the limit is not touched.
void TrimDebugLogQuietly(const Context& ctx) noexcept;
}  // namespace zorvik

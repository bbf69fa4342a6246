// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/packedlines.h"

namespace zorvik {

struct Context;

// The lines of a list: the history, the queue or the hot list.
using Lines = std::vector<std::string>;

inline constexpr std::size_t MaxHistoryEntries = 250;

inline constexpr const char* HistoryFileName = "History.Dat";
inline constexpr const char* QueueFileName = "Queue.Dat";
inline constexpr const char* HotListFileName = "HotList.Dat";

// Which list files this run may replace. A file is written only when its list was loaded from
// it, or when it did not exist at start-up; a file that was there but could not be read is
// left alone for the whole run. The paths are the files that were looked at (the name as found
// in ProgramDir, whatever its case).
struct RequestFiles {
  bool historyWritable = false;
  bool queueWritable = false;
  std::string historyFile;
  std::string queueFile;
  // Queue.Dat's size when its bytes are exactly what JoinListLines makes of the queue loaded
  // (so a line can be added at its end); none when they are not, or it was not there.
  std::optional<std::uint64_t> queueBytes;
};

// The lines of a list file: a line ends at CR LF, a lone CR or a lone LF; a NUL byte ends the
// text; the terminator of the last line adds no line.
std::vector<std::string> SplitListLines(const std::string& text);

// How many lines a list file of fileBytes bytes loads at most (far more than any list the
// program writes; a file of line feeds or of one-letter lines reaches it).
std::size_t MaxListLines(std::size_t fileBytes);

// The file text of a list: every line followed by CR LF; no lines give an empty text. Each
// line is stored up to its first CR, LF or NUL, which the file format cannot carry.
std::string JoinListLines(const std::vector<std::string>& lines);

// The line as a list file can hold it: cut at its first CR, LF or NUL.
std::string StorableLine(const std::string& line);

// Loads History.Dat, Queue.Dat and HotList.Dat from ProgramDir (each name found in any case)
// in this order; a file that exists replaces its list's lines, a missing one leaves the list
// alone. Fills files. Every file is tried; a file that exists but cannot be
// read leaves its list alone, and one FileError naming every such file is thrown at the end.
// A file with more lines than MaxListLines gives its first ones: left-out empty lines are
// dropped; a left-out line with text is named in the FileError too, and that file is not
// written in this run.
void LoadRequestLists(Context& ctx, Lines& history, Lines& queue, PackedLines& hot,
                      RequestFiles& files);
// The same, the hot list as plain lines.
void LoadRequestLists(Context& ctx, Lines& history, Lines& queue, Lines& hot, RequestFiles& files);

// Deletes the history lines from index MaxHistoryEntries on; true when there were any.
bool CutHistory(Lines& history);

// Cuts the history, then replaces History.Dat (when allowed) as a whole, through a temporary
// file. Returns whether the file was written; throws FileError when the write fails, and the
// old file stays.
bool SaveHistoryFile(Context& ctx, Lines& history, const RequestFiles& files);

// Replaces Queue.Dat (when allowed) as SaveHistoryFile replaces History.Dat.
bool SaveQueueFile(Context& ctx, const Lines& queue, const RequestFiles& files);

// The size of JoinListLines(lines), without making it.
std::uint64_t JoinedListBytes(const std::vector<std::string>& lines);

// Adds the line, as JoinListLines stores it, at the end of Queue.Dat, made durable, when the
// run may write the file and it is fileBytes long; fileBytes then counts the line too. False,
// nothing written, when the file is not of that size (or may not be written). Throws
// FileError when the write fails; the file is cut back to fileBytes.
bool AppendToQueueFile(Context& ctx, const std::string& line, const RequestFiles& files,
                       std::uint64_t& fileBytes);

// The cut, then History.Dat, then Queue.Dat, each only when allowed. Both writes are tried;
// afterwards one FileError names every failure. HotList.Dat is never written.
void SaveRequestLists(Context& ctx, Lines& history, const Lines& queue, const RequestFiles& files);

// The newest history line: the URL (trimmed, and cut at its first CR, LF or NUL), " via ",
// the server (cut the same way), " on ", the short date, " ", the long time. Inserted at
// index 0; sets LastHistoryTime and LastHistoryMonotonic; then the cut.
void AddHistoryLine(Context& ctx, Lines& history, const std::string& server,
                    const std::string& url);

// Whether some history line's URL field (the text before its first blank) equals url, ASCII
// case ignored; a line without a blank has an empty URL field.
bool HistoryHoldsURL(const Lines& history, const std::string& url);

}  // namespace zorvik

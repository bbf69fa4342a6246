// SPDX-License-Identifier: MIT
#include "records/records.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/context.h"
#include "platform/application.h"
#include "text/datetime.h"
#include "text/fileutil.h"
#include "text/lines.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// Whether anything (file, folder, ...) is at the path; a path that cannot even be looked at
// counts as present, so that its list is never written over.
bool SomethingAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

// The lines of raw up to its first NUL, at most limit of them; *lostText tells whether a line
// with text was left out (empty ones carry nothing).
std::vector<std::string> ListLines(const std::string& raw, std::size_t limit, bool* lostText) {
  // A NUL ends the list: what follows it was never part of a line the program wrote.
  const std::string_view text(raw.data(), std::min(raw.find('\0'), raw.size()));
  std::string_view line;
  std::size_t count = 0;
  for (LineCursor counter(text); count < limit && counter.next(line);) ++count;
  std::vector<std::string> lines;
  lines.reserve(count);  // no room left over from growing
  LineCursor cursor(text);
  while (lines.size() < limit && cursor.next(line)) lines.emplace_back(line);
  *lostText = false;
  while (!*lostText && cursor.next(line)) *lostText = !line.empty();
  return lines;
}

// The same lines as ListLines, kept in raw itself.
PackedLines PackedListLines(std::string raw, std::size_t limit, bool* lostText) {
  raw.resize(std::min(raw.find('\0'), raw.size()));
  const std::string_view text(raw);
  std::string_view line;
  std::size_t count = 0;
  for (LineCursor counter(text); count < limit && counter.next(line);) ++count;
  std::vector<PackedLines::Span> spans;
  spans.reserve(count);
  LineCursor cursor(text);
  while (spans.size() < limit && cursor.next(line))
    spans.push_back({static_cast<std::size_t>(line.data() - text.data()), line.size()});
  *lostText = false;
  while (!*lostText && cursor.next(line)) *lostText = !line.empty();
  return PackedLines(std::move(raw), std::move(spans));
}

void AddError(std::string& errors, const std::string& error) {
  if (!errors.empty()) errors += "; ";
  errors += error;
}

// Loads one file into list when it is there, split(raw, limit, &lostText) making its lines.
// Returns whether the run may write it; on a read error the list is untouched and the error
// text is added to errors. A file with more lines than MaxListLines gives its first ones; when
// a line with text had to be left out, the error says so and the file is not to be written, so
// that the line is not lost.
template <class List, class Split>
bool LoadOne(const std::string& path, List& list, std::string& errors, Split split) {
  if (!SomethingAt(path)) return true;
  std::string raw;
  try {
    raw = ReadFileString(path);
  } catch (const FileError& e) {
    AddError(errors, e.what());
    return false;
  }
  const std::size_t limit = MaxListLines(raw.size());
  bool lostText = false;
  list = split(std::move(raw), limit, &lostText);
  if (!lostText) return true;
  AddError(errors,
           "Too many lines, only the first " + std::to_string(limit) + " are loaded: " + path);
  return false;
}

std::vector<std::string> SplitLines(const std::string& raw, std::size_t limit, bool* lostText) {
  return ListLines(raw, limit, lostText);
}

// How much of line a list file can hold: up to its first CR, LF or NUL.
std::size_t StorableLength(std::string_view line) {
  const std::size_t end = FindLineEnd(line, 0);
  const void* nul = std::memchr(line.data(), '\0', end);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()) : end;
}

// Whether raw is exactly JoinListLines(lines), without making it: not so for a hand-written
// file (a lone CR or LF, a NUL), a torn write (a last line without its end) or lines left out.
bool IsJoinedList(std::string_view raw, const Lines& lines) {
  std::size_t at = 0;
  for (const auto& l : lines) {
    const std::string_view stored = std::string_view(l).substr(0, StorableLength(l));
    if (raw.size() - at < stored.size() + 2 || raw.compare(at, stored.size(), stored) != 0 ||
        raw.compare(at + stored.size(), 2, "\r\n") != 0)
      return false;
    at += stored.size() + 2;
  }
  return at == raw.size();
}

std::string FileOrDefault(const Context& ctx, const std::string& found, const char* name) {
  return found.empty() ? ctx.ProgramDir + name : found;
}

void WriteList(const std::string& path, const std::vector<std::string>& lines) {
  std::string why;
  if (!WriteFileAtomic(path, JoinListLines(lines), &why)) throw FileError(why + ": " + path);
}

}  // namespace

std::vector<std::string> SplitListLines(const std::string& raw) {
  bool lostText = false;
  return ListLines(raw, std::numeric_limits<std::size_t>::max(), &lostText);
}

std::size_t MaxListLines(std::size_t fileBytes) {
  // Each line is a string object (32 bytes) however short: this keeps a list within a few
  // times its file's size. The lines the program writes are far longer than this.
  constexpr std::size_t kFree = 4096, kBytesPerLine = 8;
  return kFree + fileBytes / kBytesPerLine;
}

std::string StorableLine(const std::string& line) { return line.substr(0, StorableLength(line)); }

std::uint64_t JoinedListBytes(const std::vector<std::string>& lines) {
  std::uint64_t size = 0;
  for (const auto& l : lines) size += StorableLength(l) + 2;
  return size;
}

std::string JoinListLines(const std::vector<std::string>& lines) {
  std::string out;
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  out.reserve(size);
  for (const auto& l : lines) {
    out.append(l.data(), StorableLength(l));
    out.append("\r\n", 2);
  }
  return out;
}

void LoadRequestLists(Context& ctx, Lines& history, Lines& queue, PackedLines& hot,
                      RequestFiles& files) {
  std::string errors;
  files.historyFile = FindFileNoCase(ctx.ProgramDir, HistoryFileName);
  files.historyWritable = LoadOne(files.historyFile, history, errors, SplitLines);
  files.queueFile = FindFileNoCase(ctx.ProgramDir, QueueFileName);
  files.queueBytes.reset();
  const auto queueLines = [&files](const std::string& raw, std::size_t limit, bool* lost) {
    Lines lines = ListLines(raw, limit, lost);
    if (IsJoinedList(raw, lines)) files.queueBytes = raw.size();
    return lines;
  };
  files.queueWritable = LoadOne(files.queueFile, queue, errors, queueLines);
  // The biggest list by far, and only shown: kept as the file's text.
  LoadOne(FindFileNoCase(ctx.ProgramDir, HotListFileName), hot, errors, PackedListLines);
  if (!errors.empty()) throw FileError(errors);
}

void LoadRequestLists(Context& ctx, Lines& history, Lines& queue, Lines& hot, RequestFiles& files) {
  PackedLines packed(hot);
  try {
    LoadRequestLists(ctx, history, queue, packed, files);
  } catch (const FileError&) {
    hot = packed.ToVector();
    throw;
  }
  hot = packed.ToVector();
}

bool CutHistory(Lines& history) {
  if (history.size() <= MaxHistoryEntries) return false;
  history.erase(history.begin() + static_cast<std::ptrdiff_t>(MaxHistoryEntries), history.end());
  return true;
}

bool SaveHistoryFile(Context& ctx, Lines& history, const RequestFiles& files) {
  CutHistory(history);
  if (!files.historyWritable) return false;
  WriteList(FileOrDefault(ctx, files.historyFile, HistoryFileName), history);
  return true;
}

bool SaveQueueFile(Context& ctx, const Lines& queue, const RequestFiles& files) {
  if (!files.queueWritable) return false;
  WriteList(FileOrDefault(ctx, files.queueFile, QueueFileName), queue);
  return true;
}

bool AppendToQueueFile(Context& ctx, const std::string& line, const RequestFiles& files,
                       std::uint64_t& fileBytes) {
  if (!files.queueWritable) return false;
  const std::string path = FileOrDefault(ctx, files.queueFile, QueueFileName);
  const std::string text = JoinListLines({line});
  std::string why;
  switch (AppendFileDurable(path, text, fileBytes, &why)) {
    case AppendResult::Appended:
      fileBytes += text.size();
      return true;
    case AppendResult::NotAsExpected:
      return false;
    case AppendResult::Failed:
      break;
  }
  throw FileError(why + ": " + path);
}

void SaveRequestLists(Context& ctx, Lines& history, const Lines& queue, const RequestFiles& files) {
  // A history that cannot be written must not cost the queue its file.
  std::string errors;
  try {
    SaveHistoryFile(ctx, history, files);
  } catch (const FileError& e) {
    errors = e.what();
  }
  try {
    SaveQueueFile(ctx, queue, files);
  } catch (const FileError& e) {
    errors += (errors.empty() ? "" : "; ") + std::string(e.what());
  }
  if (!errors.empty()) throw FileError(errors);
}

void AddHistoryLine(Context& ctx, Lines& history, const std::string& server,
                    const std::string& url) {
  const Clock& clock = *ctx.ports.clock;
  const double now = clock.now();
  const std::string line = Trim(StorableLine(Trim(url))) + " via " + StorableLine(server) + " on " +
                           ShortDateLongTime(clock, now);
  history.insert(history.begin(), line);
  ctx.LastHistoryTime = now;
  ctx.LastHistoryMonotonic = clock.monotonicSeconds();
  CutHistory(history);
}

bool HistoryHoldsURL(const Lines& history, const std::string& url) {
  for (const auto& line : history)
    if (SameTextNoCase(FirstWord(line), url)) return true;
  return false;
}

}  // namespace zorvik

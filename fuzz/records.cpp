// SPDX-License-Identifier: MIT
// The list files. Input: list lines cut at \xFF (any bytes), \xFF\xFF, then a raw list file
// (large ones through the "\xFF\xFE" form of Expand).
// - lines saved as the history and the queue load back as stored (each cut at its first CR,
//   LF or NUL; the history at most MaxHistoryEntries lines; a file at most MaxListLines);
// - any file loads into lines without CR, LF or NUL, which save and load back unchanged;
// - the text functions agree with the files;
// - loading takes memory in proportion to the files;
// - a queue file counts as written by the program exactly when it is.
#include "records/records.h"

#include <string>
#include <vector>

#include "common.h"
#include "core/context.h"
#include "text/readastr.h"

namespace zorvik::fuzz {
namespace {

// Large enough for the memory checks (a list costs 32 bytes a line at least).
constexpr std::size_t kMostBytes = std::size_t{256} << 10;

std::string Describe(const std::vector<std::string>& lines) {
  std::string out = std::to_string(lines.size()) + " lines:";
  for (std::size_t i = 0; i < lines.size() && i < 20; ++i) out += " " + Shown(lines[i], 80);
  return out;
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("\xFF\xFF");
  const std::string listPart = input.substr(0, cut);
  const std::string raw =
      cut == std::string::npos
          ? std::string()
          : Expand(reinterpret_cast<const std::uint8_t*>(input.data()) + cut + 2, size - cut - 2,
                   kMostBytes);
  const std::vector<std::string> lines =
      listPart.empty() ? std::vector<std::string>() : Split(listPart, '\xFF');
  const std::string shown = "lines " + Shown(listPart) + "\nfile " + Shown(raw, 1000) + "\n";

  std::vector<std::string> stored;
  for (const auto& l : lines) {
    const std::string s = StorableLine(l);
    FUZZ_CHECK(s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos &&
                   l.compare(0, s.size(), s) == 0,
               shown + "stored as " + Shown(s));
    stored.push_back(s);
  }
  const std::string text = JoinListLines(lines);
  FUZZ_CHECK(SplitListLines(text) == stored,
             shown + "joined " + Shown(text) + "\nsplit " + Describe(SplitListLines(text)));

  const std::vector<std::string> rawLines = SplitListLines(raw);
  for (const auto& l : rawLines)
    FUZZ_CHECK(l.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
               shown + "line " + Shown(l));
  FUZZ_CHECK(SplitListLines(JoinListLines(rawLines)) == rawLines, shown + Describe(rawLines));

  // Through the files of a program folder.
  static const std::string dir = FreshDir("lists");
  Context ctx;
  ctx.ProgramDir = dir;
  RequestFiles files;
  files.historyWritable = files.queueWritable = true;
  Lines history = lines, queue = lines;
  WriteFile(dir + HotListFileName, raw);
  try {
    SaveRequestLists(ctx, history, queue, files);
  } catch (const std::exception& e) {
    Fail("SaveRequestLists", shown + e.what());
  }
  Lines history2, queue2, hot2;
  RequestFiles loaded;
  std::string error;
  {
    const std::size_t fileBytes = 2 * JoinListLines(stored).size() + raw.size();
    HeapMeter meter;
    try {
      LoadRequestLists(ctx, history2, queue2, hot2, loaded);
    } catch (const FileError& e) {
      error = e.what();
    } catch (const std::exception& e) {
      Fail("LoadRequestLists", shown + e.what());
    }
    FUZZ_CHECK(meter.Held() <= 16 * fileBytes + (std::size_t{1} << 20),
               shown + "the lists hold " + std::to_string(meter.Held()) + " bytes for files of " +
                   std::to_string(fileBytes));
    FUZZ_CHECK(meter.Peak() <= 48 * fileBytes + (std::size_t{8} << 20),
               shown + "loading took " + std::to_string(meter.Peak()) + " bytes for files of " +
                   std::to_string(fileBytes));
  }
  // A file loads at most MaxListLines lines; one that had to leave out a line with text says
  // so and is not written over.
  auto load = [](const std::vector<std::string>& lines, std::size_t fileBytes, bool* lost) {
    const std::size_t limit = MaxListLines(fileBytes);
    if (lines.size() <= limit) return lines;
    for (std::size_t i = limit; i < lines.size(); ++i) *lost = *lost || !lines[i].empty();
    return std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(limit));
  };
  std::vector<std::string> cutHistory = stored;
  if (cutHistory.size() > MaxHistoryEntries) cutHistory.resize(MaxHistoryEntries);
  bool historyLost = false, queueLost = false, hotLost = false;
  const auto history3 = load(cutHistory, JoinListLines(cutHistory).size(), &historyLost);
  const auto queue3 = load(stored, JoinListLines(stored).size(), &queueLost);
  const auto hot3 = load(rawLines, raw.size(), &hotLost);
  FUZZ_CHECK(history2 == history3, shown + "history " + Describe(history2));
  FUZZ_CHECK(queue2 == queue3, shown + "queue " + Describe(queue2));
  FUZZ_CHECK(hot2 == hot3, shown + "hot list " + Describe(hot2));
  FUZZ_CHECK(error.empty() == !(historyLost || queueLost || hotLost), shown + "error " + error);
  FUZZ_CHECK(loaded.historyWritable == !historyLost && loaded.queueWritable == !queueLost,
             shown + "error " + error);
  FUZZ_CHECK(ReadFileString(loaded.queueFile) == JoinListLines(stored), shown);

  // Queue.Dat is taken as one that a line can be added to exactly when its bytes are what the
  // queue loaded from it would be written as.
  WriteFile(dir + QueueFileName, raw);
  Lines history4, queue4, hot4;
  RequestFiles again;
  try {
    LoadRequestLists(ctx, history4, queue4, hot4, again);
  } catch (const FileError&) {
    // the lines left out show in queue4
  }
  const bool asWritten = JoinListLines(queue4) == raw;
  FUZZ_CHECK(
      again.queueBytes.has_value() == asWritten && (!asWritten || *again.queueBytes == raw.size()),
      shown + "queue " + Describe(queue4));
  return 0;
}

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/filesize.h"
#include "fakes/heap.h"
#include "fakes/lines.h"
#include "records/records.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

using test::CrLfText;
using test::Numbered;

// The three lists and the permissions LoadRequestLists hands back.
struct Lists {
  Lines history, queue, hot;
  // Filled by load and read by the save functions. As constructed, before a load, it permits no
  // writing.
  RequestFiles files;
  // May throw FileError over one file when the others have been loaded, so tests go on to look at
  // the lists after a throw.
  void load(Context& ctx) { LoadRequestLists(ctx, history, queue, hot, files); }
  // Also shortens the history in memory to its first 250 lines. The hot list is not passed, as it
  // is only read.
  void save(Context& ctx) { SaveRequestLists(ctx, history, queue, files); }
};

// The list files are missing until a test writes them, and the clock moves just when a test moves
// it, so dates in history lines can be compared as text.
class RecordsTest : public ::testing::Test {
 protected:
  test::FakeEnv env;
  Lists lists;
  std::string path(const char* name) const { return env.dir.file(name); }
  std::vector<std::string> dirEntries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(env.dir.path()))
      out.push_back(e.path().filename().string());
    // A directory iterator gives names in no set order; sorting lets two snapshots be compared
    // with ==.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// File bytes -> list lines -> file bytes, for each of the list files.
struct FormatCase {
  const char* name;
  // The bytes as they lie on disk, which may include NUL.
  std::string file;
  Lines lines;
};

// Takes WithParamInterface rather than TestWithParam, because RecordsTest already brings the one
// ::testing::Test base allowed.
class ListFileFormat : public RecordsTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ListFileFormat, LoadsLineByLineAndWritesBackWithCrLf) {
  const auto& c = GetParam();
  env.dir.write(HistoryFileName, c.file);
  env.dir.write(QueueFileName, c.file);
  env.dir.write(HotListFileName, c.file);
  // A file that exists must replace what its list held, even when the file is empty; a missing
  // file leaves the list alone.
  lists.history = lists.queue = lists.hot = {"stale"};
  lists.load(env.ctx);
  EXPECT_EQ(lists.history, c.lines);
  EXPECT_EQ(lists.queue, c.lines);
  EXPECT_EQ(lists.hot, c.lines);
  EXPECT_EQ(SplitListLines(c.file), c.lines);

  lists.save(env.ctx);
  // What goes back is the normal form, not the bytes read: "a\r\nb" is written as "a\r\nb\r\n",
  // and text after a NUL is gone.
  EXPECT_EQ(env.dir.read(HistoryFileName), CrLfText(c.lines));
  EXPECT_EQ(env.dir.read(QueueFileName), CrLfText(c.lines));
  EXPECT_EQ(env.dir.read(HotListFileName), c.file) << "the hot list is never written";
}

// CR LF ends one line, and so does a CR or an LF on its own. In "a\r\r\nb" the first CR ends "a",
// the second pairs with the LF to end an empty line, and "b" is left. The first NUL ends the whole
// text. The s suffix keeps the bytes after a NUL in the literal, and the case names must be plain
// letters and digits for GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFileFormat,
    ::testing::Values(FormatCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      FormatCase{"LoneLf", "a\nb\nc\n", {"a", "b", "c"}},
                      FormatCase{"LoneCr", "a\rb\rc\r", {"a", "b", "c"}},
                      FormatCase{"NoTerminatorAfterLast", "a\r\nb", {"a", "b"}},
                      FormatCase{"OnlyCrLfIsOneEmptyLine", "\r\n", {""}},
                      FormatCase{"EmptyFileEmptyList", "", {}},
                      FormatCase{"EmptyLinesKept", "a\r\n\r\n\nb\r\n", {"a", "", "", "b"}},
                      FormatCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                      FormatCase{"CrBeforeCrLf", "a\r\r\nb", {"a", "", "b"}},
                      FormatCase{"NulEndsText", "a\r\nb\0c\r\nd\r\n"s, {"a", "b"}},
                      FormatCase{"NulFirst", "\0a\r\n"s, {}},
                      FormatCase{"HighBytesUntouched", "caf\xe9 \xff\r\n", {"caf\xe9 \xff"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RecordsTest, EmptyListWritesZeroBytes) {
  env.dir.write(HistoryFileName, "old line\r\n");
  env.dir.write(QueueFileName, "http://q/\r\n");
  lists.load(env.ctx);
  lists.history.clear();
  lists.queue.clear();
  lists.save(env.ctx);
  // Zero bytes and not a lone CR LF, which would load as one empty line.
  EXPECT_EQ(env.dir.read(HistoryFileName), "");
  EXPECT_EQ(env.dir.read(QueueFileName), "");
  EXPECT_TRUE(FileExists(path(HistoryFileName)));
}

TEST_F(RecordsTest, MissingFileLeavesItsListAlone) {
  env.dir.write(HistoryFileName, CrLfText(Numbered("h", 20)));
  lists.queue = {"kept"};
  lists.load(env.ctx);  // no Queue.Dat
  EXPECT_EQ(lists.history, Numbered("h", 20));
  EXPECT_EQ(lists.queue, Lines{"kept"});
  // A missing file may be created later, so its absence does not forbid writing.
  EXPECT_TRUE(lists.files.queueWritable);
}

TEST_F(RecordsTest, FileNamedInOtherCaseIsLoadedAndWrittenBackInPlace) {
  env.dir.write("history.dat", "http://a/ via s on d t\r\n");
  env.dir.write("QUEUE.DAT", "http://q/\r\n");
  lists.load(env.ctx);
  EXPECT_EQ(lists.history, Lines{"http://a/ via s on d t"});
  EXPECT_EQ(lists.queue, Lines{"http://q/"});
  lists.queue.push_back("http://r/");
  lists.save(env.ctx);
  // The save goes to the name found on disk. A second file in the usual spelling would leave two
  // files for one list.
  EXPECT_EQ(env.dir.read("QUEUE.DAT"), "http://q/\r\nhttp://r/\r\n");
  EXPECT_FALSE(FileExists(path(QueueFileName)));
  EXPECT_FALSE(FileExists(path(HistoryFileName)));
}

// --- the 250-line history -----------------------------------------------------------------

TEST_F(RecordsTest, The251stLineDropsTheOldest) {
  // Adds the URLs 0 to 250, one more than the history holds. The newest goes in front, so 250 is
  // first, 0 has dropped off the end and 1 is last.
  for (int i = 0; i < 251; ++i) {
    AddHistoryLine(env.ctx, lists.history, "srv@host", "http://h/" + std::to_string(i));
    env.clock.advanceSeconds(1);
  }
  ASSERT_EQ(lists.history.size(), MaxHistoryEntries);
  EXPECT_EQ(FirstWord(lists.history.front()), "http://h/250");
  EXPECT_EQ(FirstWord(lists.history.back()), "http://h/1");
}

TEST_F(RecordsTest, LongFileIsLoadedWholeAndCutAtTheNextLine) {
  const Lines old = Numbered("http://old/", 300);
  env.dir.write(HistoryFileName, CrLfText(old));
  lists.load(env.ctx);
  // Loading does not cut: all 300 lines are in memory until a line is added or the lists are
  // saved.
  ASSERT_EQ(lists.history, old);

  AddHistoryLine(env.ctx, lists.history, "srv@host", "http://new/");
  ASSERT_EQ(lists.history.size(), 250u);
  EXPECT_EQ(FirstWord(lists.history[0]), "http://new/");
  // The new line takes one of the 250 places, which leaves room for the first 249 old ones.
  EXPECT_EQ(Lines(lists.history.begin() + 1, lists.history.end()),
            Lines(old.begin(), old.begin() + 249));
}

TEST_F(RecordsTest, ShutdownWritesTheFirst250Lines) {
  const Lines old = Numbered("http://old/", 300);
  env.dir.write(HistoryFileName, CrLfText(old));
  lists.load(env.ctx);
  lists.save(env.ctx);
  const Lines first(old.begin(), old.begin() + 250);
  // The cut is made in the list itself as well as in the file.
  EXPECT_EQ(lists.history, first);
  EXPECT_EQ(env.dir.read(HistoryFileName), CrLfText(first));
}

TEST_F(RecordsTest, CutTellsWhetherItCutAnything) {
  // Exactly 250 lines is still within the limit, so nothing is cut and the answer is false.
  lists.history = Numbered("l", 250);
  EXPECT_FALSE(CutHistory(lists.history));
  lists.history = Numbered("l", 300);
  EXPECT_TRUE(CutHistory(lists.history));
  EXPECT_EQ(lists.history, Numbered("l", 250));
}

TEST_F(RecordsTest, HugeHistoryIsCutInLinearTime) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "http://h/" + std::to_string(i) + " via s on d t\r\n";
  env.dir.write(HistoryFileName, text);
  const auto start = std::chrono::steady_clock::now();
  lists.load(env.ctx);
  EXPECT_EQ(lists.history.size(), 200000u);
  AddHistoryLine(env.ctx, lists.history, "s", "http://new/");
  EXPECT_EQ(lists.history.size(), 250u);
  // The new line pushed the old ones down by one, so index 249 holds what was at 248.
  EXPECT_EQ(FirstWord(lists.history[249]), "http://h/248");
  const auto took = std::chrono::steady_clock::now() - start;
  // Line-by-line deletion would move some 10^10 strings here.
  EXPECT_LT(took, std::chrono::seconds(10));
}

// --- hostile list files: a list keeps a few times its file's size at most --------------------

using test::HeapInUse;

std::string Repeated(const std::string& unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST_F(RecordsTest, LineFeedsLoadAsEmptyLinesUpToTheLimit) {
  const std::string file(std::size_t{1} << 20, '\n');
  // The number of lines a list may hold depends on the size of its file, so a file of bare line
  // ends cannot take up far more memory than its own size.
  const std::size_t limit = MaxListLines(file.size());
  // For this file of 1048576 bytes the limit must lie under 262144 lines; otherwise the test would
  // not show that lines are left out.
  ASSERT_LT(limit, file.size() / 4);
  for (const char* name : {HistoryFileName, QueueFileName, HotListFileName})
    env.dir.write(name, file);
  // Taken after the files are written and before the load, so the difference is what the three
  // lists and the load itself keep.
  const auto before = HeapInUse();
  lists.load(env.ctx);  // nothing with text is left out: no error
  const auto after = HeapInUse();
  for (const Lines* l : {&lists.history, &lists.queue, &lists.hot}) {
    EXPECT_EQ((*l).size(), limit);
    EXPECT_TRUE(std::all_of((*l).begin(), (*l).end(), [](auto& i) { return i.empty(); }));
  }
  // A string object for each line feed took 32 times the file for each list.
  if (before && after) {
    // Five times the file for each of three lists, which is 15 MiB here.
    EXPECT_LT(*after - *before, std::size_t{3} * 5 * file.size());
  }
  EXPECT_TRUE(lists.files.historyWritable);
  EXPECT_TRUE(lists.files.queueWritable);
  lists.save(env.ctx);
  EXPECT_EQ(env.dir.read(QueueFileName), Repeated("\r\n", limit));
  // The history is held to 250 lines on top of the limit by size, while the queue is written with
  // every line that was loaded.
  EXPECT_EQ(env.dir.read(HistoryFileName), Repeated("\r\n", MaxHistoryEntries));
}

TEST_F(RecordsTest, LineWithTextPastTheLimitIsReportedAndKeepsItsFile) {
  // The most one-letter lines that still load whole.
  std::size_t fit = 1;
  while (MaxListLines(2 * (fit + 1)) >= fit + 1) ++fit;
  struct Row {
    const char* name;
    std::string file;
    // Whether every line with text fits, in which case load must not throw.
    bool whole;
  };
  // A line "a\n" takes two bytes, so fit lines make a file of 2 * fit bytes. One line more goes
  // past the limit for its own size. The last row has one line with text behind 1048576 empty
  // ones, and losing that line has to be reported too.
  const Row rows[] = {
      {"AtTheLimit", Repeated("a\n", fit), true},
      {"OneLineMore", Repeated("a\n", fit + 1), false},
      {"OneLetterLines", Repeated("a\n", std::size_t{1} << 19), false},
      {"TextAfterLineFeeds", std::string(std::size_t{1} << 20, '\n') + "http://q/\r\n", false},
  };
  for (const Row& r : rows) {
    env.dir.write(QueueFileName, r.file);
    Lists l;
    try {
      l.load(env.ctx);
      // Reached when load did not throw, and the catch below when it did, so between them each row
      // is checked for the right outcome.
      EXPECT_TRUE(r.whole) << r.name << ": no error";
    } catch (const FileError& e) {
      EXPECT_FALSE(r.whole) << r.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(QueueFileName), std::string::npos) << e.what();
    }
    // Even after an error the list holds the lines up to the limit, so the program can still work
    // with them.
    EXPECT_EQ(l.queue.size(), std::min(SplitListLines(r.file).size(), MaxListLines(r.file.size())))
        << r.name;
    // Clearing this flag protects the file: the shortened list would otherwise replace it at the
    // next save. The history's flag must not change.
    EXPECT_EQ(l.files.queueWritable, r.whole) << r.name;
    EXPECT_TRUE(l.files.historyWritable) << r.name;
    l.queue.push_back("http://new/");
    l.save(env.ctx);
    // In the row that loaded whole, the save has rightly rewritten the file with the added line,
    // so there is nothing to compare.
    if (!r.whole) {
      EXPECT_TRUE(env.dir.read(QueueFileName) == r.file) << r.name << ": the file is kept";
    }
  }
}

// --- the history line -----------------------------------------------------------------------

TEST_F(RecordsTest, HistoryLineHoldsTrimmedURLServerDateAndTime) {
  // The whole part counts days and the fraction is the time of day: .75 of 24 hours is 18:00.
  env.clock.nowDays = 45000.75;  // 15/03/2023 18:00:00
  env.clock.mono = 4321.5;
  AddHistoryLine(env.ctx, lists.history, "webmail@bymail.example", " \t http://host/page \r\n");
  ASSERT_EQ(lists.history.size(), 1u);
  EXPECT_EQ(lists.history[0], "http://host/page via webmail@bymail.example on 15/03/2023 18:00:00");
  // Adding a line also notes both clocks in the context, the date as well as the monotonic time.
  EXPECT_DOUBLE_EQ(env.ctx.LastHistoryTime, 45000.75);
  EXPECT_DOUBLE_EQ(env.ctx.LastHistoryMonotonic, 4321.5);
}

TEST_F(RecordsTest, NewestLineGoesOnTop) {
  lists.history = {"http://old/ via s on d t"};
  AddHistoryLine(env.ctx, lists.history, "s", "http://new/");
  ASSERT_EQ(lists.history.size(), 2u);
  EXPECT_EQ(FirstWord(lists.history[0]), "http://new/");
  EXPECT_EQ(lists.history[1], "http://old/ via s on d t");
}

TEST_F(RecordsTest, LineBreakInsideURLOrServerIsCutSoTheFileRoundTrips) {
  AddHistoryLine(env.ctx, lists.history, "srv@host\r\nRCPT TO:<x>", "http://a/ \rinjected via x");
  // The server is cut at its CR and the URL at its own, with the blank before that trimmed. Left
  // in, the rest would come back as a separate line at the next load.
  EXPECT_EQ(lists.history[0], "http://a/ via srv@host on 15/03/2023 12:00:00");
  // The length 14 counts nine characters of URL, the NUL and "tail"; without it the string would
  // stop at the NUL.
  lists.queue = {"http://q/\nsecond", "http://r/", std::string("http://n/\0tail", 14)};
  // No load has run in this test, so the permissions are set by hand; without them the save would
  // write nothing.
  lists.files.historyWritable = lists.files.queueWritable = true;
  lists.save(env.ctx);
  EXPECT_EQ(env.dir.read(QueueFileName), "http://q/\r\nhttp://r/\r\nhttp://n/\r\n");

  Lists again;
  again.load(env.ctx);
  EXPECT_EQ(again.history, lists.history);
  EXPECT_EQ(again.queue, (Lines{"http://q/", "http://r/", "http://n/"}));
}

// Each line is stored up to its first CR, LF or NUL, wherever in a long line that is.
TEST(ListFileText, EachLineEndsWithCrLfAndIsCutAtWhatTheFileCannotHold) {
  const std::string x20(20, 'x');
  // In the last row, 8D and 8A are CR and LF with the top bit set, and must not be taken for line
  // ends.
  const struct Row {
    const char* name;
    Lines lines;
    std::string file;
  } rows[] = {
      {"NoLines", {}, ""},
      {"EmptyLines", {"", ""}, "\r\n\r\n"},
      {"Plain", {"http://a/", x20 + x20}, "http://a/\r\n" + x20 + x20 + "\r\n"},
      {"CrLate", {x20 + "\rtail"}, x20 + "\r\n"},
      {"LfFirst", {"\n" + x20}, "\r\n"},
      {"NulBeforeLf", {x20.substr(5) + std::string(1, '\0') + x20 + "\n"}, x20.substr(5) + "\r\n"},
      {"LfBeforeNul", {x20 + "\n" + std::string(1, '\0')}, x20 + "\r\n"},
      {"HighBytesKept", {"\x8D\x8A" + x20 + "\xFF"}, "\x8D\x8A" + x20 + "\xFF\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(JoinListLines(r.lines), r.file);
    // StorableLine and JoinListLines must cut at the same place, so that one line put through
    // either gives the same text.
    for (const auto& line : r.lines) EXPECT_EQ(StorableLine(line) + "\r\n", JoinListLines({line}));
  }
}

struct HoldsCase {
  const char* name;
  Lines history;
  std::string url;
  bool holds;
};

// Needs no folder or clock, as the function under test works on the list alone.
class HistoryHolds : public ::testing::TestWithParam<HoldsCase> {};

TEST_P(HistoryHolds, ComparesTheURLFieldIgnoringCase) {
  EXPECT_EQ(HistoryHoldsURL(GetParam().history, GetParam().url), GetParam().holds);
}

// The URL field runs up to the first blank and must match whole, so neither a prefix nor a longer
// URL counts. A line without a blank has no such field and does not match even when its text is
// equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryHolds,
    ::testing::Values(
        HoldsCase{"SameCase", {"http://a/ via s on d t"}, "http://a/", true},
        HoldsCase{"OtherCase", {"HTTP://Host/Page via s on d t"}, "http://host/page", true},
        HoldsCase{
            "LaterLine", {"http://x/ via s on d t", "http://a/ via s on d t"}, "http://A/", true},
        HoldsCase{"PrefixOnly", {"http://a/b via s on d t"}, "http://a/", false},
        HoldsCase{"LongerURL", {"http://a/ via s on d t"}, "http://a/b", false},
        HoldsCase{"NoBlankNeverMatches", {"http://a/"}, "http://a/", false},
        HoldsCase{"OnlyTheFirstWordCounts", {"x http://a/ via s"}, "http://a/", false},
        HoldsCase{"EmptyHistory", {}, "http://a/", false}),
    [](const auto& row) { return std::string(row.param.name); });

// --- which files may be written ---------------------------------------------------------------

TEST_F(RecordsTest, MissingFilesMayBeCreated) {
  lists.load(env.ctx);
  EXPECT_TRUE(lists.files.historyWritable);
  EXPECT_TRUE(lists.files.queueWritable);
  AddHistoryLine(env.ctx, lists.history, "s", "http://a/");
  lists.save(env.ctx);
  EXPECT_EQ(env.dir.read(HistoryFileName), lists.history[0] + "\r\n");
  // The queue's file is created even for an empty list, with zero bytes.
  EXPECT_EQ(env.dir.read(QueueFileName), "");
  EXPECT_FALSE(FileExists(path(HotListFileName)));
}

TEST_F(RecordsTest, UnreadableFileIsNeverWrittenOverAndTheOthersStillLoad) {
  // A folder where History.Dat should be: there, but not readable as a list.
  std::filesystem::create_directory(path(HistoryFileName));
  // The file inside would be lost if a save removed or replaced the folder, so reading it back
  // later proves that nothing touched it.
  env.dir.write("History.Dat/keep", "precious");
  env.dir.write(QueueFileName, "http://q/\r\n");
  env.dir.write(HotListFileName, "hot\r\n");
  // The error comes out after the other two lists have been loaded, as the checks below show.
  EXPECT_THROW(lists.load(env.ctx), FileError);
  EXPECT_FALSE(lists.files.historyWritable);
  EXPECT_TRUE(lists.files.queueWritable);
  EXPECT_EQ(lists.queue, Lines{"http://q/"});
  EXPECT_EQ(lists.hot, Lines{"hot"});

  AddHistoryLine(env.ctx, lists.history, "s", "http://a/");
  // A write that is not permitted returns false; FileError is kept for a write that was tried and
  // failed.
  EXPECT_FALSE(SaveHistoryFile(env.ctx, lists.history, lists.files));
  lists.queue.push_back("http://r/");
  // Passes over the history without an error and still writes the queue.
  EXPECT_NO_THROW(lists.save(env.ctx));
  EXPECT_EQ(env.dir.read("History.Dat/keep"), "precious");
  EXPECT_EQ(env.dir.read(QueueFileName), "http://q/\r\nhttp://r/\r\n");
}

TEST_F(RecordsTest, NothingIsWrittenWithoutALoad) {
  env.dir.write(HistoryFileName, "old\r\n");
  // Permissions as they stand before a load: with them the lists in memory, which never took in
  // the files, cannot replace what is on disk.
  RequestFiles none;
  lists.history = {"new"};
  lists.queue = {"new"};
  EXPECT_FALSE(SaveHistoryFile(env.ctx, lists.history, none));
  EXPECT_FALSE(SaveQueueFile(env.ctx, lists.queue, none));
  SaveRequestLists(env.ctx, lists.history, lists.queue, none);
  EXPECT_EQ(env.dir.read(HistoryFileName), "old\r\n");
  EXPECT_FALSE(FileExists(path(QueueFileName)));
}

// --- failed writes ------------------------------------------------------------------------------

TEST_F(RecordsTest, MissingProgramDirThrowsAndCreatesNothing) {
  env.ctx.ProgramDir = env.dir.path() + "gone/";
  // A missing folder looks like missing files, so the load succeeds and permits writing. The
  // trouble first shows at the save.
  lists.load(env.ctx);
  lists.queue = {"http://q/"};
  EXPECT_THROW(SaveQueueFile(env.ctx, lists.queue, lists.files), FileError);
  EXPECT_THROW(lists.save(env.ctx), FileError);
  EXPECT_FALSE(std::filesystem::exists(env.ctx.ProgramDir));
}

TEST_F(RecordsTest, HistoryThatCannotBeWrittenStillLetsTheQueueBeWritten) {
  env.dir.write(HistoryFileName, "old\r\n");
  lists.load(env.ctx);
  // Swapped for a folder after the load, so the permission still stands and it is the write itself
  // that fails.
  std::filesystem::remove(path(HistoryFileName));
  std::filesystem::create_directory(path(HistoryFileName));
  env.dir.write("History.Dat/keep", "precious");
  lists.queue = {"http://q/"};
  try {
    lists.save(env.ctx);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(HistoryFileName), std::string::npos) << e.what();
  }
  EXPECT_EQ(env.dir.read("History.Dat/keep"), "precious");
  // The queue was written although the save threw over the history, so the error is held back
  // until both files have been tried.
  EXPECT_EQ(env.dir.read(QueueFileName), "http://q/\r\n");
}

TEST_F(RecordsTest, FailedWriteThrowsAndLeavesTheOldFile) {
  const std::string old = CrLfText({"http://old/ via s on d t"});
  env.dir.write(HistoryFileName, old);
  env.dir.write(QueueFileName, "http://q/\r\n");
  lists.load(env.ctx);
  // The folder's names before the failing writes, to show afterwards that they added and removed
  // nothing.
  const auto before = dirEntries();
  for (int i = 0; i < 100; ++i) AddHistoryLine(env.ctx, lists.history, "s", "http://new/");
  for (int i = 0; i < 100; ++i) lists.queue.push_back("http://queued/" + std::to_string(i));
  {
    // Holds files to 64 bytes until the block ends, while each list now has at least a hundred
    // lines, so neither write can finish.
    const test::FileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    EXPECT_THROW(SaveHistoryFile(env.ctx, lists.history, lists.files), FileError);
    EXPECT_THROW(SaveQueueFile(env.ctx, lists.queue, lists.files), FileError);
  }
  // The old file is whole, not cut short or half written: a failed write must not cost what was
  // there before.
  EXPECT_EQ(env.dir.read(HistoryFileName), old);
  EXPECT_EQ(env.dir.read(QueueFileName), "http://q/\r\n");
  EXPECT_EQ(dirEntries(), before) << "no temporary file is left behind";
}

// --- changes survive a run that never shuts down ---------------------------------------------

TEST_F(RecordsTest, ChangeWrittenAtOnceSurvivesACrash) {
  env.dir.write(QueueFileName, "http://first/\r\n");
  lists.load(env.ctx);
  lists.queue.push_back("http://second/");
  // True means that the file was written, as against refused for want of permission.
  ASSERT_TRUE(SaveQueueFile(env.ctx, lists.queue, lists.files));
  AddHistoryLine(env.ctx, lists.history, "srv@host", "http://sent/");
  ASSERT_TRUE(SaveHistoryFile(env.ctx, lists.history, lists.files));
  // No SaveRequestLists: the run ends here. The next run starts from the files.

  Context next;
  // The next run shares just the ports and the folder with the first, so whatever it finds must
  // have come from the files.
  next.ports = env.ctx.ports;
  next.ProgramDir = env.ctx.ProgramDir;
  Lists restarted;
  restarted.load(next);
  EXPECT_EQ(restarted.queue, (Lines{"http://first/", "http://second/"}));
  // The history line comes back exactly as it was built, date and time included.
  EXPECT_EQ(restarted.history, lists.history);
  EXPECT_TRUE(restarted.files.queueWritable);
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "diag/writefile.h"
#include "fakes/fakes.h"
#include "text/datetime.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

// The fixture builds a new FakeEnv for every test, so a log, a clock or a shown dialog does not
// carry over from one test to the next.
class Diag : public ::testing::Test {
 protected:
  test::FakeEnv env;
  std::string logFile() const { return env.dir.file("DebugLog.Txt"); }
};

TEST_F(Diag, LogLineLayout) {
  // The clock counts days from 30/12/1899 with the time of day as the fraction: day 36150 is
  // 21/12/1998, and 50587 of 86400 seconds is 14:03:07.
  env.clock.nowDays = 36150 + (14.0 * 3600 + 3 * 60 + 7) / 86400.0;
  WriteDebugLog(env.ctx, "Started Zorvik");
  EXPECT_EQ(env.log(), "21/12/1998 14:03:07: Started Zorvik\r\n");
  env.ctx.StepMarker = 91901;
  LogStepMarker(env.ctx);
  // logLines() gives the lines without their stamps, while log() gives the raw bytes with the
  // stamps and "\r\n".
  EXPECT_EQ(env.logLines().back(), "LPS 91901");
}

TEST_F(Diag, EachLineStampsTheClockAndTheLayoutOfItsOwnTime) {
  WriteDebugLog(env.ctx, "a");
  WriteDebugLog(env.ctx, "b");  // the same millisecond
  // Index 2 is March, counted from January as 0. The clock itself stands still here, so a stamp
  // kept by time alone would print the old layout again.
  env.clock.layout.monthNames[2] = "Mars";
  env.clock.layout.shortDate = "d MMMM yyyy";
  WriteDebugLog(env.ctx, "c");
  env.clock.layout.monthNames[2] = "März";  // a name alone changes the text
  WriteDebugLog(env.ctx, "d");
  env.clock.nowDays += 1.0 / 86400;
  WriteDebugLog(env.ctx, "e");
  EXPECT_EQ(env.log(),
            "15/03/2023 12:00:00: a\r\n15/03/2023 12:00:00: b\r\n15 Mars 2023 12:00:00: c\r\n"
            "15 März 2023 12:00:00: d\r\n15 März 2023 12:00:01: e\r\n");
}

// What another process (or the user) may do to the log between two lines of this run.
TEST(DebugLogFile, EachLineReachesTheFileThatHasTheNameNow) {
  const std::string stamp = "15/03/2023 12:00:00: ";
  // A case writes "one", runs between on the same folder, writes "two" and compares the whole file
  // with after.
  struct Case {
    const char* name;
    std::function<void(test::FakeEnv&)> between;
    std::string after;
  };
  const Case cases[] = {
      {"nothing", [](test::FakeEnv&) {}, stamp + "one\r\n" + stamp + "two\r\n"},
      {"another writer",
       [](test::FakeEnv& env) {
         // This second context gets a folder but no clock, so its line is expected with nothing
         // before the ": ".
         Context other;
         other.ProgramDir = env.ctx.ProgramDir;
         WriteDebugLog(other, "tray");
       },
       stamp + "one\r\n: tray\r\n" + stamp + "two\r\n"},
      {"replaced by a trim",
       [](test::FakeEnv& env) {
         env.dir.write("new", "kept\r\n");
         // rename() puts a different file under the log's name. A writer that kept the first file
         // open would send "two" to the replaced file, and the line would be missing here.
         ASSERT_EQ(std::rename(env.dir.file("new").c_str(), env.dir.file("DebugLog.Txt").c_str()),
                   0);
       },
       "kept\r\n" + stamp + "two\r\n"},
      {"removed", [](test::FakeEnv& env) { std::filesystem::remove(env.dir.file("DebugLog.Txt")); },
       stamp + "two\r\n"},
      {"cut in place", [](test::FakeEnv& env) { env.dir.write("DebugLog.Txt", "x\r\n"); },
       "x\r\n" + stamp + "two\r\n"},
      {"moved away",
       [](test::FakeEnv& env) {
         // With the log renamed away, the next line has to create a new file under the old name;
         // "one" stays behind in "old".
         ASSERT_EQ(std::rename(env.dir.file("DebugLog.Txt").c_str(), env.dir.file("old").c_str()),
                   0);
       },
       stamp + "two\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEnv env;
    WriteDebugLog(env.ctx, "one");
    EXPECT_EQ(env.log(), stamp + "one\r\n");  // in the file before the call returns
    c.between(env);
    WriteDebugLog(env.ctx, "two");
    EXPECT_EQ(env.log(), c.after);
  }
}

TEST_F(Diag, ALoggedLineOutlivesAKill) {
  // The child works on a copy of env but on the same folder on disk, so the parent can read what
  // it logged. SIGKILL runs no destructors and flushes no buffers: a line still held in the
  // process would be lost.
  const pid_t pid = ::fork();
  if (pid == 0) {
    WriteDebugLog(env.ctx, "one");
    WriteDebugLog(env.ctx, "two");
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The status starts as 0, which does not count as a death by signal, so a child that was never
  // started or that ended by itself fails here.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(env.logLines(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(Diag, LogLineInTheLocalesLayoutWithoutItsZone) {
  env.clock.layout.shortDate = "d/M/yy";
  env.clock.layout.longTime = "H:mm:ss (t)";
  // Day 46380 is 24/12/2026 and the fraction is 2:09:46. The single H leaves the hour without a
  // leading zero, and " (t)" goes with its space and brackets.
  env.clock.nowDays = 46380 + (2 * 3600 + 9 * 60 + 46) / 86400.0;
  WriteDebugLog(env.ctx, "Started Zorvik");
  EXPECT_EQ(env.log(), "24/12/26 2:09:46: Started Zorvik\r\n");
}

TEST(DateStyle, TheZoneGoesWithWhatHoldsIt) {
  // The separator or brackets that serve the zone alone go with it: "h:mm:ss AP, t" loses the
  // comma too. A t inside quotes is text and stays, and a pattern that is nothing but the zone
  // becomes empty.
  const std::pair<std::string, std::string> cases[] = {
      {"HH:mm:ss t", "HH:mm:ss"},
      {"H:mm:ss (t)", "H:mm:ss"},
      {"Bh:mm:ss [t]", "Bh:mm:ss"},
      {"t HH:mm:ss", "HH:mm:ss"},
      {"h:mm:ss AP, t", "h:mm:ss AP"},
      {"HH:mm:ss tttt", "HH:mm:ss"},
      {"HH:mm:ss\u00a0t", "HH:mm:ss"},
      {"HH:mm:ss\uff08t\uff09", "HH:mm:ss"},
      {"H:mm:ss '\u0447'. t", "H:mm:ss '\u0447'."},
      {"(HH:mm:ss t)", "(HH:mm:ss)"},  // the brackets hold more than the zone
      {"HH 'at' t mm", "HH 'at' mm"},  // quoted letters are text
      {"'it''s' HH:mm", "'it''s' HH:mm"},
      {"HH:mm:ss", "HH:mm:ss"},
      {"t", ""},
  };
  for (const auto& [pattern, without] : cases)
    EXPECT_EQ(WithoutTimeZone(pattern), without) << pattern;
}

TEST(DateStyle, PatternLettersAndNames) {
  DateTimeLayout layout;
  layout.am = "a.m.";
  layout.pm = "p.m.";
  // The quarter second is 250 ms: zzz prints it as 250, while a single z drops the trailing zero
  // and prints 25.
  const double t = 46380 + (14 * 3600 + 9 * 60 + 46.25) / 86400.0;  // Thursday
  // The case of the AM/PM letters picks the case of the text: AP gives "P.M.", ap gives "p.m." and
  // aP leaves the layout's own. H stays on 24 hours beside such a mark; h turns to 12 hours only
  // with one, and B counts as one.
  const std::pair<std::string, std::string> cases[] = {
      {"d/M/yy", "24/12/26"},
      {"dd.MM.yyyy", "24.12.2026"},
      {"ddd d MMM yyyy", "Thu 24 Dec 2026"},
      {"dddd, d MMMM yyyy", "Thursday, 24 December 2026"},
      {"h:mm:ss AP", "2:09:46 P.M."},
      {"hh:mm ap", "02:09 p.m."},
      {"h:mm aP", "2:09 p.m."},  // as the locale writes it
      {"H:mm A", "14:09 P.M."},
      {"h:mm", "14:09"},  // no AM/PM text: the hour counts to 23
      {"Bh:mm", "p.m.2:09"},
      {"HH.mm.ss.zzz", "14.09.46.250"},
      {"s,z", "46,25"},
      {"'o''clock' HH", "o'clock 14"},
      {"HH''mm", "14'09"},
      {"HH:mm:ss (t)", "14:09:46"},
      {"yy-'d'-dd", "26-d-24"},
  };
  for (const auto& [pattern, text] : cases)
    EXPECT_EQ(FormatDateTime(pattern, layout, t), text) << pattern;
}

TEST(DateStyle, DateAndTimeRollOverTogether) {
  const DateTimeLayout layout;  // dd/MM/yyyy and HH:mm:ss
  // Date and time are formatted by two separate calls from the same t, so this shows whether both
  // round it in the same way.
  auto stamp = [&](double t) {
    return FormatDateTime(layout.shortDate, layout, t) + " " +
           FormatDateTime(layout.longTime, layout, t);
  };
  // A tenth of a millisecond before midnight rounds up to the next day, and the date must move
  // with the time. At 0.4 s before midnight the time is 23:59:59.6, whose seconds are cut and not
  // rounded.
  EXPECT_EQ(stamp(46380 + (86400 - 0.0001) / 86400.0), "25/12/2026 00:00:00");
  EXPECT_EQ(stamp(46380 + (86400 - 0.4) / 86400.0), "24/12/2026 23:59:59");
  EXPECT_EQ(stamp(36585.5), "29/02/2000 12:00:00");
  EXPECT_EQ(stamp(0), "30/12/1899 00:00:00");
  // A value that is not a number, or is far out of range, gives the same text as day 0 instead of
  // failing.
  EXPECT_EQ(stamp(std::nan("")), "30/12/1899 00:00:00");
  EXPECT_EQ(stamp(1e300), "30/12/1899 00:00:00");
  const DateTimeLayout midnight{.longTime = "h:mm AP"};
  // On the 12-hour clock both hour 0 and hour 12 print as 12, so only the AM/PM text tells
  // midnight from noon.
  EXPECT_EQ(FormatDateTime(midnight.longTime, midnight, 46380.0), "12:00 AM");
  EXPECT_EQ(FormatDateTime(midnight.longTime, midnight, 46380.5), "12:00 PM");
}

TEST(DateStyle, NumbersKeepTheirWidthFarFromNow) {
  DateTimeLayout layout;
  layout.shortDate = "d/M/yy yyyy";
  // yyyy pads to four places and yy takes the last two digits: the year 987 gives "0987" and "87".
  // For the year -45 the sign uses one of the four places, which leaves "-045".
  const std::pair<double, std::string> cases[] = {
      {-333307, "7/6/87 0987"},
      {-692073, "1/3/05 0005"},
      {-710323, "14/3/-45 -045"},  // before the year 1: the sign counts in the width
      {-1e6, "2/2/-38 -838"},
  };
  for (const auto& [days, text] : cases)
    EXPECT_EQ(FormatDateTime(layout.shortDate, layout, days), text) << days;
}

// One cache through the rows in turn: each row must get its own time's text.
TEST(DateStyle, AKeptStampServesOnlyItsOwnSecond) {
  test::FakeClock clock;
  clock.layout.shortDate = "dd/MM/yyyy";
  constexpr double s = 1.0 / 86400;
  // The order of the rows matters, since each follows the stamp kept from the row before. Half a
  // second before and half a second after day 0 both become 0 when cut toward zero, yet they
  // belong to different days, so the second must be found by rounding down.
  const struct {
    double days;
    const char* longTime;
    const char* text;
  } rows[] = {
      {-0.5 * s, "HH:mm:ss", "29/12/1899 23:59:59"},
      {0.5 * s, "HH:mm:ss", "30/12/1899 00:00:00"},  // across midnight before the epoch
      {0.9 * s, "HH:mm:ss", "30/12/1899 00:00:00"},
      {1.0 * s, "HH:mm:ss", "30/12/1899 00:00:01"},
      {1.001 * s, "HH:mm:ss.zzz", "30/12/1899 00:00:01.001"},
      {1.002 * s, "HH:mm:ss.zzz", "30/12/1899 00:00:01.002"},
      {1.002 * s, "HH:mm:ss 'z'", "30/12/1899 00:00:01 z"},
      {1e300, "HH:mm:ss", "30/12/1899 00:00:00"},
      {1.5 * s, "HH:mm:ss", "30/12/1899 00:00:01"},
  };
  // The cache is made outside the loop on purpose; a new one for each row would have nothing kept
  // and the test would prove nothing. The two .zzz rows share a second but differ by a
  // millisecond, so a layout that shows milliseconds cannot reuse the text.
  StampCache cache;
  for (const auto& r : rows) {
    clock.layout.longTime = r.longTime;
    EXPECT_EQ(cache.Stamp(clock, r.days), r.text) << r.days << " " << r.longTime;
  }
}

// A kept stamp must not outlive a change to any text its layout shows, within one second.
TEST(DateStyle, AKeptStampFollowsEachTextItsLayoutShows) {
  // Each row changes one text of the layout while the time stands still. Index 2 is March in the
  // month lists and Wednesday in the day lists, which therefore begin with Monday. The last row
  // changes the pattern itself instead of a name.
  const struct {
    const char* shortDate;
    const char* longTime;
    void (*change)(DateTimeLayout&);
    const char* before;
    const char* after;
  } rows[] = {
      {"d MMM", "HH:mm", [](DateTimeLayout& l) { l.shortMonthNames[2] = "mrt"; }, "15 Mar 12:00",
       "15 mrt 12:00"},
      {"d MMMM", "HH:mm", [](DateTimeLayout& l) { l.monthNames[2] = "maart"; }, "15 March 12:00",
       "15 maart 12:00"},
      {"ddd d", "HH:mm", [](DateTimeLayout& l) { l.shortDayNames[2] = "wo"; }, "Wed 15 12:00",
       "wo 15 12:00"},
      {"dddd d", "HH:mm", [](DateTimeLayout& l) { l.dayNames[2] = "woensdag"; },
       "Wednesday 15 12:00", "woensdag 15 12:00"},
      {"d/M", "h:mm AP", [](DateTimeLayout& l) { l.pm = "nm"; }, "15/3 12:00 PM", "15/3 12:00 NM"},
      {"d/M", "H:mm", [](DateTimeLayout& l) { l.longTime = "H.mm"; }, "15/3 12:00", "15/3 12.00"},
  };
  for (const auto& r : rows) {
    test::FakeClock clock;  // 15/03/2023 12:00:00, a Wednesday
    clock.layout.shortDate = r.shortDate;
    clock.layout.longTime = r.longTime;
    StampCache cache;
    // This first call fills the cache. Without it the second call would format afresh and pass
    // even if the change went unnoticed.
    EXPECT_EQ(cache.Stamp(clock, clock.nowDays), r.before);
    r.change(clock.layout);
    EXPECT_EQ(cache.Stamp(clock, clock.nowDays), r.after) << r.shortDate << " " << r.longTime;
  }
}

TEST_F(Diag, UnwritableLogThrowsToTheCaller) {
  env.ctx.ProgramDir = env.dir.file("missing/");
  // WriteDebugLog does not create a missing folder and leaves the error to its caller.
  // AppException and WriteFileString, tested below, must cope with that themselves.
  EXPECT_THROW(WriteDebugLog(env.ctx, "x"), FileError);
}

struct TrimCase {
  const char* name;
  std::string before;
  std::string after;  // without the "Log trimmed" line
};

// Diag supplies the environment and WithParamInterface the row, so every row runs as a test of its
// own with a new folder.
class TrimTest : public Diag, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimTest, KeepsTheTailFromAWholeLine) {
  const auto& c = GetParam();
  if (c.before != "<none>") env.dir.write("DebugLog.Txt", c.before);
  TrimDebugLog(env.ctx);
  const std::string log = env.log();
  const std::string tail = "Log trimmed\r\n";
  // The sizes are unsigned: on a log shorter than the tail, the subtraction below would wrap round
  // to a huge position, so the test has to stop here.
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  // What stands before the new line: its date and time begin right after the kept text.
  const std::string kept =
      log.substr(0, log.size() - tail.size() - std::string("15/03/2023 12:00:00: ").size());
  EXPECT_EQ(kept, c.after);
  EXPECT_TRUE(env.dialogs.shown.empty());
}

// Both ends are included: Lines(1, 5) gives five lines of 30 characters. At 150 characters they
// are far below the size limit, so the first line lost in the trim is not lost for size.
std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + " of the log, some text\r\n";
  return s;
}

std::string BigLogTail() {
  std::string big;
  for (int i = 0; big.size() < 100000; ++i)
    big += "entry " + std::to_string(i) + " xxxxxxxxxxxxxxxxxxxx\r\n";
  // The trim keeps one character more than its limit of 32000. This cut usually falls inside a
  // line, so the next step drops everything through the first line break and the result begins
  // with a whole line.
  std::string tail = big.substr(big.size() - 32001);
  return tail.substr(tail.find('\n') + 1);
}

// The text must stay the same as the one built in BigLogTail, which computes the expected end from
// its own copy. The loop stops after a whole entry, once 100000 characters are reached.
std::string BigLog() {
  std::string big;
  for (int i = 0; big.size() < 100000; ++i)
    big += "entry " + std::to_string(i) + " xxxxxxxxxxxxxxxxxxxx\r\n";
  return big;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    ::testing::Values(TrimCase{"FiveShortLinesLoseTheFirst", Lines(1, 5), Lines(2, 5)},
                      TrimCase{"SingleLineStays", "only line\r\n", "only line\r\n"},
                      TrimCase{"NoFileGivesEmpty", "<none>", ""},
                      TrimCase{"BigLogKeepsLast32001FromALine", BigLog(), BigLogTail()}),
    [](const auto& row) { return std::string(row.param.name); });

// zorvik-tool's trim: the tray program's cut for a log over the limit, no line of its own,
// and a log within the limit left byte for byte (the tray program's trim drops its first line
// at every start, which at every run of the tool would eat the log).
TEST_F(Diag, TheQuietTrimCutsOnlyALogOverTheLimitAsTheTrayProgramDoes) {
  // The "\r\n" is counted in, so this text is exactly kDebugLogLimit characters long. With one
  // more line in front, the limit plus one characters that are kept begin at that line's '\n', and
  // dropping through it leaves atLimit whole.
  const std::string atLimit = std::string(kDebugLogLimit - 2, 'x') + "\r\n";
  const TrimCase cases[] = {
      {"big log", BigLog(), BigLogTail()}, {"short lines", Lines(1, 5), Lines(1, 5)},
      {"at the limit", atLimit, atLimit},  {"a line over", "first line\r\n" + atLimit, atLimit},
      {"no file", "<none>", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one environment, so the log of the row before must go first. remove() merely
    // returns false when there is no file.
    std::filesystem::remove(env.dir.file("DebugLog.Txt"));
    if (c.before != "<none>") env.dir.write("DebugLog.Txt", c.before);
    TrimDebugLogQuietly(env.ctx);
    // With no log to cut, the quiet trim must not create one. TrimDebugLog differs here: it would
    // leave a file with its "Log trimmed" line.
    if (c.after == "<none>") {
      EXPECT_FALSE(std::filesystem::exists(env.dir.file("DebugLog.Txt")));
    } else {
      EXPECT_TRUE(env.log() == c.after) << env.log().size() << " characters";  // too long to print
    }
  }
  EXPECT_TRUE(env.dialogs.shown.empty());
}

// Nothing it meets stops the tool or is shown: a folder in the log's place, a log that
// cannot be written.
TEST_F(Diag, TheQuietTrimTellsNothingOfAFailure) {
  ::mkdir(env.dir.file("DebugLog.Txt").c_str(), 0700);
  TrimDebugLogQuietly(env.ctx);
  env.ctx.ProgramDir = env.dir.file("missing/");
  TrimDebugLogQuietly(env.ctx);
  EXPECT_TRUE(env.dialogs.shown.empty());
}

TEST_F(Diag, FailedTrimIsReportedAndLogStays) {
  // A directory in the place of the file cannot be read as one.
  const std::string file = env.dir.file("other.txt");
  ::mkdir(file.c_str(), 0700);
  TrimFileToSizeCosmetic(env.ctx, file, 10);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  // rfind with position 0 tests for a prefix. The ".0" after the path is the step marker, still at
  // its start value, and the system's own reason after "with " is left out of the comparison.
  EXPECT_EQ(
      env.dialogs.shown[0].text.rfind("Error in TrimFileToSizeCosmetic: " + file + ".0 with ", 0),
      0u);
  // The file that failed is other.txt and not the log, so the report can still be logged, with the
  // same text as the box.
  EXPECT_EQ(env.logLines().back(), env.dialogs.shown[0].text);
}

// Runs body in a child process that writes only where anyone may (root, who may write
// anywhere, becomes nobody there) and gives its exit status; kNoDrop when it cannot drop.
constexpr int kNoDrop = 125;
int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The order matters: the groups must be dropped while the process is still root, because after
    // setuid it may no longer change them. _exit then ends the child without running the test
    // program's exit handlers or the destructors of the copied fixture.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(kNoDrop);
    ::_exit(body());
  }
  int status = 0;
  // A failed fork, a failed wait and a child killed by a signal all give -1, which no exit status
  // can equal, as those run from 0 to 255.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A program folder that takes no new file, holding a log that can be written.
class ClosedFolder : public Diag {
 protected:
  void SetUp() override {
    // The log has to be written before the folder is closed. Mode 0666 lets the unprivileged child
    // write into it, while 0555 on the folder forbids new names, so a temporary file followed by a
    // rename cannot work and the log must be rewritten in place.
    env.dir.write("DebugLog.Txt", BigLog());
    ASSERT_EQ(::chmod(logFile().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(env.dir.path().c_str(), 0555), 0);
  }
  // The folder gets its write permission back before env is destroyed; without it a user other
  // than root could not remove the files inside.
  void TearDown() override { ::chmod(env.dir.path().c_str(), 0755); }
  // Message boxes shown in the child, or kNoDrop.
  int boxesAfter(const std::function<void()>& work) {
    // Dialogs shown in the child exist only in its copy of env, so their number comes back as the
    // exit status. Changes to files are seen by the parent directly.
    const int status = RunUnprivileged([&] {
      work();
      return static_cast<int>(env.dialogs.shown.size());
    });
    if (status == kNoDrop) ADD_FAILURE() << "cannot leave root";
    return status;
  }
};

TEST_F(ClosedFolder, TrimRewritesTheLogInPlace) {
  EXPECT_EQ(boxesAfter([&] { TrimDebugLog(env.ctx); }), 0);
  const std::string log = env.log();
  // If the new line is missing, find() gives npos and kept becomes the whole log, which then fails
  // the comparison below.
  const std::string kept = log.substr(0, log.find("15/03/2023 12:00:00: Log trimmed\r\n"));
  EXPECT_TRUE(kept == BigLogTail()) << kept.size() << " characters kept";  // too long to print
  EXPECT_EQ(env.logLines().back(), "Log trimmed");
  for (const auto& e : std::filesystem::directory_iterator(env.dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(ClosedFolder, TheQuietTrimRewritesTheLogInPlaceOrLeavesItAsItWas) {
  EXPECT_EQ(boxesAfter([&] { TrimDebugLogQuietly(env.ctx); }), 0);
  EXPECT_TRUE(env.log() == BigLogTail());
  env.dir.write("DebugLog.Txt", BigLog());
  // The file is closed only after the parent has refilled it. Now neither a new file nor a rewrite
  // in place is possible, and the log must stay whole without a box.
  ASSERT_EQ(::chmod(logFile().c_str(), 0444), 0);  // now only root could write it
  EXPECT_EQ(boxesAfter([&] { TrimDebugLogQuietly(env.ctx); }), 0);
  EXPECT_TRUE(env.log() == BigLog());
}

TEST_F(ClosedFolder, ATrimThatCannotWriteShowsOneBoxARun) {
  ASSERT_EQ(::chmod(logFile().c_str(), 0444), 0);  // now only root could write it
  // The checks on the box run in the child, which alone holds the dialogs. The codes 90 and 91
  // tell which check failed and cannot pass for the expected count of 1.
  const int boxes = boxesAfter([&] {
    TrimFileToSizeCosmetic(env.ctx, logFile(), 32000);  // at the start
    TrimFileToSizeCosmetic(env.ctx, logFile(), 32000);  // a day later
    if (env.dialogs.shown.size() != 1 || !env.ctx.LogTrimFailureShown) ::_exit(90);
    // The log can be read but not written, so the report carries the name of WriteFileString and
    // not that of the trim.
    if (env.dialogs.shown[0].text.rfind("Error in WriteFileString:" + logFile(), 0) != 0)
      ::_exit(91);
  });
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(env.log() == BigLog());
}

TEST_F(Diag, AFailedReadOfTheLogShowsOneBoxARun) {
  const std::string file = env.dir.file("other.txt");
  ::mkdir(file.c_str(), 0700);
  TrimFileToSizeCosmetic(env.ctx, file, 10);
  TrimFileToSizeCosmetic(env.ctx, file, 10);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  // The second failure is still in the log.
  const auto lines = env.logLines();
  // LogTrimFailureShown holds back the second box but not the second log line. The two lines
  // compare equal because logLines() leaves out the stamps.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], lines[1]);
}

TEST_F(Diag, TrimFileToSizeKeepsLimitPlusOne) {
  // The text is 40003 characters without a line break. TrimFileToSize does not look for a line
  // start, so it keeps exactly 31998 x and "END".
  env.dir.write("f.txt", std::string(40000, 'x') + "END");
  TrimFileToSize(env.ctx, env.dir.file("f.txt"), 32000);
  const std::string t = env.dir.read("f.txt");
  EXPECT_EQ(t.size(), 32001u);
  EXPECT_EQ(t.substr(t.size() - 3), "END");
}

TEST_F(Diag, ErrorReportFormLoggedAndShown) {
  env.ctx.StepMarker = 91901;
  AppException(env.ctx, kSettingsWindowPlace, "List index out of bounds");
  // The marker stands right after the place's name, and "UH" comes before the message.
  const std::string text = "Error in TfrmProps.91901 with UH List index out of bounds";
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].text, text);
  EXPECT_EQ(env.dialogs.shown[0].caption, "Zorvik");
  EXPECT_EQ(env.dialogs.shown[0].icon, IconKind::Exclamation);
  EXPECT_EQ(env.logLines().back(), text);
}

TEST_F(Diag, AppExceptionStillShowsWhenTheLogIsGone) {
  // Writing the log throws FileError here, as shown above; that must not keep the user from seeing
  // the box.
  env.ctx.ProgramDir = env.dir.file("missing/");
  AppException(env.ctx, kSettingsWindowPlace, "boom");
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_NE(env.dialogs.shown[0].text.find("UH boom"), std::string::npos);
}

TEST_F(Diag, GuardedStopsEveryException) {
  env.ctx.StepMarker = 4401;
  Guarded(env.ctx, kSettingsWindowPlace, [] { throw std::runtime_error("bad"); });
  // An int has no what() and is not a std::exception, so just a catch for everything stops it. A
  // box must still appear, though its text is not checked.
  Guarded(env.ctx, kSettingsWindowPlace, [] { throw 42; });
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_EQ(env.dialogs.shown[0].text, "Error in TfrmProps.4401 with UH bad");
}

TEST_F(Diag, ReportWithHelpUsesWarningDialog) {
  env.ctx.StepMarker = 7;
  ReportErrorWithHelp(env.ctx, "Request Failed", "The last successful operation was <Openning>",
                      9002);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  const auto& s = env.dialogs.shown[0];
  EXPECT_EQ(s.kind, "dlg");
  EXPECT_EQ(s.text, "Error in Request Failed.7 with The last successful operation was <Openning>");
  EXPECT_EQ(s.type, DlgType::Warning);
  // The buttons are a set of bits, so OK and Help are compared as one combined value.
  EXPECT_EQ(s.dlgButtons, static_cast<unsigned>(mbOK | mbHelp));
  EXPECT_EQ(s.helpContext, 9002);

  // With its reason: on a line of its own in the dialog, not in the log.
  ReportErrorWithHelp(env.ctx, "Request Failed", "The last successful operation was <Openning>",
                      "SMTP server mail.example.net not found", 9002);
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_EQ(env.dialogs.shown[1].text,
            "Error in Request Failed.7 with The last successful operation was <Openning>\n"
            "SMTP server mail.example.net not found");
  const auto lines = env.logLines();
  // Both reports logged the same line, so the count is 2: the reason passed to the second went to
  // the dialog alone.
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(),
                 "Error in Request Failed.7 with The last successful operation was <Openning>"),
      2);
  EXPECT_EQ(env.log().find("not found"), std::string::npos);
}

// A message box is asked for by its icon; a bare number picks none.
template <typename Kind>
concept BoxKind = requires(Context& ctx, Kind kind) {
  // The concept holds when this call would compile for the given type. The checks below run at
  // build time, so an overload that accepts a plain int would stop the build.
  MessageBoxByKind(ctx, "t", kind, 0);
};
static_assert(BoxKind<IconKind>);
static_assert(!BoxKind<int>);

TEST_F(Diag, MessageBoxKindsAndTopmost) {
  for (const IconKind icon : {IconKind::Exclamation, IconKind::Stop, IconKind::Information,
                              IconKind::Question, IconKind::None}) {
    MessageBoxByKind(env.ctx, "t", icon, kButtonsOk);
    EXPECT_EQ(env.dialogs.shown.back().icon, icon);
  }
  // The fake hands out this answer for the next dialog, which shows that the user's choice comes
  // back to the caller.
  env.dialogs.answers = {mrYes};
  EXPECT_EQ(TopmostMessageDlg(env.ctx, "q", DlgType::Confirmation, mbYes | mbNo, true, 0), mrYes);
  // The window must be raised before the dialog and released after it, or it would stay above
  // other windows. With the flag false, neither call may happen.
  EXPECT_EQ(env.windows.calls.front(), "topmost");
  EXPECT_EQ(env.windows.calls.back(), "notopmost");
  env.windows.calls.clear();
  TopmostMessageDlg(env.ctx, "q", DlgType::Confirmation, mbYes | mbNo, false, 0);
  EXPECT_TRUE(env.windows.calls.empty());
}

class ReportingWrite : public ::testing::Test {
 protected:
  test::FakeEnv env;
};

TEST_F(ReportingWrite, WriteReplacesExactlyAndCreatesEmpty) {
  const std::string f = env.dir.file("out.txt");
  EXPECT_TRUE(WriteFileString(env.ctx, f, "old content"));
  // Empty content must cut the existing file to nothing, and further down it must create a new
  // file of length 0, not be taken for nothing to do.
  EXPECT_TRUE(WriteFileString(env.ctx, f, ""));
  EXPECT_EQ(env.dir.read("out.txt"), "");
  EXPECT_TRUE(WriteFileString(env.ctx, env.dir.file("new.txt"), ""));
  EXPECT_TRUE(FileExists(env.dir.file("new.txt")));
  EXPECT_TRUE(env.dialogs.shown.empty());
}

TEST_F(ReportingWrite, FailedWriteIsReportedAndLeavesOldFile) {
  const std::string f = env.dir.file("keep.txt");
  env.dir.write("keep.txt", "precious");
  ::mkdir((f + ".d").c_str(), 0700);
  // A directory where the file should be: the write must fail.
  EXPECT_FALSE(WriteFileString(env.ctx, f + ".d", "x"));
  // Here the parent folder is missing, while above the target itself is a directory. Both failures
  // come back as false with one box each, not as an exception.
  EXPECT_FALSE(WriteFileString(env.ctx, env.dir.file("no/such/dir.txt"), "x"));
  EXPECT_EQ(env.dir.read("keep.txt"), "precious");
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_EQ(env.dialogs.shown[0].text.rfind("Error in WriteFileString:" + f + ".d.0 with ", 0), 0u);
  EXPECT_EQ(env.dialogs.shown[0].icon, IconKind::Exclamation);
  // No temporary file is left behind.
  for (const auto& e : std::filesystem::directory_iterator(env.dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(ReportingWrite, FailedWriteIsShownEvenWhenTheLogCannotBeWritten) {
  // A program folder that is gone takes the debug log with it; the user must still hear of it.
  env.ctx.ProgramDir = env.dir.file("gone/");
  env.ctx.StepMarker = 12;
  const std::string f = env.dir.file("gone/Test Message.Flg");
  EXPECT_FALSE(WriteFileString(env.ctx, f, " "));
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  // The box has the usual form, with the marker 12 after the path, although the log line could not
  // be written.
  EXPECT_EQ(env.dialogs.shown[0].text.rfind("Error in WriteFileString:" + f + ".12 with ", 0), 0u);
  EXPECT_EQ(env.dialogs.shown[0].icon, IconKind::Exclamation);
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
// The core's request lists and the views that show them: the lines are the core's, the
// selection and the top line the window's, and every edit leaves them on the lines they were
// on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/lists.h"
#include "app/props.h"
#include "core/controls.h"
#include "fakes/fakecore.h"
#include "fakes/fakes.h"
#include "fakes/filesize.h"
#include "fakes/lines.h"
#include "records/records.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

using test::Numbered;

struct FollowCase {
  const char* name;
  int lines;  // before the edit: l0, l1, ...
  int selected, top;
  ListEdit edit;
  int linesAfter;
  int selectedAfter, topAfter;
};

class Follow : public ::testing::TestWithParam<FollowCase> {};

// The lines change as the core changes them; the view follows.
TEST_P(Follow, SelectionAndTopStayOnTheirLines) {
  const FollowCase& c = GetParam();
  Lines lines = Numbered("l", c.lines);
  ListView view{&lines, c.selected, c.top};
  const std::string selectedText = view.text();
  switch (c.edit.kind) {
    case ListEdit::Kind::Erased:
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(c.edit.at));
      break;
    case ListEdit::Kind::Cut:
      lines.resize(c.edit.at);
      break;
    case ListEdit::Kind::Cleared:
      lines.clear();
      break;
    case ListEdit::Kind::Newest:
      lines.insert(lines.begin(), "new");
      if (lines.size() > static_cast<std::size_t>(c.linesAfter))
        lines.resize(static_cast<std::size_t>(c.linesAfter));
      break;
  }
  ASSERT_EQ(static_cast<int>(lines.size()), c.linesAfter);
  FollowEdit(view, c.edit);
  EXPECT_EQ(view.itemIndex, c.selectedAfter);
  EXPECT_EQ(view.topIndex, c.topAfter);
  if (view.hasSelection()) {
    EXPECT_EQ(view.text(), selectedText);
  }
}

using K = ListEdit::Kind;

INSTANTIATE_TEST_SUITE_P(
    Views, Follow,
    ::testing::Values(FollowCase{"ErasedAboveTheSelection", 10, 5, 4, {K::Erased, 2}, 9, 4, 3},
                      FollowCase{"ErasedTheSelectedLine", 10, 5, 4, {K::Erased, 5}, 9, -1, 4},
                      FollowCase{"ErasedBelowTheSelection", 10, 5, 4, {K::Erased, 7}, 9, 5, 4},
                      FollowCase{"ErasedTheLastLineOnTop", 3, -1, 2, {K::Erased, 2}, 2, -1, 1},
                      FollowCase{"ErasedTheOnlyLine", 1, 0, 0, {K::Erased, 0}, 0, -1, 0},
                      FollowCase{"CutBelowTheSelection", 300, 10, 280, {K::Cut, 250}, 250, 10, 249},
                      FollowCase{"CutTheSelectedLine", 300, 280, 290, {K::Cut, 250}, 250, -1, 249},
                      FollowCase{"Cleared", 5, 3, 2, {K::Cleared}, 0, -1, 0},
                      FollowCase{"NewestKeepsTheSelectedLine", 10, 4, 6, {K::Newest}, 11, 5, 0},
                      FollowCase{"NewestWithoutSelection", 10, -1, 6, {K::Newest}, 11, -1, 0},
                      FollowCase{
                          "NewestPushesTheSelectedLineOut", 250, 249, 0, {K::Newest}, 250, -1, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The window's views follow what the core's operations do to the lines.
class WindowOverLists : public ::testing::Test {
 protected:
  test::FakeEnv env;
  test::CoreOverFakes program{env};
  RequestLists& lists = program.core.lists();
  SettingsWindow window{program.core};
};

TEST_F(WindowOverLists, TheSelectedLinesStaySelectedAndEachChangeIsOnDisk) {
  env.dir.write(HistoryFileName, "");
  env.dir.write(QueueFileName, "a\r\nb\r\nc\r\n");
  lists.Load();
  lists.history = Numbered("h", 5);
  window.historyList.itemIndex = 2;
  const int changes = env.windows.stateChanges;
  lists.AddToHistory("srv@host", "http://new/");
  EXPECT_EQ(window.historyList.text(), "h2");
  EXPECT_EQ(window.historyList.topIndex, 0);
  EXPECT_EQ(env.dir.read(HistoryFileName).rfind("http://new/ via srv@host on ", 0), 0u);
  EXPECT_GT(env.windows.stateChanges, changes);

  window.queueList.itemIndex = 2;
  lists.EraseFromQueue(0);
  EXPECT_EQ(window.queueList.text(), "c");
  EXPECT_EQ(env.dir.read(QueueFileName), "b\r\nc\r\n");
  lists.ClearQueue();
  EXPECT_EQ(window.queueList.itemIndex, -1);
  EXPECT_EQ(env.dir.read(QueueFileName), "");
}

// The request in transit is in the file, once, and not among the queue's lines; its end takes
// it out, with the queued line it was sent from in the same write.
TEST_F(WindowOverLists, TheRequestInTransitIsInTheFileOnlyUntilItsEnd) {
  env.dir.write(QueueFileName, "a\r\nb\r\n");
  lists.Load();
  lists.SetInTransit("http://new/");
  EXPECT_EQ(env.dir.read(QueueFileName), "a\r\nb\r\nhttp://new/\r\n");
  EXPECT_EQ(lists.queue, (Lines{"a", "b"}));
  // Every write of the queue keeps it, as the run may end at any of them.
  lists.AppendToQueue("c");
  EXPECT_EQ(env.dir.read(QueueFileName), "a\r\nb\r\nc\r\nhttp://new/\r\n");
  lists.EndTransit();
  EXPECT_EQ(env.dir.read(QueueFileName), "a\r\nb\r\nc\r\n");

  // Sent from the queue: one line, whatever its case, gone with the end of its mail.
  lists.SetInTransit("B");
  EXPECT_EQ(env.dir.read(QueueFileName), "a\r\nb\r\nc\r\n");
  window.queueList.itemIndex = 2;
  lists.EndTransit(1);
  EXPECT_EQ(env.dir.read(QueueFileName), "a\r\nc\r\n");
  EXPECT_EQ(window.queueList.text(), "c");
  EXPECT_EQ(lists.inTransit(), "");
}

// A long history read from its file is cut at its first write, the view with it.
TEST_F(WindowOverLists, ALongHistoryIsCutAtItsFirstWrite) {
  std::string file;
  for (const std::string& l : Numbered("h", 300)) file += l + "\r\n";
  env.dir.write(HistoryFileName, file);
  lists.Load();
  ASSERT_EQ(lists.history.size(), 300u);
  window.historyList.itemIndex = 280;
  window.historyList.topIndex = 290;
  lists.EraseFromHistory(0);
  EXPECT_EQ(lists.history.size(), MaxHistoryEntries);
  EXPECT_EQ(window.historyList.itemIndex, -1);
  EXPECT_EQ(window.historyList.topIndex, 249);
  EXPECT_EQ(lists.history.front(), "h1");
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

using namespace std::string_literals;

struct AppendCase {
  const char* name;
  bool exists;
  std::string file;       // Queue.Dat before the start
  const char* meanwhile;  // what another program wrote there after the start; null: nothing
  const char* after;
  bool inPlace;  // the line went onto the file's end (the file is the same file)
};

class QueueAppend : public ::testing::TestWithParam<AppendCase> {};

// A queued line goes onto the end of a file that holds the queue as written; anything else
// (written by hand, torn by a crash, changed meanwhile) is written whole, as it always was.
TEST_P(QueueAppend, TheFileHoldsWhatARewriteWould) {
  const AppendCase& c = GetParam();
  test::FakeEnv env;
  if (c.exists) env.dir.write(QueueFileName, c.file);
  RequestLists lists(env.ctx, true);
  lists.Load();
  if (c.meanwhile) env.dir.write(QueueFileName, c.meanwhile);
  const ino_t before = InodeOf(env.dir.file(QueueFileName));
  lists.AppendToQueue("new");
  EXPECT_EQ(env.dir.read(QueueFileName), c.after);
  EXPECT_EQ(InodeOf(env.dir.file(QueueFileName)) == before, c.inPlace);
  // From then on the file is as written: the next line goes onto its end.
  const ino_t written = InodeOf(env.dir.file(QueueFileName));
  lists.AppendToQueue("next");
  EXPECT_EQ(env.dir.read(QueueFileName), std::string(c.after) + "next\r\n");
  EXPECT_EQ(InodeOf(env.dir.file(QueueFileName)), written);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, QueueAppend,
    ::testing::Values(
        AppendCase{"AsWritten", true, "a\r\nb\r\n", nullptr, "a\r\nb\r\nnew\r\n", true},
        AppendCase{"Empty", true, "", nullptr, "new\r\n", true},
        AppendCase{"EmptyLines", true, "a\r\n\r\n", nullptr, "a\r\n\r\nnew\r\n", true},
        AppendCase{"Missing", false, "", nullptr, "new\r\n", false},
        AppendCase{"TornLastLine", true, "a\r\nb\r\nhttp://ha", nullptr,
                   "a\r\nb\r\nhttp://ha\r\nnew\r\n", false},
        AppendCase{"LineFeedsOnly", true, "a\nb\n", nullptr, "a\r\nb\r\nnew\r\n", false},
        AppendCase{"LoneCarriageReturns", true, "a\rb\r", nullptr, "a\r\nb\r\nnew\r\n", false},
        AppendCase{"NulAfterALastLineWithoutItsEnd", true, "abcd\0e"s, nullptr, "abcd\r\nnew\r\n",
                   false},
        AppendCase{"NulInside", true, "a\r\n\0b\r\n"s, nullptr, "a\r\nnew\r\n", false},
        AppendCase{"ChangedMeanwhile", true, "a\r\nb\r\n", "x\r\n", "a\r\nb\r\nnew\r\n", false}),
    [](const auto& row) { return std::string(row.param.name); });

// A full disk midway through the line: the lines before it are whole, and no piece of it is
// left for the next line to join; the line waits in memory for the next write.
TEST(QueueAppendFails, TheFileKeepsItsLinesAndTheNextWriteHasThemAll) {
  test::FakeEnv env;
  env.dir.write(QueueFileName, "a\r\nb\r\n");
  RequestLists lists(env.ctx, true);
  lists.Load();
  {
    const test::FileSizeLimit limit(9);
    ASSERT_TRUE(limit.ok());
    EXPECT_THROW(lists.AppendToQueue("http://new/"), FileError);
  }
  EXPECT_EQ(env.dir.read(QueueFileName), "a\r\nb\r\n");
  EXPECT_EQ(lists.queue, (Lines{"a", "b", "http://new/"}));
  lists.AppendToQueue("c");
  EXPECT_EQ(env.dir.read(QueueFileName), "a\r\nb\r\nhttp://new/\r\nc\r\n");
}

// Beside the tray program the lists start empty and no file is touched.
TEST(ToolLists, ReadNothingAndWriteNothing) {
  test::FakeEnv env;
  env.dir.write(QueueFileName, "waiting\r\n");
  RequestLists lists(env.ctx, false);
  lists.Load();
  EXPECT_TRUE(lists.queue.empty());
  lists.AppendToQueue("http://new/");
  lists.SetInTransit("http://going/");
  lists.AddToHistory("srv@host", "http://sent/");
  lists.EndTransit();
  EXPECT_EQ(env.dir.read(QueueFileName), "waiting\r\n");
  EXPECT_FALSE(FileExists(env.dir.file(HistoryFileName)));
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
// The Received page's system side over a real reply store in a temporary program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/received.h"
#include "fakes/fakedesktop.h"
#include "fakes/fakes.h"
#include "mail/test_message_util.h"
#include "platform/dialogs.h"
#include "text/datetime.h"
#include "text/readastr.h"
#include "tools/inbox.h"
#include "tools/part_mails.h"
#include "tools/replies.h"

namespace zorvik {
namespace {

// Feeds made-up gateway replies into a reply store and checks what ListReceived, and then
// ReceivedPage, make of them. Mails go in through the fixture's take, which opens a store, files
// the mail, joins sets that are complete and lets the store go again. The listing then reads the
// same folder, so what it shows has to have reached the disk. The page tests start from two saved
// files and one half-arrived one, and drive the page's handlers against fake dialogs and a fake
// desktop.
std::string Downloads(const Context& ctx) { return ctx.ProgramDir + "downloads/"; }

// A gateway's reply carrying one UUencoded file, answering the Message-ID given (if any).
std::string Reply(const std::string& name, const std::string& data, const std::string& answers) {
  // The References id is one that no test records, so a request found for such a reply can only
  // have come from In-Reply-To.
  std::string m = "From: ftpmail@gateway.example\nTo: me@example.net\nSubject: Re: get\n";
  if (!answers.empty()) m += "In-Reply-To: <" + answers + ">\nReferences: <older@me.example>\n";
  return m + "\n" + test::UUEncode(name, data);
}

// The order of the members matters: folder is worked out from env.ctx while the fixture is built,
// so env has to stand above it.
struct Received : ::testing::Test {
  test::FakeEnv env;
  test::FakeDesktop desktop;
  std::string folder = Downloads(env.ctx);

  void SetUp() override { env.ctx.ports.desktop = &desktop; }

  // The mail taken into the store as a check takes it.
  void take(const std::string& key, const std::string& mail) {
    // The store lives only for this call. One left open would make the next ListReceived or delete
    // find it held, as the last test does on purpose.
    ReplyStore store(env.ctx);
    store.take(key, [&](const std::function<void(std::string_view)>& sink) { sink(mail); }, folder,
               {});
    // Run after each mail, so a file in parts is joined in the same take that brings its last
    // part, and a set still short of one stays waiting.
    store.joinComplete(folder, {}, {});
  }
};

TEST_F(Received, NoStoreYetListsNothingAndMakesNone) {
  const ReceivedListing l = ListReceived(env.ctx);
  EXPECT_TRUE(l.saved.empty() && l.waiting.empty() && !l.busy);
  EXPECT_FALSE(std::filesystem::exists(ReplyStore::Folder(env.ctx)));
}

TEST_F(Received, SavedFilesWithSizeTimeAndTheRequestTheyAnswered) {
  RecordSentRequest(env.ctx.ProgramDir, "<req-1@me.example>", "ftp://ftp.example.org/a.txt");
  RecordSentRequest(env.ctx.ProgramDir, "<req-2@me.example>");  // a file written before
  // Whole seconds, read before the first mail is taken. The whole test may run within one second,
  // so the bounds on the saved time below include both ends.
  const long long before = std::time(nullptr);
  take("imap 1", Reply("a.txt", std::string(3000, 'a'), "req-1@me.example"));
  take("imap 2", Reply("b.txt", "bb", "req-2@me.example"));
  take("imap 3", Reply("c.txt", "c", ""));
  const ReceivedListing l = ListReceived(env.ctx);
  ASSERT_EQ(l.saved.size(), 3u);
  // Newest first.
  EXPECT_EQ(l.saved[0].name, "c.txt");
  // The three saves may well share one second, so the order has to hold when the times are equal:
  // last taken, first listed.
  EXPECT_EQ(l.saved[1].name, "b.txt");
  EXPECT_EQ(l.saved[2].name, "a.txt");
  EXPECT_EQ(l.saved[2].path, folder + "a.txt");
  EXPECT_EQ(l.saved[2].size, 3000u);
  EXPECT_GE(l.saved[2].when, before);
  EXPECT_LE(l.saved[2].when, static_cast<long long>(std::time(nullptr)));
  EXPECT_EQ(l.saved[2].request, "ftp://ftp.example.org/a.txt");
  EXPECT_EQ(l.saved[1].request, "");  // its id has no request beside it
  EXPECT_EQ(l.saved[0].request, "");  // it names no id at all
  EXPECT_TRUE(l.waiting.empty());
}

TEST_F(Received, AFileGoneFromDiskIsNotListedAndALaterSaveToItsPathIsListedOnce) {
  take("imap 1", Reply("a.txt", "first", ""));
  take("imap 2", Reply("gone.txt", "x", ""));
  // Removed behind the store's back, so its index still names both files. This also frees the name
  // a.txt for the third mail.
  ASSERT_EQ(std::remove((folder + "a.txt").c_str()), 0);
  ASSERT_EQ(std::remove((folder + "gone.txt").c_str()), 0);
  take("imap 3", Reply("a.txt", "second!", ""));  // the free name is a.txt again
  const ReceivedListing l = ListReceived(env.ctx);
  ASSERT_EQ(l.saved.size(), 1u);
  EXPECT_EQ(l.saved[0].path, folder + "a.txt");
  // 7 is the length of "second!"; 5 would mean the entry still described the first save.
  EXPECT_EQ(l.saved[0].size, 7u);
}

// An index and Sent.Ids as earlier versions wrote them: no time, no answers, ids alone.
TEST_F(Received, OldIndexAndSentIdsStillRead) {
  ::mkdir((env.ctx.ProgramDir + "downloads").c_str(), 0700);
  env.dir.write("downloads/old.bin", "12345");
  ::mkdir(ReplyStore::Folder(env.ctx).c_str(), 0700);
  env.dir.write("incoming/index",
                "P\timap 9\nT\timap 1\t-\tmail imap 1\t1\t1\t-\nD\tmail imap 1\n"
                "S\tmail imap 1\t" +
                    folder + "old.bin\n");
  env.dir.write("Sent.Ids", "a.1@me.example\n");
  const ReceivedListing l = ListReceived(env.ctx);
  ASSERT_EQ(l.saved.size(), 1u);
  EXPECT_EQ(l.saved[0].name, "old.bin");
  EXPECT_EQ(l.saved[0].size, 5u);
  // Zero stands for a time that was never recorded; the page shows it as an empty column.
  EXPECT_EQ(l.saved[0].when, 0);
  EXPECT_EQ(ReadSentRequests(env.ctx.ProgramDir), (std::set<std::string>{"a.1@me.example"}));
  ReplyStore store(env.ctx);
  // The index names this key on its P line alone, with no file beside it, and that is enough for
  // the mail to count as taken.
  EXPECT_TRUE(store.known("imap 9"));
}

TEST_F(Received, APartAnsweringARequestNamesItForTheWholeFile) {
  // Recorded without angle brackets, while the mail's header has them; the two must still match.
  RecordSentRequest(env.ctx.ProgramDir, "req-9@me.example", "ftp://ftp.example.org/file.bin");
  const std::string data = test::RandomBytes(4000, 7);
  std::vector<std::string> parts = test::PartMails(test::UUEncode("file.bin", data), 3);
  // Only the second part says what it answers.
  parts[1].insert(0, "In-Reply-To: <req-9@me.example>\r\n");
  take("imap 1", parts[0]);
  take("imap 2", parts[1]);
  ReceivedListing l = ListReceived(env.ctx);
  ASSERT_EQ(l.waiting.size(), 1u);
  EXPECT_EQ(l.waiting[0].have, 2);
  EXPECT_EQ(l.waiting[0].total, 3);
  // Each take opens a store of its own, so the request learnt from the second part must have been
  // kept on disk to be there when this part completes the file.
  take("imap 3", parts[2]);
  l = ListReceived(env.ctx);
  EXPECT_TRUE(l.waiting.empty());
  ASSERT_EQ(l.saved.size(), 1u);
  EXPECT_EQ(ReadFileString(l.saved[0].path), data);
  EXPECT_EQ(l.saved[0].request, "ftp://ftp.example.org/file.bin");
}

TEST(SizeTexts, InBytesKilobytesAndUp) {
  // The decimal is cut, not rounded: 1048575 / 1024 is 1023.999, shown as 1023.9 so that it never
  // reads 1024.0 KB. TB is the largest unit here, so 3 << 50 bytes come out as 3072.0 TB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1023.9 KB"},
      {1048576, "1.0 MB"},
      {std::uint64_t{5} << 30, "5.0 GB"},
      {std::uint64_t{3} << 50, "3072.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

struct ReceivedPageTest : Received {
  ReceivedPage page{env.ctx, Downloads};
  void SetUp() override {
    // The base puts the fake desktop in place and must be called by hand, as this override hides
    // it.
    Received::SetUp();
    take("imap 1", Reply("a.txt", "aaaa", ""));
    take("imap 2", Reply("b.txt", "bb", ""));
    std::vector<std::string> parts = test::PartMails(test::UUEncode("w.bin", "wwww"), 2);
    take("imap 3", parts[0]);
    // Leaves saved as b.txt, a.txt (newest first) and waiting as w.bin with one part of two; the
    // indexes in the tests below rest on this.
    page.Refresh();
    // Back to zero, so that a test counts only the changes its own steps cause.
    env.windows.stateChanges = 0;
  }
};

TEST_F(ReceivedPageTest, ButtonsFollowTheSelectionAndOneListTakesItFromTheOther) {
  ASSERT_EQ(page.saved.size(), 2u);
  ASSERT_EQ(page.waiting.size(), 1u);
  EXPECT_FALSE(page.openButton.enabled);
  EXPECT_FALSE(page.deleteButton.enabled);
  EXPECT_TRUE(page.openFolderButton.enabled);
  page.onSavedSelected(1);
  EXPECT_TRUE(page.openButton.enabled);
  EXPECT_TRUE(page.deleteButton.enabled);
  page.onWaitingSelected(0);
  EXPECT_EQ(page.savedIndex, -1);
  EXPECT_FALSE(page.openButton.enabled);
  // A waiting file has nothing to open yet, but its parts can be deleted.
  EXPECT_TRUE(page.deleteButton.enabled);
  page.onSavedSelected(5);  // past the end: none
  EXPECT_EQ(page.savedIndex, -1);
  EXPECT_GT(env.windows.stateChanges, 0);
  EXPECT_EQ(ReceivedPage::WaitingColumns(page.waiting[0]),
            (std::vector<std::string>{"w.bin", "1 of 2"}));
  // A total of 0 means the number of parts is not known, hence the question mark.
  EXPECT_EQ(ReceivedPage::WaitingColumns({"s", "x", 2, 0}),
            (std::vector<std::string>{"x", "2 of ?"}));
}

// The time in the user's layout, at the clock's local offset; a mail-server request with its
// lines parted as the hot list shows them.
TEST_F(ReceivedPageTest, SavedColumnsAsTheUserReadsThem) {
  env.clock.utcOffset = 90;
  const long long noonUtc = 1678881600;  // 15/03/2023 12:00:00 UTC
  // The literal is split after \x9f because F is a hex digit too and would be read as part of the
  // escape.
  const std::vector<std::string> cols = page.SavedColumns({"/d/a.zip", "a.zip", 2048, noonUtc,
                                                           "mailserver:gw@x.example\x9f"
                                                           "Fetch"});
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0], "a.zip");
  EXPECT_EQ(cols[1], "2.0 KB");
  // Day 45000 is 15/03/2023 and .5 is noon; the offset of 90 minutes is 90/1440 of a day, which
  // gives 13:30.
  EXPECT_EQ(cols[2], ShortDateLongTime(env.clock, 45000.5 + 90.0 / 1440));
  EXPECT_NE(cols[2].find("13:30"), std::string::npos) << cols[2];
  EXPECT_EQ(cols[3], "mailserver:gw@x.example | Fetch");
  EXPECT_EQ(page.SavedColumns({"/d/b", "b", 0, 0, ""})[2], "");  // saved before times were kept
}

TEST_F(ReceivedPageTest, OpenAndOpenFolderGoToTheDesktop) {
  page.onOpen();  // nothing selected
  EXPECT_TRUE(desktop.opened.empty());
  page.onOpenFolder();
  page.onSavedSelected(0);
  page.onOpen();
  page.onOpenFolder();
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{folder + "b.txt"}));
  EXPECT_EQ(env.dialogs.foldersShown, (std::vector<std::string>{folder, folder}));
  EXPECT_TRUE(env.dialogs.shown.empty());
  desktop.takes = false;
  env.dialogs.folderShows = false;
  page.onOpen();
  page.onOpenFolder();
  // One message for each of the two failures; the first names the file that could not be opened.
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_NE(env.dialogs.shown[0].text.find(folder + "b.txt"), std::string::npos);
}

TEST_F(ReceivedPageTest, DeleteAsksAndOnlyYesDeletesTheSavedFile) {
  page.onSavedSelected(1);  // a.txt
  env.dialogs.answers = {mrNo};
  page.onDelete();
  EXPECT_EQ(ReadFileString(folder + "a.txt"), "aaaa");
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].type, DlgType::Confirmation);
  EXPECT_NE(env.dialogs.shown[0].text.find(folder + "a.txt"), std::string::npos);
  env.dialogs.answers = {mrYes};
  // No new selection is made here: answering No has to leave a.txt selected.
  page.onDelete();
  struct stat st {};
  EXPECT_NE(::stat((folder + "a.txt").c_str(), &st), 0);
  ASSERT_EQ(page.saved.size(), 1u);
  EXPECT_EQ(page.saved[0].name, "b.txt");
  EXPECT_EQ(page.savedIndex, -1);
  page.Refresh();  // and it stays gone
  EXPECT_EQ(page.saved.size(), 1u);
}

TEST_F(ReceivedPageTest, DeletingAWaitingFileDropsItsPartsSoTheyAreNeverJoined) {
  page.onWaitingSelected(0);
  env.dialogs.answers = {mrYes};
  page.onDelete();
  EXPECT_TRUE(page.waiting.empty());
  // The last part comes after all: nothing is joined, nothing waits.
  std::vector<std::string> parts = test::PartMails(test::UUEncode("w.bin", "wwww"), 2);
  // The same set built again, under a new mail key. With part one deleted, this part must neither
  // start a new waiting entry nor complete the old one.
  take("imap 4", parts[1]);
  page.Refresh();
  EXPECT_TRUE(page.waiting.empty());
  EXPECT_EQ(page.saved.size(), 2u);
  struct stat st {};
  EXPECT_NE(::stat((folder + "w.bin").c_str(), &st), 0);
  // No stored part is left in the store's folder.
  for (const auto& entry : std::filesystem::directory_iterator(ReplyStore::Folder(env.ctx)))
    EXPECT_NE(entry.path().extension(), ".eml") << entry.path();
}

TEST_F(ReceivedPageTest, AStoreHeldByAReadingIsToldAndLeftAlone) {
  page.onWaitingSelected(0);
  // Held until the test ends, so the page cannot get the store for its own delete or refresh.
  ReplyStore held(env.ctx);
  env.dialogs.answers = {mrYes};
  page.onDelete();
  ASSERT_EQ(page.waiting.size(), 1u);
  // The first is the question, the second tells that the store is in use.
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_NE(env.dialogs.shown[1].text.find("try again"), std::string::npos);
  page.Refresh();  // busy: the lists stay as they are
  EXPECT_EQ(page.waiting.size(), 1u);
  EXPECT_EQ(page.saved.size(), 2u);
}

}  // namespace
}  // namespace zorvik

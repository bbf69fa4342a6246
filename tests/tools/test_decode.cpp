// SPDX-License-Identifier: MIT
// The part joiner window, system side: parts taken from the clipboard one Next at a time,
// the warnings, the decoding and the saving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "tools/decode.h"
#include "tools/part_mails.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::PartMails;
using test::PartOptions;

// Uuencoding puts 45 bytes on a full line, so the 4000 bytes make 88 full lines and a last one of
// 40.
const std::string kData = test::RandomBytes(4000, 11);  // 89 data lines
// With its begin line, zero-length line and "end" this is 92 lines. PartMails shares out the first
// 90 and gives the last two to the final mail: two mails carry 45 and 47 lines, three carry 30, 30
// and 32.
const std::string kEncoded = test::UUEncode("file.bin", kData);

// Puts a CR before each LF without looking whether one is there already, so the text must come
// with bare LF ends: "a\nb\n" becomes "a\r\nb\r\n".
std::string Crlf(const std::string& lf) {
  std::string out;
  for (const char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The members are built in the order written here, and form takes the context, the window's
// address and the folder name from those above it, so it must stay below them. GoogleTest builds a
// new fixture for each test, so no collected part or saved file carries over.
struct Joiner : ::testing::Test {
  test::FakeEnv env;
  test::FakeDecodeWindow window;
  // Just the name: the fixture doesn't make the folder. Tests that end without saving rely on this
  // to check that it still doesn't exist.
  std::string downloads = env.dir.path() + "downloads";
  PartJoiner form{env.ctx, &window, downloads};
  std::vector<std::string> captions;  // partLabel as each state change showed it

  // The hook is set before onCreate, so the captions and boxes of the preparation are recorded too
  // and have to be cleared after it; the tests then compare with what their own calls caused. The
  // clipboard's count of clears is left alone, and PreparedForPartOne reads it.
  void SetUp() override {
    window.onStateChanged = [this] { captions.push_back(form.partLabel.caption); };
    form.onCreate();
    captions.clear();
    env.dialogs.shown.clear();
  }
  // Stands for the user copying a mail and pressing Next. It overwrites what the clipboard held,
  // so a test about what stays there must look after this call and before the following one.
  NextOutcome Next(const std::string& mail) {
    env.clipboard.content = mail;
    return form.onNext();
  }
  std::string Saved(const std::string& name) const { return env.dir.read("downloads/" + name); }
  // Picks the joiner's dropped lines out of the debug log by their "NU:" mark and cuts off those
  // three characters, in the order logged. A dropped empty line is logged as "NU:" alone and comes
  // back as "".
  std::vector<std::string> Dropped() const {
    std::vector<std::string> out;
    for (const auto& l : env.logLines())
      if (l.rfind("NU:", 0) == 0) out.push_back(l.substr(3));
    return out;
  }
};

TEST_F(Joiner, PreparedForPartOne) {
  EXPECT_EQ(form.expectedPart(), 1);
  EXPECT_EQ(form.partLabel.caption, "Part 1");
  EXPECT_TRUE(form.joined().empty());
  // The one clear is onCreate's, run by SetUp: what was on the clipboard before the window opened
  // can't be taken for part 1.
  EXPECT_EQ(env.clipboard.clears, 1);
}

// What the window says is read on Linux: no Windows clipboard, no typing errors.
TEST_F(Joiner, ItsTextsSpeakOfTheClipboardAsItIsHere) {
  EXPECT_EQ(form.instructionLabel.caption,
            "Please copy the part named above to the clipboard. In most e-mail programs: "
            "right-click, Select All, right-click, Copy.");
  for (const std::string& text : {form.introText.caption, form.instructionLabel.caption}) {
    EXPECT_EQ(text.find("Windows"), std::string::npos) << text;
    EXPECT_EQ(text.find("prograns"), std::string::npos) << text;
    EXPECT_EQ(text.find("  "), std::string::npos) << text;
  }
}

// A single mail has to pass the first part's tests for both the begin line and the end, so it goes
// straight to decoding. The text before "begin" and the signature after "end" must leave no trace
// in the saved bytes.
TEST_F(Joiner, OneMailHoldingTheWholeFile) {
  const std::string mail =
      "Subject: your file\r\n\r\nHere it is.\r\n" + Crlf(kEncoded) + "\r\n-- \r\ngateway\r\n";
  EXPECT_EQ(Next(mail), NextOutcome::Decoded);
  EXPECT_EQ(Saved("file.bin"), kData);
  EXPECT_EQ(window.closes, 1);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].type, DlgType::Information);
  EXPECT_EQ(env.dialogs.shown[0].text, "Decoded\r\n\n" + downloads + "/file.bin");
  EXPECT_EQ(form.Saved, std::vector<std::string>{downloads + "/file.bin"});
  // A lone part skips the "Joining and cleaning up parts" caption that a two-part file shows. The
  // last caption is "Part 1" because the joiner is reset once the file is done.
  EXPECT_EQ(captions, (std::vector<std::string>{"Processing File", "Part 1"}));
  EXPECT_TRUE(form.joined().empty());
  EXPECT_EQ(env.app.processed, 0);  // no window message ran in the middle
}

// The notice of a saved file offers the folder it went to; Open Folder shows it in the file
// manager, and says so when none could be started.
TEST_F(Joiner, TheNoticeOpensTheFolderTheFileWentTo) {
  const std::string mail = "Subject: your file\r\n\r\n" + Crlf(kEncoded);
  EXPECT_EQ(Next(mail), NextOutcome::Decoded);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].dlgButtons, mbOK | mbOpenFolder);
  EXPECT_TRUE(env.dialogs.foldersShown.empty());  // OK: nothing more

  for (const bool shows : {true, false}) {
    SCOPED_TRACE(shows);
    env.dialogs.shown.clear();
    env.dialogs.foldersShown.clear();
    env.dialogs.folderShows = shows;
    env.dialogs.answers = {mrOpenFolder};
    // Prepares the same form for another file. The earlier file.bin is still in the folder, and
    // the notice expected below names the same path again, not a numbered copy.
    form.onCreate();
    EXPECT_EQ(Next(mail), NextOutcome::Decoded);
    EXPECT_EQ(env.dialogs.foldersShown, std::vector<std::string>{downloads});
    if (shows) {
      EXPECT_EQ(env.dialogs.texts(),
                std::vector<std::string>{"Decoded\r\n\n" + downloads + "/file.bin"});
    } else {
      // The failed folder display adds a second box but doesn't change the outcome: the file was
      // saved, so Next still gives Decoded.
      EXPECT_EQ(env.dialogs.texts(),
                (std::vector<std::string>{
                    "Decoded\r\n\n" + downloads + "/file.bin",
                    "No file manager could be started to show the folder\r\n\n" + downloads}));
    }
  }
}

// Each way servers number their parts, CR LF and LF mails alike: Part 1, 2, 3 in turn, a beep
// for each part after the first that is not the last, the file decoded after the third.
TEST_F(Joiner, ThreePartsInEachNumberingStyleAndLineEnd) {
  struct Case {
    const char* name;
    test::SubjectStyle subject;
    std::string eol;
  };
  const std::vector<Case> cases = {
      {"(k/n)", test::ParenSlash, "\r\n"},
      {"(part k of n)",
       [](int k, int n) {
         return "file.bin (part " + std::to_string(k) + " of " + std::to_string(n) + ")";
       },
       "\r\n"},
      {"[k of n]",
       [](int k, int n) {
         return "[" + std::to_string(k) + " of " + std::to_string(n) + "] file.bin";
       },
       "\r\n"},
      {"LF mails", test::ParenSlash, "\n"},
      {"no number at all", [](int, int) { return std::string("your file"); }, "\n"},
  };
  // Each case has its own environment and window, so the counts of beeps and closes start at zero
  // and the file read at the end can't be one left by the case before.
  for (const auto& c : cases) {
    test::FakeEnv e;
    test::FakeDecodeWindow w;
    PartJoiner f(e.ctx, &w, e.dir.path() + "downloads");
    f.onCreate();
    // The options are given by position: line end, subject style, then the junk around the data,
    // which is on here so that joining has something to clean away.
    const auto mails = PartMails(kEncoded, 3, PartOptions{c.eol, c.subject, true});
    std::vector<std::string> labels;
    for (const auto& m : mails) {
      // Read before Next, so this is the part the window asks for, not the one it has just taken.
      labels.push_back(f.partLabel.caption);
      e.clipboard.content = m;
      const NextOutcome o = f.onNext();
      // Finds the last mail by its address in the vector, which works because m is a reference; a
      // copy would have another address and never match.
      EXPECT_EQ(o, &m == &mails.back() ? NextOutcome::Decoded : NextOutcome::NextPart) << c.name;
      EXPECT_EQ(e.clipboard.content, "") << c.name;  // each Next needs a fresh copy
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Part 1", "Part 2", "Part 3"})) << c.name;
    EXPECT_EQ(e.dialogs.beeps, 1) << c.name;
    EXPECT_EQ(e.dir.read("downloads/file.bin"), kData) << c.name;
    EXPECT_EQ(w.closes, 1) << c.name;
    EXPECT_TRUE(e.dialogs.answers.empty()) << c.name;
    for (const auto& s : e.dialogs.shown) EXPECT_EQ(s.type, DlgType::Information) << c.name;
  }
}

// The first mail holds the begin line and 44 data lines, the second the other 45 with the
// zero-length line and "end". The first signature and the second mail's headers and greeting
// therefore lie in the middle of the data and must come out before decoding.
TEST_F(Joiner, WhatLiesBetweenThePartsIsDroppedAndLogged) {
  const auto mails = PartMails(kEncoded, 2);
  EXPECT_EQ(Next(mails[0]), NextOutcome::NextPart);
  EXPECT_EQ(Next(mails[1]), NextOutcome::Decoded);
  EXPECT_EQ(Saved("file.bin"), kData);
  // From the last line back: the signatures, the second mail's headers and text, the empty
  // lines; nothing of the first mail before its begin line was ever joined.
  EXPECT_EQ(Dropped(),
            (std::vector<std::string>{
                "The ftpmail gateway", "-- ", "", "", "Here is part 2.", "", "> get file.bin",
                "> open ftp.example.org", "", "Message-ID: <2.series@gateway.example>",
                "Subject: Re: file.bin (2/2)", "To: me@example.net",
                "From: ftpmail@gateway.example", "The ftpmail gateway", "-- ", ""}));
  EXPECT_EQ(captions, (std::vector<std::string>{"Part 2", "Joining and cleaning up parts",
                                                "Processing File", "Part 1"}));
}

TEST_F(Joiner, AFirstModeOf0600ReachesTheReaderAs600AndNoFileIsExecutable) {
  std::string first = PartMails(kEncoded, 2)[0];
  // The 10 characters replaced are "begin 644 " with its trailing blank; the new text is one
  // longer, and the file name after it is untouched.
  first.replace(first.find("begin 644 "), 10, "begin 0600 ");
  EXPECT_EQ(Next(first), NextOutcome::NextPart);
  // The leading zero is already gone in the joined text, so the mode is rewritten when the part is
  // taken and not at decoding.
  EXPECT_EQ(form.joined().lines().front(), "begin 600 file.bin");
  EXPECT_EQ(Next(PartMails(kEncoded, 2)[1]), NextOutcome::Decoded);
  struct stat st {};
  ASSERT_EQ(::stat((downloads + "/file.bin").c_str(), &st), 0);
  // 0111 is the mask of the execute bits for owner, group and others. The next mail asks for 0755,
  // which has all three, and they must still be absent from the saved file.
  EXPECT_EQ(st.st_mode & 0111, 0u);

  const std::string whole = "Subject: x\r\n\r\n" + Crlf(test::UUEncode("run.sh", "echo\n", "0755"));
  EXPECT_EQ(Next(whole), NextOutcome::Decoded);
  ASSERT_EQ(::stat((downloads + "/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

// The saved name is what follows the last slash, backslash or colon, so Unix and DOS paths alike
// come down to evil.bin: "sub/dir:evil.bin" loses "sub/" and then "dir:".
TEST_F(Joiner, ANameWithFolderPartsIsSavedInTheDownloadsFolder) {
  for (const std::string name :
       {"../../evil.bin", "C:\\Temp\\evil.bin", "/etc/evil.bin", "sub/dir:evil.bin"}) {
    const std::string mail = "Subject: x\r\n\r\n" + Crlf(test::UUEncode(name, kData));
    EXPECT_EQ(Next(mail), NextOutcome::Decoded) << name;
    // Saved lists the files of the latest Next alone; if it grew from call to call, the second
    // name would already find two entries.
    EXPECT_EQ(form.Saved, std::vector<std::string>{downloads + "/evil.bin"}) << name;
    EXPECT_EQ(Saved("evil.bin"), kData) << name;
    // Removed so that the next name can't pass on this one's file, and so that the empty folder
    // checked after the loop shows nothing was written beside it.
    fs::remove(downloads + "/evil.bin");
  }
  EXPECT_TRUE(fs::is_empty(downloads));
  EXPECT_FALSE(fs::exists(env.dir.path() + "evil.bin"));
}

TEST_F(Joiner, TwoFilesInOneJoinedTextAreSavedInTurn) {
  // Together 96 lines, cut after the 47th. The first file's end line and the whole second file
  // arrive in the last mail, so decoding must go on past the first "end".
  const std::string two = kEncoded + test::UUEncode("second.txt", "second file\n");
  const auto mails = PartMails(two, 2);
  EXPECT_EQ(Next(mails[0]), NextOutcome::NextPart);
  EXPECT_EQ(Next(mails[1]), NextOutcome::Decoded);
  EXPECT_EQ(Saved("file.bin"), kData);
  EXPECT_EQ(Saved("second.txt"), "second file\n");
  EXPECT_EQ(env.dialogs.texts(),
            (std::vector<std::string>{"Decoded\r\n\n" + downloads + "/file.bin",
                                      "Decoded\r\n\n" + downloads + "/second.txt"}));
}

// The subject names part 2 while part 3 is expected.
TEST_F(Joiner, AWrongPartNumberAsksRetryIgnoreOrHelp) {
  // Five mails keep the end of the file out of reach: parts 1 to 3 give NextPart and never start
  // the decoding, so the answer to the box alone decides the outcome.
  const auto mails = PartMails(kEncoded, 5, PartOptions{"\r\n", [](int k, int n) {
                                                          return "[" + std::to_string(k) + " of " +
                                                                 std::to_string(n) + "] file.bin";
                                                        }});
  struct Case {
    const char* name;
    int answer;
    bool taken;
  };
  // Retry is the one answer here that refuses. Closing the box counts as Ignore, so a change to
  // the buttons must keep mrCancel on the taking side.
  const std::vector<Case> cases = {
      {"Retry refuses the part", mrRetry, false},
      {"Ignore takes it", mrIgnore, true},
      {"closing the box takes it", mrCancel, true},
  };
  for (const auto& c : cases) {
    test::FakeEnv e;
    // The joiner works without a window: with a null one it still collects, warns and keeps its
    // caption.
    PartJoiner f(e.ctx, nullptr, e.dir.path() + "downloads");
    f.onCreate();
    for (int k = 0; k < 2; ++k) {
      e.clipboard.content = mails[k];
      ASSERT_EQ(f.onNext(), NextOutcome::NextPart);
    }
    const auto before = f.joined().lines();
    const int clears = e.clipboard.clears;
    // The second mail again while part 3 is expected, as when the user forgets to copy the next
    // one.
    e.clipboard.content = mails[1];
    e.dialogs.answers = {c.answer};
    EXPECT_EQ(f.onNext(), c.taken ? NextOutcome::NextPart : NextOutcome::Refused) << c.name;
    ASSERT_EQ(e.dialogs.shown.size(), 1u) << c.name;
    const auto& box = e.dialogs.shown[0];
    EXPECT_EQ(box.text,
              "Expecting part 3 but found:\r\n\n[2 of 5] file.bin\r\n\nThis is probably incorrect")
        << c.name;
    EXPECT_EQ(box.type, DlgType::Warning) << c.name;
    EXPECT_EQ(box.dlgButtons, unsigned{mbRetry | mbIgnore | mbHelp}) << c.name;
    EXPECT_EQ(box.helpContext, 9005) << c.name;
    if (c.taken) {
      // The count goes on from the part expected, not from the subject: taking a mail marked 2 as
      // part 3 makes the next one part 4.
      EXPECT_EQ(f.expectedPart(), 4) << c.name;
      EXPECT_EQ(e.clipboard.content, "") << c.name;
    } else {  // as it was: the user can copy the right part and press Next again
      EXPECT_EQ(f.expectedPart(), 3) << c.name;
      EXPECT_EQ(f.partLabel.caption, "Part 3") << c.name;
      EXPECT_EQ(f.joined().lines(), before) << c.name;
      EXPECT_EQ(e.clipboard.content, mails[1]) << c.name;
      EXPECT_EQ(e.clipboard.clears, clears) << c.name;
    }
  }
}

// The part number is compared, not the total: the series begins as 1 of 2 and its third mail says
// 3 of 9, yet no box appears. None of the bodies has an end line, so the joiner keeps asking for
// more.
TEST_F(Joiner, SubjectsWithoutANumberOrWithTheRightOneAskNothing) {
  EXPECT_EQ(Next("Subject: (1/2)\r\n\r\nbegin 644 a\r\nM\r\n"), NextOutcome::NextPart);
  EXPECT_EQ(Next("Subject: just words\r\n\r\nM\r\n"), NextOutcome::NextPart);
  EXPECT_EQ(Next("Subject: [3 of 9]\r\n\r\nM\r\n"), NextOutcome::NextPart);
  EXPECT_TRUE(env.dialogs.shown.empty());
}

TEST_F(Joiner, AFirstPartWithoutABeginLine) {
  // No begin line at all, an empty clipboard, and a "begin" that doesn't start its line: the three
  // are refused alike.
  for (const std::string& text : {std::string("Subject: hello\r\n\r\nno file here\r\n"),
                                  std::string(), std::string("xbegin 644 a\r\n")}) {
    EXPECT_EQ(Next(text), NextOutcome::BadFirstPart);
    ASSERT_EQ(env.dialogs.shown.size(), 1u);
    EXPECT_EQ(env.dialogs.shown[0].text, "Bad first part");
    EXPECT_EQ(env.dialogs.shown[0].type, DlgType::Error);
    EXPECT_EQ(env.dialogs.shown[0].dlgButtons, unsigned{mbCancel});
    EXPECT_EQ(form.expectedPart(), 1);
    // The clipboard is emptied even though the part was refused, unlike after Retry on a wrong
    // number, where the mail stays to be looked at.
    EXPECT_EQ(env.clipboard.content, "");
    env.dialogs.shown.clear();
  }
  // Any case of "begin" at the start of a line will do.
  EXPECT_EQ(Next("text\r\nBEGIN 644 a\r\nM\r\n"), NextOutcome::NextPart);
  // The text before the begin line is dropped even without mail headers, and the line keeps its
  // capitals in the joined text.
  EXPECT_EQ(form.joined().lines(), (std::vector<std::string>{"BEGIN 644 a", "M"}));
}

// An empty clipboard is refused as a first part but counts as a later one: the expected part moves
// from 2 to 3, with the beep of a part taken.
TEST_F(Joiner, AnEmptyClipboardAtALaterPartAddsAnEmptyLine) {
  ASSERT_EQ(Next(PartMails(kEncoded, 2)[0]), NextOutcome::NextPart);
  const std::size_t lines = form.joined().lineCount();
  EXPECT_EQ(Next(""), NextOutcome::NextPart);
  EXPECT_EQ(form.expectedPart(), 3);
  EXPECT_EQ(env.dialogs.beeps, 1);
  EXPECT_EQ(form.joined().lineCount(), lines + 1);
  EXPECT_EQ(form.joined().lines().back(), "");
}

// Only a grave accent or a blank alone on its line before "end" ends a later part; the first
// part's test is looser and ignores case.
TEST_F(Joiner, TheEndTestsOfTheFirstAndTheLaterParts) {
  struct Case {
    const char* name;
    std::string tail;
    bool first, later;
  };
  // Each tail starts with CR LF because it is put right behind a data line and has to finish it.
  // In the fourth case the grave accent follows an "M" on its line, which the first part's test
  // lets through and the later one doesn't.
  const std::vector<Case> cases = {
      {"grave accent line", "\r\n`\r\nend\r\n", true, true},
      {"blank line", "\r\n \r\nend\r\n", true, true},
      {"END in capitals", "\r\n`\r\nEND\r\n", true, false},
      {"grave accent after data", "\r\nM`\r\nend\r\n", true, false},
      {"no zero-length line", "\r\nend\r\n", false, false},
  };
  for (const auto& c : cases) {
    {
      test::FakeEnv e;
      PartJoiner f(e.ctx, nullptr, e.dir.path() + "d");
      f.onCreate();
      e.clipboard.content = "Subject: x\r\n\r\nbegin 644 a.txt\r\n#86)C" + c.tail;
      const NextOutcome o = f.onNext();
      // Anything but NextPart means the end was seen and decoding was tried. Its result is left
      // open, since a tail such as the one with "M`" need not decode well.
      EXPECT_EQ(o != NextOutcome::NextPart, c.first) << c.name;
    }
    {
      test::FakeEnv e;
      PartJoiner f(e.ctx, nullptr, e.dir.path() + "d");
      f.onCreate();
      // The begin line goes in alone, so the same data and tail now arrive as a second part and
      // meet the later parts' test.
      e.clipboard.content = "Subject: x\r\n\r\nbegin 644 a.txt\r\n";
      ASSERT_EQ(f.onNext(), NextOutcome::NextPart);
      e.clipboard.content = "Subject: x\r\n\r\n#86)C" + c.tail;
      const NextOutcome o = f.onNext();
      EXPECT_EQ(o != NextOutcome::NextPart, c.later) << c.name;
    }
  }
}

// Three levels are missing, not one, so the folders above have to be made as well. This joiner
// shares the fixture's environment but has a folder of its own.
TEST_F(Joiner, AMissingDownloadsFolderIsMade) {
  PartJoiner f(env.ctx, &window, env.dir.path() + "a/b/downloads");
  f.onCreate();
  env.clipboard.content = "Subject: x\r\n\r\n" + Crlf(kEncoded);
  EXPECT_EQ(f.onNext(), NextOutcome::Decoded);
  EXPECT_EQ(env.dir.read("a/b/downloads/file.bin"), kData);
}

// A save that fails is reported; the other files are still saved, and the window starts
// again at part 1 instead of waiting for parts of a file it can no longer finish.
TEST_F(Joiner, ASaveThatFailsStartsAgainAtPartOne) {
  fs::create_directories(downloads + "/file.bin");  // a folder where the file should go
  const auto mails = PartMails(kEncoded + test::UUEncode("second.txt", "2\n"), 3);
  ASSERT_EQ(Next(mails[0]), NextOutcome::NextPart);
  ASSERT_EQ(Next(mails[1]), NextOutcome::NextPart);
  // One failed file decides the outcome for the whole text, though second.txt was saved and is the
  // one entry in Saved.
  EXPECT_EQ(Next(mails[2]), NextOutcome::SaveFailed);
  EXPECT_EQ(Saved("second.txt"), "2\n");
  EXPECT_EQ(form.Saved, std::vector<std::string>{downloads + "/second.txt"});
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_EQ(env.dialogs.shown[0].kind, "box");
  // rfind from position 0 asks whether the text starts with these words; the rest of the message
  // is left free apart from the path looked for below.
  EXPECT_EQ(env.dialogs.shown[0].text.rfind("Error in DecodeJoinedFile.", 0), 0u)
      << env.dialogs.shown[0].text;
  EXPECT_NE(env.dialogs.shown[0].text.find("/downloads/file.bin"), std::string::npos);
  EXPECT_EQ(env.dialogs.shown[1].text, "Decoded\r\n\n" + downloads + "/second.txt");
  // After a failed save the window stays open, so the user can begin again; after a good one it
  // closes, as the replay at the end shows.
  EXPECT_EQ(window.closes, 0);
  EXPECT_EQ(form.expectedPart(), 1);
  EXPECT_EQ(form.partLabel.caption, "Part 1");
  EXPECT_TRUE(form.joined().empty());
  // The next Next is a first part again.
  fs::remove(downloads + "/file.bin");
  for (const auto& m : mails) Next(m);
  EXPECT_EQ(Saved("file.bin"), kData);
  EXPECT_EQ(window.closes, 1);
}

TEST_F(Joiner, ADownloadsFolderThatCannotBeMadeIsASaveThatFails) {
  // A plain file stands where a folder would be needed, so making "blocker/downloads" fails
  // whatever rights the test runs with.
  env.dir.write("blocker", "a file");
  PartJoiner f(env.ctx, &window, env.dir.path() + "blocker/downloads");
  f.onCreate();
  env.clipboard.content = "Subject: x\r\n\r\n" + Crlf(kEncoded);
  EXPECT_EQ(f.onNext(), NextOutcome::SaveFailed);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_NE(env.dialogs.shown[0].text.find("blocker/downloads"), std::string::npos);
  EXPECT_EQ(f.expectedPart(), 1);
  EXPECT_EQ(window.closes, 0);
}

// An error that is not the joiner's to report (here the debug log cannot take the dropped
// lines) goes to the caller after the closing steps, and the joiner starts again at part 1.
TEST_F(Joiner, AnErrorWhileJoiningGoesToTheCallerAndStartsAgain) {
  const auto mails = PartMails(kEncoded, 2);
  ASSERT_EQ(Next(mails[0]), NextOutcome::NextPart);
  // A folder under the log's name can't be opened for writing, so logging the first dropped line
  // fails. It is made after the first part, which has to be taken normally.
  fs::create_directory(env.dir.file("DebugLog.Txt"));
  env.clipboard.content = mails[1];
  EXPECT_THROW(form.onNext(), std::exception);
  EXPECT_EQ(form.expectedPart(), 1);
  EXPECT_TRUE(form.joined().empty());
  EXPECT_EQ(form.partLabel.caption, "Part 1");
  EXPECT_EQ(env.clipboard.content, "");
  // The error comes during the joining, before a file is decoded, so the downloads folder hasn't
  // been made either.
  EXPECT_FALSE(fs::exists(downloads));
}

TEST_F(Joiner, AJoinedTextWithoutAFile) {
  ASSERT_EQ(Next("Subject: x\r\n\r\nbegin 644 a\r\n"), NextOutcome::NextPart);
  // The blank line before "end" passes the later parts' end test, so decoding starts and finds no
  // data. The window closes all the same, unlike after a failed save, and no folder is made for a
  // file that doesn't exist.
  EXPECT_EQ(Next("Subject: x\r\n\r\nnot data\r\n \r\nend\r\n"), NextOutcome::NothingDecoded);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].text.rfind("Error decoding attachment", 0), 0u);
  EXPECT_EQ(env.dialogs.shown[0].type, DlgType::Error);
  EXPECT_EQ(window.closes, 1);
  EXPECT_FALSE(fs::exists(downloads));
}

TEST_F(Joiner, CancelDiscardsWhatWasCollected) {
  ASSERT_EQ(Next(PartMails(kEncoded, 2)[0]), NextOutcome::NextPart);
  form.onCancel();
  EXPECT_EQ(window.closes, 1);
  EXPECT_TRUE(form.joined().empty());
  form.onHelp();
  // The window's own Help button shows topic 21; the wrong-part box has its own, 9005.
  EXPECT_EQ(env.dialogs.helpShown, std::vector<int>{21});
}

// The boxes the decoding shows may let events run: they find the file already read, and
// the files are saved as joined whatever the clipboard holds meanwhile.
TEST_F(Joiner, AClipboardChangeDuringTheBoxesTouchesNothing) {
  const auto mails = PartMails(kEncoded + test::UUEncode("second.txt", "2\n"), 2);
  ASSERT_EQ(Next(mails[0]), NextOutcome::NextPart);
  // Runs as a box is shown and puts the start of another file on the clipboard. Were the clipboard
  // read again after the first notice, that text would get in the way of the files still in hand.
  env.dialogs.onShow = [this] { env.clipboard.content = "Subject: x\r\n\r\nbegin 644 other\r\n"; };
  EXPECT_EQ(Next(mails[1]), NextOutcome::Decoded);
  EXPECT_EQ(Saved("file.bin"), kData);
  EXPECT_EQ(Saved("second.txt"), "2\n");
  EXPECT_EQ(env.app.processed, 0);
}

// Two files, the second cut off before its end line: the whole one is saved, the other named.
TEST_F(Joiner, AFileWithoutItsEndLineIsReportedNotSaved) {
  std::string cut = test::UUEncode("cut.bin", kData);
  // Cuts the text just before its zero-length line: the data lines stay, each with its line end,
  // and nothing marks the end.
  cut.resize(cut.find("`\nend"));
  const auto mails = PartMails(kEncoded, 2);
  ASSERT_EQ(Next(mails[0]), NextOutcome::NextPart);
  // The cut file follows the signature of the last mail. The end test is met by file.bin's own
  // "end" further up, so the joiner decodes now and doesn't wait for a third part.
  EXPECT_EQ(Next(mails[1] + Crlf(cut)), NextOutcome::PartlyDecoded);
  EXPECT_EQ(Saved("file.bin"), kData);
  EXPECT_FALSE(fs::exists(downloads + "/cut.bin"));
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_EQ(env.dialogs.shown[1].text,
            "Error decoding attachment\r\n\r\ncut.bin: incomplete: no end line (its later parts "
            "are missing)");
  EXPECT_EQ(env.dialogs.shown[1].type, DlgType::Error);
  // PartlyDecoded closes the window as Decoded does, since the box has already named the file that
  // was left out.
  EXPECT_EQ(window.closes, 1);
}

// The headers must be empty or end in CR LF themselves, because the CR LF added after them is the
// blank line that parts headers from body.
std::string MailWith(const std::string& subject, const std::string& headers,
                     const std::string& body) {
  return "From: gateway@example.org\r\nSubject: " + subject + "\r\n" + headers + "\r\n" + body;
}

// Btoa parts, numbered in their subjects like the UUencoded ones: the file is named by the
// subject of the part with its Begin line, or by the name given when that names none.
TEST_F(Joiner, ABtoaFileSplitOverMails) {
  const auto mails = PartMails(Crlf(test::BtoaEncode(kData)), 3,
                               PartOptions{"\r\n", [](int k, int n) {
                                             return "btoa of b.bin (" + std::to_string(k) + "/" +
                                                    std::to_string(n) + ")";
                                           }});
  EXPECT_EQ(Next(mails[0]), NextOutcome::NextPart);
  // The format is settled by the first part, before the end of the file has been seen.
  EXPECT_EQ(form.format(), JoinFormat::Btoa);
  EXPECT_EQ(Next(mails[1]), NextOutcome::NextPart);
  EXPECT_EQ(form.partLabel.caption, "Part 3");
  EXPECT_EQ(Next(mails[2]), NextOutcome::Decoded);
  EXPECT_EQ(Saved("b.bin"), kData);
  EXPECT_EQ(window.closes, 1);

  const std::string nameless = MailWith("your file", "", Crlf(test::BtoaEncode(kData)));
  // The failure puts the joiner back to part 1, so the same mail can be given again below once a
  // name is set.
  EXPECT_EQ(Next(nameless), NextOutcome::SaveFailed);  // nothing to save it under
  // A name given from outside is cut to its last component like one from a mail, so the file stays
  // in the downloads folder.
  form.UnnamedFileName = "../given.bin";
  // Two Btoa files in one mail share the one given name; the second gets ".2" added so that it
  // doesn't overwrite the first.
  EXPECT_EQ(Next(nameless + Crlf(test::BtoaEncode("two"))), NextOutcome::Decoded);
  EXPECT_EQ(form.Saved,
            (std::vector<std::string>{downloads + "/given.bin", downloads + "/given.bin.2"}));
  EXPECT_EQ(Saved("given.bin"), kData);
  EXPECT_EQ(Saved("given.bin.2"), "two");
}

// The attachment's name has a folder part, which is cut as for UUencoded files. The mail after it
// is MIME with plain text alone and is refused just like a first part without a begin line.
TEST_F(Joiner, AMimeMailWithAnAttachment) {
  const std::string mail = MailWith(
      "your file", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n",
      "--b1\r\nContent-Type: text/plain\r\n\r\nHere it is.\r\n--b1\r\nContent-Type: "
      "application/octet-stream; name=\"dir/m.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
          test::Base64(kData) + "--b1--\r\n");
  EXPECT_EQ(Next(mail), NextOutcome::Decoded);
  EXPECT_EQ(Saved("m.bin"), kData);
  EXPECT_EQ(
      Next(MailWith("text only", "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n", "hi\r\n")),
      NextOutcome::BadFirstPart);
}

// A message/partial series comes in any order; the window asks for the lowest part missing,
// and the subjects' numbers raise no warning.
TEST_F(Joiner, AMimePartialSeriesInAnyOrder) {
  const std::string inner =
      "Content-Type: application/octet-stream; name=p.bin\r\nContent-Transfer-Encoding: "
      "base64\r\n\r\n" +
      test::Base64(kData);
  std::vector<std::string> mails;
  // Looks for the first line end past a third of the text and steps over its two characters, so
  // that each piece ends with a whole line.
  const std::size_t cut1 = inner.find("\r\n", inner.size() / 3) + 2;
  const std::size_t cut2 = inner.find("\r\n", 2 * inner.size() / 3) + 2;
  const std::vector<std::string> pieces = {inner.substr(0, cut1), inner.substr(cut1, cut2 - cut1),
                                           inner.substr(cut2)};
  // Builds part k of a series with the given id. The total stands in part 3 alone, so until that
  // one comes the joiner can't know how many there are.
  auto partial = [&](int k, const std::string& id) {
    return MailWith("p.bin (" + std::to_string(k) + "/3)",
                    "MIME-Version: 1.0\r\nContent-Type: message/partial; id=\"" + id +
                        "\"; number=" + std::to_string(k) + (k == 3 ? "; total=3" : "") + "\r\n",
                    pieces[k - 1]);
  };
  EXPECT_EQ(Next(partial(2, "s1@gw")), NextOutcome::NextPart);
  EXPECT_EQ(form.partLabel.caption, "Part 1");
  // The same number under another id belongs to a different series and is refused; the parts
  // collected so far are kept, as the later steps show.
  EXPECT_EQ(Next(partial(2, "other@gw")), NextOutcome::WrongPart);
  // Once a series is under way a plain mail is refused too, although its subject carries the
  // number asked for and its body has a begin line.
  EXPECT_EQ(Next("Subject: (1/3)\r\n\r\nbegin 644 a\r\n"), NextOutcome::WrongPart);
  EXPECT_EQ(Next(partial(1, "s1@gw")), NextOutcome::NextPart);
  // Parts 1 and 2 are in, so 3 is the lowest missing, even before the total is known.
  EXPECT_EQ(form.partLabel.caption, "Part 3");
  EXPECT_EQ(Next(partial(3, "s1@gw")), NextOutcome::Decoded);
  EXPECT_EQ(Saved("p.bin"), kData);
  EXPECT_EQ(window.closes, 1);
  std::vector<std::string> texts;
  // The first 30 characters are enough to tell the boxes apart; the expected notice is cut the
  // same way because it goes on with the folder's path.
  for (const auto& box : env.dialogs.shown) texts.push_back(box.text.substr(0, 30));
  EXPECT_EQ(texts, (std::vector<std::string>{"This part belongs to another f",
                                             "This is no part of the split M",
                                             ("Decoded\r\n\n" + downloads).substr(0, 30)}));
}

// A mail with LF line ends (no CR in it) is read without being copied: whatever it holds,
// the joiner does with it exactly what it does with the same mail with CR LF.
TEST(JoinerLineEnds, LfMailsGoAsTheirCrLfCopiesGo) {
  // The seed is fixed, so each run goes through the same 60 rounds and a failing round number can
  // be repeated.
  std::mt19937 rng(17);
  const std::vector<std::string> junk = {"",
                                         " ",
                                         "`",
                                         "end",
                                         "> quote",
                                         "-- ",
                                         "Subject: (2/3)",
                                         "M" + std::string(60, 'x'),
                                         "begin 644 other.bin",
                                         "\t",
                                         "Here it is."};
  for (int round = 0; round < 60; ++round) {
    const std::string data = test::RandomBytes(200 + rng() % 3000, round);
    // Rounds divisible by three use the mode "0600", so the begin line that gets rewritten on
    // joining is tried with both line ends as well.
    auto lines = test::LfLines(test::UUEncode("f.bin", data, round % 3 ? "644" : "0600"));
    // Junk anywhere, the series cut anywhere.
    for (int k = static_cast<int>(rng() % 6); k-- > 0;)
      lines.insert(lines.begin() + 1 + static_cast<std::ptrdiff_t>(rng() % (lines.size() - 1)),
                   junk[rng() % junk.size()]);
    // One to four mails, each starting with the same subject and a blank line; one that receives
    // no further line stays in the series as it is.
    std::vector<std::string> mails(1 + rng() % 4, "Subject: f.bin\n\n");
    for (const auto& l : lines)
      mails[std::min(mails.size() - 1, rng() % (mails.size() + 1))] += l + "\n";
    // The mails share their opening, so the sort goes by the first line put into each.
    std::sort(mails.begin(), mails.end());  // an order of the parts that is often wrong

    test::FakeEnv lfEnv, crlfEnv;
    PartJoiner lf(lfEnv.ctx, nullptr, lfEnv.dir.path() + "d");
    PartJoiner crlf(crlfEnv.ctx, nullptr, crlfEnv.dir.path() + "d");
    lf.onCreate();
    crlf.onCreate();
    for (const auto& m : mails) {
      // Both go straight to Next, past the clipboard. A refused or undecodable part is as welcome
      // as a good one: the test asks that the two joiners agree, not that they succeed.
      const NextOutcome a = lf.Next(PartText::Own(m));
      const NextOutcome b = crlf.Next(Crlf(m));
      // Compared after each part and with ASSERT, because once the two differ the later parts
      // would only repeat the same difference.
      ASSERT_EQ(a, b) << round;
      ASSERT_EQ(lf.expectedPart(), crlf.expectedPart()) << round;
      ASSERT_EQ(lf.joined().lines(), crlf.joined().lines()) << round;
    }
    EXPECT_EQ(lfEnv.logLines(), crlfEnv.logLines()) << round;
    // The number of boxes is compared, not their texts, since these can name the folder and each
    // environment has its own.
    EXPECT_EQ(lfEnv.dialogs.texts().size(), crlfEnv.dialogs.texts().size()) << round;
    EXPECT_EQ(fs::exists(lfEnv.dir.file("d/f.bin")), fs::exists(crlfEnv.dir.file("d/f.bin")));
    if (fs::exists(crlfEnv.dir.file("d/f.bin"))) {
      // Compared inside EXPECT_TRUE so that a failure prints the round and not two binary files.
      EXPECT_TRUE(lfEnv.dir.read("d/f.bin") == crlfEnv.dir.read("d/f.bin")) << round;
    }
  }
}

}  // namespace
}  // namespace zorvik

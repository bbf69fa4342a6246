// SPDX-License-Identifier: MIT
// The part joiner's engine on its own, as zorvik-tool join drives it: parts in, outcomes and
// files out, nothing shown or asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "mail/uudecode.h"
#include "text/fileutil.h"
#include "text/strutil.h"
#include "tools/joinengine.h"
#include "tools/part_mails.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::PartMails;

const std::string kData = test::RandomBytes(3000, 23);
const std::string kEncoded = test::UUEncode("file.bin", kData);

struct Engine : ::testing::Test {
  test::FakeEnv env;
  JoinEngine join{env.ctx};
  std::vector<JoinStep> steps;
  std::vector<SavedFile> saved;
  std::string folder = env.dir.path() + "out";

  void SetUp() override {
    join.onStep = [this](JoinStep s) { steps.push_back(s); };
  }
  PartOutcome Take(const std::string& mail, bool ignorePartNumbers = false) {
    return join.take(PartText::Own(mail), ignorePartNumbers);
  }
  bool Save(const std::string& unnamedName = "") {
    return join.saveFiles(folder, unnamedName, [this](const SavedFile& f) { saved.push_back(f); });
  }
  // The engine works without a window: nothing was shown, asked or copied.
  void ExpectNothingShown() {
    EXPECT_TRUE(env.dialogs.shown.empty());
    EXPECT_EQ(env.dialogs.beeps, 0);
    EXPECT_EQ(env.clipboard.clears, 0);
    EXPECT_EQ(env.windows.stateChanges, 0);
  }
};

TEST_F(Engine, PartsInTurnMakeTheFileWhichIsSavedIntoTheFolder) {
  const auto mails = PartMails(kEncoded, 3);
  EXPECT_EQ(Take(mails[0]), PartOutcome::Started);
  EXPECT_EQ(join.expectedPart(), 2);
  EXPECT_EQ(Take(mails[1]), PartOutcome::Added);
  EXPECT_TRUE(join.collecting());
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(Take(mails[2]), PartOutcome::Complete);
  EXPECT_EQ(steps, (std::vector<JoinStep>{JoinStep::Joining, JoinStep::Decoding}));
  // Done with the parts: a first part is awaited, the decoded file waits to be saved.
  EXPECT_FALSE(join.collecting());
  EXPECT_EQ(join.expectedPart(), 1);
  ASSERT_EQ(join.files().size(), 1u);
  EXPECT_TRUE(join.problems().empty());
  EXPECT_FALSE(fs::exists(folder)) << "nothing is saved before it is asked for";

  std::string why;
  ASSERT_TRUE(JoinEngine::MakeFolder(folder, &why)) << why;
  EXPECT_TRUE(Save());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].path, folder + "/file.bin");
  EXPECT_EQ(saved[0].error, "");
  EXPECT_EQ(env.dir.read("out/file.bin"), kData);
  EXPECT_TRUE(join.files().empty()) << "let go once saved";
  ExpectNothingShown();
}

// A subject naming another part is refused with nothing changed, unless numbers are ignored.
TEST_F(Engine, APartNumberedOtherwiseIsRefusedUnlessNumbersAreIgnored) {
  const auto mails = PartMails(kEncoded, 3);
  ASSERT_EQ(Take(mails[0]), PartOutcome::Started);
  const auto lines = join.joined().lines();
  EXPECT_EQ(Take(mails[2]), PartOutcome::OtherPartNumber);
  EXPECT_EQ(join.refusedSubject(), "Re: file.bin (3/3)");
  EXPECT_EQ(join.expectedPart(), 2);
  EXPECT_EQ(join.joined().lines(), lines);
  EXPECT_EQ(PartNumberWarningText(join.expectedPart(), join.refusedSubject()),
            "Expecting part 2 but found:\r\n\nRe: file.bin (3/3)\r\n\nThis is probably incorrect");
  // Taken: its end line ends the file, whatever is missing before it.
  EXPECT_EQ(Take(mails[2], true), PartOutcome::Complete);
  EXPECT_EQ(join.expectedPart(), 1);
  ExpectNothingShown();
}

TEST_F(Engine, WhatIsNoPartOfTheFileIsNamedByItsOutcome) {
  EXPECT_EQ(Take("Subject: hello\r\n\r\nno file here\r\n"), PartOutcome::BadFirstPart);
  EXPECT_FALSE(join.collecting());
  auto partial = [](int k, const std::string& id, const std::string& body) {
    return "Subject: p (" + std::to_string(k) +
           "/2)\r\nMIME-Version: 1.0\r\nContent-Type: message/partial; id=\"" + id +
           "\"; number=" + std::to_string(k) + (k == 2 ? "; total=2" : "") + "\r\n\r\n" + body;
  };
  const std::string inner =
      "Content-Type: application/octet-stream; name=p.bin\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      test::Base64(kData);
  const std::size_t cut = inner.find("\r\n", inner.size() / 2) + 2;
  // The series in any order: its own numbers count, not the subjects'.
  EXPECT_EQ(Take(partial(2, "s@gw", inner.substr(cut))), PartOutcome::Started);
  EXPECT_EQ(join.format(), JoinFormat::MimePartial);
  EXPECT_EQ(join.expectedPart(), 1);
  EXPECT_EQ(Take(partial(1, "other@gw", "")), PartOutcome::OtherSeries);
  EXPECT_EQ(Take("Subject: (1/2)\r\n\r\nbegin 644 a\r\n"), PartOutcome::NotInSeries);
  EXPECT_EQ(Take(partial(1, "s@gw", inner.substr(0, cut))), PartOutcome::Complete);
  ASSERT_EQ(join.files().size(), 1u);
  EXPECT_EQ(join.files()[0].data, kData);
  ExpectNothingShown();
}

// The mails of a message/partial series of parts parts, each of them giving the total: the
// last to come ends it, whatever the order, and no earlier one does.
TEST_F(Engine, ASeriesWhoseEveryPartGivesTheTotalEndsWithItsLastPart) {
  const int parts = 5;
  const std::string inner =
      "Content-Type: application/octet-stream; name=series.bin\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      test::Base64(kData);
  std::vector<std::string> mails;
  for (int k = 1; k <= parts; ++k) {
    const std::size_t from = inner.size() * (k - 1) / parts, to = inner.size() * k / parts;
    mails.push_back(
        "Subject: series.bin\r\nMIME-Version: 1.0\r\n"
        "Content-Type: message/partial; id=\"all@gw\"; number=" +
        std::to_string(k) + "; total=" + std::to_string(parts) + "\r\n\r\n" +
        inner.substr(from, to - from));
  }
  const std::vector<std::vector<int>> orders = {
      {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {2, 5, 1, 4, 3}, {1, 2, 3, 5, 4}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::PrintToString(order));
    for (std::size_t i = 0; i < order.size(); ++i) {
      const PartOutcome got = Take(mails[order[i] - 1]);
      if (i + 1 < order.size()) {
        EXPECT_EQ(got, i == 0 ? PartOutcome::Started : PartOutcome::Added) << "after " << i + 1;
        EXPECT_TRUE(join.collecting());
      } else {
        ASSERT_EQ(got, PartOutcome::Complete);
      }
    }
    ASSERT_EQ(join.files().size(), 1u);
    EXPECT_EQ(join.files()[0].name, "series.bin");
    EXPECT_TRUE(join.files()[0].data == kData);
    EXPECT_TRUE(join.problems().empty());
  }
}

// A message/partial series kept on disk while it comes, and read from there in pieces, gives
// what it gives in memory: the same files, byte for byte, and the same problems; so does the
// message it makes, taken as one mail.
TEST_F(Engine, ASeriesKeptOnDiskGivesWhatItGivesInMemory) {
  const std::string data = test::RandomBytes(3001, 7);  // a short last quantum
  const std::string b64 = test::Base64(data);
  const std::string uuText = test::UUEncode("inner.uu", "in the text\n");
  auto multipart = [&](const std::string& attachment, bool closed) {
    return "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
           "--BB\r\nContent-Type: text/plain\r\n\r\nHere:\r\n" +
           uuText +
           "--BB\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           attachment +
           "--BB\r\nContent-Type: text/plain; name=\"q.txt\"\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n\r\nsoft=\r\n break=3D\r\n" +
           (closed ? "--BB--\r\n" : "");
  };
  std::string badB64 = b64;
  badB64[badB64.size() / 2] = '*';
  struct Case {
    const char* name;
    std::string inner;
    std::string eol;
    std::vector<int> order;  // the numbers in the order they come (one twice: a copy)
    bool problems;
    bool changedCopy = false;
  };
  const Case cases[] = {
      {"Files", multipart(b64, true), "\r\n", {2, 3, 1}, false},
      {"LfLineEnds", multipart(b64, true), "\n", {3, 1, 2}, false},
      {"BadBase64", multipart(badB64, true), "\r\n", {1, 2, 3}, true},
      {"CutShort", multipart(b64, false), "\r\n", {3, 2, 1}, true},
      {"ACopy", multipart(b64, true), "\r\n", {2, 2, 1, 3}, false},
      {"AChangedCopy", multipart(b64, true), "\r\n", {2, 2, 1, 3}, true, true},
  };
  struct Result {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> problems;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> mails;
    for (int k = 1; k <= 3; ++k) {
      std::size_t from = k == 1 ? 0 : c.inner.find("\r\n", c.inner.size() * (k - 1) / 3) + 2;
      std::size_t to = k == 3 ? c.inner.size() : c.inner.find("\r\n", c.inner.size() * k / 3) + 2;
      std::string m =
          "Subject: s\r\nMIME-Version: 1.0\r\nContent-Type: message/partial; "
          "id=\"s@gw\"; number=" +
          std::to_string(k) + (k == 3 ? "; total=3" : "") + "\r\n\r\n" +
          c.inner.substr(from, to - from);
      if (c.eol == "\n") m = test::Replaced(m, "\r\n", "\n");
      mails.push_back(std::move(m));
    }
    // The series, or the message it makes as one mail.
    // mapped: each mail from a file of its own (eolOf: the line ends of each, by number).
    auto run = [&](bool spooled, bool asOneMail = false, bool mapped = false) {
      JoinEngine engine(env.ctx);
      const std::string spool = env.dir.file("spool");
      if (spooled) engine.spoolInto(spool);
      PartOutcome got = PartOutcome::Started;
      bool copied = false;
      if (asOneMail) {
        // Without the UUencoded text: a begin line would make it a UUencoded file.
        const std::string mime = test::Replaced(c.inner, uuText, "");
        const std::string whole = c.eol == "\n" ? test::Replaced(mime, "\r\n", "\n") : mime;
        got = engine.take(PartText::Own(whole));
      }
      for (const int k : asOneMail ? std::vector<int>() : c.order) {
        std::string m = mails[static_cast<std::size_t>(k - 1)];
        const bool twice = std::count(c.order.begin(), c.order.end(), k) > 1;
        const bool secondCopy = twice && copied;
        if (secondCopy && c.changedCopy) m += "changed\r\n";
        copied = copied || twice;
        if (mapped) {
          // The second copy of a part comes with the other line ends.
          if (secondCopy && !c.changedCopy)
            m = c.eol == "\n" ? test::Replaced(m, "\n", "\r\n") : test::Replaced(m, "\r\n", "\n");
          env.dir.write("mail.eml", m);
          std::string why;
          std::optional<PartText> file = MapPartFile(env.dir.file("mail.eml"), &why);
          EXPECT_TRUE(file && file->mapped) << why;
          fs::remove(env.dir.file("mail.eml"));  // the mapping holds it
          if (file) got = engine.take(std::move(*file));
        } else {
          got = engine.take(PartText::Own(m));
        }
      }
      EXPECT_EQ(got, PartOutcome::Complete);
      Result r;
      for (const ReceivedFile& f : engine.files()) {
        EXPECT_EQ(static_cast<bool>(f.pending), spooled && f.name == "a.bin") << f.name;
        r.files.emplace_back(f.name, f.pending ? f.pending->contents() : f.data);
      }
      r.problems = engine.problems();
      engine.startAgain();
      EXPECT_FALSE(fs::exists(spool)) << "nothing of the series is left";
      return r;
    };
    const Result inMemory = run(false), onDisk = run(true), fromFiles = run(true, false, true);
    EXPECT_EQ(fromFiles.files, inMemory.files);
    EXPECT_EQ(fromFiles.problems, inMemory.problems);
    const Result oneInMemory = run(false, true), oneOnDisk = run(true, true);
    EXPECT_EQ(oneOnDisk.files, oneInMemory.files);
    EXPECT_EQ(oneOnDisk.problems, oneInMemory.problems);
    EXPECT_EQ(onDisk.files, inMemory.files);
    EXPECT_EQ(onDisk.problems, inMemory.problems);
    EXPECT_EQ(inMemory.problems.empty(), !c.problems);
    if (!c.problems) {
      ASSERT_EQ(inMemory.files.size(), 3u);  // the UUencoded one in the text part too
      EXPECT_TRUE(inMemory.files[0].second == data);
      ASSERT_EQ(oneInMemory.files.size(), 2u);
      EXPECT_TRUE(oneOnDisk.files[0].second == data);
    }
  }
}

// A part mapped from a file larger than the windows it is read in (its pages let go behind)
// joins as the same part in memory, whatever line end or pattern falls on a window's border.
TEST_F(Engine, ALargeMappedPartJoinsAsThePartInMemory) {
  const std::string data = test::RandomBytes(std::size_t{6} << 20, 3);
  const std::string encoded = test::UUEncode("large.bin", data, "0600");
  for (const std::string eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol.size());
    const std::string mail = "Subject: large.bin\r\n\r\n" + test::Replaced(encoded, "\n", eol);
    env.dir.write("large.eml", mail);
    std::string why;
    std::optional<PartText> mapped = MapPartFile(env.dir.file("large.eml"), &why);
    ASSERT_TRUE(mapped) << why;
    ASSERT_TRUE(mapped->mapped);
    JoinEngine fromFile(env.ctx), fromMemory(env.ctx);
    ASSERT_EQ(fromFile.take(std::move(*mapped)), PartOutcome::Complete);
    ASSERT_EQ(fromMemory.take(PartText::Own(mail)), PartOutcome::Complete);
    ASSERT_EQ(fromFile.files().size(), 1u);
    ASSERT_EQ(fromMemory.files().size(), 1u);
    EXPECT_TRUE(fromFile.files()[0].data == data);
    EXPECT_TRUE(fromMemory.files()[0].data == data);
    EXPECT_EQ(fromFile.files()[0].name, "large.bin");
  }
}

// A begin line names its file with all that follows the mode; of files that give one name only
// the last is written (each would replace the one before), and only it is heard of.
TEST_F(Engine, NamesAreWholeAndAFileOfOneNameIsWrittenOnce) {
  std::string mail = "Subject: notes\r\n\r\n" + test::UUEncode("Meeting notes 2024.txt", "notes") +
                     test::UUEncode("Meeting agenda.txt  ", "agenda");
  for (int i = 0; i < 20; ++i) mail += test::UUEncode("dir/same.txt", std::to_string(i));
  ASSERT_EQ(Take(mail), PartOutcome::Complete);
  std::string why;
  ASSERT_TRUE(JoinEngine::MakeFolder(folder, &why)) << why;
  EXPECT_TRUE(Save());
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].path, folder + "/Meeting notes 2024.txt");
  EXPECT_EQ(saved[1].path, folder + "/Meeting agenda.txt");
  EXPECT_EQ(saved[2].path, folder + "/same.txt");
  EXPECT_EQ(env.dir.read("out/Meeting notes 2024.txt"), "notes");
  EXPECT_EQ(env.dir.read("out/Meeting agenda.txt"), "agenda");
  EXPECT_EQ(env.dir.read("out/same.txt"), "19");
}

// Each file's result as it comes: one that cannot be saved does not stop the others, and
// files without a name take the one given.
TEST_F(Engine, SavingReportsEachFileAndGoesOnPastOneThatFails) {
  const std::string mail = "Subject: x\r\n\r\n" + test::UUEncode("a.bin", "a") +
                           test::UUEncode("b.bin", "b") + test::UUEncode("c.bin", "c");
  ASSERT_EQ(Take(mail), PartOutcome::Complete);
  fs::create_directories(folder + "/b.bin");  // a folder where the file should go
  EXPECT_FALSE(Save());
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].path, folder + "/a.bin");
  EXPECT_EQ(saved[1].path, "");
  EXPECT_NE(saved[1].error.find("b.bin"), std::string::npos) << saved[1].error;
  EXPECT_EQ(saved[2].path, folder + "/c.bin");
  EXPECT_EQ(env.dir.read("out/c.bin"), "c");

  const std::string btoa =
      "Subject: your file\r\n\r\n" + test::BtoaEncode("one") + test::BtoaEncode("two");
  for (const std::string& name : {std::string(), std::string("../given.bin")}) {
    saved.clear();
    ASSERT_EQ(Take(btoa), PartOutcome::Complete) << name;
    EXPECT_EQ(Save(name), !name.empty()) << name;
    ASSERT_EQ(saved.size(), 2u) << name;
    if (name.empty()) {
      EXPECT_NE(saved[0].error, "");
    } else {
      EXPECT_EQ(saved[0].path, folder + "/given.bin");
      EXPECT_EQ(saved[1].path, folder + "/given.bin.2");
      EXPECT_EQ(env.dir.read("out/given.bin.2"), "two");
    }
  }

  env.dir.write("blocker", "a file");
  std::string why;
  EXPECT_FALSE(JoinEngine::MakeFolder(env.dir.path() + "blocker/out", &why));
  EXPECT_NE(why.find("blocker/out cannot be made"), std::string::npos) << why;
  EXPECT_TRUE(JoinEngine::MakeFolder("", &why)) << "the current folder";
  ExpectNothingShown();
}

// A failure in the middle (here the debug log cannot take the dropped lines) goes to the
// caller, and the engine waits for a first part again.
TEST_F(Engine, AFailureWhileJoiningStartsAgain) {
  const auto mails = PartMails(kEncoded, 2);
  ASSERT_EQ(Take(mails[0]), PartOutcome::Started);
  fs::create_directory(env.dir.file("DebugLog.Txt"));
  EXPECT_THROW(Take(mails[1]), std::exception);
  EXPECT_FALSE(join.collecting());
  EXPECT_TRUE(join.joined().empty());
  EXPECT_TRUE(join.files().empty());
}

// What the parts give when all are kept, joined and cleaned at the end, then read: the way of
// old, to hold the part-by-part join to.
struct WholeJoin {
  std::vector<Attachment> files;
  std::vector<std::string> incomplete;
  std::vector<std::string> dropped;  // as cleaning hears of them
};
WholeJoin JoinAtTheEnd(const std::vector<std::string>& mails, bool clean) {
  JoinedLines joined;
  for (std::size_t i = 0; i < mails.size(); ++i) {
    const std::string& m = mails[i];
    std::size_t from = 0;
    if (i == 0) {
      while (!StartsWithNoCase(std::string_view(m).substr(from), "begin "))
        from = m.find('\n', from) + 1;
    } else {
      while (from < m.size() && static_cast<unsigned char>(m[from]) <= ' ') ++from;
    }
    joined.append(PartText::Own(m), from);
  }
  WholeJoin w;
  if (clean) joined.clean([&](std::string_view line) { w.dropped.emplace_back(line); });
  UUBlockReader reader(w.files, nullptr, &w.incomplete);
  joined.readInto(reader);
  return w;
}

// Parts cleaned and decoded as they come give what cleaning the whole joined text gives: the
// same files and problems, and the same lines dropped in the same order; in memory or written
// into a folder as they come. The parts are cut at random, with the text gateways put around
// and between the data, and lines that look like data or like the zero-length line.
TEST_F(Engine, PartByPartGivesWhatTheWholeJoinedTextGives) {
  const std::vector<std::string> junk = {"-- ", "",        " ",   "`",      "hello", "M",
                                         "MAB", "> get x", "end", "M!!!!!", "+",     "Regards"};
  std::mt19937 rng(11);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto dropLog = [&] { fs::remove(env.dir.file("DebugLog.Txt")); };
  auto droppedLogged = [&] {
    std::vector<std::string> out;
    for (const std::string& l : env.logLines())
      if (l.rfind("NU:", 0) == 0) out.push_back(l.substr(3));
    return out;
  };
  for (int round = 0; round < 250; ++round) {
    SCOPED_TRACE(round);
    const std::string data = test::RandomBytes(pick(2500), static_cast<unsigned>(round));
    const std::vector<std::string> lines = test::LfLines(test::UUEncode("r.bin", data));
    const std::size_t parts = 2 + pick(4);
    std::vector<std::size_t> cuts = {0, lines.size()};
    for (std::size_t k = 1; k < parts; ++k) cuts.push_back(1 + pick(lines.size() - 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::string> mails;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      std::string m = "Subject: r.bin\r\n\r\n";
      if (k > 0) {
        for (std::size_t j = pick(3); j > 0; --j) m += junk[pick(junk.size())] + "\r\n";
      }
      for (std::size_t i = cuts[k]; i < cuts[k + 1]; ++i) m += lines[i] + "\r\n";
      for (std::size_t j = pick(4); j > 0; --j) m += junk[pick(junk.size())] + "\r\n";
      mails.push_back(std::move(m));
    }
    for (const bool spooled : {false, true}) {
      SCOPED_TRACE(spooled ? "spooled" : "in memory");
      dropLog();
      JoinEngine engine(env.ctx);
      const std::string spool = env.dir.file("spool");
      if (spooled) engine.spoolInto(spool);
      std::size_t taken = 0;
      PartOutcome outcome = PartOutcome::Started;
      while (taken < mails.size() && outcome != PartOutcome::Complete)
        outcome = engine.take(PartText::Own(mails[taken++]), true);
      if (outcome != PartOutcome::Complete) {
        engine.startAgain();
        EXPECT_FALSE(fs::exists(spool)) << "nothing was left of the file";
        continue;
      }
      const WholeJoin whole = JoinAtTheEnd(
          std::vector<std::string>(mails.begin(), mails.begin() + static_cast<long>(taken)),
          taken > 1);
      ASSERT_EQ(engine.files().size(), whole.files.size());
      for (std::size_t i = 0; i < whole.files.size(); ++i) {
        const ReceivedFile& f = engine.files()[i];
        EXPECT_EQ(f.name, whole.files[i].fileName);
        EXPECT_EQ(static_cast<bool>(f.pending), spooled);
        EXPECT_TRUE((f.pending ? f.pending->contents() : f.data) == whole.files[i].data);
      }
      EXPECT_EQ(engine.problems().size(), whole.incomplete.size());
      EXPECT_EQ(droppedLogged(), whole.dropped);
      engine.startAgain();
      EXPECT_FALSE(fs::exists(spool)) << "the folder made for the file goes with it";
    }
  }
}

}  // namespace
}  // namespace zorvik

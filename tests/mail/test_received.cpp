// SPDX-License-Identifier: MIT
// The one reader of returned files: each format whole, split over mails, and broken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fakes/tempdir.h"
#include "mail/message.h"
#include "mail/mime.h"
#include "mail/received.h"
#include "test_message_util.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

using test::Base64;
using test::BtoaEncode;
using test::Replaced;
using test::UUEncode;

// Shared by the tests below, which compare decoded files with it byte for byte; it is long enough
// for its encoded forms to be cut into three mails.
const std::string kData = test::RandomBytes(4000, 61);

// Extra headers must bring their own line end: the blank line that closes the header is made by
// the single line feed added after them.
std::string Mail(const std::string& subject, const std::string& body,
                 const std::string& headers = "") {
  return "From: gateway@example.org\nTo: me@example.net\nSubject: " + subject + "\n" + headers +
         "\n" + body;
}

// text cut into n pieces at line ends.
std::vector<std::string> Cut(const std::string& text, std::size_t n) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    // A cut falls just after the first line end at or past k/n of the text: 300 characters in 3
    // pieces are searched from 100 and from 200, and the last piece takes the rest. The text needs
    // a line end after each of those points. Joined again, the pieces give the text unchanged.
    std::size_t end = k == n ? text.size() : text.find('\n', text.size() * k / n) + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// A split file as a gateway sends it: each piece in a mail with a greeting and a signature.
std::vector<std::string> Series(const std::string& name, const std::string& encoded,
                                std::size_t n) {
  std::vector<std::string> mails;
  const auto pieces = Cut(encoded, n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::string part = "(" + std::to_string(k + 1) + "/" + std::to_string(n) + ")";
    // The lines before and after the piece are there to be skipped: the reader has to find the
    // encoded data among them and carry it on into the next mail.
    mails.push_back(Mail(name + " " + part, "Part " + std::to_string(k + 1) + " follows.\n\n" +
                                                pieces[k] + "\n-- \nThe gateway\n"));
  }
  return mails;
}

struct Expected {
  // Empty where neither the encoding nor the subject names the file.
  std::string name;
  ReceivedFormat format;
};

TEST(Received, EachFormatWholeAndSplit) {
  const std::string mimeHeaders =
      "MIME-Version: 1.0\nContent-Type: application/octet-stream; name=\"m.bin\"\n"
      "Content-Transfer-Encoding: base64\n";
  struct Row {
    const char* name;
    std::vector<std::string> mails;
    std::vector<Expected> files;
  };
  // A UUencoded file brings its name in its begin line. Btoa data has none, so the name is taken
  // from the subject: "btoa of b.bin" and "b.bin (1/3)" both give b.bin, while "Your request" and
  // "two" give no name. Files are expected in the order they stand in the mail.
  const Row rows[] = {
      {"UUencoded",
       {Mail("u.bin", UUEncode("u.bin", kData))},
       {{"u.bin", ReceivedFormat::kUUencoded}}},
      {"UUencodedInThreeMails",
       Series("u.bin", UUEncode("u.bin", kData), 3),
       {{"u.bin", ReceivedFormat::kUUencoded}}},
      {"Btoa", {Mail("btoa of b.bin", BtoaEncode(kData))}, {{"b.bin", ReceivedFormat::kBtoa}}},
      {"BtoaInThreeMails",
       Series("b.bin", BtoaEncode(kData), 3),
       {{"b.bin", ReceivedFormat::kBtoa}}},
      {"BtoaSubjectNamesNoFile",
       {Mail("Your request", BtoaEncode(kData))},
       {{"", ReceivedFormat::kBtoa}}},
      {"MimeSinglePart",
       {Mail("m.bin", Base64(kData), mimeHeaders)},
       {{"m.bin", ReceivedFormat::kMime}}},
      // A text part that carries a UUencoded file.
      {"UUencodedInMimeText",
       {Mail("u.bin",
             "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\n" +
                 UUEncode("u.bin", kData) + "--b--\n",
             "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n")},
       {{"u.bin", ReceivedFormat::kUUencoded}}},
      {"TwoFilesInOneMail",
       {Mail("two", UUEncode("u.bin", kData) + "\nand\n" + BtoaEncode(kData))},
       {{"u.bin", ReceivedFormat::kUUencoded}, {"", ReceivedFormat::kBtoa}}},
  };
  for (const Row& r : rows) {
    const ReceivedFiles got = DecodeReceivedMails(r.mails);
    EXPECT_EQ(got.problems, std::vector<std::string>{}) << r.name;
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(got.files.size(), r.files.size()) << r.name;
    for (std::size_t i = 0; i < r.files.size(); ++i) {
      EXPECT_EQ(got.files[i].name, r.files[i].name) << r.name;
      EXPECT_EQ(got.files[i].format, r.files[i].format) << r.name;
      // Compared inside EXPECT_TRUE so that a failure prints the row and index and not 4000 random
      // bytes.
      EXPECT_TRUE(got.files[i].data == kData) << r.name << " " << i;
    }
  }
  // One mail as one text.
  const ReceivedFiles one = DecodeReceivedText(Mail("btoa of b.bin", BtoaEncode(kData)));
  ASSERT_EQ(one.files.size(), 1u);
  EXPECT_EQ(one.files[0].name, "b.bin");
}

// message/partial mails among the others, in any order.
TEST(Received, MimePartialSeries) {
  // The message that was split has its own header, and that travels at the top of the first piece.
  // Name and transfer encoding are known only once the pieces are joined.
  const std::string inner =
      "Subject: p.bin\r\nMIME-Version: 1.0\r\nContent-Type: application/octet-stream; "
      "name=p.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
      Base64(kData);
  const auto pieces = Cut(inner, 3);
  std::vector<std::string> mails;
  for (std::size_t k = 0; k < 3; ++k) {
    // Only the last part says total=3, so the reader cannot know the number of parts before it has
    // seen that one.
    mails.push_back(Mail("p.bin (" + std::to_string(k + 1) + "/3)", pieces[k],
                         "MIME-Version: 1.0\nContent-Type: message/partial; id=\"s1@gw\"; number=" +
                             std::to_string(k + 1) + (k == 2 ? "; total=3" : "") + "\n"));
  }
  // Handed over as 3, 1, 2: the parts must be put in order by their number and not by their
  // arrival.
  ReceivedFiles got = DecodeReceivedMails({mails[2], mails[0], mails[1]});
  EXPECT_EQ(got.problems, std::vector<std::string>{});
  ASSERT_EQ(got.files.size(), 1u);
  EXPECT_EQ(got.files[0].name, "p.bin");
  EXPECT_EQ(got.files[0].format, ReceivedFormat::kMime);
  EXPECT_TRUE(got.files[0].data == kData);

  // With part 3 present the total is known, so the gap can be named exactly; the two parts at hand
  // give no file.
  got = DecodeReceivedMails({mails[0], mails[2]});
  EXPECT_TRUE(got.files.empty());
  EXPECT_EQ(got.problems, std::vector<std::string>{"split message: part 2 of 3 is missing"});

  // The numbers 1, 2, 3 are complete here, but the middle part carries another id; joining by
  // number alone would build a file out of two messages.
  got = DecodeReceivedMails({mails[0], Replaced(mails[1], "s1@gw", "s2@gw"), mails[2]});
  EXPECT_TRUE(got.files.empty());
  ASSERT_EQ(got.problems.size(), 1u);
  EXPECT_NE(got.problems[0].find("different messages"), std::string::npos) << got.problems[0];
}

TEST(Received, IncompleteOrMixedFilesAreNeverFiles) {
  const auto uu = Series("u.bin", UUEncode("u.bin", kData), 3);
  const auto btoa = Series("b.bin", BtoaEncode(kData), 3);
  // Expected in two rows, alone and as the first of three problems.
  const std::string uuCut = "u.bin: incomplete: no end line (its later parts are missing)";
  struct Row {
    const char* name;
    std::vector<std::string> mails;
    std::vector<std::string> problems;
  };
  // The problem texts are beginnings, not whole messages, which is why "b.bin: " is enough where
  // the reason varies. The mixed row gives one problem for each incomplete file and then one for
  // the mixture. The row cut short is named after its part, m.zip, and not after the subject.
  const Row rows[] = {
      {"UULastMailMissing", {uu[0], uu[1]}, {uuCut}},
      {"BtoaLastMailMissing",
       {btoa[0], btoa[1]},
       {"b.bin: no xbtoa End line (its later parts are missing)"}},
      // Groups run over line ends: what fails first depends on the data.
      {"BtoaMiddleMailMissing", {btoa[0], btoa[2]}, {"b.bin: "}},
      {"BtoaFirstMailMissing",
       {btoa[1], btoa[2]},
       {"a Btoa file: Btoa data without its xbtoa Begin line (its first part is missing)"}},
      {"UUThenBtoa",
       {uu[0], btoa[1], btoa[2]},
       {uuCut, "a Btoa file: Btoa data without its xbtoa Begin line",
        "the mails hold different formats: mail 1 UUencoded, mail 2 Btoa, mail 3 Btoa"}},
      {"MimeCutShort",
       {Mail("m.bin",
             "--b\nContent-Type: application/zip; name=m.zip\nContent-Transfer-Encoding: "
             "base64\n\n" +
                 Base64(kData).substr(0, 2000),
             "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n")},
       {"m.zip: cut short: the mail ends before the boundary after it"}},
  };
  for (const Row& r : rows) {
    const ReceivedFiles got = DecodeReceivedMails(r.mails);
    EXPECT_TRUE(got.files.empty()) << r.name;
    ASSERT_EQ(got.problems.size(), r.problems.size())
        << r.name << ": " << testing::PrintToString(got.problems);
    for (std::size_t i = 0; i < r.problems.size(); ++i) {
      // rfind with position 0 tests for a prefix: it can match only at the very start and gives 0
      // when it does.
      EXPECT_EQ(got.problems[i].rfind(r.problems[i], 0), 0u) << r.name << ": " << got.problems[i];
    }
  }
}

// Damaged input never crashes or reads out of bounds (run it under the sanitizers too), and
// what comes out whole is still whole.
TEST(Received, MutatedMailsDoNotCrash) {
  // A fixed seed gives the same sequence of numbers on each run, so the round printed with a
  // failure can be reached again.
  std::mt19937 rng(17);
  const std::string small = test::RandomBytes(300, 5);
  // One mail with all three formats: UUencoded and Btoa data in the text part, and a Base64
  // attachment whose name is split over name*0 and name*1.
  const std::string good =
      Mail("b.bin",
           "--b\nContent-Type: text/plain\n\n" + UUEncode("u.bin", small) + BtoaEncode(small) +
               "--b\nContent-Type: application/octet-stream; name*0=m; name*1=.bin\n"
               "Content-Transfer-Encoding: base64\n\n" +
               Base64(small) + "--b--\n",
           "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n");
  // Shows that the undamaged mail is read in full; without this the rounds below could pass on a
  // mail that never gave a file.
  ASSERT_EQ(DecodeReceivedText(good).files.size(), 3u);
  for (int round = 0; round < 500; ++round) {
    const std::string mail = test::Mutated(good, rng, 6, 90, "\r\n=\"-;z`");
    // The second mail is the back half of the first, so it starts in the middle of something and
    // repeats data already seen.
    const ReceivedFiles got = DecodeReceivedMails({mail, mail.substr(mail.size() / 2)});
    for (const ReceivedFile& f : got.files) {
      // A Btoa file is checked whole; the others may carry the damage in their bytes.
      if (f.format == ReceivedFormat::kBtoa) {
        EXPECT_TRUE(f.data == small) << round;
      }
    }
  }
}

// Parts nested without end, and mails in mails: read to a depth, then refused, in bounded
// stack and memory.
TEST(Received, DeepNestingIsRefused) {
  std::string multipart, forwarded;
  for (int i = 0; i < 20000; ++i) {
    // Each level opens a multipart with a boundary of its own and closes none, which makes 20000
    // parts one inside the other.
    multipart += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" +
                 std::to_string(i) + "\n";
    // The same depth by the other road, a forwarded message as the sole content of a forwarded
    // message.
    forwarded += "Content-Type: message/rfc822\n\n";
  }
  for (const std::string& mail : {multipart, forwarded}) {
    const ReceivedFiles got = DecodeReceivedText("MIME-Version: 1.0\n" + mail);
    EXPECT_TRUE(got.files.empty());
    EXPECT_FALSE(got.problems.empty());
  }
}

TEST(Received, SavedUnderTheLastNameComponent) {
  test::TempDir dir;
  // The name mixes both kinds of separator and steps upwards; what is left after the last
  // separator is evil.sh, and the file must land in the folder itself.
  const ReceivedFile f{"..\\up/../evil.sh", "#!/bin/sh\n", ReceivedFormat::kMime};
  EXPECT_EQ(SaveReceivedFile(f, dir.path()), dir.file("evil.sh"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("evil.sh").c_str(), &st), 0);
  // The mask 07777 drops the file type and keeps the permission bits: a received script is saved
  // readable but not executable.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // A name given by the caller replaces the file's own and is cut to its last component in the
  // same way.
  EXPECT_EQ(SaveReceivedFile(f, dir.path(), "sub/given.txt"), dir.file("given.txt"));
  EXPECT_EQ(dir.read("given.txt"), "#!/bin/sh\n");
  const ReceivedFile unnamed{"", "x", ReceivedFormat::kBtoa};
  EXPECT_THROW(SaveReceivedFile(unnamed, dir.path()), AttachmentNameError);
  // ".." is itself a last component, so cutting the path is not enough; it has to be refused as a
  // name.
  EXPECT_THROW(SaveReceivedFile(unnamed, dir.path(), ".."), AttachmentNameError);
}

// Saved without replace, a file there stays as it is, in memory or pending in a folder.
TEST(Received, WithoutReplaceAFileThereIsLeftAlone) {
  test::TempDir dir;
  dir.write("taken.txt", "first");
  ReceivedFile inMemory{"taken.txt", "second", ReceivedFormat::kMime};
  ReceivedFile pending{"taken.txt", "", ReceivedFormat::kUUencoded};
  // The content of this one is in the pending file in the folder and not in the data member, so
  // saving takes another path than for the file in memory.
  pending.pending = std::make_shared<PendingFile>(dir.path(), "taken.txt");
  pending.pending->write("third");
  for (const ReceivedFile* f : {&inMemory, &pending}) {
    try {
      SaveReceivedFile(*f, dir.path(), "", false);
      // Reached only when the save did not throw; the checks in the handler alone would let that
      // pass unnoticed.
      ADD_FAILURE() << "saved over the file";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), "File exists: " + dir.file("taken.txt"));
    }
    EXPECT_EQ(dir.read("taken.txt"), "first");
  }
  // The refused save must not have used up the pending file: it can still be saved under a free
  // name.
  EXPECT_EQ(SaveReceivedFile(pending, dir.path(), "free.txt", false), dir.file("free.txt"));
  EXPECT_EQ(dir.read("free.txt"), "third");
  // Two entries, taken.txt and free.txt: nothing temporary stays behind from the refused save or
  // the good one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
}  // namespace zorvik

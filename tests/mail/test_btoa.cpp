// SPDX-License-Identifier: MIT
// Btoa blocks: round trips through an encoder written the way the classic one works, known
// vectors, and every way a block fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mail/btoa.h"
#include "test_message_util.h"

namespace zorvik {
namespace {

using test::Replaced;

using test::BtoaEncode;

std::vector<BtoaBlock> Decode(const std::string& text) { return BtoaDecodeText(text); }

TEST(Btoa, RoundTripsOfEveryShortLengthAndLargeOnes) {
  std::vector<std::string> payloads;
  for (std::size_t n = 0; n <= 9; ++n) payloads.push_back(test::RandomBytes(n, 40 + n));
  payloads.push_back(std::string(1000, '\0'));  // "z" groups only
  payloads.push_back(test::RandomBytes(100000, 3));
  std::string mixed = test::RandomBytes(5000, 4);
  mixed.replace(100, 400, std::string(400, '\0'));  // "z" groups among others, lines shift
  payloads.push_back(mixed);
  payloads.push_back(std::string(7, '\xff'));  // groups of the largest value
  for (const std::string& data : payloads) {
    const std::string encoded = BtoaEncode(data);
    for (const std::string& form : {encoded, Replaced(encoded, "\n", "\r\n")}) {
      const auto blocks = Decode("Subject: x\n\nHere it is:\n" + form + "-- \nbye\n");
      ASSERT_EQ(blocks.size(), 1u) << data.size();
      EXPECT_EQ(blocks[0].problem, "") << data.size();
      EXPECT_TRUE(blocks[0].data == data) << data.size();
    }
  }
}

// Known bytes, worked out by hand from the rules; they pin the encoder of the tests too.
TEST(Btoa, KnownVectors) {
  struct Row {
    const char* name;
    std::string data, text;
  };
  const Row rows[] = {
      {"FourBytes", "ABCD", "xbtoa Begin\n5sdq,\nxbtoa End N 4 4 E 4 S 10e R 3da\n"},
      // "A" and three zero bytes of padding, which the checksums count.
      {"PaddedGroup", "A", "xbtoa Begin\n5l^lb\nxbtoa End N 1 1 E 41 S 45 R 208\n"},
      {"ZeroWords", std::string(8, '\0'), "xbtoa Begin\nzz\nxbtoa End N 8 8 E 0 S 8 R 0\n"},
      // A zero word that is padding gives "z" as well.
      {"ZeroPadding", std::string(2, '\0'), "xbtoa Begin\nz\nxbtoa End N 2 2 E 0 S 4 R 0\n"},
      {"Empty", "", "xbtoa Begin\n\nxbtoa End N 0 0 E 0 S 0 R 0\n"},
      {"UpperCaseHex", std::string(8, '\0') + "ABCD",
       "xbtoa Begin\nzz5sdq,\nxbtoa End N 12 C E 4 S 116 R 3DA\n"},
  };
  for (const Row& r : rows) {
    if (std::string(r.name) != "UpperCaseHex") {
      EXPECT_EQ(BtoaEncode(r.data), r.text) << r.name;
    }
    const auto blocks = Decode(r.text);
    ASSERT_EQ(blocks.size(), 1u) << r.name;
    EXPECT_EQ(blocks[0].problem, "") << r.name;
    EXPECT_EQ(blocks[0].data, r.data) << r.name;
  }
}

TEST(Btoa, DamagedBlocksFailWithTheirReason) {
  const std::string data = test::RandomBytes(500, 9);
  const std::string good = BtoaEncode(data);
  const std::size_t firstData = good.find('\n') + 1;
  const std::string line1 = good.substr(firstData, 78);
  auto withEnd = [&](const std::string& end) {
    return good.substr(0, good.find("xbtoa End")) + end + "\n";
  };
  BtoaChecksums sums;
  for (const char c : data) sums.Add(static_cast<unsigned char>(c));
  struct Row {
    const char* name;
    std::string text;
    std::string problem;  // a part of it
  };
  char wrongSum[100];
  std::snprintf(wrongSum, sizeof wrongSum, "xbtoa End N 500 1f4 E %x S %x R %x", sums.eor,
                sums.sum + 1, sums.rot);
  const Row rows[] = {
      {"WrongSum", withEnd(wrongSum), "checksums do not match: S "},
      {"WrongEor", Replaced(good, " E ", " E 1"), "checksums do not match: E "},
      {"TwoLengths", Replaced(good, "N 500 1f4", "N 500 1f5"), "two lengths"},
      {"LengthTooShort", Replaced(good, "N 500 1f4", "N 400 190"), "length is 400 bytes"},
      {"LengthTooLong", Replaced(good, "N 500 1f4", "N 504 1f8"), "length is 504 bytes"},
      {"EndLineCut", withEnd("xbtoa End N 500 1f4 E 1"), "does not give the length"},
      {"BadCharacter", Replaced(good, line1, line1.substr(0, 40) + "~" + line1.substr(41)),
       "no Btoa data in a line"},
      {"BadCharacterInLastLine", Replaced(good, "\nxbtoa End", "{\nxbtoa End"),
       "no Btoa data in the last line"},
      {"ZInsideGroup", Replaced(good, line1, line1.substr(0, 2) + "z" + line1.substr(3)),
       "\"z\" inside a group"},
      {"GroupTooLarge", Replaced(good, line1, "uuuuu" + line1.substr(5)), "more than four bytes"},
      // Groups run over line ends, so what fails first depends on the data.
      {"LineLost", Replaced(good, line1 + "\n", ""), ""},
      {"CutInsideGroup", Replaced(good, "\nxbtoa End", "!!\nxbtoa End"), "inside a group"},
      {"NoEndLine", good.substr(0, good.find("xbtoa End")), "no xbtoa End line"},
      {"NoBeginLine", good.substr(firstData), "without its xbtoa Begin line"},
  };
  for (const Row& r : rows) {
    const auto blocks = Decode(r.text);
    ASSERT_EQ(blocks.size(), 1u) << r.name;
    EXPECT_FALSE(blocks[0].problem.empty()) << r.name;
    EXPECT_NE(blocks[0].problem.find(r.problem), std::string::npos)
        << r.name << ": " << blocks[0].problem;
    EXPECT_TRUE(blocks[0].data.empty()) << r.name;
  }
}

// A file split over mails: the text between the parts is passed over; the checksums make
// sure that nothing of it was taken for data.
TEST(Btoa, TextBetweenPartsIsPassedOver) {
  const std::string data = test::RandomBytes(2000, 12);
  const std::string good = BtoaEncode(data);
  const std::size_t cut = good.find('\n', good.size() / 2) + 1;
  const std::string joined = good.substr(0, cut) +
                             "-- \nGateway\n\nFrom: gateway@example.org\nSubject: part 2\n\n"
                             "Thanks\n" +
                             good.substr(cut) + "-- \n";
  const auto blocks = Decode(joined);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].problem, "");
  EXPECT_TRUE(blocks[0].data == data);

  // Two blocks; the first one cut short by the second's Begin line.
  const auto two = Decode(good.substr(0, cut) + good + BtoaEncode("xy"));
  ASSERT_EQ(two.size(), 3u);
  EXPECT_NE(two[0].problem.find("no xbtoa End"), std::string::npos);
  EXPECT_TRUE(two[1].data == data);
  EXPECT_EQ(two[2].data, "xy");
}

// Data that end on a full line leave no short last line: a line of text before the end line
// (a signature, a greeting, even one made only of Btoa characters) is no data then.
TEST(Btoa, TextBeforeTheEndLineAfterAFullLastLine) {
  const std::string data(312, '\0');  // one full line of "z"
  const std::string good = BtoaEncode(data);
  ASSERT_EQ(good.substr(good.find('\n') + 1, 79), std::string(78, 'z') + "\n");
  for (const std::string text : {"Hello there.", "", "Thanks", "-- "}) {
    const std::string mail = Replaced(good, "xbtoa End", text + "\nxbtoa End");
    const auto blocks = Decode(mail);
    ASSERT_EQ(blocks.size(), 1u) << text;
    EXPECT_EQ(blocks[0].problem, "") << text;
    EXPECT_EQ(blocks[0].data, data) << text;
  }
}

TEST(Btoa, FileNameFromSubject) {
  struct Row {
    const char* subject;
    const char* name;
  };
  const Row rows[] = {
      {"btoa of pkg-1.2.tar.gz (part 1/2)", "pkg-1.2.tar.gz"},
      {"Re: [2/3] \"report.pdf\"", "report.pdf"},
      {"ftp://ftp.example.org/pub/tools/unzip.exe", "unzip.exe"},
      {"file one.txt and two.bin.", "two.bin"},
      {"version 1.2 of nothing", ""},
      {"Your request", ""},
      {"", ""},
      {"..\\..\\evil.sh", "evil.sh"},
  };
  for (const Row& r : rows) EXPECT_EQ(FileNameFromSubject(r.subject), r.name) << r.subject;
}

}  // namespace
}  // namespace zorvik

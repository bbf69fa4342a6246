// SPDX-License-Identifier: MIT
// Reading mails: headers, UUencoded blocks in the shapes mail leaves them, files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fakes/tempdir.h"
#include "mail/message.h"
#include "mail/uudecode.h"
#include "test_message_util.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

using test::Replaced;
using test::TempDir;
using test::UUEncode;

const std::string kOne = test::RandomBytes(100, 1);
const std::string kTwo = test::RandomBytes(50, 2);
const std::string kE1 = UUEncode("one.bin", kOne);
const std::string kE2 = UUEncode("two.bin", kTwo);
const std::string kHead = "PseudoHeader: x\r\n\r\n";

// kE1 with its line number i (from 0, the begin line is 0) replaced by line.
std::string WithLine(const std::string& encoded, std::size_t i, const std::string& line) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < i; ++k) start = encoded.find('\n', start) + 1;
  const std::size_t end = encoded.find('\n', start);
  return encoded.substr(0, start) + line + encoded.substr(end);
}
std::string LineOf(const std::string& encoded, std::size_t i) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < i; ++k) start = encoded.find('\n', start) + 1;
  return encoded.substr(start, encoded.find('\n', start) - start);
}

std::string Zeroed(std::string s, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) s[i] = '\0';
  return s;
}

struct File {
  std::string name, data;
};

struct BlockCase {
  const char* name;
  std::string mail;
  std::vector<File> files;
  std::optional<std::vector<std::string>> body = std::nullopt;
  std::vector<std::string> incomplete = {};  // names of the blocks that gave no file
};

// The first mail of a file split over two, and the second after it: 3,000 bytes, 29 of the
// 67 data lines in the first.
const std::string kSplit = test::RandomBytes(3000, 7);
const std::string kSplitEncoded = UUEncode("split.bin", kSplit);
std::string FirstPart() {
  std::size_t at = 0;
  for (int i = 0; i < 30; ++i) at = kSplitEncoded.find('\n', at) + 1;
  return kSplitEncoded.substr(0, at);
}
std::string SecondPart() { return kSplitEncoded.substr(FirstPart().size()); }

std::vector<BlockCase> BlockCases() {
  const std::string noEnd = Replaced(kE1, "`\nend\n", "`\n");
  const std::string noZeroLine = Replaced(kE1, "`\nend\n", "end\n");
  const std::string emptyZeroLine = Replaced(kE1, "`\nend\n", "\nend\n");
  const std::string cutOff = Replaced(kE1, "`\nend\n", "");
  const std::string line1 = LineOf(kE1, 1);
  const std::string secondMail = "From: gateway@example.org\nSubject: split.bin (2/2)\n\n";
  return {
      {"TwoBlocksWithTextAround",
       kHead + "Hello,\r\nhere they are:\r\n" + kE1 + "between\r\n\r\n" + kE2 + "-- \r\nbye\r\n",
       {{"one.bin", kOne}, {"two.bin", kTwo}},
       std::vector<std::string>{"Hello,", "here they are:", "between", "", "-- ", "bye"}},
      // The last line of data can be no proof that nothing is missing: only "end" is.
      {"ZeroLengthLineWithoutEnd",
       kHead + noEnd + "regards\n",
       {},
       std::vector<std::string>{"regards"},
       {"one.bin"}},
      {"NoZeroLengthLine", kHead + noZeroLine, {{"one.bin", kOne}}},
      // Old mailers cut the blank of the zero-length line.
      {"EmptyLineForZeroLengthLine", kHead + emptyZeroLine, {{"one.bin", kOne}}},
      {"EmptyLineThenText",
       kHead + Replaced(kE1, "`\nend\n", "\nregards\n"),
       {},
       std::vector<std::string>{"regards"},
       {"one.bin"}},
      {"EmptyLineThenEndOfMail",
       kHead + Replaced(kE1, "`\nend\n", "\n"),
       {},
       std::nullopt,
       {"one.bin"}},
      // A blank line put in between two data lines is no end.
      {"EmptyLineBetweenDataLines",
       kHead + WithLine(kE1, 1, line1 + "\n"),
       {{"one.bin", kOne}},
       std::vector<std::string>{}},
      // Cut at a line end, with an empty line and the next mail after it: of the 1,305
      // bytes before the cut none may pass for the file.
      {"FirstOfTwoPartsThenSecondMail",
       kHead + FirstPart() + "\n" + secondMail + SecondPart(),
       {},
       std::nullopt,
       {"split.bin"}},
      // "-- " reads as a short data line.
      {"FirstOfTwoPartsThenSignature",
       kHead + FirstPart() + "-- \nJane\n",
       {},
       std::vector<std::string>{"Jane"},
       {"split.bin"}},
      {"ZeroLengthLineThenNextBegin",
       kHead + noEnd + kE2,
       {{"two.bin", kTwo}},
       std::nullopt,
       {"one.bin"}},
      {"EndWithTrailingBlanks",
       kHead + Replaced(kE1, "\nend\n", "\nend \t \n"),
       {{"one.bin", kOne}}},
      {"CutOffAtEndOfMail", kHead + cutOff, {}, std::nullopt, {"one.bin"}},
      {"CutOffByNextBegin", kHead + cutOff + kE2, {{"two.bin", kTwo}}, std::nullopt, {"one.bin"}},
      {"ProseInsideBlock",
       kHead + WithLine(kE1, 2, "this is no data line") + kE2,
       {{"two.bin", kTwo}},
       std::nullopt,
       {"one.bin"}},
      {"GarbageCharactersInLine",
       kHead + WithLine(kE1, 1, "M<<~~{}|" + line1.substr(8)),
       {},
       std::nullopt,
       {"one.bin"}},
      {"ControlCharacterInLine",
       kHead + WithLine(kE1, 1, line1.substr(0, 20) + "\t" + line1.substr(21)),
       {},
       std::nullopt,
       {"one.bin"}},
      // Missing characters of a short line count as zero.
      {"TruncatedLine",
       kHead + WithLine(kE1, 1, line1.substr(0, 21)),
       {{"one.bin", Zeroed(kOne, 15, 45)}}},
      {"LengthCharacterOnly", kHead + WithLine(kE1, 1, "M"), {{"one.bin", Zeroed(kOne, 0, 45)}}},
      // Characters after those the length asks for (old encoders' checksums) are ignored.
      {"ExtraCharactersAfterData",
       kHead + WithLine(WithLine(kE1, 1, line1 + "XY"), 3, LineOf(kE1, 3) + "  Q"),
       {{"one.bin", kOne}}},
      {"LongerLinesThanStandard",
       kHead + UUEncode("long.bin", kOne, "644", 63),
       {{"long.bin", kOne}}},
      {"EmptyFile",
       kHead + "begin 644 empty.dat\n`\nend\n",
       {{"empty.dat", ""}},
       std::vector<std::string>{}},
      {"EmptyFileBlanksCut", kHead + "begin 644 empty.dat\n\nend\n", {{"empty.dat", ""}}},
      {"DataLineOutsideBlock",
       kHead + LineOf(kE1, 1) + "\n" + kE2,
       {{"two.bin", kTwo}},
       std::vector<std::string>{LineOf(kE1, 1)}},
      {"EndOutsideBlockIsText",
       kHead + "end\n" + kE2 + "end\n",
       {{"two.bin", kTwo}},
       std::vector<std::string>{"end", "end"}},
      {"ModeWithFourDigits", kHead + UUEncode("m.bin", kTwo, "0600"), {{"m.bin", kTwo}}},
      {"ModeWithOneDigit", kHead + UUEncode("m.bin", kTwo, "7"), {{"m.bin", kTwo}}},
      {"ModeWithSixDigits", kHead + UUEncode("m.bin", kTwo, "100644"), {{"m.bin", kTwo}}},
      {"ModeNotOctal", kHead + UUEncode("m.bin", kTwo, "648"), {}},
      {"ModeMissing", kHead + Replaced(kE2, "begin 644 ", "begin "), {}},
      {"TwoBlanksBeforeMode", kHead + Replaced(kE2, "begin 644 ", "begin  644 "), {}},
      {"CapitalBegin", kHead + Replaced(kE2, "begin 644 ", "Begin 644 "), {}},
      {"NoName", kHead + Replaced(kE2, "begin 644 two.bin", "begin 644 "), {}},
      {"NameWithBlanks",
       kHead + Replaced(kE2, "two.bin", "Meeting notes 2024.txt"),
       {{"Meeting notes 2024.txt", kTwo}}},
      {"BlanksAfterTheNameCut",
       kHead + Replaced(kE2, "two.bin", "my two.bin \t "),
       {{"my two.bin", kTwo}}},
      {"QuotedName", kHead + Replaced(kE2, "two.bin", "\"my two.bin\" x"), {{"my two.bin", kTwo}}},
      {"QuoteNotClosed",
       kHead + Replaced(kE2, "two.bin", "\"my two.bin  "),
       {{"my two.bin", kTwo}}},
      {"NameWithFolders",
       kHead + Replaced(kE2, "two.bin", "..\\up/two.bin"),
       {{"..\\up/two.bin", kTwo}}},
      {"BinaryGarbageAround",
       kHead + std::string("\0\x01\xff\xfe\n\x80\x90\n", 8) + kE2 + std::string("\0\0\n", 3),
       {{"two.bin", kTwo}}},
      {"LfCrLineEnds", kHead + Replaced(kE1, "\n", "\n\r"), {{"one.bin", kOne}}},
  };
}

class BlockRules : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockRules, Decodes) {
  const BlockCase& c = GetParam();
  Message m;
  m.LoadFromString(c.mail);
  ASSERT_EQ(m.AttachmentCount(), c.files.size());
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    EXPECT_EQ(m.Attachments[i].fileName, c.files[i].name) << i;
    EXPECT_TRUE(m.Attachments[i].data == c.files[i].data) << "data of " << i << " differ";
  }
  if (c.body) {
    EXPECT_EQ(test::BodyLines(m), *c.body);
  }
  EXPECT_EQ(m.IncompleteBlocks, c.incomplete);
  // The reader without the mail around it finds the same.
  std::vector<std::string> incomplete;
  const std::vector<Attachment> files = UUDecodeText(c.mail, &incomplete);
  EXPECT_EQ(files.size(), c.files.size());
  EXPECT_EQ(incomplete, c.incomplete);
  // Blocks written straight into files as they decode give the same bytes, and the blocks that
  // are not whole leave nothing behind.
  TempDir dir;
  dir.write("mail.eml", c.mail);
  {
    SavingUUSink sink(dir.file("out"), nullptr, true);
    std::filesystem::create_directory(dir.file("out"));
    Message fromFile;
    fromFile.LoadFromFile(dir.file("mail.eml"), sink);
    EXPECT_EQ(fromFile.AttachmentCount(), 0u);
    EXPECT_EQ(fromFile.IncompleteBlocks, c.incomplete);
    ASSERT_EQ(sink.files().size(), c.files.size());
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(sink.files()[i].fileName, c.files[i].name) << i;
      ASSERT_TRUE(sink.files()[i].file) << i;
      EXPECT_TRUE(sink.files()[i].file->contents() == c.files[i].data)
          << "file " << i << " differs";
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
}

// The folder is made at the first block that can be saved, and only once; a refused name
// writes nothing; an earlier block that a later one of its save name replaces lets its file go.
TEST(SavingUUSink, NamesFolderAndBlocksSavedOver) {
  TempDir dir;
  int made = 0;
  auto make = [&](std::string*) {
    ++made;
    return std::filesystem::create_directory(dir.file("out"));
  };
  dir.write("refused.eml", kHead + UUEncode("a/..", kOne));
  SavingUUSink refusedOnly(dir.file("out"), make, false);
  Message m;
  m.LoadFromFile(dir.file("refused.eml"), refusedOnly);
  ASSERT_EQ(refusedOnly.files().size(), 1u);
  EXPECT_TRUE(refusedOnly.files()[0].nameRefused);
  EXPECT_FALSE(refusedOnly.files()[0].file);
  EXPECT_EQ(made, 0);

  dir.write("mail.eml", kHead + UUEncode("x/one.bin", kOne) + UUEncode("two.bin", kTwo) +
                            UUEncode("y:one.bin", kTwo));
  SavingUUSink sink(dir.file("out"), make, false);
  m.LoadFromFile(dir.file("mail.eml"), sink);
  EXPECT_EQ(made, 1);
  std::vector<PendingAttachment>& files = sink.files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_FALSE(files[0].file);  // one.bin again at the end
  ASSERT_TRUE(files[1].file && files[2].file);
  EXPECT_EQ(SavePendingFile(*files[2].file, files[2].fileName, dir.file("out")),
            dir.file("out/one.bin"));
  EXPECT_EQ(dir.read("out/one.bin"), kTwo);
  EXPECT_THROW(SavePendingFile(*files[1].file, "..", dir.file("out")), AttachmentNameError);
}

INSTANTIATE_TEST_SUITE_P(Mails, BlockRules, ::testing::ValuesIn(BlockCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// The mails of a file split over several, each without its header section, read as one
// series: the reader's attachments, incomplete names and text.
struct SeriesResult {
  std::vector<Attachment> files;
  std::vector<std::string> incomplete;
  std::string text;
};
SeriesResult ReadSeries(const std::vector<std::string>& parts) {
  SeriesResult r;
  UUBlockReader reader(r.files, &r.text, &r.incomplete);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) reader.NextPart();
    ForEachMailLine(parts[i], true, 0,
                    [&](std::string_view line, std::size_t after) { reader.Line(line, after); });
  }
  reader.Finish();
  return r;
}

TEST(SplitFile, PartsCarryTheBlockOn) {
  const std::string first = FirstPart(), second = SecondPart();
  // second without its last lines: its data ends, "`" and "end" stay out.
  const std::string secondData = Replaced(second, "`\nend\n", "");
  const std::string lastData = LineOf(kSplitEncoded, 67) + "\n";
  struct Row {
    const char* name;
    std::vector<std::string> parts;
    bool whole;        // split.bin decodes whole; else it is incomplete
    std::string text;  // with LF line ends
  };
  const std::string broken = WithLine(first, 5, "no data here");
  const Row rows[] = {
      {"Plain", {first, second}, true, ""},
      {"TextAroundEachPart",
       {"Here is part 1.\n" + first + "\n-- \nGateway\n",
        "PART 2 OF 2\n\nMore text.\n" + second + "-- \nGateway\n"},
       true,
       "Here is part 1.\n-- \nGateway\nPART 2 OF 2\n\nMore text.\n-- \nGateway\n"},
      // "-- " reads as a short data line: data after it in the next part shows it was not.
      {"SignatureRightAfterData", {first + "-- \nGateway\n", second}, true, "Gateway\n"},
      {"ThreeParts",
       {first, Replaced(secondData, lastData, ""), "(part 3)\n" + lastData + "`\nend\n"},
       true,
       "(part 3)\n"},
      {"CutBetweenZeroLengthLineAndEnd", {first + secondData + "`\n", "Bye\nend\n"}, true, "Bye\n"},
      // A lone blank in the next part's text looks like the zero-length line, but no "end"
      // follows it.
      {"BlankLineBeforeData", {first, " \nPart 2:\n" + second}, true, "Part 2:\n"},
      {"LastPartMissing", {first}, false, ""},
      {"LastPartWithoutEnd", {first, "Part 2\n" + secondData}, false, "Part 2\n"},
      // After the zero-length line only "end" may come, no more data.
      {"DataAfterZeroLengthLine", {first + "`\n", second}, false, second},
      // Data after the line that broke the block, in the same part: a line is lost.
      {"BrokenInsideAPart",
       {broken, second},
       false,
       broken.substr(broken.find("no data")) + second},
  };
  for (const Row& r : rows) {
    const SeriesResult got = ReadSeries(r.parts);
    if (r.whole) {
      ASSERT_EQ(got.files.size(), 1u) << r.name;
      EXPECT_EQ(got.files[0].fileName, "split.bin") << r.name;
      EXPECT_TRUE(got.files[0].data == kSplit) << r.name;
      EXPECT_TRUE(got.incomplete.empty()) << r.name;
    } else {
      EXPECT_TRUE(got.files.empty()) << r.name;
      EXPECT_EQ(got.incomplete, std::vector<std::string>{"split.bin"}) << r.name;
    }
    EXPECT_EQ(got.text, Replaced(r.text, "\n", "\r\n")) << r.name;
  }
}

// The name is the rest of the line after the mode and one blank, blanks at its end cut, or
// what stands between double quotes.
TEST(BeginLine, TheNameIsTheRestOfTheLine) {
  EXPECT_EQ(UUBeginLineName("begin 644 abcdef"), "abcdef");
  EXPECT_EQ(UUBeginLineName("begin 644 abcdef\t"), "abcdef");
  EXPECT_EQ(UUBeginLineName("begin 644 Meeting notes 2024.txt"), "Meeting notes 2024.txt");
  EXPECT_EQ(UUBeginLineName("begin 644 a  b \t \t"), "a  b");
  EXPECT_EQ(UUBeginLineName("begin 644  lead"), " lead");
  EXPECT_EQ(UUBeginLineName("begin 644 \"two words.txt\"  "), "two words.txt");
  EXPECT_EQ(UUBeginLineName("begin 644 \"not closed.txt "), "not closed.txt");
  EXPECT_EQ(UUBeginLineName("begin 644 dir/sub dir/a b.txt"), "dir/sub dir/a b.txt");
  EXPECT_EQ(UUBeginLineName("begin 644 \"\""), std::nullopt);
  EXPECT_EQ(UUBeginLineName("begin 644 \t "), std::nullopt);
  EXPECT_EQ(UUBeginLineName("begin 644"), std::nullopt);
  EXPECT_EQ(UUBeginLineName("begin-base64 644 x"), std::nullopt);
}

// The sixteen-at-a-time decoder gives what the table gives, and finds the same bad lines.
TEST(GroupDecoders, WideAndTableAgree) {
  if (!UUWideDecoding()) GTEST_SKIP() << "no wide decoder on this processor";
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t groups = 1 + rng() % 21;
    unsigned char in[84], table[84 + 4], wide[84 + 4];
    for (std::size_t i = 0; i < groups * 4; ++i)
      in[i] = static_cast<unsigned char>(0x20 + rng() % 65);
    if (round % 3 == 0) in[rng() % (groups * 4)] = static_cast<unsigned char>(rng() & 0xFF);
    const bool okTable = UUDecodeGroups(in, groups, table, false);
    const bool okWide = UUDecodeGroups(in, groups, wide, true);
    ASSERT_EQ(okTable, okWide) << round;
    if (okTable) {
      ASSERT_EQ(std::string(reinterpret_cast<char*>(table), groups * 3),
                std::string(reinterpret_cast<char*>(wide), groups * 3))
          << round;
    }
  }
}

TEST(Headers, ParsedFoldedAndMapped) {
  Message m;
  m.Subject = "old";
  m.Attachments.push_back({"stale", "x"});
  m.LoadFromString(
      "Return-Path: <r@x>\r\n"
      "From: \"Doe, Jane\" <jane@example.org>\r\n"
      "To: a@example.org, Bob <b@example.org>,\r\n"
      "\t(the list) list@example.org\r\n"
      "Cc: c@example.org\r\n"
      "Subject:   Your file\r\n"
      "  (part 1/1)\r\n"
      "X-Empty:\r\n"
      "Odd-Name : kept\r\n"
      "\r\n"
      "Body line\r\n" +
      kE2);
  ASSERT_EQ(m.Headers.size(), 7u);
  EXPECT_EQ(m.Headers[0], (std::pair<std::string, std::string>{"Return-Path", "<r@x>"}));
  EXPECT_EQ(m.Headers[2].second,
            "a@example.org, Bob <b@example.org>,\t(the list) list@example.org");
  EXPECT_EQ(m.Headers[4].second, "Your file  (part 1/1)");
  EXPECT_EQ(m.Headers[5], (std::pair<std::string, std::string>{"X-Empty", ""}));
  EXPECT_EQ(m.Headers[6], (std::pair<std::string, std::string>{"Odd-Name", "kept"}));
  EXPECT_EQ(m.Subject, "Your file  (part 1/1)");
  EXPECT_EQ(m.Sender, "jane@example.org");
  ASSERT_EQ(m.Recipients.size(), 3u);
  EXPECT_EQ(m.Recipients[1].address, "b@example.org");
  EXPECT_EQ(m.Recipients[1].name, "Bob");
  EXPECT_EQ(m.Recipients[2].address, "list@example.org");
  ASSERT_EQ(m.CC.size(), 1u);
  EXPECT_EQ(m.Body, std::vector<std::string>{"Body line"});  // one line: one item as it is
  ASSERT_EQ(m.AttachmentCount(), 1u);                        // the stale one is gone
  EXPECT_EQ(m.Attachments[0].fileName, "two.bin");
}

TEST(Headers, MissingOrBrokenHeaderSection) {
  struct Row {
    const char* name;
    std::string mail;
    std::size_t headers;
    std::vector<std::string> body;
  };
  const Row rows[] = {
      // A bare uuencode file: the begin line is no header, so the body starts there.
      {"NoHeaders", kE2, 0, {}},
      {"MboxSeparator",
       "From jane@example.org Tue Dec 22 10:00:00 2026\nSubject: s\n\n" + kE2,
       1,
       {}},
      {"NoEmptyLineAfterHeaders", "Subject: s\nplain text\n" + kE2, 1, {"plain text"}},
      {"FoldedLineFirst", " indented\nSubject: s\n\n" + kE2, 0, {" indented", "Subject: s", ""}},
      {"HeadersOnly", "Subject: s\nX: y", 2, {}},
      {"Empty", "", 0, {}},
      {"NulInHeader",
       std::string("Subj\0ect: s\n\n", 13) + kE2,
       0,
       {std::string("Subj\0ect: s", 11), ""}},
  };
  for (const Row& r : rows) {
    Message m;
    m.LoadFromString(r.mail);
    EXPECT_EQ(m.Headers.size(), r.headers) << r.name;
    EXPECT_EQ(test::BodyLines(m), r.body) << r.name;
    const bool block = r.mail.find("begin 644") != std::string::npos;
    EXPECT_EQ(m.AttachmentCount(), block ? 1u : 0u) << r.name;
  }
}

// Damaged input never crashes or reads out of bounds (run it under the sanitizers too).
TEST(Robustness, MutatedMailsDoNotCrash) {
  std::mt19937 rng(99);
  const std::string good = kHead + kE1 + "text\r\n" + Replaced(kE2, "\n", "\r\r\n");
  for (int round = 0; round < 300; ++round) {
    const std::string mail = test::Mutated(good, rng, 8, 70, "\r\n `M");
    Message m;
    m.LoadFromString(mail);
    for (const auto& a : m.Attachments) EXPECT_FALSE(a.fileName.empty());
  }
}

class LoadFromFileTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(LoadFromFileTest, MissingDirectoryAndFifoThrowAndKeepTheMessage) {
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  for (const char* name : {"missing.tmp", "folder", "fifo"}) {
    Message m;
    m.Subject = "kept";
    m.Attachments.push_back({"a", "b"});
    EXPECT_THROW(m.LoadFromFile(dir.file(name)), FileError) << name;
    EXPECT_EQ(m.Subject, "kept");
    EXPECT_EQ(m.AttachmentCount(), 1u);
  }
}

TEST_F(LoadFromFileTest, EmptyFileIsAnEmptyMail) {
  dir.write("empty.tmp", "");
  Message m;
  m.Subject = "old";
  m.LoadFromFile(dir.file("empty.tmp"));
  EXPECT_EQ(m.Subject, "");
  EXPECT_TRUE(m.Headers.empty());
  EXPECT_TRUE(m.Body.empty());
  EXPECT_EQ(m.AttachmentCount(), 0u);
}

// The file is read in pieces: line ends split between two pieces, and a line longer than
// a piece, read as they do from memory.
TEST_F(LoadFromFileTest, PiecesJoinAtEveryLineEndPosition) {
  const std::size_t kPiece = Message::kReadPiece;
  const std::string data = test::RandomBytes(kPiece, 21);
  const std::string head = "Subject: big\r\n\r\n";
  for (const std::string eol : {"\r\r\n", "\r\n", "\n"}) {
    const std::string body = Replaced(UUEncode("big.bin", data), "\n", eol);
    const std::size_t line = 61 + eol.size();  // a full data line with its end
    const std::size_t base = head.size() + 2 + std::string("begin 644 big.bin").size() + eol.size();
    // The first piece ends at each place around the end of a data line.
    for (std::size_t at = line - 4; at < line + 2; ++at) {
      const std::size_t pad = (kPiece - base + line * line - at % line) % line;
      const std::string mail = head + std::string(pad, 'x') + "\r\n" + body;
      dir.write("mail.tmp", mail);
      Message m;
      m.LoadFromFile(dir.file("mail.tmp"));
      ASSERT_EQ(m.AttachmentCount(), 1u) << eol.size() << " " << at;
      EXPECT_TRUE(m.Attachments[0].data == data) << eol.size() << " " << at;
      EXPECT_EQ(test::BodyLines(m).size(), 1u);
    }
  }
}

TEST_F(LoadFromFileTest, LineLongerThanAPiece) {
  const std::string longLine(Message::kReadPiece * 5 / 2, 'z');
  dir.write("mail.tmp", kHead + longLine + "\n" + kE1 + longLine + "\r" + kE2);
  Message m;
  m.LoadFromFile(dir.file("mail.tmp"));
  ASSERT_EQ(m.AttachmentCount(), 2u);
  EXPECT_EQ(m.Attachments[0].data, kOne);
  EXPECT_EQ(m.Attachments[1].data, kTwo);
  const std::vector<std::string> body = test::BodyLines(m);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0].size(), longLine.size());
}

// --- hostile mails: whatever their lines, a load keeps a few times the mail's size at most ---

// Loads mail from memory and from a file; fails when either keeps more than limit bytes.
void LoadBoth(const std::string& mail, std::size_t limit, Message& fromText, Message& fromFile) {
  TempDir dir;
  dir.write("mail.tmp", mail);
  const auto before = test::HeapInUse();
  fromText.LoadFromString(mail);
  const auto after = test::HeapInUse();
  fromFile.LoadFromFile(dir.file("mail.tmp"));
  if (before && after) {
    EXPECT_LT(*after - *before, limit) << "bytes kept from memory";
  }
  if (const auto both = test::HeapInUse(); after && both) {
    EXPECT_LT(*both - *after, limit) << "bytes kept from the file";
  }
}

TEST(HostileMail, ShortLinesAreKeptAsOneText) {
  constexpr std::size_t kLines = 300000;
  struct Row {
    const char* name;
    std::string head, line;  // the mail: head, then kLines times line
    std::string bodyLine;
    std::size_t bodyLines;
  };
  const Row rows[] = {
      // The first line feed ends the (empty) header section.
      {"LineFeeds", "", "\n", "", kLines - 1},
      {"OneLetterLines", "", "a\n", "a", kLines},  // "a" is no header: the body starts there
      {"CrCrLf", "Subject: s\r\n\r\n", "\r\r\n", "", kLines},
      {"LoneCrs", "Subject: s\r\r", "x\r", "x", kLines},
  };
  for (const Row& r : rows) {
    std::string mail = r.head;
    for (std::size_t i = 0; i < kLines; ++i) mail += r.line;
    std::string text;
    for (std::size_t i = 0; i < r.bodyLines; ++i) text += r.bodyLine + "\r\n";
    Message fromText, fromFile;
    // One object per line took 32 bytes and more for each of these lines of one to three.
    LoadBoth(mail, 3 * mail.size(), fromText, fromFile);
    for (const Message* m : {&fromText, &fromFile}) {
      ASSERT_EQ(m->Body.size(), 1u) << r.name;
      EXPECT_EQ(test::BodyLines(*m).size(), r.bodyLines) << r.name;
      EXPECT_TRUE(m->BodyText() == text) << r.name;
      EXPECT_EQ(m->Headers.size(), r.head.empty() ? 0u : 1u) << r.name;
    }
  }
}

TEST(HostileMail, HeadersAreKeptWholeWhileTheyFit) {
  constexpr std::size_t kMax = Message::kMaxHeaderBytes;
  std::string tiny, folded = "To: a@x\n";
  while (tiny.size() < 4 * kMax) tiny += "a:\n";
  while (folded.size() < 2 * kMax) folded += " ,b@x\n";
  const std::string huge = "Subject: " + std::string(kMax, 's') + "\n";
  struct Row {
    const char* name;
    std::string headers;
    std::size_t minKept, maxKept;  // how many "a" headers are kept
    std::size_t recipients;
    const char* subject;
  };
  const Row rows[] = {
      // The later Subject no longer fits, the later From a second time.
      {"TinyHeaders", tiny + "Subject: late\n\tfolded\nFrom: f@x\n", 2000, kMax / 64, 0, ""},
      // Too long as a whole: not kept, not even its first lines; the next one is.
      {"LongFoldedTo", folded + "Subject: s\n", 0, 0, 0, "s"},
      {"HugeSubject", huge + "To: a@x\nSubject: small\n", 0, 0, 1, "small"},
  };
  for (const Row& r : rows) {
    const std::string mail = r.headers + "\nbody\n" + kE2;
    Message fromText, fromFile;
    // An entry for each header line of three bytes took some thirty times the mail.
    LoadBoth(mail, 2 * mail.size(), fromText, fromFile);
    for (const Message* m : {&fromText, &fromFile}) {
      std::size_t kept = 0;
      for (const auto& [name, value] : m->Headers) kept += name == "a" && value.empty();
      EXPECT_GE(kept, r.minKept) << r.name;
      EXPECT_LE(kept, r.maxKept) << r.name;
      EXPECT_EQ(m->Recipients.size(), r.recipients) << r.name;
      EXPECT_EQ(m->Subject, r.subject) << r.name;
      EXPECT_EQ(m->Sender, "") << r.name;
      // The header section still ends where it ends.
      EXPECT_EQ(test::BodyLines(*m), std::vector<std::string>{"body"}) << r.name;
      ASSERT_EQ(m->AttachmentCount(), 1u) << r.name;
      EXPECT_EQ(m->Attachments[0].data, kTwo) << r.name;
    }
  }
}

TEST(HostileMail, ManyTinyBlocksAndLineFeedsAfterABlock) {
  std::string mail = kHead;
  constexpr std::size_t kBlocks = 50000, kFeeds = 200000;
  // Every other block lacks its end line, so half of them are incomplete.
  for (std::size_t i = 0; i < kBlocks; ++i)
    mail += i % 2 ? "begin 644 i\n`\n" : "begin 644 e\n`\nend\n";
  mail += kE1 + std::string(kFeeds, '\n');
  Message fromText, fromFile;
  // An attachment entry is 64 bytes, an incomplete name 32: a few times the 14 to 18 bytes
  // of a block.
  LoadBoth(mail, 12 * mail.size(), fromText, fromFile);
  for (const Message* m : {&fromText, &fromFile}) {
    ASSERT_EQ(m->AttachmentCount(), kBlocks / 2 + 1);
    EXPECT_EQ(m->Attachments[kBlocks / 2 - 1].fileName, "e");
    EXPECT_EQ(m->Attachments[kBlocks / 2 - 1].data, "");
    EXPECT_EQ(m->Attachments[kBlocks / 2].data, kOne);
    ASSERT_EQ(m->IncompleteBlocks.size(), kBlocks / 2);
    EXPECT_EQ(m->IncompleteBlocks.back(), "i");
    EXPECT_EQ(test::BodyLines(*m).size(), kFeeds);
  }
}

class SaveAttachmentTest : public ::testing::Test {
 protected:
  std::string SaveAs(const std::string& name, const std::string& data = "#!/bin/sh\nrm -rf /\n") {
    Message m;
    m.Attachments.push_back({name, data});
    return m.SaveAttachment(0, dir.path());
  }
  TempDir dir;
};

TEST_F(SaveAttachmentTest, LastNameComponentInsideTheFolder) {
  struct Row {
    const char* name;
    const char* saved;
  };
  const Row rows[] = {
      {"plain.txt", "plain.txt"},     {"../../etc/evil", "evil"},
      {"..\\..\\win.ini", "win.ini"}, {"C:autoexec.bat", "autoexec.bat"},
      {"/abs/path/x.bin", "x.bin"},   {"a/b\\c:d", "d"},
      {"sp ace.txt", "sp ace.txt"},   {"\xe9t\xe9.txt", "\xe9t\xe9.txt"},
      {"..hidden", "..hidden"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SaveAs(r.name), dir.file(r.saved)) << r.name;
    EXPECT_EQ(dir.read(r.saved), "#!/bin/sh\nrm -rf /\n") << r.name;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(r.saved).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << r.name;  // never executable
  }
}

TEST_F(SaveAttachmentTest, RefusesNamesThatNameNoFile) {
  for (const std::string& name :
       {std::string(""), std::string("."), std::string(".."), std::string("dir/"),
        std::string("a/.."), std::string("c:"), std::string("tab\there"), std::string("nul\0in", 6),
        std::string("del\x7f"), std::string("line\nfeed")}) {
    EXPECT_THROW(SaveAs(name), AttachmentNameError) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing may be written";
}

TEST_F(SaveAttachmentTest, ReplacesFileAndSymlinkWithoutFollowingIt) {
  dir.write("target", "precious");
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  dir.write("old.bin", "a much longer old content");
  SaveAs("old.bin", "new");
  SaveAs("link", "over");
  EXPECT_EQ(dir.read("old.bin"), "new");
  EXPECT_EQ(dir.read("link"), "over");
  EXPECT_EQ(dir.read("target"), "precious");
  struct stat st {};
  ASSERT_EQ(::lstat(dir.file("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(SaveAttachmentTest, FailuresThrow) {
  Message m;
  m.Attachments.push_back({"f.bin", "x"});
  EXPECT_THROW(m.SaveAttachment(1, dir.path()), std::out_of_range);
  EXPECT_THROW(m.SaveAttachment(0, dir.file("no/such/folder")), FileError);
  ASSERT_EQ(::mkdir(dir.file("f.bin").c_str(), 0755), 0);
  EXPECT_THROW(m.SaveAttachment(0, dir.path()), FileError);  // a folder holds the name
  EXPECT_EQ(m.SaveAttachment(0, dir.file("f.bin")), dir.file("f.bin/f.bin"));  // no "/" given
}

TEST_F(SaveAttachmentTest, EmptyFolderIsTheCurrentOne) {
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  Message m;
  m.Attachments.push_back({"x/here.txt", "1"});
  const std::string path = m.SaveAttachment(0, "");
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(path, "here.txt");
  EXPECT_EQ(dir.read("here.txt"), "1");
}

// What the update intake and the joiner do: the pseudo-mail in, every file saved out.
TEST_F(SaveAttachmentTest, PseudoMailRoundTrip) {
  dir.write("uudecoder.tmp", "PseudoHeader: x\r\n\r\n" + Replaced(kE1 + kE2, "\n", "\r\n"));
  Message m;
  m.LoadFromFile(dir.file("uudecoder.tmp"));
  ASSERT_EQ(m.AttachmentCount(), 2u);
  ASSERT_EQ(::mkdir(dir.file("downloads").c_str(), 0755), 0);
  for (std::size_t i = 0; i < m.AttachmentCount(); ++i) m.SaveAttachment(i, dir.file("downloads/"));
  EXPECT_EQ(dir.read("downloads/one.bin"), kOne);
  EXPECT_EQ(dir.read("downloads/two.bin"), kTwo);
  m.Clear();
  EXPECT_EQ(m.AttachmentCount(), 0u);
}

}  // namespace
}  // namespace zorvik

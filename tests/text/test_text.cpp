// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/filesize.h"
#include "fakes/locale.h"
#include "text/base64.h"
#include "text/fileutil.h"
#include "text/lines.h"
#include "text/readastr.h"
#include "text/replace.h"
#include "text/strutil.h"
#include "text/utf8.h"

namespace zorvik {
namespace {

// The rule as written: replace the first occurrence, search again from the start.
std::string ReplaceAllByDefinition(const std::string& pat, std::string text,
                                   const std::string& rep) {
  // Searching from the start each time also finds matches that a replacement has just made: with
  // "ab" -> "", "aabb" becomes "ab" and then "". The loop ends only if the rule runs out of
  // matches, so an empty pattern, which is found at 0 every time, must never be passed in.
  for (auto p = text.find(pat); p != std::string::npos; p = text.find(pat))
    text.replace(p, pat.size(), rep);
  return text;
}

// The name becomes the last part of the test's name through the lambda at the end of the suite, so
// it must be unique and hold only characters that GoogleTest allows there.
struct ReplaceCase {
  const char* name;
  std::string pattern, text, replacement, expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, GivesWhatTheRuleGives) {
  const auto& c = GetParam();
  EXPECT_EQ(ReplaceAll(c.pattern, c.text, c.replacement), c.expected);
  // Runs the plain rule on the same row too, so a wrong expected value in the table shows up as
  // well as a wrong ReplaceAll.
  EXPECT_EQ(ReplaceAllByDefinition(c.pattern, c.text, c.replacement), c.expected);
}

// Two rows turn on where the next match begins. In OverlapBehindReplacement, "aaabb" matches "aab"
// at 1 and becomes "aab", whose match now starts at 0, before the text just put in; the result is
// "a". In GrowingButFinite, "aab" goes to "aba" and then to "baa", where no "ab" is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"CrRunsCollapse", "\r\r", "a\r\r\r\r\nb\r\r\nc\r\n", "\r",
                                  "a\r\nb\r\nc\r\n"},
                      ReplaceCase{"ThreeBeginHeaders", "begin 0600 ",
                                  "begin 0600 a\nx\nbegin 0600 b\nbegin 0600 c\n", "begin 600 ",
                                  "begin 600 a\nx\nbegin 600 b\nbegin 600 c\n"},
                      ReplaceCase{"RescansWhatReplacementMade", "ab", "aabb", "", ""},
                      ReplaceCase{"OverlapBehindReplacement", "aab", "aaabb", "a", "a"},
                      ReplaceCase{"NoOccurrence", "zz", "abc", "y", "abc"},
                      ReplaceCase{"GrowingButFinite", "ab", "aab", "ba", "baa"},
                      ReplaceCase{"EmptyText", "x", "", "y", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReplaceAll, MatchesTheRuleOnRandomTexts) {
  unsigned seed = 12345;
  // A linear congruential generator with a fixed seed, so each run tests the same texts. The
  // unsigned arithmetic wraps by definition, and the value is taken from bits 16 to 30 because the
  // low bits repeat quickly: the lowest one merely alternates.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  // Each rule must come to an end, or the definition would loop for ever. Five of them shorten the
  // text at every step; "ba" -> "ab" keeps the length but moves an 'a' to the left each time,
  // which can happen only a limited number of times.
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"aa", "a"}, {"ab", ""}, {"aba", "b"}, {"ba", "ab"}, {"abab", "ba"}, {"a", ""}};
  for (const auto& [pat, rep] : rules) {
    for (int i = 0; i < 300; ++i) {
      std::string text;
      // Lengths run from 0 to 23, so empty texts and texts shorter than the pattern occur too.
      // With two letters to draw from, matches and overlaps are frequent.
      const int n = static_cast<int>(next() % 24);
      for (int j = 0; j < n; ++j) text.push_back("ab"[next() % 2]);
      ASSERT_EQ(ReplaceAll(pat, text, rep), ReplaceAllByDefinition(pat, text, rep))
          << pat << " -> " << rep << " in " << text;
    }
  }
}

TEST(ReplaceAll, CallersBreakingItsLimitsGetAnAnswerAtOnce) {
  EXPECT_EQ(ReplaceAll("", "abc", "x"), "abc");
  // The replacement holds the pattern: each occurrence is replaced once.
  EXPECT_EQ(ReplaceAll("a", "banana", "aa"), "baanaanaa");
  // A growth without end is cut off instead of running out of memory.
  const std::string grown = ReplaceAll("ab", std::string(40, 'a') + "b", "bba");
  // Every 'a' that moves past the b's doubles their number, so 40 of them would turn the single
  // 'b' into 2^40. The bound allows 16 times the 41 input bytes plus 1 MiB, which is 1049232
  // bytes.
  EXPECT_LE(grown.size(), 41u * 16 + (1u << 20));
}

TEST(ReplaceFirst, OnlyTheFirst) {
  EXPECT_EQ(ReplaceFirst("ab", "xabyab", "-"), "x-yab");
  EXPECT_EQ(ReplaceFirst("q", "xab", "-"), "xab");
}

// Positions count from 1: in "xxabyyab" the second "ab" has index 6 and the result is 7. That
// leaves 0 free to mean that there is no second one. In "aaa" the "aa" at index 1 overlaps the
// first and does not count.
TEST(PosOfSecond, NonOverlapping) {
  EXPECT_EQ(PosOfSecond("aa", "aaa"), 0u);
  EXPECT_EQ(PosOfSecond("ab", "xxabyyab"), 7u);
  EXPECT_EQ(PosOfSecond("ab", "ab"), 0u);
  EXPECT_EQ(PosOfSecond("ab", ""), 0u);
}

// The vectors of RFC 4648, and the bytes that the last two letters, NUL and the high bit give.
TEST(Base64, EncodesTheStandardsVectorsAndEveryByte) {
  // The rows with NUL give a length, since a plain literal would end at the first NUL. The last
  // two rows reach the final letters of the alphabet: FB EF BE splits into four groups of 111110,
  // value 62, hence "++++", and FF FE begins with two groups of 63, hence "//".
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string(1, '\0'), "AA=="},
      {std::string(4, '\0'), "AAAAAA=="},
      {"\xff\xfe", "//4="},
      {"\xfb\xef\xbe\xff", "++++/w=="},
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(EncodeBase64(bytes), text) << text;
}

// The edge results differ between the helpers: FirstWord gives "" when the text has no space at
// all, while PathOfF gives the whole name back when it has no separator. InstancesOfCharacters
// finds nothing for the two-character "//" although the text contains it, and JoinedCommandLine
// puts nothing between the arguments.
TEST(StringHelpers, FirstWordPathAndCounts) {
  EXPECT_EQ(FirstWord("http://host/page"), "");
  EXPECT_EQ(FirstWord("http://h/ via s on 1/1/2000 10:00:00"), "http://h/");
  EXPECT_EQ(FirstWord(" lead"), "");
  EXPECT_EQ(PathOfF("C:\\Tools\\Zorvik.exe"), "C:\\Tools\\");
  EXPECT_EQ(PathOfF("/opt/zorvik/zorvik"), "/opt/zorvik/");
  EXPECT_EQ(PathOfF("zorvik"), "zorvik");
  EXPECT_EQ(InstancesOfCharacters("/", "http://a/b"), 3u);
  EXPECT_EQ(InstancesOfCharacters("//", "http://a/b"), 0u);
  EXPECT_EQ(JoinedCommandLine({"/s", "x y"}), "/sx y");
  EXPECT_EQ(JoinedCommandLine({}), "");
}

TEST(StringHelpers, CaptionsWithoutAcceleratorMarks) {
  const struct {
    const char* caption;
    const char* shown;
  } cases[] = {
      {"A&ddress", "Address"},
      {"&SMTP server address", "SMTP server address"},
      {"Save && Quit", "Save & Quit"},
      {"&&&Go", "&Go"},
      {"Ends in &", "Ends in "},
      {"Plain", "Plain"},
      {"", ""},
  };
  // A mark is dropped and the character after it is kept, even if that is another mark. So "&&&Go"
  // reads as "&&", giving "&", and then "&G", giving "G". A mark at the very end has nothing after
  // it and just disappears.
  for (const auto& c : cases) EXPECT_EQ(WithoutAcceleratorMarks(c.caption), c.shown) << c.caption;
}

// Only ASCII letters fold: the texts are 8-bit, and a byte above 127 means a different letter
// in each code page.
TEST(NoCase, CompareStartAndFind) {
  // The field same must hold in both directions, while starts and found ask for other within text.
  // An empty other starts any text and is found at 0, yet equals only an empty text.
  struct Row {
    const char* name;
    std::string text, other;
    bool same, starts;
    std::size_t found;
  } rows[] = {
      {"Equal", "http://", "http://", true, true, 0},
      {"CaseOnBothSides", "HTTP://Host", "http://hOST", true, true, 0},
      {"PrefixInCapitals", "http://host/", "HTTP://", false, true, 0},
      {"Inside", "see FTP://x", "ftp://", false, false, 4},
      {"Missing", "http://host", "ftp://", false, false, std::string::npos},
      {"LongerThanText", "ftp", "ftp://", false, false, std::string::npos},
      {"EmptyOther", "abc", "", false, true, 0},
      {"BothEmpty", "", "", true, true, 0},
      {"HighBytesNotFolded", "caf\xC9", "caf\xE9", false, false, std::string::npos},
      {"HighBytesEqual", "caf\xE9", "CAF\xE9", true, true, 0},
      {"NotLettersNotFolded", "[@", "{`", false, false, std::string::npos},
      {"EmbeddedNul", std::string("a\0B", 3), std::string("A\0b", 3), true, true, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SameTextNoCase(r.text, r.other), r.same);
    EXPECT_EQ(SameTextNoCase(r.other, r.text), r.same);
    EXPECT_EQ(StartsWithNoCase(r.text, r.other), r.starts);
    EXPECT_EQ(FindNoCase(r.text, r.other), r.found);
  }
  // The third argument is where the search starts, but the result still counts from the start of
  // the text: the match at 0 is skipped and the one at 9 is reported.
  EXPECT_EQ(FindNoCase("http://a http://b", "HTTP://", 1), 9u);
  // An empty needle is found at the start position as long as that is no greater than the length.
  // So 3 works for "abc" and 4 gives npos, as a start past the end does for any needle.
  EXPECT_EQ(FindNoCase("abc", "", 3), 3u);
  EXPECT_EQ(FindNoCase("abc", "", 4), std::string::npos);
  EXPECT_EQ(FindNoCase("abc", "c", 7), std::string::npos);
  EXPECT_EQ(LowerCase("Mixed \xC9T\xE9"), "mixed \xC9t\xE9");
  EXPECT_EQ(UpperCase("Mixed \xC9t\xE9"), "MIXED \xC9T\xE9");
}

// Of the 256 bytes only the 26 capitals and 26 small letters change, each into its pair.
TEST(NoCase, OnlyTheAsciiLettersFold) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  const std::string lower = LowerCase(bytes), upper = UpperCase(bytes);
  std::string lowered, uppered;  // each byte that changed, then what it became
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Recording pairs catches both kinds of mistake with one comparison below: a byte that should
    // not have changed adds a pair, and a letter that was missed or folded wrongly alters the
    // expected sequence. The pairs come in byte order, since bytes holds 0 to 255 in turn.
    if (lower[i] != bytes[i]) lowered += {bytes[i], lower[i]};
    if (upper[i] != bytes[i]) uppered += {bytes[i], upper[i]};
    EXPECT_EQ(LowerAscii(bytes[i]), lower[i]) << i;
    EXPECT_EQ(UpperAscii(bytes[i]), upper[i]) << i;
  }
  EXPECT_EQ(lowered, "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz");
  EXPECT_EQ(uppered, "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ");
  EXPECT_TRUE(SameTextNoCase(bytes, upper));
  // Comparing the two folded forms checks that a match does not depend on which side has the
  // capitals. The prefix of 200 bytes covers both letter ranges and also bytes above 127.
  EXPECT_TRUE(StartsWithNoCase(lower, upper.substr(0, 200)));
}

// --- line ends -------------------------------------------------------------------------------

using Lines = std::vector<std::string>;

// Collects what a LineCursor yields as copies. If positions is given, it receives
// cursor.position() after each line, which is the offset where the next line starts, not the
// offset of the line just read.
Lines LinesOf(std::string_view text, LineEnds ends, std::size_t from = 0,
              std::vector<std::size_t>* positions = nullptr) {
  Lines out;
  LineCursor cursor(text, ends, from);
  std::string_view line;
  while (cursor.next(line)) {
    out.emplace_back(line);
    if (positions) positions->push_back(cursor.position());
  }
  return out;
}

// The lines as the two rules of LineEnds give them, each with the lines of LineEnds::Any and
// of LineEnds::CrLfOnly. The long lines put their ends on each side of the 16 bytes that
// are compared at once; 0x8D and 0x8A are CR and LF with the high bit set.
TEST(LineCursor, LineEndsTable) {
  // The lengths lie just below, at and just above 16. For example, x15 followed by "\r\n" puts CR
  // at index 15 and LF at index 16, so the pair is split between two blocks and must still count
  // as one end.
  const std::string x15(15, 'x'), y16(16, 'y'), z17(17, 'z');
  const struct Row {
    const char* name;
    std::string text;
    // The same text under both rules. With CrLfOnly a lone CR or LF is ordinary text, so
    // "a\r\r\nb" gives "a\r" and "b", whereas Any sees two ends there and gives an empty line
    // between them.
    Lines any, crLf;
  } rows[] = {
      {"Empty", "", {}, {}},
      {"NoEnd", "a", {"a"}, {"a"}},
      {"CrLf", "a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
      {"Lf", "a\nb\n", {"a", "b"}, {"a\nb\n"}},
      {"LoneCr", "a\rb\r", {"a", "b"}, {"a\rb\r"}},
      {"LastLineWithoutEnd", "a\r\nb", {"a", "b"}, {"a", "b"}},
      {"OnlyCrLf", "\r\n", {""}, {""}},
      {"OnlyCr", "\r", {""}, {"\r"}},
      {"OnlyLf", "\n", {""}, {"\n"}},
      {"CrCrLf", "a\r\r\nb", {"a", "", "b"}, {"a\r", "b"}},
      {"LfCr", "a\n\rb", {"a", "", "b"}, {"a\n\rb"}},
      {"EmptyLinesKept", "\r\n\r\n\n\r", {"", "", "", ""}, {"", "", "\n\r"}},
      {"Mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}, {"a\rb\nc", "d"}},
      {"NulAndHighBytesAreText",
       std::string("a\0\x8D\x8A\xFF\r\n", 7),
       {std::string("a\0\x8D\x8A\xFF", 5)},
       {std::string("a\0\x8D\x8A\xFF", 5)}},
      {"CrLfAcrossTheBlock", x15 + "\r\n" + y16, {x15, y16}, {x15, y16}},
      {"EndsAtTheBlocksEdges",
       y16 + "\r" + z17 + "\n" + x15 + "\r\n" + y16 + y16,
       {y16, z17, x15, y16 + y16},
       {y16 + "\r" + z17 + "\n" + x15, y16 + y16}},
      {"ManyEndsInOneBlock",
       "a\r\nb\nc\rd\r\ne\n" + z17,
       {"a", "b", "c", "d", "e", z17},
       {"a", "b\nc\rd", "e\n" + z17}},
      {"LongLastLine", y16 + y16 + y16 + "z", {y16 + y16 + y16 + "z"}, {y16 + y16 + y16 + "z"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(LinesOf(r.text, LineEnds::Any), r.any);
    EXPECT_EQ(LinesOf(r.text, LineEnds::CrLfOnly), r.crLf);
    Lines each;
    // ForEachLine has to split just as the cursor does, so it is held to the same column.
    ForEachLine(r.text, LineEnds::Any, [&](std::string_view l) { each.emplace_back(l); });
    EXPECT_EQ(each, r.any);
  }
}

TEST(LineCursor, StartsWhereToldAndSaysWhereTheNextLineStarts) {
  std::vector<std::size_t> at;
  EXPECT_EQ(LinesOf("skip\r\na\rb\r\nc", LineEnds::Any, 6, &at), (Lines{"a", "b", "c"}));
  // The text is 12 bytes long and reading starts at 6. 'a' ends with the CR at 7, so the next line
  // starts at 8; 'b' ends with CR LF at 9 and 10, giving 11; the last line has no end, and the
  // position is then the text's length.
  EXPECT_EQ(at, (std::vector<std::size_t>{8, 11, 12}));
  at.clear();
  EXPECT_EQ(LinesOf("a\r\nb\rc\r\n", LineEnds::CrLfOnly, 0, &at), (Lines{"a", "b\rc"}));
  EXPECT_EQ(at, (std::vector<std::size_t>{3, 8}));
  EXPECT_EQ(LinesOf("abc", LineEnds::Any, 3), Lines{});
  // A start past the end gives no lines, just like a start exactly at the end.
  EXPECT_EQ(LinesOf("abc", LineEnds::Any, 9), Lines{});
  EXPECT_EQ(FindLineEnd("abc\n", 0), 3u);
  // Without a line end the result is the text's length, here 4. Offsets count from the start of
  // the text and not from where the search began, as the next check shows with a start of 1 and a
  // result of 40.
  EXPECT_EQ(FindLineEnd("abc\n", 4), 4u);
  EXPECT_EQ(FindLineEnd(std::string(40, 'a') + "\r", 1), 40u);
}

// The rule as written: CR LF, LF or a lone CR ends a line; the last line needs no end.
Lines AnyLinesByDefinition(const std::string& text) {
  Lines out;
  std::string line;
  // Tells a last line without an end from a text that stops right after one: "a\r\nb" still owes
  // the line "b" when the loop is over, while "a\r\n" must not add an empty line.
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Steps over the LF of a pair, which would otherwise count as a second end and produce an
      // extra empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(line);
      line.clear();
      open = false;
    } else {
      line += text[i];
      open = true;
    }
  }
  if (open) out.push_back(line);
  return out;
}

TEST(LineCursor, MatchesTheRuleOnRandomTexts) {
  std::mt19937 rng(5);
  const char ends[] = {'\r', '\n'}, others[] = {'a', '\x8D', '\0'};
  for (int round = 0; round < 3000; ++round) {
    // Drawn once per text, so whole texts differ in character. At 1 about one byte in eight is a
    // line end; at 8 every byte is, which gives long runs of CR and LF in all orders.
    const unsigned density = 1 + rng() % 8;  // line ends in eight bytes: rare to all
    // Up to 79 bytes, enough for several 16-byte blocks with a remainder of any length, and 0 for
    // the empty text.
    std::string text(rng() % 80, ' ');
    for (char& c : text) c = rng() % 8 < density ? ends[rng() % 2] : others[rng() % 3];
    ASSERT_EQ(LinesOf(text, LineEnds::Any), AnyLinesByDefinition(text))
        << ::testing::PrintToString(text);
  }
}

TEST(SafeStrToInt, Table) {
  // Blanks around the number are ignored and "$" introduces hex. Anything that is not a whole
  // number gives 0, such as "6O", which ends in a letter, and so does a decimal value too big for
  // an int. "$FFFFFFFF" fills all 32 bits and is taken as the signed value -1.
  const std::vector<std::pair<std::string, int>> cases = {
      {" 60 ", 60},       {"\t60\r\n", 60}, {"6O", 0},  {"$3C", 60}, {"-12", -12},
      {"+7", 7},          {"", 0},          {"   ", 0}, {"$", 0},    {"-", 0},
      {"99999999999", 0}, {"$FFFFFFFF", -1}};
  for (const auto& [text, value] : cases)
    EXPECT_EQ(SafeStrToInt(text), value) << "'" << text << "'";
}

TEST(Utf8, WellFormedSequencesOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The invalid rows break different rules. C0 AF and E0 80 AF spell '/' (2F) in more bytes than
  // it needs, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last code
  // point.
  const std::vector<Case> cases = {
      {"Ascii", "plain", true},
      {"TwoBytes", "\xC3\xA9", true},
      {"ThreeBytes", "\xE2\x82\xAC", true},
      {"FourBytes", "\xF0\x9F\x98\x80", true},
      {"Latin1Byte", "caf\xE9", false},
      {"LoneContinuation", "\x80", false},
      {"OverlongTwo", "\xC0\xAF", false},
      {"OverlongThree", "\xE0\x80\xAF", false},
      {"Surrogate", "\xED\xA0\x80", false},
      {"PastTheLastCode", "\xF4\x90\x80\x80", false},
      {"CutShort", "\xE2\x82", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
  // A UTF-16 text's unpaired surrogate is held in its three-byte form when asked for.
  char32_t code = 0;
  // The result is the number of bytes the character takes, and the code goes into the third
  // argument. A result of 0 means nothing could be read, so a caller that advances by it has to
  // check for that first.
  EXPECT_EQ(Utf8At("\xED\xA0\x80", 0, code, true), 3u);
  EXPECT_EQ(code, 0xD800u);
  EXPECT_EQ(Utf8At("a", 1, code), 0u);  // past the end
}

TEST(Utf8, Windows1252AndBack) {
  EXPECT_EQ(FromWindows1252(0x80), U'\u20AC');
  EXPECT_EQ(FromWindows1252(0x81), U'\u0081');  // undefined there: its Latin-1 code
  EXPECT_EQ(FromWindows1252(0xE9), U'\u00E9');
  std::string out;
  // One character for each encoded length, from one byte to four; each is appended to what out
  // already holds.
  for (const char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) AppendUtf8(out, c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

class FileHelpers : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for every test, so files written in one test are not seen by
  // the next.
  test::FakeEnv env;
};

TEST_F(FileHelpers, ReadGivesEveryByteAndMissingIsEmpty) {
  const std::string bytes("a\0b\r\n\xff", 6);
  env.dir.write("f.bin", bytes);
  EXPECT_EQ(ReadFileString(env.dir.file("f.bin")), bytes);
  EXPECT_EQ(ReadFileString(env.dir.file("missing")), "");
  // A folder is an error that throws, unlike a missing file, which reads as empty text.
  EXPECT_THROW(ReadFileString(env.dir.path()), FileError);
  // A FIFO nobody writes to reads as empty instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(env.dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadFileString(env.dir.file("fifo")), "");
}

TEST_F(FileHelpers, FindFileNoCase) {
  env.dir.write("USERVERS.DA2", "x");
  EXPECT_EQ(FindFileNoCase(env.dir.path(), "uservers.da2"), env.dir.file("USERVERS.DA2"));
  // With no match the result is the folder joined with the name as it was asked for, not an empty
  // string, so the caller has to find out for itself whether the file exists.
  EXPECT_EQ(FindFileNoCase(env.dir.path(), "none.txt"), env.dir.file("none.txt"));
}

// Where the C library's fold pairs 'i' with no 'I' and folds the letters above 127 (whose
// meaning the name's code page decides), names still match in ASCII case only.
TEST_F(FileHelpers, NoCaseIsAsciiUnderATurkishLocale) {
  const test::ScopedCtypeLocale turkish(test::kTurkishLocale);
  if (!turkish.ok()) GTEST_SKIP() << test::kTurkishLocale << " is not there";
  // Makes sure the locale really changes how the C library folds 'I'. Without that the checks
  // below would pass even for code that used std::tolower.
  ASSERT_NE(std::tolower('I'), 'i');
  env.dir.write("Suggest.Ini", "x");
  env.dir.write("caf\xC9.txt", "y");
  EXPECT_EQ(FindFileNoCase(env.dir.path(), "SUGGEST.INI"), env.dir.file("Suggest.Ini"));
  // The file on disk has C9 and the name asked for has E9. Getting the E9 spelling back means that
  // no match was found and the name was returned unchanged.
  EXPECT_EQ(FindFileNoCase(env.dir.path(), "caf\xE9.txt"), env.dir.file("caf\xE9.txt"));
  EXPECT_EQ(UpperCase("Suggest.Ini caf\xE9"), "SUGGEST.INI CAF\xE9");
  EXPECT_EQ(LowerCase("SUGGEST.INI CAF\xC9"), "suggest.ini caf\xC9");
  EXPECT_TRUE(SameTextNoCase("Suggest.Ini", "SUGGEST.INI"));
  EXPECT_FALSE(SameTextNoCase("caf\xC9", "caf\xE9"));
}

// WriteFileAtomic and RewriteFileInPlace, with the umask pinned so modes can be compared.
class AtomicWrite : public ::testing::Test {
 protected:
  // The umask belongs to the whole process, so the old value is kept and put back in TearDown.
  // With 022, a new file asked for as 0666 ends up as 0644.
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  static int ModeOf(const std::string& path) {
    // stat follows links, so for a link this gives the mode of its target. The mask 07777 keeps
    // the set-id and sticky bits besides the permissions, and -1 stands for a file that cannot be
    // examined.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
  // The names in a folder, sorted: shows a temporary left behind.
  std::vector<std::string> Entries(const std::string& folder = "") const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.file(folder)))
      out.push_back(e.path().filename().string());
    // A directory iterator gives names in no particular order; sorting lets the tests compare them
    // with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
  test::TempDir dir;

 private:
  mode_t oldMask_ = 0;
};

struct LinkCase {
  const char* name;
  // A target that starts with "<dir>" is meant to be absolute; the test swaps the prefix for the
  // temporary folder's path, which is known only at run time. Other targets go into the link as
  // written and are resolved from the folder the link is in.
  std::vector<std::pair<std::string, std::string>> links;  // link name -> what it names
  std::string written;                                     // the file that gets the text
};

TEST_F(AtomicWrite, ThroughLinksTheTargetIsWrittenAndTheLinksStay) {
  const LinkCase cases[] = {
      {"Relative", {{"l", "real/t.txt"}}, "real/t.txt"},
      {"Absolute", {{"l", "<dir>real/t.txt"}}, "real/t.txt"},
      {"Chain", {{"l", "l2"}, {"l2", "real/t.txt"}}, "real/t.txt"},
      {"RelativeToTheLinksOwnFolder", {{"l", "real/l3"}, {"real/l3", "t.txt"}}, "real/t.txt"},
      {"DanglingCreatesItsTarget", {{"l", "real/new.txt"}}, "real/new.txt"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh "real" folder. Removing it also takes away a link inside it,
    // so the next loop may find nothing at that name, which std::filesystem::remove reports as
    // false instead of throwing.
    std::filesystem::remove_all(dir.file("real"));
    for (const auto& [link, to] : c.links) std::filesystem::remove(dir.file(link));
    std::filesystem::create_directory(dir.file("real"));
    dir.write("real/t.txt", "old");
    ::chmod(dir.file("real/t.txt").c_str(), 0600);
    for (const auto& [link, to] : c.links) {
      const std::string target = to.rfind("<dir>", 0) == 0 ? dir.file(to.substr(5)) : to;
      std::filesystem::create_symlink(target, dir.file(link));
    }
    std::string why;
    ASSERT_TRUE(WriteFileAtomic(dir.file("l"), "new text", &why)) << why;
    EXPECT_EQ(dir.read(c.written), "new text");
    for (const auto& [link, to] : c.links) EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link)));
    // The file keeps its mode; a file the write created gets the mode of a new file.
    EXPECT_EQ(ModeOf(dir.file(c.written)), c.written == "real/t.txt" ? 0600 : 0644);
    // Both the target's folder and the link's folder are searched, since a leftover temporary
    // could lie in either.
    for (const std::string& e : Entries("real")) EXPECT_EQ(e.find(".tmp-"), std::string::npos);
    for (const std::string& e : Entries()) EXPECT_EQ(e.find(".tmp-"), std::string::npos);
  }
}

// A file written in pieces shows at its name only when put in place, whole, as WriteFileAtomic
// puts it; otherwise nothing is left.
TEST_F(AtomicWrite, APendingFileAppearsOnlyWhenPutInPlace) {
  dir.write("target", "precious");
  std::filesystem::create_symlink("target", dir.file("link"));
  dir.write("kept.txt", "old");
  ::chmod(dir.file("kept.txt").c_str(), 0600);
  struct Case {
    const char* name;
    std::string at;  // where it is put
    int mode;        // the mode it ends with
  };
  const Case cases[] = {
      {"New", "new.bin", 0644},
      {"OverAFileItKeepsItsMode", "kept.txt", 0600},
      {"OverALinkWithoutFollowingIt", "link", 0644},
      {"IntoAnotherFolder", "other/moved.bin", 0644},
  };
  std::filesystem::create_directory(dir.file("other"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingFile f(dir.path(), "hint.bin");
    ASSERT_TRUE(f.ok()) << f.error();
    f.write("first ");
    // An empty write must neither fail nor change the size: "first " and "second" make the 12
    // bytes checked below.
    f.write("");
    f.write("second");
    EXPECT_EQ(f.size(), 12u);
    EXPECT_EQ(f.contents(), "first second");
    ASSERT_TRUE(f.commit(dir.file(c.at))) << f.error();
    EXPECT_EQ(dir.read(c.at), "first second");
    EXPECT_EQ(ModeOf(dir.file(c.at)), c.mode);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file(c.at)));
    for (const std::string& e : Entries()) EXPECT_EQ(e.find(".tmp-"), std::string::npos) << e;
    for (const std::string& e : Entries("other")) EXPECT_EQ(e.find(".tmp-"), std::string::npos);
  }
  // The third case was put at "link", which pointed here. The link itself has been replaced, and
  // the file it named must not have received the text.
  EXPECT_EQ(dir.read("target"), "precious");
  {
    PendingFile dropped(dir.path(), "gone.bin");
    dropped.write("never placed");
  }
  // The inner block ended without a commit, so the destructor alone has to remove what was
  // written.
  EXPECT_FALSE(std::filesystem::exists(dir.file("gone.bin")));
  for (const std::string& e : Entries()) EXPECT_EQ(e.find(".tmp-"), std::string::npos) << e;
}

// Written behind, on a thread of its own, a file comes out the same whatever pieces it comes in
// and wherever its buffers end.
TEST_F(AtomicWrite, APendingFileWrittenBehindKeepsEveryByteInOrder) {
  // The sizes sit around a multiple of 1 MiB, exactly 4 MiB and one byte more, so that a last
  // buffer may be full or hold almost nothing. The pieces of 65537 bytes drift by one against any
  // power-of-two boundary.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::string data(13 * kMiB, '\0');
  std::mt19937 rng(7);
  for (char& c : data) c = static_cast<char>(rng());
  struct Case {
    const char* name;
    std::size_t size, piece;
  };
  const Case cases[] = {
      {"Empty", 0, 1},
      {"Small", 5, 2},
      {"FourMiB", 4 * kMiB, kMiB / 16},
      {"FourMiBAndOne", 4 * kMiB + 1, 4096},
      {"ManyMiBInOddPieces", data.size(), 65537},
      {"ManyMiBInOnePiece", data.size(), data.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingFile f(dir.path(), "behind.bin");
    f.writeBehind();
    const std::string_view all(data.data(), c.size);
    // substr shortens the last piece to what is left. For the empty case the loop does not run at
    // all, and the commit must still create a file.
    for (std::size_t at = 0; at < all.size(); at += c.piece) f.write(all.substr(at, c.piece));
    EXPECT_EQ(f.size(), c.size);
    ASSERT_TRUE(f.commit(dir.file("behind.bin"))) << f.error();
    // Compared inside EXPECT_TRUE, so that a failure does not print megabytes of random bytes.
    EXPECT_TRUE(dir.read("behind.bin") == all);
    EXPECT_EQ(Entries(), std::vector<std::string>{"behind.bin"});
  }
}

// A write that fails on the writing thread (here past a file-size limit), or a file let go
// while it is still being written, leaves nothing behind, and the thread ends.
TEST_F(AtomicWrite, APendingFileWrittenBehindLeavesNothingWhenItFails) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Pieces that end nowhere near a buffer's end: the last bytes wait for the finish.
  const std::string piece(kMiB - 1, 'x');
  // 13 pieces of 1048575 bytes make 13631475, just 13 bytes short of 13 MiB. A limit of all - 100
  // therefore lets nearly everything through and stops only the final 100 bytes.
  const std::size_t all = 13 * piece.size();
  struct Case {
    const char* name;
    std::size_t limit;  // 0: none
    bool finished;      // put in place, or let go
  };
  const Case cases[] = {
      {"FailsMidwayAndIsPutInPlace", 6 * kMiB, true},
      {"FailsInItsLastBytesAndIsPutInPlace", all - 100, true},
      {"FailsMidwayAndIsLetGo", 6 * kMiB, false},
      {"IsLetGoWhileItIsWritten", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Declared before the file, so it is destroyed after it: the limit object is still there
      // while f cleans up. It stays empty in the case that has no limit.
      std::optional<test::FileSizeLimit> limit;
      if (c.limit != 0) {
        limit.emplace(c.limit);
        ASSERT_TRUE(limit->ok());
      }
      PendingFile f(dir.path(), "big.bin");
      f.writeBehind();
      for (std::size_t at = 0; at < all; at += piece.size()) f.write(piece);
      if (c.finished) {
        // The write failed on the other thread, where the caller could not see it. The commit has
        // to report that failure, with the system's reason, instead of putting a cut-off file in
        // place.
        EXPECT_FALSE(f.commit(dir.file("big.bin")));
        EXPECT_EQ(f.error(), "File too large");
        EXPECT_FALSE(f.ok());
        EXPECT_EQ(f.path(), "");
      }
    }
    // Checked after the inner block, when the destructor of f has run; for the cases that are let
    // go this is the only point at which the cleanup shows.
    EXPECT_EQ(Entries(), std::vector<std::string>{});
  }
}

TEST_F(AtomicWrite, APendingFileWithoutReplaceLeavesAFileThereAlone) {
  dir.write("taken.txt", "first come");
  PendingFile f(dir.path(), "taken.txt");
  f.write("second");
  // The false forbids replacing. The refusal must leave f with its contents, because the same
  // object is committed under another name right after this.
  EXPECT_FALSE(f.commit(dir.file("taken.txt"), false));
  EXPECT_EQ(f.error(), "File exists");
  EXPECT_EQ(dir.read("taken.txt"), "first come");
  // It may still go elsewhere.
  ASSERT_TRUE(f.commit(dir.file("taken (2).txt"), false)) << f.error();
  EXPECT_EQ(dir.read("taken (2).txt"), "second");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"taken (2).txt", "taken.txt"}));
  // A folder that cannot hold it fails at once and at the commit, with the reason.
  PendingFile nowhere(dir.file("no/such"), "x");
  EXPECT_FALSE(nowhere.ok());
  // Writing to a file that never opened is allowed and does nothing useful; the commit then fails,
  // and error() still gives the first reason.
  nowhere.write("x");
  EXPECT_FALSE(nowhere.commit(dir.file("x")));
  EXPECT_EQ(nowhere.error(), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
}

TEST_F(AtomicWrite, LinksThatLeadNowhereFail) {
  // The two links name each other, so following them never reaches a file. The write has to give
  // up with a reason and leave both links as they were.
  std::filesystem::create_symlink("b", dir.file("a"));
  std::filesystem::create_symlink("a", dir.file("b"));
  std::string why;
  EXPECT_FALSE(WriteFileAtomic(dir.file("a"), "x", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AtomicWrite, ReplacingALinkLeavesItsTargetAlone) {
  dir.write("target", "precious");
  ::chmod(dir.file("target").c_str(), 0600);
  std::filesystem::create_symlink("target", dir.file("link"));
  ASSERT_TRUE(WriteFileAtomic(dir.file("link"), "over", nullptr, 0644, AtLink::Replace));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(dir.read("link"), "over");
  EXPECT_EQ(ModeOf(dir.file("link")), 0644);  // a new file, not the target's mode
  EXPECT_EQ(dir.read("target"), "precious");
}

TEST_F(AtomicWrite, ModesOfNewAndReplacedFiles) {
  struct Row {
    const char* name;
    int before;  // -1: no file yet
    unsigned mode;
    AtLink atLink;
    int after;
  };
  // An existing file's permissions win over the umask, so 0664 stays 0664. Its execute bits
  // survive only if the requested mode has them too: 0755 written with 0644 becomes 0644, and 0700
  // becomes 0600. Set-id bits are dropped, so 06755 ends as 0644.
  const Row rows[] = {
      {"NewTakesTheModeLessTheUmask", -1, 0666, AtLink::Follow, 0644},
      {"NewPrivate", -1, 0600, AtLink::Follow, 0600},
      {"PrivateStaysPrivate", 0600, 0644, AtLink::Follow, 0600},
      {"GroupWritableKeptPastTheUmask", 0664, 0644, AtLink::Follow, 0664},
      {"ReadOnlyStaysReadOnly", 0444, 0644, AtLink::Follow, 0444},
      {"ProgramKeptWhenTheCallerAllowsIt", 0755, 0755, AtLink::Follow, 0755},
      {"DataOverAProgramIsNoProgram", 0755, 0644, AtLink::Follow, 0644},
      {"DecodedOverAPrivateProgram", 0700, 0644, AtLink::Replace, 0600},
      {"SetIdBitsGo", 06755, 0644, AtLink::Replace, 0644},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string f = dir.file(r.name);
    if (r.before >= 0) {
      dir.write(r.name, "old");
      // chmod sets the bits exactly, without applying the umask, which is what lets the old file
      // start out as 0664.
      ASSERT_EQ(::chmod(f.c_str(), static_cast<mode_t>(r.before)), 0);
    }
    std::string why;
    ASSERT_TRUE(WriteFileAtomic(f, "new", &why, r.mode, r.atLink)) << why;
    EXPECT_EQ(dir.read(r.name), "new");
    EXPECT_EQ(ModeOf(f), r.after);
  }
}

TEST_F(AtomicWrite, NamesUpToTheLongestTheFolderHolds) {
  // The temporary's name must fit too, though it is longer than the file's.
  std::vector<std::string> names;
  // 255 bytes is the usual limit for a name on Linux. The lengths around 239 and at the top cover
  // names with room for a temporary's addition and names that have to be shortened for it.
  for (std::size_t n : {238u, 239u, 240u, 254u, 255u}) names.push_back(std::string(n, 'n'));
  names.push_back(std::string(254, 'n') + "2");  // shares the others' cut-down temporary base
  std::string wide;  // 255 bytes of two-byte characters and one 'x': the cut falls mid-character
  for (int i = 0; i < 127; ++i) wide += "\xc3\xa9";
  names.push_back(wide + "x");
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    std::string why;
    ASSERT_TRUE(WriteFileAtomic(dir.file(name), "first", &why)) << why;
    // The first write creates the name and the second replaces it, so both ways must cope with its
    // length.
    ASSERT_TRUE(WriteFileAtomic(dir.file(name), "second", &why)) << why;
    EXPECT_EQ(dir.read(name), "second");
  }
  std::sort(names.begin(), names.end());
  // Comparing the whole listing also shows that names differing only in their last byte did not
  // overwrite one another.
  EXPECT_EQ(Entries(), names);  // no temporary left, no name taken twice
  EXPECT_FALSE(WriteFileAtomic(dir.file(std::string(256, 'n')), "x"));
}

TEST_F(AtomicWrite, InPlaceRewriteKeepsTheFileAndItsLink) {
  dir.write("log", "a long first version of the file");
  ::chmod(dir.file("log").c_str(), 0640);
  std::filesystem::create_symlink("log", dir.file("link"));
  std::string why;
  ASSERT_TRUE(RewriteFileInPlace(dir.file("link"), "short", &why)) << why;
  // The new text is shorter than the old, so the rest of the old version must be cut off;
  // otherwise its tail would follow "short".
  EXPECT_EQ(dir.read("log"), "short");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(ModeOf(dir.file("log")), 0640);
  EXPECT_FALSE(RewriteFileInPlace(dir.file("missing"), "x", &why));  // never creates one
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(RewriteFileInPlace(dir.file("fifo"), "x", &why));  // and does not wait for a reader
  EXPECT_FALSE(RewriteFileInPlace(dir.path(), "x", &why));
}

}  // namespace
}  // namespace zorvik

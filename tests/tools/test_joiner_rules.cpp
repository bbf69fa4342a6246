// SPDX-License-Identifier: MIT
// The joiner's text rules: header fields, part numbers, line ends, the joined lines and
// their cleaning.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fakes/lines.h"
#include "mail/test_message_util.h"
#include "mail/uudecode.h"
#include "text/strutil.h"
#include "tools/joined.h"
#include "tools/parsefield.h"

namespace zorvik {
namespace {

// Checks, mostly against tables of named cases, how a header field and a part number are read from
// text, how line ends are made CR LF, and how JoinedLines trims, cleans and passes on the lines of
// several parts. The field, number and line-end rules are tested as plain functions. JoinedLines
// is filled part by part with append, then cleaned, then read as a list or through a
// UUBlockReader. Three tests compare the result with a slower or simpler way to the same answer: a
// bytewise loop, a decode of one joined text, and a list cleaned by single deletions. The random
// tests use fixed seeds, so each run sees the same input.
TEST(ParseField, FindsTheLineThatStartsWithTheName) {
  struct Case {
    const char* name;
    std::string text;
    std::string value;
  };
  const std::string longValue(1500, 'v');
  const std::vector<Case> cases = {
      {"at the start", "Subject: part 1\r\nTo: x\r\n", "part 1"},
      {"after a CR LF", "From: a\r\nSubject: (2/3)\r\n\r\nbody", "(2/3)"},
      {"any letter case of the name", "SUBJECT: Mixed Case\r\n", "Mixed Case"},
      {"the first of two", "Subject: one\r\nsubject: two\r\n", "one"},
      {"keeps blanks and case", "Subject:   Two Blanks  \r\n", "  Two Blanks  "},
      {"runs to the end of the text", "x\r\nSubject: last", "last"},
      {"only CR LF starts a line", "x\nSubject: no\r\n", ""},
      {"not inside a line", "X-Subject: no\r\n", ""},
      {"the blank is part of the name", "Subject:none\r\n", ""},
      {"no such line", "From: a\r\n\r\nbody\r\n", ""},
      {"a lone CR does not cut", "Subject: a\rb\r\n", "a\rb"},
      {"at most 1024 characters", "Subject: " + longValue + "\r\n", longValue.substr(0, 1024)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseField("Subject: ", c.text), c.value) << c.name;
    // The same text with LF line ends, where it has no lone CR or LF of its own.
    if (test::Replaced(c.text, "\r\n", "").find_first_of("\r\n") == std::string::npos) {
      // The third argument names the line end to look for. Cases with a lone CR or LF are left out
      // because the change would alter their meaning: in "x\nSubject: no" the LF would then start
      // a line and the value would be found.
      EXPECT_EQ(ParseField("Subject: ", test::Replaced(c.text, "\r\n", "\n"), "\n"), c.value)
          << c.name << ", LF";
    }
  }
  // The limit comes before the line end: a value one character shorter keeps its CR.
  const std::string v1023(1023, 'v');
  // The value is first limited to 1024 characters and only then cut at its line end. Here 1023
  // letters and the CR fill the limit, the LF falls outside it, and so no whole CR LF is left to
  // cut at.
  EXPECT_EQ(ParseField("Subject: ", "Subject: " + v1023 + "\r\nx"), v1023 + "\r");
  // A text with LF ends must give the same value as its CR LF twin, so the result holds a CR that
  // the text itself does not have.
  EXPECT_EQ(ParseField("Subject: ", "Subject: " + v1023 + "\nx", "\n"), v1023 + "\r");
  // With no line end behind the value there is nothing to stand for a CR, so none is added.
  EXPECT_EQ(ParseField("Subject: ", "Subject: " + v1023, "\n"), v1023);
}

TEST(PartNumbers, EachStyleAndWhichWins) {
  struct Case {
    const char* name;
    const char* subject;
    int number;
  };
  // The styles rank slash, then part of, then square brackets, and a higher one replaces a lower
  // one only if it yields a number. "(1/5) (part 4 of 5)" gives 4, while "(2/3) [x of 5]" stays at
  // 2. Within a style the text from the first opener counts: in "(x) (2/3)" that is "x) (2", which
  // is no number, so the result is 0.
  const std::vector<Case> cases = {
      {"parentheses and slash", "Re: file.zip (2/3)", 2},
      {"part of", "file.zip (part 12 of 20)", 12},
      {"square brackets", "[3 of 5] file.zip", 3},
      {"blanks around the number", "file ( 7 /9)", 7},
      {"square brackets win over parentheses", "[3 of 5] file (2/5)", 3},
      {"square brackets win over part of", "(part 4 of 5) [3 of 5]", 3},
      {"part of wins over slash", "(1/5) (part 4 of 5)", 4},
      {"the first opener counts", "(x) (2/3)", 0},
      {"a slash without its number", "(/3)", 0},
      {"letters are no number", "(two/3)", 0},
      {"case counts", "(Part 2 of 5)", 0},
      {"zero is none", "(0/3)", 0},
      {"below zero is none", "(-2/3)", 0},
      {"too large is none", "(99999999999/3)", 0},
      {"a number that fails leaves the one before", "(2/3) [x of 5]", 2},
      {"no number", "your file", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SubjectPartNumber(c.subject), c.number) << c.name;
  EXPECT_EQ(PartNumberBetween("a (5/6)", "(", "/"), 5);
  // Both marks must be there: this subject lacks the closing one and the next lacks the opener,
  // and each gives 0.
  EXPECT_EQ(PartNumberBetween("a (5 6)", "(", "/"), 0);
  EXPECT_EQ(PartNumberBetween("a 5/6)", "(", "/"), 0);
  // A leading plus sign is read as part of the number.
  EXPECT_EQ(PartNumberBetween("a (+5/6)", "(", "/"), 5);
}

TEST(CrLfLineEnds, LoneEndsBecomeCrLf) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"LF", "a\nb\n", "a\r\nb\r\n"},
      {"CR", "a\rb\r", "a\r\nb\r\n"},
      {"mixed", "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd"},
      {"CR CR LF: a lone CR, then CR LF", "a\r\r\nb", "a\r\n\r\nb"},
      {"LF CR: two ends", "a\n\rb", "a\r\n\r\nb"},
      {"a text without ends", "abc", "abc"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CrLfLineEnds(c.in), c.out) << c.name;
  // A text that needs nothing is handed back, not copied.
  std::string big(100000, 'x');
  big += "\r\n";
  // Taken after the append, which may move the buffer. The text is far too long to be stored
  // inside the string object, so moving it hands over the same buffer and the address can show
  // that no copy was made.
  const char* const data = big.data();
  EXPECT_EQ(CrLfLineEnds(std::move(big)).data(), data);
}

// Texts of every length with line ends anywhere, against a reading of one byte at a time.
TEST(CrLfLineEnds, AgreesWithAByteByByteReading) {
  auto reference = [](const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
        out += "\r\n";
        // Steps over the LF of the pair, which would otherwise count as a second line end.
        ++i;
      } else if (t[i] == '\r' || t[i] == '\n') {
        out += "\r\n";
      } else {
        out += t[i];
      }
    }
    return out;
  };
  std::mt19937 rng(3);
  // The order matters: the first three entries are not line ends, and the CR LF rounds pick from
  // those alone. CR and LF are listed twice so that pairs and runs of them come up often.
  const char alphabet[] = {'a', 'M', '`', '\r', '\n', '\r', '\n'};
  for (int round = 0; round < 2000; ++round) {
    std::string t;
    const std::size_t n = rng() % 80;
    const bool crlfOnly = rng() % 2;
    while (t.size() < n) {
      const char c = alphabet[rng() % (crlfOnly ? 3 : sizeof alphabet)];
      t += c;
      // Adds whole pairs only, so the text has no lone CR or LF. It may end up to two characters
      // past n.
      if (crlfOnly && rng() % 8 == 0) t += "\r\n";
    }
    ASSERT_EQ(CrLfLineEnds(t), reference(t)) << ::testing::PrintToString(t);
    // The check must say yes exactly when the conversion would change nothing, which includes a
    // text without any line end.
    ASSERT_EQ(HasCrLfEndsOnly(t), reference(t) == t) << ::testing::PrintToString(t);
  }
}

PartText Own(std::string text) { return PartText::Own(std::move(text)); }

TEST(JoinedLines, AppendTakesTheTrimmedLines) {
  JoinedLines j;
  // The second argument is the offset at which the part's lines begin: 6 skips "junk" and its CR
  // LF. The blank lines at the end are trimmed away.
  j.append(Own("junk\r\nbegin 644 a\r\nM1\r\n \r\n\t\r\n"), 6);
  EXPECT_EQ(j.lines(), (std::vector<std::string>{"begin 644 a", "M1"}));
  j.append(Own("\r\n  "), 4);  // nothing after trimming: one empty line
  // Only the end of a part is trimmed, so the empty line between x and y stays.
  j.append(Own("x\r\n\r\ny"), 0);
  EXPECT_EQ(j.lines(), (std::vector<std::string>{"begin 644 a", "M1", "", "x", "", "y"}));
  EXPECT_EQ(j.lineCount(), 6u);
  j.clear();
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(j.lineCount(), 0u);
}

// The reader gets from the parts what it would get from the joined lines as one text.
TEST(JoinedLines, TheReaderGetsTheLinesAsOneTextWouldGiveThem) {
  const std::string data = test::RandomBytes(3000, 3);
  std::string encoded = test::Replaced(test::UUEncode("a.bin", data), "\n", "\r\n");
  encoded += test::Replaced(test::UUEncode("b.bin", "bee"), "\n", "\r\n");
  // This third block gets its own begin line; skipping 12 characters leaves out the encoder's
  // "begin 644 x" and its LF. Only 200 characters follow, so the block has no end line and the
  // lists of incomplete files have something to compare.
  encoded += "begin 644 c.bin\r\n" +
             test::Replaced(test::UUEncode("x", data).substr(12, 200), "\n", "\r\n");
  // Cut anywhere at a line end, with text between the pieces that cleaning drops.
  for (std::size_t cut = 0; cut < encoded.size(); cut += 997) {
    // Moves the cut to just behind a CR LF, so that no line is split between the two parts.
    cut = encoded.find("\r\n", cut) + 2;
    if (cut >= encoded.size()) break;
    JoinedLines j;
    j.append(Own(encoded.substr(0, cut)), 0);
    j.append(Own("Subject: (2/2)\r\n\r\nHere.\r\n" + encoded.substr(cut) + "\r\n-- \r\nsig\r\n"),
             0);
    j.clean([](std::string_view) {});
    std::string joined;
    for (const auto& l : j.lines()) joined += l + "\r\n";
    std::vector<std::string> wantIncomplete, gotIncomplete;
    const std::vector<Attachment> want = UUDecodeText(joined, &wantIncomplete);
    std::vector<Attachment> got;
    UUBlockReader reader(got, nullptr, &gotIncomplete);
    j.readInto(reader);
    // Stops here on a difference in size, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(got.size(), want.size()) << cut;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].fileName, want[i].fileName) << cut;
      EXPECT_TRUE(got[i].data == want[i].data) << cut;
    }
    EXPECT_EQ(gotIncomplete, wantIncomplete) << cut;
  }
}

const std::string kFull = "M" + std::string(60, '!');  // a full data line: 61 characters

// The cleaning as a list of lines, deleted one at a time from the end.
std::vector<std::string> CleanedOneByOne(std::vector<std::string> lines,
                                         std::vector<std::string>& dropped) {
  auto zero = [](const std::string& l) { return l == "`" || l == " "; };
  // Runs from the last line down to index 1, so the first line is never judged, and an erase moves
  // only lines already dealt with. An empty list skips the loop.
  for (std::size_t i = lines.size(); i-- > 1;) {
    const std::string& l = lines[i];
    // A line is dropped only when no zero line follows it, so its removal can never bring a zero
    // line up behind an earlier line. That is why a single pass that looks at each line's original
    // neighbour can reach the same result.
    const bool keep = (l.size() == 61 && l[0] == 'M') || l.rfind("end", 0) == 0 ||
                      l.rfind("begin ", 0) == 0 || zero(l) ||
                      (i + 1 < lines.size() && zero(lines[i + 1]));
    if (!keep) {
      // Must come before the erase, since l refers to the element being removed. The dropped lines
      // are therefore listed from last to first.
      dropped.push_back(l);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return lines;
}

TEST(CleanJoinedLines, KeepsTheDataAndDropsTheRest) {
  struct Case {
    const char* name;
    std::vector<std::string> lines, kept;
  };
  // The kept lists are written by hand and checked against both cleanings, so the reference used
  // by the random test is tested too. Note that "endless" stays because "end" is matched as a bare
  // prefix, while "beginning" goes because "begin" needs its blank.
  const std::vector<Case> cases = {
      {"headers, empty lines and a signature between parts",
       {"begin 644 f", kFull, "", "-- ", "gateway", "Subject: (2/2)", "", kFull, "%abc", "`", "end",
        "", "bye"},
       {"begin 644 f", kFull, kFull, "%abc", "`", "end"}},
      {"the short last line before a blank zero line",
       {"begin 644 f", "#abc", " ", "end"},
       {"begin 644 f", "#abc", " ", "end"}},
      {"a header of 61 characters starting with M stays",
       {"begin 644 f", kFull, "M" + std::string(60, 'x')},
       {"begin 644 f", kFull, "M" + std::string(60, 'x')}},
      {"a data line with a trailing blank is 62 characters",
       {"begin 644 f", kFull + " ", "end"},
       {"begin 644 f", "end"}},
      {"60 characters are no full line",
       {"begin 644 f", kFull.substr(0, 60), "end"},
       {"begin 644 f", "end"}},
      {"lines that begin with end or begin stay",
       {"begin 644 f", "endless", "begin 600 g", "beginning"},
       {"begin 644 f", "endless", "begin 600 g"}},
      {"the line after a dropped one decides, as the list stands",
       {"begin 644 f", "#abc", "junk", "`", "end"},
       {"begin 644 f", "junk", "`", "end"}},
      {"the first line is never looked at", {"Subject: x", "junk"}, {"Subject: x"}},
      {"the last line has no line after it", {"begin 644 f", "tail"}, {"begin 644 f"}},
  };
  for (const auto& c : cases) {
    JoinedLines j;
    j.append(Own(test::CrLfText(c.lines)), 0);
    std::vector<std::string> dropped, expectedDropped;
    j.clean([&](std::string_view l) { dropped.emplace_back(l); });
    EXPECT_EQ(j.lines(), c.kept) << c.name;
    EXPECT_EQ(CleanedOneByOne(c.lines, expectedDropped), c.kept) << c.name;
    EXPECT_EQ(dropped, expectedDropped) << c.name;
  }
}

// Random lines of every kind, over several parts: the same kept lines and the same dropped
// lines in the same order as deleting them one at a time.
TEST(CleanJoinedLines, OnePassDoesWhatDeletingOneByOneDoes) {
  // Holds near misses beside the lines to keep: 60 and 62 characters instead of 61, a full length
  // that starts with N, and "begin" without its blank. The last entry needs its length given, as
  // the NUL would otherwise end it at once.
  const std::vector<std::string> pool = {"`",
                                         " ",
                                         "",
                                         "end",
                                         "endless",
                                         "begin 644 x",
                                         "begin",
                                         kFull,
                                         kFull.substr(0, 60),
                                         kFull + " ",
                                         "N" + kFull.substr(1),
                                         "&abc",
                                         "-- ",
                                         "> quoted",
                                         "Subject: (2/3)",
                                         "\t",
                                         "  x",
                                         std::string("\0M", 2)};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    JoinedLines j;
    std::vector<std::string> all;
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int p = 0; p < parts; ++p) {
      std::vector<std::string> lines;
      const int n = static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) lines.push_back(pool[rng() % pool.size()]);
      lines.push_back("last" + std::to_string(p));  // trimming leaves the part's lines whole
      std::string junk = p == 0 ? "Subject: first\r\n\r\n" : "";
      std::string text = junk + test::CrLfText(lines) + (rng() % 2 ? "\r\n \r\n" : "");
      PartText part = Own("");
      if (rng() % 2) {  // a part with LF line ends reads as the same part with CR LF
        // The skipped header has to be changed along with the text, because its size is the offset
        // passed to append: 18 characters with CR LF, 16 with LF.
        junk = test::Replaced(junk, "\r\n", "\n");
        part = Own(test::Replaced(text, "\r\n", "\n"));
        part.eol = "\n";
      } else {
        part = Own(text);
      }
      j.append(std::move(part), junk.size());
      all.insert(all.end(), lines.begin(), lines.end());
    }
    // Compared before cleaning, so that a fault in joining is not mistaken for one in cleaning.
    ASSERT_EQ(j.lines(), all);
    std::vector<std::string> dropped, expectedDropped;
    j.clean([&](std::string_view l) { dropped.emplace_back(l); });
    // Also fills expectedDropped, so it has to run before the next check.
    ASSERT_EQ(j.lines(), CleanedOneByOne(all, expectedDropped)) << "round " << round;
    ASSERT_EQ(dropped, expectedDropped) << "round " << round;
    EXPECT_EQ(j.lineCount(), j.lines().size());
  }
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "text/replace.h"
#include "text/strutil.h"

namespace zorvik {
namespace {

// The rule as written: replace the first occurrence, search again from the start.
std::string ReplaceAllByDefinition(const std::string& pat, std::string text,
                                   const std::string& rep) {
  for (auto p = text.find(pat); p != std::string::npos; p = text.find(pat))
    text.replace(p, pat.size(), rep);
  return text;
}

struct ReplaceCase {
  const char* name;
  std::string pattern, text, replacement, expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, GivesWhatTheRuleGives) {
  const auto& c = GetParam();
  EXPECT_EQ(ReplaceAll(c.pattern, c.text, c.replacement), c.expected);
  EXPECT_EQ(ReplaceAllByDefinition(c.pattern, c.text, c.replacement), c.expected);
}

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
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"aa", "a"}, {"ab", ""}, {"aba", "b"}, {"ba", "ab"}, {"abab", "ba"}, {"a", ""}};
  for (const auto& [pat, rep] : rules) {
    for (int i = 0; i < 300; ++i) {
      std::string text;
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
  EXPECT_LE(grown.size(), 41u * 16 + (1u << 20));
}

TEST(ReplaceFirst, OnlyTheFirst) {
  EXPECT_EQ(ReplaceFirst("ab", "xabyab", "-"), "x-yab");
  EXPECT_EQ(ReplaceFirst("q", "xab", "-"), "xab");
}

TEST(PosOfSecond, NonOverlapping) {
  EXPECT_EQ(PosOfSecond("aa", "aaa"), 0u);
  EXPECT_EQ(PosOfSecond("ab", "xxabyyab"), 7u);
  EXPECT_EQ(PosOfSecond("ab", "ab"), 0u);
  EXPECT_EQ(PosOfSecond("ab", ""), 0u);
}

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

// Only ASCII letters fold: the texts are 8-bit, and a byte above 127 means a different letter
// in each code page.
TEST(NoCase, CompareStartAndFind) {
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
  EXPECT_EQ(FindNoCase("http://a http://b", "HTTP://", 1), 9u);
  EXPECT_EQ(FindNoCase("abc", "", 3), 3u);
  EXPECT_EQ(FindNoCase("abc", "", 4), std::string::npos);
  EXPECT_EQ(FindNoCase("abc", "c", 7), std::string::npos);
  EXPECT_EQ(LowerCase("Mixed \xC9T\xE9"), "mixed \xC9t\xE9");
  EXPECT_EQ(UpperCase("Mixed \xC9t\xE9"), "MIXED \xC9T\xE9");
}

TEST(SafeStrToInt, Table) {
  const std::vector<std::pair<std::string, int>> cases = {
      {" 60 ", 60},       {"\t60\r\n", 60}, {"6O", 0},  {"$3C", 60}, {"-12", -12},
      {"+7", 7},          {"", 0},          {"   ", 0}, {"$", 0},    {"-", 0},
      {"99999999999", 0}, {"$FFFFFFFF", -1}};
  for (const auto& [text, value] : cases)
    EXPECT_EQ(SafeStrToInt(text), value) << "'" << text << "'";
}

class FileHelpers : public ::testing::Test {
 protected:
  test::FakeEnv env;
};

TEST_F(FileHelpers, ReadGivesEveryByteAndMissingIsEmpty) {
  const std::string bytes("a\0b\r\n\xff", 6);
  env.dir.write("f.bin", bytes);
  EXPECT_EQ(ReadFileString(env.dir.file("f.bin")), bytes);
  EXPECT_EQ(ReadFileString(env.dir.file("missing")), "");
  EXPECT_THROW(ReadFileString(env.dir.path()), FileError);
  // A FIFO nobody writes to reads as empty instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(env.dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadFileString(env.dir.file("fifo")), "");
}

TEST_F(FileHelpers, FindFileNoCase) {
  env.dir.write("USERVERS.DA2", "x");
  EXPECT_EQ(FindFileNoCase(env.dir.path(), "uservers.da2"), env.dir.file("USERVERS.DA2"));
  EXPECT_EQ(FindFileNoCase(env.dir.path(), "none.txt"), env.dir.file("none.txt"));
}

}  // namespace
}  // namespace zorvik

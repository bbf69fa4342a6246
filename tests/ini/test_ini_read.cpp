// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/tempdir.h"
#include "ini/profile.h"
#include "ini/utf16.h"

namespace zorvik::ini {
namespace {

using namespace std::string_literals;
using test::TempDir;
using test::Utf16;
using test::Utf16Be;

// Checks how strings, integers and booleans are read from ini files of many shapes and encodings,
// and what IniFile writes. Each ReadCase row is read three ways, which must all give the expected
// value: by GetPrivateProfileString from a file, by IniText from the text in memory, and by an
// IniFile that holds on to one reading. The integer and boolean tables build their files with
// FileWith. The remaining tests cover missing and hostile files, very long names, repeated lookups
// and failing writes.
struct ReadCase {
  const char* name;
  std::string file, section, key, def, expected;
};

// Failure messages show the row's name, since the file text can hold NULs, high bytes and over a
// thousand characters.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadStringTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadStringTest, ReadsAsWindowsDoes) {
  const auto& c = GetParam();
  TempDir dir;
  // TempDir writes in binary mode, so the row's line ends and NULs reach the reader as they stand.
  dir.write("t.ini", c.file);
  EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, dir.file("t.ini")), c.expected);
}

// The server directory scan reads through IniText: it must answer as the call does.
TEST_P(ReadStringTest, IniTextAnswersTheSame) {
  const auto& c = GetParam();
  TempDir dir;
  const auto found = IniText(c.file).Find(c.section, c.key);
  // Find takes no default, so for a missing key the call is made on a file that does not exist.
  // That gives the default in the form the call delivers it: " d  " comes back as " d", as the row
  // expects.
  EXPECT_EQ(found ? *found : GetPrivateProfileString(c.section, c.key, c.def, dir.file("none")),
            c.expected);
}

// The settings are read through one reading of the file: it must answer as the call does.
TEST_P(ReadStringTest, ReadingOnceAnswersTheSame) {
  const auto& c = GetParam();
  TempDir dir;
  dir.write("t.ini", c.file);
  const auto ini = IniFile::ReadingOnce(dir.file("t.ini"));
  // No row has a section named Other, so this gives "d" whatever the file holds.
  EXPECT_EQ(ini.ReadString("Other", "K", "d"), "d");  // the first read takes the file
  EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.expected);
}

// The alphabet over and over, so that text cut at the wrong end differs from the expected text.
// The last letter kept by a cut to 1023 has index 1022, and 1022 % 26 is 8, an "i".
const std::string k1500 = [] {
  std::string s;
  for (int i = 0; i < 1500; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}();

// The limit of 1023 applies after the quotes are gone: the quoted and the unquoted long value give
// the same text. Only the first section of a name is searched, even when the key stands in a later
// one. ";K=x" is a pair whose key is ";K", so it does not answer for K. NulCutsTheValue passes its
// length, 14, because a string made from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadStringTest,
    ::testing::Values(
        ReadCase{"Plain", "[General]\r\nEmail=a@b.c\r\n", "General", "Email", "d", "a@b.c"},
        ReadCase{"NamesIgnoreCase", "[GeNeRaL]\r\nEMAIL=x\r\n", "general", "email", "d", "x"},
        ReadCase{"NamesAndValueLoseBlanks", "[ General\t]\r\n \t Email \t=  x y \t\r\n", "General",
                 "Email", "d", "x y"},
        ReadCase{"ArgumentsLoseBlanks", "[General]\r\nEmail=x\r\n", " General ", "\tEmail ", "d",
                 "x"},
        ReadCase{"DoubleQuotesGo", "[S]\r\nK= \"  a b  \" \r\n", "S", "K", "d", "  a b  "},
        ReadCase{"SingleQuotesGo", "[S]\r\nK='a b'\r\n", "S", "K", "d", "a b"},
        ReadCase{"OnlyOnePairGoes", "[S]\r\nK=\"\"a\"\"\r\n", "S", "K", "d", "\"a\""},
        ReadCase{"MixedQuotesStay", "[S]\r\nK=\"a'\r\n", "S", "K", "d", "\"a'"},
        ReadCase{"LoneQuoteStays", "[S]\r\nK=\"\r\n", "S", "K", "d", "\""},
        ReadCase{"InnerQuotesStay", "[S]\r\nK=a\"b\"c\r\n", "S", "K", "d", "a\"b\"c"},
        ReadCase{"EmptyQuotesAreEmpty", "[S]\r\nK=\"\"\r\n", "S", "K", "d", ""},
        ReadCase{"EmptyValueIsNotTheDefault", "[S]\r\nK=\r\n", "S", "K", "d", ""},
        ReadCase{"KeyWithoutEqualsIsIgnored", "[S]\r\nK\r\n", "S", "K", "d", "d"},
        ReadCase{"InnerEqualsStay", "[S]\r\nK=a=b==c\r\n", "S", "K", "d", "a=b==c"},
        ReadCase{"SemicolonIsNotAComment", "[S]\r\n;K=x\r\nK=a ; b\r\n", "S", "K", "d", "a ; b"},
        ReadCase{"FirstKeyWins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "d", "1"},
        ReadCase{"FirstSectionWins", "[S]\r\nK=1\r\n[s]\r\nK=2\r\n", "S", "K", "d", "1"},
        ReadCase{"LaterDuplicateSectionIsNotSearched", "[S]\r\nA=1\r\n[S]\r\nK=2\r\n", "S", "K",
                 "d", "d"},
        ReadCase{"KeyOfAnotherSection", "[S]\r\nA=1\r\n[T]\r\nK=2\r\n", "S", "K", "d", "d"},
        ReadCase{"KeyBeforeAnySection", "K=1\r\n[S]\r\nA=1\r\n", "S", "K", "d", "d"},
        ReadCase{"MissingSection", "[T]\r\nK=1\r\n", "S", "K", "d", "d"},
        ReadCase{"EmptyFile", "", "S", "K", "d", "d"},
        ReadCase{"LfEndings", "[S]\nA=1\nK=2\n", "S", "K", "d", "2"},
        ReadCase{"LoneCrEndings", "[S]\rA=1\rK=2\r", "S", "K", "d", "2"},
        ReadCase{"MixedEndings", "[T]\r\nK=0\n[S]\rA=1\r\nK=2", "S", "K", "d", "2"},
        ReadCase{"NoFinalLineEnd", "[S]\r\nK=2", "S", "K", "d", "2"},
        ReadCase{"HeaderAfterBlanks", "  \t[S]\r\nK=2\r\n", "S", "K", "d", "2"},
        ReadCase{"TextAfterHeaderIgnored", "[S] ; main\r\nK=2\r\n", "S", "K", "d", "2"},
        ReadCase{"HeaderWithoutBracketRunsToLineEnd", "[S\r\nK=2\r\n", "S", "K", "d", "2"},
        ReadCase{"HeaderWithoutBracketEndsPreviousSection", "[T]\r\n[S\r\nK=2\r\n", "T", "K", "d",
                 "d"},
        ReadCase{"HighBytesUnchanged", "[Se\xE9]\r\nK=\x80\xA0\xFF\xE4\r\n", "Se\xE9", "K", "d",
                 "\x80\xA0\xFF\xE4"},
        ReadCase{"HighBytesAreNotCaseFolded", "[\xC9]\r\nK=1\r\n", "\xE9", "K", "d", "d"},
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[S]\r\nK=2\r\n", "S", "K", "d", "2"},
        ReadCase{"NulCutsTheValue", std::string("[S]\r\nK=ab\0cd\r\n", 14), "S", "K", "d", "ab"},
        ReadCase{"LongValueCutTo1023", "[S]\r\nK=" + k1500 + "\r\n", "S", "K", "d",
                 k1500.substr(0, 1023)},
        ReadCase{"QuotedLongValueCutTo1023", "[S]\r\nK=\"" + k1500 + "\"\r\n", "S", "K", "d",
                 k1500.substr(0, 1023)},
        ReadCase{"DefaultLosesTrailingBlanks", "", "S", "K", " d  ", " d"},
        ReadCase{"DefaultCutTo1023", "", "S", "K", k1500, k1500.substr(0, 1023)}),
    [](const auto& row) { return std::string(row.param.name); });

// Names as Windows parses them: a header runs to its last "]", the top of the file is the
// section with the empty name, "=v" is the empty key, and a NUL ends a name.
INSTANTIATE_TEST_SUITE_P(
    Names, ReadStringTest,
    ::testing::Values(
        ReadCase{"HeaderRunsToLastBracket", "[a]b]\r\nK=1\r\n", "a]b", "K", "d", "1"},
        ReadCase{"FirstBracketDoesNotEndHeader", "[a]b]\r\nK=1\r\n", "a", "K", "d", "d"},
        ReadCase{"DoubledBrackets", "[[Name]]\r\nK=1\r\n", "[Name]", "K", "d", "1"},
        ReadCase{"TextAfterLastBracketIgnored", "[S]x] ; c\r\nK=1\r\n", "S]x", "K", "d", "1"},
        ReadCase{"PairsBeforeFirstHeader", "A=0\r\nK=1\r\n[S]\r\nK=2\r\n", "", "K", "d", "1"},
        ReadCase{"EmptySectionEndsAtFirstHeader", "A=0\r\n[S]\r\nK=2\r\n", "", "K", "d", "d"},
        ReadCase{"BlankSectionArgumentIsTheEmptySection", "K=1\r\n[S]\r\n", " ", "K", "d", "1"},
        ReadCase{"EmptyHeaderComesAfterTheTopOfTheFile", "[]\r\nK=1\r\n", "", "K", "d", "d"},
        ReadCase{"EmptyKey", "[S]\r\n=1\r\n", "S", "", "d", "1"},
        ReadCase{"BlankKeyArgumentIsTheEmptyKey", "[S]\r\nA=0\r\n  =1\r\n", "S", " ", "d", "1"},
        ReadCase{"NulEndsKey", "[S]\r\nK\0ey=1\r\n"s, "S", "K", "d", "1"},
        ReadCase{"NulEndsSection", "[S\0x]\r\nK=1\r\n"s, "S", "K", "d", "1"},
        ReadCase{"NulEndsArgument", "[S]\r\nK=1\r\n", "S\0T"s, "K\0ey"s, "d", "1"},
        ReadCase{"NulBeforeClosingQuote", "[S]\r\nK=\"ab\0c\"\r\n"s, "S", "K", "d", "\"ab"}),
    [](const auto& row) { return std::string(row.param.name); });

// A default is delivered as a stored value would be.
INSTANTIATE_TEST_SUITE_P(
    Defaults, ReadStringTest,
    ::testing::Values(ReadCase{"DefaultLosesDoubleQuotes", "", "S", "K", "\"d e\"", "d e"},
                      ReadCase{"DefaultLosesSingleQuotes", "[S]\r\nA=1\r\n", "S", "K", "'d'", "d"},
                      ReadCase{"DefaultTrailingBlanksGoBeforeQuotes", "", "S", "K", "\" d \"  ",
                               " d "},
                      ReadCase{"DefaultEndsAtNul", "", "S", "K", "d \0x"s, "d"}),
    [](const auto& row) { return std::string(row.param.name); });

// Notepad's "Unicode" files; the program gets UTF-8, and its own text may be Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Utf16, ReadStringTest,
    ::testing::Values(
        ReadCase{"LittleEndian", Utf16(u"[S]\r\nK = caf\u00e9 \u20ac \U0001F600 \r\n"), "S", "K",
                 "d", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        ReadCase{"BigEndian", Utf16Be(u"[S]\nA=1\nK=\"2\"\n"), "s", "k", "d", "2"},
        ReadCase{"NamesAreUtf8", Utf16(u"[Caf\u00e9]\r\n\u00c9t\u00e9=1\r\n"), "Caf\xC3\xA9",
                 "\xC3\x89t\xC3\xA9", "d", "1"},
        ReadCase{"Windows1252Arguments", Utf16(u"[Caf\u00e9]\r\n\u00c9t\u00e9=1\r\n"), "Caf\xE9",
                 "\xC9t\xE9", "d", "1"},
        ReadCase{"LoneSurrogateIsReplaced", Utf16(u"[S]\r\nK=a\xD800z\r\n"), "S", "K", "d",
                 "a\xEF\xBF\xBDz"},
        ReadCase{"LongValueCutBeforeAWholeCharacter",
                 Utf16(u"[S]\r\nK=" + std::u16string(1022, u'a') + u"\u00e9\r\n"), "S", "K", "d",
                 std::string(1022, 'a')},
        ReadCase{"MarkOnly", Utf16(u""), "S", "K", "d", "d"},
        ReadCase{"OddLastByteIgnored", Utf16(u"[S]\r\nK=1") + "\x32", "S", "K", "d", "1"}),
    [](const auto& row) { return std::string(row.param.name); });

// Each of these gives the default instead of an error: a missing file, a missing folder on the way
// to it, and a path that names a folder.
TEST(ReadString, UnreadableOrMissingFileGivesDefault) {
  TempDir dir;
  EXPECT_EQ(GetPrivateProfileString("S", "K", "d", dir.file("none.ini")), "d");
  EXPECT_EQ(GetPrivateProfileString("S", "K", "d", dir.file("no/such/dir.ini")), "d");
  EXPECT_EQ(GetPrivateProfileString("S", "K", "d", dir.path()), "d");  // a directory
  EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, dir.file("none.ini")), 7);
  // With the empty name, dir.file gives the path of the folder itself.
  for (const char* name : {"none.ini", "no/such/dir.ini", ""}) {
    const auto ini = IniFile::ReadingOnce(dir.file(name));
    // Only the trailing blank goes. The leading one stays, so the quotes are not the outermost
    // characters and stay too.
    EXPECT_EQ(ini.ReadString("S", "K", " \"d\" "), " \"d\"") << name;  // as the call gives it
    EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7) << name;
  }
}

TEST(ReadString, SurvivesHostileFiles) {
  TempDir dir;
  const std::string longLine(100000, 'x');
  // The first header has no "]", so its name is the whole long line. The long key in [S] must not
  // keep K after it from being found.
  dir.write("long.ini", "[" + longLine + "\r\n[S]\r\n" + longLine + "=1\r\nK=" + longLine + "\r\n");
  EXPECT_EQ(GetPrivateProfileString("S", "K", "d", dir.file("long.ini")), longLine.substr(0, 1023));
  // The section with the long name exists but is empty, since [S] follows at once; the K further
  // down belongs to [S].
  EXPECT_EQ(GetPrivateProfileString(longLine, "K", "d", dir.file("long.ini")), "d");

  // The fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string garbage(1 << 20, '\0');
  // Keeps the low eight bits of each number, so NULs, line ends, brackets and equals signs can all
  // turn up.
  for (auto& c : garbage) c = static_cast<char>(rng());
  // The line feed in front ends the last line of noise; without it "[S]" could be the tail of that
  // line and not a header.
  dir.write("garbage.ini", garbage + "\n[S]\nK=found\n");
  // Whatever the noise holds, a section that appears only at the end is read from there.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "d", dir.file("garbage.ini")), "found");
}

// Both lookups ask for sections at the end of the file, so each has to get past nearly all of the
// 200,000 sections before them.
TEST(ReadString, HugeFileIsReadInOnePass) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "[Server" + std::to_string(i) + "]\r\nType=1\r\nInfo=some description here\r\n";
  text += "[Last]\r\nType=320\r\n";
  dir.write("big.ini", text);  // about 9 MB
  const auto start = std::chrono::steady_clock::now();
  // The names are asked for in lower case, so the scan has to ignore case all the way through.
  EXPECT_EQ(GetPrivateProfileInt("last", "type", -1, dir.file("big.ini")), 320);
  EXPECT_EQ(GetPrivateProfileString("Server199999", "Info", "", dir.file("big.ini")),
            "some description here");
  // The bound is loose, so that a slow machine passes. Work that grew with the square of the
  // number of sections would take some 40,000,000,000 steps and miss it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// tail has 65,536 letters, so a name of one letter and tail has 65,537. Sixteen bits hold at most
// 65,535, and the low 16 bits of 65,537 are just 1; a lookup that went by them alone would take
// the length wrongly.
TEST(IniText, FindsNamesLongerThanItsIndexHoldsInOneWord) {
  // The index keeps a name's length in 16 bits; longer names are measured again.
  const std::string tail(std::size_t{1} << 16, 'n');
  // Appended piece by piece: GCC's Release build misreads "x" + string as overlapping copies.
  const auto cat = [](std::initializer_list<std::string_view> parts) {
    std::string s;
    for (const auto part : parts) s.append(part);
    return s;
  };
  // The header that starts with "a" has a blank before its bracket and text after it, and neither
  // may count towards the length of its name. The name with "b" comes twice with different values,
  // to show which section answers.
  const IniText ini(
      cat({"[b", tail, "]\r\nK=2\r\n[a", tail, " ] ; x\r\nK=1\r\n[b", tail, "]\r\nK=3\r\n"}));
  EXPECT_EQ(ini.Find(cat({"A", tail}), "K").value_or("<none>"), "1");
  // The first of the two equal sections answers, as with short names; the later one would give 3.
  EXPECT_EQ(ini.Find(cat({"B", tail}), "K").value_or("<none>"), "2");
  // Same length as the names in the file, but another first letter: the length alone must not make
  // a match.
  EXPECT_EQ(ini.Find(cat({"c", tail}), "K"), std::nullopt);
  // One letter shorter than the "a" name and equal to its beginning, so a comparison that stopped
  // at the shorter length would match wrongly.
  EXPECT_EQ(ini.Find(cat({"a", tail.substr(1)}), "K"), std::nullopt);
}

TEST(IniText, LongSectionsAskedAgainAnswerAsTheCallDoes) {
  // Answers of long sections are kept; they must stay the answers of the text, whatever the
  // case of the key or section, for present and missing keys alike.
  std::string text = "[A]\r\n";
  // The keys have the same names in both sections but values that start with "a" or "b", so an
  // answer kept for one section and given for the other shows up.
  for (int i = 0; i < 200; ++i)
    text += "Key" + std::to_string(i) + "=a" + std::to_string(i) + "\r\n";
  // Type ends the first long section and begins the second, so it is looked up both behind 200
  // other keys and ahead of them.
  text += "Type=1\r\n[B]\r\nType=2\r\n";
  for (int i = 0; i < 200; ++i)
    text += "Key" + std::to_string(i) + "=b" + std::to_string(i) + "\r\n";
  // Later sections with the names already used. They must not be searched: an answer of 9 for Type
  // would come from one of them.
  for (int i = 0; i < 50; ++i) text += "[a]\r\nType=9\r\n[b]\r\n";
  TempDir dir;
  dir.write("t.ini", text);
  const IniText ini(text);
  // The same key is asked of both sections and in different cases, and a missing key is asked
  // twice, so that a kept "not there" is tested like a kept value.
  const std::vector<std::pair<std::string, std::string>> asks = {
      {"A", "Type"},   {"b", "TYPE"}, {"a", "key199"}, {"B", "Key0"},   {"a", "Missing"},
      {"B", "key150"}, {"a", "type"}, {"B", "Type"},   {"A", "missing"}};
  // The first round meets a fresh object; the later two repeat the same questions, when answers
  // may already be kept.
  for (int round = 0; round < 3; ++round) {
    for (const auto& [section, key] : asks) {
      const auto found = ini.Find(section, key);
      EXPECT_EQ(found.value_or("<none>"),
                GetPrivateProfileString(section, key, "<none>", dir.file("t.ini")))
          << section << "/" << key << " round " << round;
    }
  }
}

// Serves both ways of reading a number, which differ on the same text: "12abc" is 12 for
// GetPrivateProfileInt but gives the default with ReadInteger.
struct IntCase {
  const char* name;
  std::string value;  // the text after "K=", or absent when "<none>"
  int def, expected;
};

std::string FileWith(const std::string& value) {
  return value == "<none>" ? "[S]\r\nOther=1\r\n" : "[S]\r\nK=" + value + "\r\n";
}

class ProfileIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileIntTest, TakesTheLeadingDecimalDigits) {
  const auto& c = GetParam();
  TempDir dir;
  dir.write("t.ini", FileWith(c.value));
  EXPECT_EQ(GetPrivateProfileInt("S", "K", c.def, dir.file("t.ini")), c.expected);
}

// The default is used just for an empty or missing value; text without leading digits gives 0.
// "0x3C" stops at the "x" and so gives 0 as well. Numbers wrap at 32 bits: 4294967297 is
// 4294967296 + 1 and gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileIntTest,
    ::testing::Values(IntCase{"Decimal", "42", 5, 42}, IntCase{"Negative", "-7", 5, -7},
                      IntCase{"Plus", "+7", 5, 7}, IntCase{"TrailingText", "12abc", 5, 12},
                      IntCase{"NoDigits", "abc", 5, 0}, IntCase{"SignOnly", "-", 5, 0},
                      IntCase{"HexIsNotRead", "0x3C", 5, 0}, IntCase{"Quoted", "\"15\"", 5, 15},
                      IntCase{"QuotedLeadingBlank", "\" 15\"", 5, 15}, IntCase{"Empty", "", 5, 5},
                      IntCase{"Missing", "<none>", -1, -1},
                      IntCase{"WrapsAt32Bits", "4294967297", 5, 1},
                      IntCase{"LargestNegative", "-2147483648", 5, INT_MIN}),
    [](const auto& row) { return std::string(row.param.name); });

class ReadIntegerTest : public ::testing::TestWithParam<IntCase> {};

// Unlike GetPrivateProfileInt, one character that does not belong to the number makes the whole
// value count as unreadable, and the default comes back.
TEST_P(ReadIntegerTest, ParsesTheWholeValue) {
  const auto& c = GetParam();
  TempDir dir;
  dir.write("t.ini", FileWith(c.value));
  EXPECT_EQ(IniFile(dir.file("t.ini")).ReadInteger("S", "K", c.def), c.expected);
}

// Hex digits fill a 32-bit pattern: 0x3C is 3 * 16 + 12 = 60, and 0xFFFFFFFF is -1 as a signed
// number. 0x100000000 needs 33 bits, so it gives the default. Decimal numbers must fit a signed
// int, so 2147483648, one more than INT_MAX, gives the default too. Quotes go before the number is
// parsed, which makes "0x10" in quotes 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIntegerTest,
    ::testing::Values(IntCase{"Decimal", "60", -1, 60}, IntCase{"Negative", "-4", -1, -4},
                      IntCase{"Hex", "0x3C", -1, 60}, IntCase{"HexUpper", "0X3c", -1, 60},
                      IntCase{"HexAllBits", "0xFFFFFFFF", 9, -1},
                      IntCase{"HexTooWide", "0x100000000", 9, 9}, IntCase{"PrefixOnly", "0x", 9, 9},
                      IntCase{"BadHex", "0x3G", 9, 9}, IntCase{"TrailingText", "12abc", 9, 9},
                      IntCase{"Word", "yes", 9, 9}, IntCase{"DollarIsNotHex", "$3C", 9, 9},
                      IntCase{"Empty", "", 9, 9}, IntCase{"Missing", "<none>", -1, -1},
                      IntCase{"Quoted", "\"0x10\"", 9, 16}, IntCase{"TooLarge", "2147483648", 9, 9},
                      IntCase{"Smallest", "-2147483648", 9, INT_MIN},
                      IntCase{"Largest", "2147483647", 9, INT_MAX}),
    [](const auto& row) { return std::string(row.param.name); });

struct BoolCase {
  const char* name;
  std::string value;
  bool def, expected;
};

class ReadBoolTest : public ::testing::TestWithParam<BoolCase> {};

TEST_P(ReadBoolTest, AnyNonZeroIntegerIsTrue) {
  const auto& c = GetParam();
  TempDir dir;
  dir.write("t.ini", FileWith(c.value));
  EXPECT_EQ(IniFile(dir.file("t.ini")).ReadBool("S", "K", c.def), c.expected);
}

// Words are not numbers and leave the default as it is: "true" with a default of false stays
// false. Words and missing keys are tried with both defaults, so that a fixed answer cannot pass.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBoolTest,
                         ::testing::Values(BoolCase{"One", "1", false, true},
                                           BoolCase{"Two", "2", false, true},
                                           BoolCase{"MinusOne", "-1", false, true},
                                           BoolCase{"Zero", "0", true, false},
                                           BoolCase{"Hex", "0x10", false, true},
                                           BoolCase{"WordKeepsDefaultTrue", "yes", true, true},
                                           BoolCase{"WordKeepsDefaultFalse", "true", false, false},
                                           BoolCase{"MissingTrue", "<none>", true, true},
                                           BoolCase{"MissingFalse", "<none>", false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The file does not exist at first; the first write creates it together with its section.
TEST(IniFile, TypedWritesReadBack) {
  TempDir dir;
  IniFile ini(dir.file("ZORVIK.INI"));
  ini.WriteInteger("General", "RequestCount", -12);
  ini.WriteBool("General", "Chunks", true);
  ini.WriteBool("General", "chkNever", false);
  ini.WriteString("General", "Email", k1500);
  // New keys go to the end of the section in the order they are written, and booleans are stored
  // as 1 and 0.
  EXPECT_EQ(dir.read("ZORVIK.INI"),
            "[General]\r\nRequestCount=-12\r\nChunks=1\r\nchkNever=0\r\n"
            "Email=" +
                k1500 + "\r\n");
  EXPECT_EQ(ini.ReadInteger("General", "RequestCount", 0), -12);
  EXPECT_TRUE(ini.ReadBool("General", "Chunks", false));
  EXPECT_FALSE(ini.ReadBool("General", "chkNever", true));
  // The file holds all 1500 characters, as checked above; the limit of 1023 applies to reading,
  // not to writing.
  EXPECT_EQ(ini.ReadString("General", "Email", ""), k1500.substr(0, 1023));
}

TEST(IniFile, ReadingOnceSeesItsOwnWritesOnly) {
  TempDir dir;
  dir.write("t.ini", "[S]\r\nA=1\r\nB=2\r\n");
  auto ini = IniFile::ReadingOnce(dir.file("t.ini"));
  EXPECT_EQ(ini.ReadInteger("S", "A", 0), 1);
  dir.write("t.ini", "[S]\r\nA=5\r\n");  // another program's change after the first read
  EXPECT_EQ(ini.ReadInteger("S", "A", 0), 1);
  // B is no longer in the file, so the 2 can only come from the reading the object holds.
  EXPECT_EQ(ini.ReadInteger("S", "B", 0), 2);
  ini.WriteInteger("S", "C", 3);  // written into the file as it is now
  // The other program's A=5 survives and B does not come back, so the object does not write its
  // older reading over the file.
  EXPECT_EQ(dir.read("t.ini"), "[S]\r\nA=5\r\nC=3\r\n");
  // After a write of its own the object no longer answers from the old reading. The other
  // program's changes show from here on: A is 5, and B gives its default of 0.
  EXPECT_EQ(ini.ReadInteger("S", "A", 0), 5);
  EXPECT_EQ(ini.ReadInteger("S", "B", 0), 0);
  EXPECT_EQ(ini.ReadInteger("S", "C", 0), 3);
}

TEST(IniFile, RefusedWriteThrowsWithTheFileName) {
  TempDir dir;
  // The folder "missing" is not there and a write does not create it, so each write has to fail.
  const std::string name = dir.file("missing/ZORVIK.INI");
  IniFile ini(name);
  // The plus sign turns each lambda into a plain function pointer. Lambdas have types of their
  // own, and the loop's list needs one type for all three.
  for (auto write : {+[](IniFile& f) { f.WriteString("S", "K", "v"); },
                     +[](IniFile& f) { f.WriteInteger("S", "K", 1); },
                     +[](IniFile& f) { f.WriteBool("S", "K", true); }}) {
    try {
      write(ini);
      // Reached only when the write returned normally, so a write that fails silently is caught
      // here.
      ADD_FAILURE() << "no error";
    } catch (const IniWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + name);
    }
  }
}

}  // namespace
}  // namespace zorvik::ini

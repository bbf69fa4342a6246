// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fakes/filesize.h"
#include "fakes/tempdir.h"
#include "ini/profile.h"
#include "ini/utf16.h"

namespace zorvik::ini {
namespace {

using namespace std::string_literals;
using test::TempDir;
using test::Utf16;
using test::Utf16Be;

// Checks the functions that change INI files by putting exact bytes into a temporary folder,
// making a call and comparing the whole file afterwards, so that a stray change to a neighbouring
// line shows up too. The parameterized suites run one test body over tables of before and after
// contents; the plain tests cover what a table cannot hold, such as links, permissions and a write
// that fails midway. Many tests also list the folder through the sorted names from Entries,
// because a temporary file left behind would appear there as an extra name. Some read the value
// back to show that writing and reading agree on where a key stands.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One write and its outcome. The before and after texts are complete file contents, compared byte
// for byte, so line ends, blanks and byte-order marks in them count.
struct WriteCase {
  const char* name;
  std::string before, section, key, value, after;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to stay in the namespace of WriteCase. A failure then shows the short case name instead of a
// dump of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, ChangesOnlyItsOwnLine) {
  const auto& c = GetParam();
  TempDir dir;
  dir.write("t.ini", c.before);
  ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, dir.file("t.ini")));
  EXPECT_EQ(dir.read("t.ini"), c.after);
  // The vector holds the single expected name, so any second entry, such as a leftover temporary,
  // fails the test.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"t.ini"});
}

// Mixes what a rewrite could easily normalize by accident: blanks after a value, bytes that are
// not UTF-8, a line without an equals sign, a blank line, and one LF header among CRLF lines.
const std::string kSettings =
    "; settings\r\n"
    "[General]\r\n"
    "Email = old@x.y  \r\n"
    "Unknown=\xE9\xFF\r\n"
    "junk line\r\n"
    "\r\n"
    "[Servers]\n"
    "SMTP=mail\r\n";

// In ReplacesInPlace, "general" and "EMAIL" match regardless of case; the file keeps its own
// "Email = " and the two blanks after the old value go with it. A new key follows the last key
// line of its section, so Confirm lands above "junk line". New lines copy the file's line end, or
// take CRLF when there is none to copy. After an unterminated last line, a new key stays
// unterminated ("[S]\nA=1" becomes "[S]\nA=1\nK=v"), while a new section ends its lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTest,
    ::testing::Values(
        WriteCase{"ReplacesInPlace", kSettings, "general", "EMAIL", "new@x.y",
                  "; settings\r\n[General]\r\nEmail = new@x.y\r\nUnknown=\xE9\xFF\r\njunk line\r\n"
                  "\r\n[Servers]\nSMTP=mail\r\n"},
        WriteCase{"AppendsAfterLastKeyNotAfterBlanks", kSettings, "General", "Confirm", "2",
                  "; settings\r\n[General]\r\nEmail = old@x.y  \r\nUnknown=\xE9\xFF\r\n"
                  "Confirm=2\r\njunk line\r\n\r\n[Servers]\nSMTP=mail\r\n"},
        WriteCase{
            "AppendsToLastSection", kSettings, "Servers", "FTP", "f@x",
            "; settings\r\n[General]\r\nEmail = old@x.y  \r\nUnknown=\xE9\xFF\r\njunk line\r\n"
            "\r\n[Servers]\nSMTP=mail\r\nFTP=f@x\r\n"},
        WriteCase{"AddsSectionAtEnd", kSettings, "New", "K", "v", kSettings + "[New]\r\nK=v\r\n"},
        WriteCase{"KeyOfEmptySectionGoesUnderHeader", "[A]\r\n\r\n[B]\r\n", "A", "K", "v",
                  "[A]\r\nK=v\r\n\r\n[B]\r\n"},
        WriteCase{"ReplacesQuotedValueWhole", "[S]\r\nK = \"a b\" \r\n", "S", "K", "c",
                  "[S]\r\nK = c\r\n"},
        WriteCase{"FillsEmptyValue", "[S]\r\nK=   \r\nL=1\r\n", "S", "K", "v",
                  "[S]\r\nK=v\r\nL=1\r\n"},
        WriteCase{"WritesEmptyValue", "[S]\r\nK=old\r\n", "S", "K", "", "[S]\r\nK=\r\n"},
        WriteCase{"KeepsInnerEqualsAndQuotes", "", "S", "K", "\"a=b\"", "[S]\r\nK=\"a=b\"\r\n"},
        WriteCase{"FirstOfDuplicateKeys", "[S]\r\nK=1\r\nK=2\r\n", "S", "k", "3",
                  "[S]\r\nK=3\r\nK=2\r\n"},
        WriteCase{"FirstOfDuplicateSections", "[S]\r\nA=1\r\n[T]\r\n[S]\r\nA=2\r\n", "S", "B", "3",
                  "[S]\r\nA=1\r\nB=3\r\n[T]\r\n[S]\r\nA=2\r\n"},
        WriteCase{"FollowsLfFile", "[S]\nA=1\n", "T", "K", "v", "[S]\nA=1\n[T]\nK=v\n"},
        WriteCase{"FollowsCrFile", "[S]\rA=1\r", "S", "K", "v", "[S]\rA=1\rK=v\r"},
        WriteCase{"EndsUnterminatedLastLine", "[S]\nA=1", "T", "K", "v", "[S]\nA=1\n[T]\nK=v\n"},
        WriteCase{"AfterUnterminatedKey", "[S]\nA=1", "S", "K", "v", "[S]\nA=1\nK=v"},
        WriteCase{"AfterUnterminatedHeader", "[S]", "S", "K", "v", "[S]\r\nK=v"},
        WriteCase{"EmptyFile", "", "S", "K", "v", "[S]\r\nK=v\r\n"},
        WriteCase{"NamesLoseBlanks", "", " S ", "\tK ", " v ", "[S]\r\nK= v \r\n"},
        WriteCase{"HighBytesUnchanged", "", "\xC4", "\xE9", "\x80\xFF",
                  "[\xC4]\r\n\xE9=\x80\xFF\r\n"},
        WriteCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", "S", "K", "v",
                  "\xEF\xBB\xBF[S]\r\nK=v\r\n"},
        WriteCase{"KeepsByteOrderMark", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "2",
                  "\xEF\xBB\xBF[S]\r\nK=2\r\n"},
        WriteCase{"SectionHeaderWithBlanks", "  [ S ] ; c\r\nK=1\r\n", "S", "K", "2",
                  "  [ S ] ; c\r\nK=2\r\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// Writes find their line by the names a read sees.
INSTANTIATE_TEST_SUITE_P(
    Names, WriteTest,
    ::testing::Values(WriteCase{"FirstBracketDoesNotEndHeader", "[a]b]\r\nK=1\r\n", "a", "K", "2",
                                "[a]b]\r\nK=1\r\n[a]\r\nK=2\r\n"},
                      WriteCase{"NulEndedKeyIsReplaced", "[S]\r\nK\0ey=1\r\n"s, "S", "K", "2",
                                "[S]\r\nK\0ey=2\r\n"s},
                      WriteCase{"NulEndedSectionTakesTheKey", "[S\0x]\r\nA=1\r\n"s, "S", "K", "v",
                                "[S\0x]\r\nA=1\r\nK=v\r\n"s}),
    [](const auto& row) { return std::string(row.param.name); });

// A UTF-16 file stays UTF-16 in its byte order; the program's text is UTF-8, and a byte that
// is not UTF-8 is taken as Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Utf16, WriteTest,
    ::testing::Values(
        WriteCase{"ReplacesValue", Utf16(u"[S]\r\nK=1\r\nL=\u00e9\U0001F600\r\n"), "S", "K",
                  "caf\xC3\xA9", Utf16(u"[S]\r\nK=caf\u00e9\r\nL=\u00e9\U0001F600\r\n")},
        WriteCase{"BigEndianAddsSection", Utf16Be(u"[S]\r\nA=1\r\n"), "T", "K", "v",
                  Utf16Be(u"[S]\r\nA=1\r\n[T]\r\nK=v\r\n")},
        WriteCase{"FollowsLfFile", Utf16(u"[S]\nA=1\n"), "S", "K", "v", Utf16(u"[S]\nA=1\nK=v\n")},
        WriteCase{"MarkAlone", Utf16(u""), "S", "K", "v", Utf16(u"[S]\r\nK=v\r\n")},
        WriteCase{"Windows1252Bytes", Utf16(u""), "Caf\xE9", "K", "\x80 \xE9",
                  Utf16(u"[Caf\u00e9]\r\nK=\u20ac \u00e9\r\n")},
        WriteCase{"Windows1252NameFindsItsSection", Utf16(u"[Caf\u00e9]\r\nK=1\r\n"), "Caf\xE9",
                  "K", "2", Utf16(u"[Caf\u00e9]\r\nK=2\r\n")},
        WriteCase{"KeepsLoneSurrogateAndOddByte", Utf16(u"[S]\r\nX=\xDC00z\r\nK=1\r\n") + "\x41",
                  "S", "K", "2", Utf16(u"[S]\r\nX=\xDC00z\r\nK=2\r\n") + "\x41"}),
    [](const auto& row) { return std::string(row.param.name); });

// The folder exists and the file does not, so the write has to create it with a header and one
// key. The read uses lower-case names to show that lookup ignores case while the file keeps the
// case it was given.
TEST(Write, CreatesMissingFile) {
  TempDir dir;
  ASSERT_TRUE(WritePrivateProfileString("General", "LocalRoot", "/opt/z/", dir.file("Z.INI")));
  EXPECT_EQ(dir.read("Z.INI"), "[General]\r\nLocalRoot=/opt/z/\r\n");
  EXPECT_EQ(GetPrivateProfileString("general", "localroot", "", dir.file("Z.INI")), "/opt/z/");
}

TEST(Write, KeepsGarbageAroundANewSection) {
  TempDir dir;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::string garbage(1 << 16, '\0');
  // The cast keeps the low byte of each random number, so NUL, CR, LF and bytes above 127 can all
  // occur.
  for (auto& c : garbage) c = static_cast<char>(rng());
  // A leading newline also means that the file cannot begin with a byte-order mark and be taken
  // for UTF-16.
  garbage[0] = '\n';  // so the new lines take LF
  // With the last line ended, the new header follows directly. Otherwise the write would first
  // have to end that line and the expected text below would be one byte short.
  garbage += "\n";
  dir.write("g.ini", garbage);
  ASSERT_TRUE(WritePrivateProfileString("Zorvik", "K", "v", dir.file("g.ini")));
  EXPECT_TRUE(dir.read("g.ini") == garbage + "[Zorvik]\nK=v\n");  // too long to print
  // The read has to get past 65537 bytes of noise to find the section, so this also tests that
  // garbage does not hide it.
  EXPECT_EQ(GetPrivateProfileString("Zorvik", "K", "", dir.file("g.ini")), "v");
}

TEST(Write, KeepsPermissionsAndLinks) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  dir.write("real/t.ini", "[S]\r\nK=1\r\n");
  ::chmod(dir.file("real/t.ini").c_str(), 0600);
  // A relative link target is resolved from the folder of the link, so this points at the file in
  // "real" below the temporary folder.
  std::filesystem::create_symlink("real/t.ini", dir.file("link.ini"));
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "2", dir.file("link.ini")));
  // Renaming a new file onto the link's own path would replace the link by a regular file; the
  // write has to follow it to the target first.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
  EXPECT_EQ(dir.read("real/t.ini"), "[S]\r\nK=2\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("real/t.ini").c_str(), &st), 0);
  // The mask drops the file type bits. A replacement file created with ordinary default
  // permissions would usually be readable by others and differ from 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Looks in the folder of the target rather than that of the link, where a temporary for the
  // rename would stand.
  EXPECT_EQ(Entries(dir.file("real")), std::vector<std::string>{"t.ini"});
}

// Arguments that a write has to turn down. There is no expected text because the file must stay as
// it was.
struct RefusedCase {
  const char* name;
  std::string section, key, value;
};

class RefusedWriteTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedWriteTest, LeavesTheFileAsItWas) {
  const auto& c = GetParam();
  TempDir dir;
  const std::string before = "[S]\r\nK=1\r\n";
  dir.write("t.ini", before);
  EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, dir.file("t.ini")));
  EXPECT_EQ(dir.read("t.ini"), before);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"t.ini"});
}

// A line break in a value would add a line: "x\r\nEvil=1" would be read back as a second key, and
// "x\n[T]" would open a section. Key "A=B" with value "v" would come back as key "A" with value
// "B=v". The key of two blanks counts as empty because names lose their outer blanks. The value
// with a NUL is built with its length 3, since a plain literal would stop at "x" and be accepted.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedWriteTest,
                         ::testing::Values(RefusedCase{"ValueWithCrLf", "S", "K", "x\r\nEvil=1"},
                                           RefusedCase{"ValueWithLf", "S", "K", "x\n[T]"},
                                           RefusedCase{"ValueWithCr", "S", "K", "x\rEvil=1"},
                                           RefusedCase{"ValueWithNul", "S", "K",
                                                       std::string("x\0y", 3)},
                                           RefusedCase{"KeyWithEquals", "S", "A=B", "v"},
                                           RefusedCase{"KeyLikeHeader", "S", "[T", "v"},
                                           RefusedCase{"KeyWithLf", "S", "A\nB", "v"},
                                           RefusedCase{"EmptyKey", "S", "  ", "v"},
                                           RefusedCase{"SectionWithBracket", "S]x", "K", "v"},
                                           RefusedCase{"SectionWithLf", "S\nT", "K", "v"},
                                           RefusedCase{"EmptySection", "", "K", "v"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The three calls share one file, which works because each of them must leave it unchanged for the
// next.
TEST(Write, FailedReplaceLeavesOldFileAndNoTemporary) {
  TempDir dir;
  const std::string before = "[S]\r\nK=1\r\n[T]\r\nL=2\r\n";
  dir.write("t.ini", before);
  // The file is read whole, then writing the temporary fails past a few bytes (a limit that
  // holds for root as well).
  bool wrote = true, deletedKey = true, deletedSection = true;
  {
    // The second section matters here. Deleting [S] still leaves the 10 bytes of [T], more than
    // the limit of 4, whereas a file with [S] alone would become empty and never reach the limit.
    const test::FileSizeLimit limit(4);
    ASSERT_TRUE(limit.ok());
    wrote = WritePrivateProfileString("S", "K", "2", dir.file("t.ini"));
    deletedKey = DeletePrivateProfileKey("S", "K", dir.file("t.ini"));
    deletedSection = DeletePrivateProfileSection("S", dir.file("t.ini"));
  }
  // The flags start as true, so these checks pass only if each call ran and reported failure. They
  // stand after the block, when the limit object is gone.
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(deletedKey);
  EXPECT_FALSE(deletedSection);
  EXPECT_EQ(dir.read("t.ini"), before);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"t.ini"});
}

TEST(Write, DirectoryOrMissingFolderIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("t.ini"));
  // A file inside lets the test see that the directory was not emptied or replaced.
  dir.write("t.ini/inner", "keep");
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", dir.file("t.ini")));
  EXPECT_FALSE(DeletePrivateProfileSection("S", dir.file("t.ini")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("t.ini")));
  EXPECT_EQ(Entries(dir.file("t.ini")), std::vector<std::string>{"inner"});
  // A missing file is created, but a missing folder is not: the listing below must not show
  // "none".
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", dir.file("none/t.ini")));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"t.ini"});
}

// One deletion and its outcome, for a key or for a whole section.
struct DeleteCase {
  const char* name;
  std::string before, section;
  // No value and an empty string differ: the empty string names the key of a line such as "=1".
  std::optional<std::string> key;  // none: the whole section
  std::string after;
  // The default equals the fallback that the test passes to the read, so it means that nothing was
  // found. Rows where a duplicate comes to light set the duplicate's value instead.
  std::string readAfter = "gone";  // the key (K for a section) read afterwards
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteTest, RemovesOnlyItsLines) {
  const auto& c = GetParam();
  TempDir dir;
  dir.write("t.ini", c.before);
  // This tests whether a key is present, not whether it is empty, so an empty key still goes to
  // the key deletion.
  const bool done = c.key ? DeletePrivateProfileKey(c.section, *c.key, dir.file("t.ini"))
                          : DeletePrivateProfileSection(c.section, dir.file("t.ini"));
  EXPECT_TRUE(done);
  EXPECT_EQ(dir.read("t.ini"), c.after);
  EXPECT_EQ(GetPrivateProfileString(c.section, c.key.value_or("K"), "gone", dir.file("t.ini")),
            c.readAfter);
}

// K stands in both sections, so a deletion or a read that runs past the end of [A] would show. The
// comment and the blank line before [B] belong to [A].
const std::string kTwo = "; c\r\n[A]\r\nK=1\r\nL=2\r\n; tail\r\n\r\n[B]\nK=3\n";

// Deleting section A takes everything from its header up to [B], including "; tail" and the blank
// line, but leaves "; c" above it. Deleting a key or section that is not there counts as success
// and leaves the bytes alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTest,
    ::testing::Values(
        DeleteCase{"Key", kTwo, "a", "k", "; c\r\n[A]\r\nL=2\r\n; tail\r\n\r\n[B]\nK=3\n"},
        DeleteCase{"LastKeyUnterminated", "[A]\r\nK=1\r\nL=2", "A", "L", "[A]\r\nK=1\r\n"},
        DeleteCase{"MissingKeyChangesNothing", kTwo, "A", "Z", kTwo},
        DeleteCase{"KeyOfMissingSection", kTwo, "C", "K", kTwo},
        DeleteCase{"Section", kTwo, "A", std::nullopt, "; c\r\n[B]\nK=3\n"},
        DeleteCase{"LastSection", kTwo, "b", std::nullopt,
                   "; c\r\n[A]\r\nK=1\r\nL=2\r\n; tail\r\n\r\n"},
        DeleteCase{"MissingSectionChangesNothing", kTwo, "C", std::nullopt, kTwo}),
    [](const auto& row) { return std::string(row.param.name); });

// Only the first occurrence goes, so a duplicate further down comes to light; names are
// found as a read finds them.
INSTANTIATE_TEST_SUITE_P(
    FirstOnly, DeleteTest,
    ::testing::Values(
        DeleteCase{"FirstOfDuplicateKeys", "[A]\r\nK=1\r\nX=0\r\nk=2\r\n[B]\r\nK=3\r\n", "A", "K",
                   "[A]\r\nX=0\r\nk=2\r\n[B]\r\nK=3\r\n", "2"},
        DeleteCase{"FirstOfDuplicateSections", "[A]\r\nK=1\r\n[B]\r\n[a]\r\nK=2\r\n[A]\r\n", "A",
                   std::nullopt, "[B]\r\n[a]\r\nK=2\r\n[A]\r\n", "2"},
        DeleteCase{"KeyInALaterSectionOfTheName", "[A]\r\nX=1\r\n[A]\r\nK=2\r\n", "A", "K",
                   "[A]\r\nX=1\r\n[A]\r\n"},
        DeleteCase{"SectionToLastBracket", "[A]x]\r\nK=1\r\n[A]\r\nK=2\r\n", "A", std::nullopt,
                   "[A]x]\r\nK=1\r\n"},
        DeleteCase{"KeyOfTheEmptySection", "; top\r\nK=1\r\n[A]\r\nK=2\r\n", "", "K",
                   "; top\r\n[A]\r\nK=2\r\n"},
        DeleteCase{"EmptySection", "\xEF\xBB\xBF; top\r\nK=1\r\n[A]\r\nK=2\r\n", "", std::nullopt,
                   "\xEF\xBB\xBF[A]\r\nK=2\r\n"},
        DeleteCase{"EmptyKey", "[A]\r\n=1\r\nK=2\r\n", "A", "", "[A]\r\nK=2\r\n"},
        DeleteCase{"NulEndedKey", "[A]\r\nK\0x=1\r\nL=2\r\n"s, "A", "K", "[A]\r\nL=2\r\n"},
        DeleteCase{"Utf16Key", Utf16(u"[A]\r\nK=1\r\nL=\u00e9\r\n"), "A", "K",
                   Utf16(u"[A]\r\nL=\u00e9\r\n")},
        DeleteCase{"Utf16Section", Utf16Be(u"[A]\r\nK=1\r\n[B]\r\n"), "A", std::nullopt,
                   Utf16Be(u"[B]\r\n")}),
    [](const auto& row) { return std::string(row.param.name); });

// A file made read-only (no write bit, which stops root as well) is refused, as Windows
// refuses a read-only file, instead of being swapped for a new one by the rename.
struct ReadOnlyCase {
  const char* name;
  // Returns whether the change went through, so that calls reporting by result and by exception
  // fit the same test.
  std::function<bool(const std::string& file)> change;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyFileTest : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyFileTest, IsRefusedAndKept) {
  const std::string before = "[S]\r\nK=1\r\n";
  // A fresh folder in each round keeps the read-only file of the first round out of the second.
  for (const bool throughLink : {false, true}) {
    SCOPED_TRACE(throughLink ? "through a link" : "the file");
    TempDir dir;
    dir.write("t.ini", before);
    // The mode is set after the contents are written, since an ordinary user could not write the
    // file afterwards.
    ASSERT_EQ(::chmod(dir.file("t.ini").c_str(), 0444), 0);
    if (throughLink) std::filesystem::create_symlink("t.ini", dir.file("link.ini"));
    EXPECT_FALSE(GetParam().change(dir.file(throughLink ? "link.ini" : "t.ini")));
    EXPECT_EQ(dir.read("t.ini"), before);
    struct stat st {};
    // Unlike stat, lstat does not follow links, so it would reveal t.ini itself having been turned
    // into one.
    ASSERT_EQ(::lstat(dir.file("t.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The wider mask also covers the setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // The link is an entry of its own, hence two names in that round; a leftover temporary would
    // add another.
    EXPECT_EQ(Entries(dir.path()).size(), throughLink ? 2u : 1u);
  }
}

// Every row asks for a real change, for example K from 1 to 2, because writing a value that the
// file already holds succeeds even when it is read-only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyFileTest,
    ::testing::Values(
        ReadOnlyCase{
            "NewValue",
            [](const std::string& f) { return WritePrivateProfileString("S", "K", "2", f); }},
        ReadOnlyCase{
            "NewKey",
            [](const std::string& f) { return WritePrivateProfileString("S", "L", "2", f); }},
        ReadOnlyCase{
            "NewSection",
            [](const std::string& f) { return WritePrivateProfileString("T", "K", "1", f); }},
        ReadOnlyCase{"DeleteKey",
                     [](const std::string& f) { return DeletePrivateProfileKey("S", "K", f); }},
        ReadOnlyCase{"DeleteSection",
                     [](const std::string& f) { return DeletePrivateProfileSection("S", f); }},
        ReadOnlyCase{"TypedWrite",
                     [](const std::string& f) {
                       // IniFile reports a failed write by throwing, so the exception becomes
                       // false here. Any other exception type passes through and fails the test.
                       try {
                         IniFile(f).WriteInteger("S", "K", 2);
                         return true;
                       } catch (const IniWriteError&) {
                         return false;
                       }
                     }}),
    [](const auto& row) { return std::string(row.param.name); });

// "K = 1  " reads as "1", so writing "1" changes nothing and the blanks around the value stay,
// whereas a real replacement drops those after it.
TEST(Write, UnchangedValueNeedsNoWrite) {
  TempDir dir;
  const std::string before = "[S]\r\nK = 1  \r\n";
  dir.write("t.ini", before);
  ASSERT_EQ(::chmod(dir.file("t.ini").c_str(), 0444), 0);
  // What the file already says is no change, so a read-only file takes it (the program
  // writes its folder at every start).
  EXPECT_TRUE(WritePrivateProfileString("S", "K", "1", dir.file("t.ini")));
  EXPECT_TRUE(DeletePrivateProfileKey("S", "Z", dir.file("t.ini")));
  EXPECT_EQ(dir.read("t.ini"), before);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"t.ini"});
}

// Nothing to delete counts as done, and the empty folder shows that neither call created the file.
TEST(Delete, MissingFileStaysMissing) {
  TempDir dir;
  EXPECT_TRUE(DeletePrivateProfileKey("S", "K", dir.file("t.ini")));
  EXPECT_TRUE(DeletePrivateProfileSection("S", dir.file("t.ini")));
  EXPECT_TRUE(Entries(dir.path()).empty());
}

}  // namespace
}  // namespace zorvik::ini

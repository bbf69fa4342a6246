// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "compose/serverdir.h"
#include "core/context.h"
#include "core/controls.h"
#include "fakes/fakes.h"
#include "ini/profile.h"
#include "text/readastr.h"

namespace zorvik {
namespace {

using test::FakeEnv;
using Names = std::vector<std::string>;

using Lists = ServerLists;

// Checks that the server directory, an INI-like file with one section per server, is sorted into
// the pages, binary and ftp lists, and that single values can be read from it. The tests write
// uservers.da2 into a fake environment's folder, load it and compare the lists. Loading and value
// lookups must treat names, duplicates and line endings alike, which the last test checks on
// random files. Other tests cover missing files, noise bytes, and limits on time and memory.
Lists Load(FakeEnv& env) {
  Lists l;
  LoadServerDirectory(env.ctx, l);
  return l;
}

struct ListCase {
  const char* name;
  std::string file;
  Names pages, binary, ftp;
};

class ListTest : public ::testing::TestWithParam<ListCase> {};

// Expected lists are compared as whole vectors, so order and repeated names count as much as
// membership.
TEST_P(ListTest, FillsRoleListsInFileOrder) {
  const auto& c = GetParam();
  FakeEnv env;
  env.dir.write("uservers.da2", c.file);
  const Lists l = Load(env);
  EXPECT_EQ(l.pages, c.pages);
  EXPECT_EQ(l.binary, c.binary);
  EXPECT_EQ(l.ftp, c.ftp);
}

// Type 3 goes to binary alone, 320 to all three lists, and 4 to none. The hex form 0x140 is 1*256
// + 4*16 = 320 and so fills the same lists. A missing, empty, negative or non-numeric Type lists
// the server nowhere.
INSTANTIATE_TEST_SUITE_P(
    Types, ListTest,
    ::testing::Values(
        ListCase{"EachType",
                 "[p@x]\r\nType=0\r\n[b@x]\r\nType=1\r\n[f@x]\r\nType=2\r\n[t@x]\r\nType=3\r\n"
                 "[all@x]\r\nType=320\r\n[four@x]\r\nType=4\r\n[none@x]\r\nInfo=no type\r\n",
                 {"p@x", "all@x"},
                 {"b@x", "t@x", "all@x"},
                 {"f@x", "all@x"}},
        ListCase{"HexType", "[a@x]\r\nType=0x140\r\n", {"a@x"}, {"a@x"}, {"a@x"}},
        ListCase{"QuotedAndBlankType", "[a@x]\r\nType = \"2\" \r\n", {}, {}, {"a@x"}},
        ListCase{"NotANumber", "[a@x]\r\nType=2x\r\n[b@x]\r\nType=\r\n", {}, {}, {}},
        ListCase{"NegativeType", "[a@x]\r\nType=-1\r\n", {}, {}, {}},
        ListCase{"KeyIgnoresCase", "[a@x]\r\ntYpE=1\r\n", {}, {"a@x"}, {}},
        ListCase{"FirstTypeOfSectionWins", "[a@x]\r\nType=1\r\nType=2\r\n", {}, {"a@x"}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A name is listed only if its line starts with '[' and the first ']' is the last character. The
// Type lookup is looser: a header after a blank is not listed but still opens a section. Lookup
// takes the first section of a name and ignores case, so [A@x] with Type=1 also decides the role
// of a later [a@X], while each listed name keeps its own spelling.
INSTANTIATE_TEST_SUITE_P(
    Headers, ListTest,
    ::testing::Values(
        ListCase{"BlankBeforeBracket", " [a@x]\r\nType=0\r\n[b@x]\r\nType=0\r\n", {"b@x"}, {}, {}},
        ListCase{"BlankAfterBracket", "[a@x] \r\nType=0\r\n[b@x]\r\nType=0\r\n", {"b@x"}, {}, {}},
        ListCase{"BracketInsideName", "[a]b@x]\r\nType=0\r\n[b@x]\r\nType=0\r\n", {"b@x"}, {}, {}},
        ListCase{"NoClosingBracket", "[a@x\r\nType=0\r\n", {}, {}, {}},
        // The INI reading ends the previous section at such a line all the same.
        ListCase{"NoClosingBracketEndsSection", "[a@x]\r\n[junk\r\nType=0\r\n", {}, {}, {}},
        ListCase{"EmptyName", "[]\r\nType=0\r\n", {}, {}, {}},
        ListCase{"BlanksInsideBracketsStayInName", "[ a@x ]\r\nType=0\r\n", {" a@x "}, {}, {}},
        ListCase{"DuplicateListedTwiceWithFirstType",
                 "[a@x]\r\nType=0\r\n[b@x]\r\nType=0\r\n[a@x]\r\nType=2\r\n",
                 {"a@x", "b@x", "a@x"},
                 {},
                 {}},
        ListCase{"DuplicateInOtherCase",
                 "[A@x]\r\nType=1\r\n[a@X]\r\nType=2\r\n",
                 {},
                 {"A@x", "a@X"},
                 {}},
        ListCase{"FirstSectionWithoutTypeHidesLaterOne",
                 "[a@x]\r\nInfo=i\r\n[a@x]\r\nType=0\r\n",
                 {},
                 {},
                 {}},
        // An unlisted header line still opens the first section of its name.
        ListCase{"UnlistedHeaderHoldsTheRecord",
                 " [a@x]\r\nType=2\r\n[a@x]\r\nType=0\r\n",
                 {},
                 {},
                 {"a@x"}},
        ListCase{"PairsBeforeAnySectionIgnored", "Type=0\r\n[a@x]\r\nType=1\r\n", {}, {"a@x"}, {}},
        ListCase{"LfEndings", "[a@x]\nType=0\n[b@x]\nType=2\n", {"a@x"}, {}, {"b@x"}},
        ListCase{"LoneCrEndings", "[a@x]\rType=0\r[b@x]\rType=2", {"a@x"}, {}, {"b@x"}},
        ListCase{"ByteOrderMark", "\xEF\xBB\xBF[a@x]\r\nType=0\r\n", {"a@x"}, {}, {}},
        ListCase{"EmptyFile", "", {}, {}, {}},
        ListCase{"NoSections", "Type=0\r\njust text\r\n", {}, {}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// Old names must be gone even when the load throws, so a caller that catches FileError is not left
// with servers from an earlier load.
TEST(ServerDirectory, EmptiesListsFirstAndLeavesThemEmptyWhenMissing) {
  FakeEnv env;
  Lists l;
  l.pages = {"old"};
  l.ftp = {"old"};
  EXPECT_THROW(LoadServerDirectory(env.ctx, l), FileError);
  EXPECT_TRUE(l.pages.empty());
  EXPECT_TRUE(l.ftp.empty());

  env.dir.write("uservers.da2", "[a@x]\r\nType=0\r\n");
  l.pages = {"old"};
  LoadServerDirectory(env.ctx, l);
  EXPECT_EQ(l.pages, Names{"a@x"});
}

// Here the name exists but cannot be read as a file; that must raise the same FileError as a
// missing one rather than pass for an empty directory.
TEST(ServerDirectory, FolderInPlaceOfTheFileThrows) {
  FakeEnv env;
  ASSERT_EQ(::mkdir(env.dir.file("uservers.da2").c_str(), 0755), 0);
  Lists l;
  EXPECT_THROW(LoadServerDirectory(env.ctx, l), FileError);
}

// The path comes back in the spelling found on disk, and both the list loading and the value
// lookup must reach the file through it.
TEST(ServerDirectory, FileNameInAnyCase) {
  FakeEnv env;
  env.dir.write("USERVERS.DA2", "[a@x]\r\nType=0\r\nInfo=found\r\n");
  EXPECT_EQ(ServerDirectoryPath(env.ctx), env.dir.file("USERVERS.DA2"));
  EXPECT_EQ(Load(env).pages, Names{"a@x"});
  EXPECT_EQ(ReadServerValue(env.ctx, "a@x", "Info"), "found");
}

// Nothing may be kept between calls: after the file is rewritten the new value is returned at
// once. Unlike loading, a lookup does not throw when the file is gone but gives an empty string,
// the same answer as for an unknown server, an unknown key or an empty server name.
TEST(ServerDirectory, ReadsValuesFromDiskAtEachCall) {
  FakeEnv env;
  const std::string info(1100, 'i');
  // The 1100-character Info comes back cut to 1023. For verb, the blanks around the value go first
  // and then the quotes, so the blank inside the quotes survives. The later [A@X] section is never
  // reached, because section names ignore case.
  env.dir.write("uservers.da2",
                "[a@x]\r\nInfo=" + info + "\r\nverb= \"send \" \r\n[A@X]\r\nInfo=2nd\r\n");
  EXPECT_EQ(ReadServerValue(env.ctx, "a@x", "Info"), info.substr(0, 1023));
  EXPECT_EQ(ReadServerValue(env.ctx, "A@x", "INFO"), info.substr(0, 1023));  // first section
  EXPECT_EQ(ReadServerValue(env.ctx, "a@x", "verb"), "send ");
  EXPECT_EQ(ReadServerValue(env.ctx, "a@x", "missing"), "");
  EXPECT_EQ(ReadServerValue(env.ctx, "nobody@x", "Info"), "");
  EXPECT_EQ(ReadServerValue(env.ctx, "", "Info"), "");

  env.dir.write("uservers.da2", "[a@x]\r\nInfo=new\r\n");
  EXPECT_EQ(ReadServerValue(env.ctx, "a@x", "Info"), "new");
  ASSERT_EQ(std::remove(env.dir.file("uservers.da2").c_str()), 0);
  EXPECT_EQ(ReadServerValue(env.ctx, "a@x", "Info"), "");
}

TEST(ServerDirectory, LongLinesAndBinaryBytesDoNotBreakTheScan) {
  FakeEnv env;
  const std::string longName(99998, 'n');
  std::string file = "[" + longName + "]\r\nType=0\r\n";  // a header line of 100,000 chars
  file += "[v@x]\r\nType=1\r\nInfo=" + std::string(100000, 'v') + "\r\n";
  // The explicit length 8 keeps the embedded null bytes; without it the string would end at the
  // first one and be empty.
  file += std::string("\0\x01\xFF[\0]\r\n", 8);
  // A fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 65536; ++i) file += static_cast<char>(rng() & 0xFF);
  // The leading line break ends whatever line the noise left open, so that [z@x] starts a line of
  // its own and counts as a header.
  file += "\r\n[z@x]\r\nType=2\r\n";
  env.dir.write("uservers.da2", file);
  const Lists l = Load(env);
  // The noise may happen to contain a valid header, so only the names before and after it are
  // checked: the first ones in pages and binary, the last one in ftp.
  ASSERT_FALSE(l.pages.empty());
  EXPECT_EQ(l.pages.front(), longName);
  EXPECT_EQ(l.binary.front(), "v@x");
  EXPECT_EQ(l.ftp.back(), "z@x");
  EXPECT_EQ(ReadServerValue(env.ctx, "v@x", "Info").size(), 1023u);
}

// All 60,000 names differ, so searching the file from its start for each name would make the work
// grow with the square of the size. The ten-second limit is wide enough for slow machines and is
// there to catch that kind of growth.
TEST(ServerDirectory, ManyServersLoadInOnePass) {
  FakeEnv env;
  std::string file;
  constexpr int kServers = 60000;
  for (int i = 0; i < kServers; ++i) file += "[s" + std::to_string(i) + "@x]\r\nType=320\r\n";
  env.dir.write("uservers.da2", file);
  const auto start = std::chrono::steady_clock::now();
  const Lists l = Load(env);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(l.ftp.size(), static_cast<std::size_t>(kServers));
  EXPECT_EQ(l.pages.back(), "s59999@x");
  EXPECT_LT(took, std::chrono::seconds(10));
}

// Each listed name is a string in every list it goes to, however short its header line: the
// lists take what fits in a few times the file, in file order, with no room to spare.
TEST(ServerDirectory, HostileDirectoryListsWhatFits) {
  // All 400,001 headers share the Type=320 of the first section, so each one asks for a place in
  // all three lists. With a 32-byte std::string that is 96 bytes per header, about 38.4 MB for a
  // file of 2.4 MB.
  std::string repeated = "[x@y]\nType=320\n";
  for (int i = 0; i < 400000; ++i) repeated += "[x@y]\n";
  std::string records;
  Names names;
  // The shortest record, "[0]\nType=2\n", has 11 bytes and costs one string in one list. Even a
  // full megabyte of such records must load without losing a name.
  while (records.size() < (std::size_t{1} << 20)) {
    names.push_back(std::to_string(names.size()));
    records += "[" + names.back() + "]\nType=2\n";
  }
  // A repeated header costs three strings; its line is six bytes.
  const std::size_t fit = MaxServerListBytes(repeated.size()) / (3 * sizeof(std::string));
  // Makes sure the limit really cuts the list; if every header fitted, the row would not test
  // truncation.
  ASSERT_LT(fit, 400001u);
  const Names cut(fit, "x@y");
  struct Row {
    const char* name;
    std::string file;
    Names pages, binary, ftp;
  };
  const Row rows[] = {
      {"RepeatedHeader", repeated, cut, cut, cut},
      {"LineFeeds", std::string(std::size_t{1} << 20, '\n'), {}, {}, {}},
      {"SmallRecordsAllFit", records, {}, {}, names},
  };
  for (const Row& r : rows) {
    FakeEnv env;
    env.dir.write("uservers.da2", r.file);
    const Lists l = Load(env);
    EXPECT_TRUE(l.pages == r.pages) << r.name;
    EXPECT_TRUE(l.binary == r.binary) << r.name;
    EXPECT_TRUE(l.ftp == r.ftp) << r.name;
    // A vector that grows by steps may hold much more room than it uses, which would break the
    // memory limit even with the right number of names.
    for (const Names* list : {&l.pages, &l.binary, &l.ftp})
      EXPECT_EQ(list->capacity(), list->size()) << r.name;
  }
}

// The start-up scan reads Type in one pass; it must agree with the INI calls that every
// later lookup uses. Files are built from fragments that test the reading rules.
// The domains reserved for examples and tests, and every name under them, in any letter case;
// any other address, however like one it looks, is a gateway somebody may run.
TEST(ServerDirectory, PlaceholderAddressesAreThoseAtReservedDomains) {
  // One trailing dot and blanks around the address do not matter, and text without an '@' is
  // judged as a domain by itself.
  for (const char* placeholder :
       {"getweb@gateway.example", "a@example", "a@EXAMPLE.COM", "a@example.net", "a@example.org",
        "a@mail.example.com", "a@x.y.example.", "a@host.invalid", "a@invalid", "a@host.test",
        " ftpmail@Gateway.Example ", "a@b@c.example", "gateway.example"})
    EXPECT_TRUE(IsPlaceholderAddress(placeholder)) << placeholder;
  // Reserved names must match whole labels at the end of the domain: myexample.com and notexample
  // only share letters with one, and example.com.au ends in another domain. An empty address or an
  // empty domain is no placeholder.
  for (const char* gateway :
       {"query@saildocs.com", "getweb@gateway.home.arpa", "a@example.co", "a@myexample.com",
        "a@example.com.au", "a@notexample", "a@testing", "a@example.invalid.org", "pages@x", "a@",
        "", "a@test.example.net.zz"})
    EXPECT_FALSE(IsPlaceholderAddress(gateway)) << gateway;
}

// Builds 400 small random files and works out the expected lists a second, slower way, with one
// INI call for each header line. A change to the reading rules on one side alone makes the two
// results differ.
TEST(ServerDirectory, TypesAgreeWithTheIniCalls) {
  const std::vector<std::string> fragments = {
      "[a]",        "[A]",        " [a]",
      "[a] ",       "[ a ]",      "[b]",
      "[b",         "[a]b]",      "[]",
      "[ ]",        "\t[b]",      "Type=0",
      "Type=1",     "type = 2",   "TYPE=\"3\"",
      "Type='320'", "Type=0x140", "Type=0x",
      "Type=4",     "Type=",      "Type= 1 ",
      "Type=+2",    "Type=-0",    "Type=99999999999",
      "Type",       " Type=2",    std::string("Type=2\0x", 8),
      "Ty pe=1",    "=1",         "Info=x",
      "; Type=1",   "",
  };
  // A "\r" ending followed by an empty fragment and "\n" joins into a single CR LF, so the mix
  // also produces pairs that no single entry asked for.
  const std::vector<std::string> endings = {"\r\n", "\n", "\r"};
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    FakeEnv env;
    std::string file = (rng() % 10 == 0) ? "\xEF\xBB\xBF" : "";
    const int lines = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < lines; ++i) {
      file += fragments[rng() % fragments.size()];
      file += endings[rng() % endings.size()];
    }
    env.dir.write("uservers.da2", file);
    const Lists l = Load(env);

    // What the lists must hold, from the INI calls asked header by header.
    Lists want;
    const ini::IniFile ini(ServerDirectoryPath(env.ctx));
    std::size_t pos = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < file.size()) {
      std::size_t end = file.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = file.size();
      const std::string line = file.substr(pos, end - pos);
      // CR LF counts as one ending. The bounds test keeps file[end + 1] inside the string when a
      // CR is the last byte; when no ending is left, pos moves past the size and the loop stops.
      pos = end + ((end + 1 < file.size() && file[end] == '\r' && file[end + 1] == '\n') ? 2 : 1);
      // This is the listing rule on its own. "[]" passes with an empty name, so the INI call must
      // answer -1 for it, which belongs to no role.
      if (line.size() < 2 || line[0] != '[' || line.find(']') != line.size() - 1) continue;
      const std::string name = line.substr(1, line.size() - 2);
      const ServerRoles r = RolesOfType(ini.ReadInteger(name, "Type", -1));
      if (r.pages) want.pages.push_back(name);
      if (r.binary) want.binary.push_back(name);
      if (r.ftp) want.ftp.push_back(name);
    }
    // Prints the generated file with a failure, since its content is otherwise known only from the
    // seed and the round.
    SCOPED_TRACE(::testing::PrintToString(file));
    ASSERT_EQ(l.pages, want.pages);
    ASSERT_EQ(l.binary, want.binary);
    ASSERT_EQ(l.ftp, want.ftp);
  }
}

}  // namespace
}  // namespace zorvik

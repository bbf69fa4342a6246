// SPDX-License-Identifier: MIT
// The help file: every topic the program can open is in it, and its contents lead to each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records/records.h"
#include "text/readastr.h"
#include "tools/tip.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Read when asked: the tests' main sets it.
fs::path Source() { return Env("ZORVIK_SOURCE_DIR"); }

std::vector<std::string> Captures(const std::string& text, const std::regex& re) {
  std::vector<std::string> out;
  for (std::sregex_iterator i(text.begin(), text.end(), re), end; i != end; ++i)
    out.push_back((*i)[1].str());
  return out;
}

// Topic numbers the sources open, each with a file that asks for it: numbers given to a call
// whose name speaks of help, held in a constant, member or table whose name does, or passed as
// the last argument of a dialog that has a Help button. 0 is the contents.
std::map<int, std::string> TopicsInSources() {
  const std::regex helpCall(R"(\b\w*[Hh]elp\w*\s*\(\s*(\d+)\s*\))");
  const std::regex helpValue(R"(\b\w*[Hh]elp\w*\s*(?:=|\{)\s*(\d+)\b)");
  const std::regex dialogCall(
      R"(\b(?:ReportErrorWithHelp|CheckRequiredField|TopmostMessageDlg|messageDlg))"
      R"(\s*\([^;]*?,\s*(\d+)\s*\))");
  // A table of them: {"control", number}, ...
  const std::regex helpTable(R"(\b\w*[Hh]elp\w*\[\]\s*=\s*\{([^;]*)\};)");
  const std::regex tableEntry(R"(,\s*(\d+)\s*\})");
  std::map<int, std::string> topics;
  for (const auto& entry : fs::recursive_directory_iterator(Source() / "src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string text = Slurp(entry.path());
    std::vector<std::string> found = Captures(text, helpCall);
    for (const auto& n : Captures(text, helpValue)) found.push_back(n);
    for (const auto& n : Captures(text, dialogCall)) found.push_back(n);
    for (const auto& table : Captures(text, helpTable))
      for (const auto& n : Captures(table, tableEntry)) found.push_back(n);
    for (const auto& n : found)
      if (const int topic = std::stoi(n); topic != 0)
        topics.emplace(topic, entry.path().lexically_relative(Source()).string());
  }
  return topics;
}

// The main window's pages and controls and the tips have topics too; the window and the
// data files ask for these by number.
const std::set<int> kWindowTopics = {2,    3,    4,    6,    7,    9,    10,  17,   19,
                                     21,   22,   25,   26,   27,   28,   29,  2000, 2001,
                                     4000, 4002, 4003, 4004, 7550, 9002, 9005};

struct HelpFile : ::testing::Test {
  std::string html = Slurp(Source() / "help" / "zorvik.html");
  std::multiset<std::string> ids;
  std::set<std::string> links;
  void SetUp() override {
    ASSERT_FALSE(html.empty());
    for (const auto& id : Captures(html, std::regex(R"(\bid="([^"]+)\")"))) ids.insert(id);
    for (const auto& l : Captures(html, std::regex(R"(\bhref="#([^"]+)\")"))) links.insert(l);
  }
  void ExpectTopic(int topic, const std::string& askedBy) {
    EXPECT_EQ(ids.count(std::to_string(topic)), 1u)
        << "topic " << topic << " (asked for by " << askedBy << ") needs one section";
  }
};

TEST_F(HelpFile, EveryTopicTheProgramOpensHasItsSection) {
  const auto fromSources = TopicsInSources();
  // The scan must see what it is meant to see, or it proves nothing.
  ASSERT_TRUE(fromSources.count(9005) && fromSources.count(9002) && fromSources.count(2000))
      << "the scan of the sources found too little";
  for (const auto& [topic, file] : fromSources) ExpectTopic(topic, file);
  for (const int topic : kWindowTopics) ExpectTopic(topic, "the main window");
  const auto tips = SplitListLines(ReadFileString((Source() / "data" / "tips.dat").string()));
  ASSERT_FALSE(tips.empty());
  for (const auto& line : tips)
    if (const int topic = ParseTipLine(line).helpContext; topic != 0)
      ExpectTopic(topic, "tips.dat: " + line);
  // The pages without a number of their own are reached by name.
  for (const char* page : {"mydetails", "hotlist", "preferences", "friend", "about"})
    EXPECT_EQ(ids.count(page), 1u) << page;
}

TEST_F(HelpFile, TheContentsLeadToEverySectionAndEveryLinkLands) {
  for (const auto& id : ids) {
    if (id == "contents") continue;
    EXPECT_TRUE(links.count(id)) << "the contents do not lead to " << id;
  }
  for (const auto& l : links) EXPECT_TRUE(ids.count(l)) << "a link to " << l << " goes nowhere";
}

// The tray program opens help/zorvik.html beside itself.
TEST_F(HelpFile, TheBuildPutsItBesideTheProgram) {
  EXPECT_EQ(Slurp(fs::path(Env("ZORVIK_BIN_DIR")) / "help" / "zorvik.html"), html);
}

}  // namespace
}  // namespace zorvik

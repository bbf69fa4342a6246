// SPDX-License-Identifier: MIT
// The manual page of zorvik-tool says what its --help says: the same commands with the same
// arguments, the same options and the same exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/runtool.h"
#include "fakes/tempdir.h"

namespace zorvik {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Blanks run together, none at either end.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// What a line of roff shows, its font changes and escapes taken out.
std::string Shown(std::string line) {
  if (line.rfind(".B ", 0) == 0 || line.rfind(".I ", 0) == 0) line = line.substr(3);
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') continue;
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char e = line[++i];
    if (e == 'f') {
      ++i;  // the font letter
    } else if (e == '-') {
      out += '-';
    } else if (e == 'e') {
      out += '\\';
    } else if (e != '%' && e != '&') {
      out += '\\';
      out += e;
    }
  }
  return Squeezed(out);
}

struct Help {
  std::set<std::string> synopses;            // each command or option with its arguments
  std::map<std::string, std::string> exits;  // exit status -> what it means
};

// The help's entries start two blanks in; their arguments may go on, less indented than the
// descriptions, on the lines below.
Help ParseHelp(const std::string& text) {
  Help help;
  enum { None, Commands, Exits } part = None;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) help.synopses.insert(Squeezed(current));
    current.clear();
  };
  for (const std::string& line : Lines(text)) {
    if (line == "commands:") {
      part = Commands;
      continue;
    }
    if (line == "exit status:") {
      part = Exits;
      continue;
    }
    if (line.empty()) {
      flush();
      part = None;
      continue;
    }
    const std::size_t indent = line.find_first_not_of(' ');
    const std::string rest = line.substr(indent);
    const std::string left = rest.substr(0, rest.find("  "));
    if (part == Commands) {
      if (indent == 2) {
        flush();
        current = left;
      } else if (indent < 20) {
        current += ' ' + left;
      }
    } else if (part == Exits && indent == 2) {
      const auto gap = rest.find("  ");
      help.exits[rest.substr(0, gap)] = Squeezed(rest.substr(gap));
    }
  }
  flush();
  return help;
}

// The tags of .TP paragraphs in COMMANDS and OPTIONS, and the exit statuses of EXIT STATUS
// with the first sentence of their paragraphs.
Help ParsePage(const std::string& text) {
  Help page;
  const std::vector<std::string> lines = Lines(text);
  std::string section;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".SH ", 0) == 0) {
      section = Shown(line.substr(4));
      continue;
    }
    if (line != ".TP" || i + 1 == lines.size()) continue;
    const std::string tag = Shown(lines[++i]);
    if (section == "COMMANDS" || section == "OPTIONS") {
      page.synopses.insert(tag);
    } else if (section == "EXIT STATUS") {
      std::string meaning;
      while (i + 1 < lines.size() && lines[i + 1][0] != '.') meaning += ' ' + Shown(lines[++i]);
      page.exits[tag] = Squeezed(meaning);
    }
  }
  return page;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Listed(const std::set<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += "\n  " + item;
  return out;
}

class ToolManPage : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::ToolResult result = test::RunTool(scratch_, {"--help"});
    ASSERT_EQ(result.status, 0) << result.err;
    help_ = ParseHelp(result.out);
    const std::string source = std::getenv("ZORVIK_SOURCE_DIR");
    const std::string text = ReadAll(source + "/packaging/zorvik-tool.1");
    ASSERT_FALSE(text.empty()) << "no manual page in " << source << "/packaging";
    page_ = ParsePage(text);
  }

  test::TempDir scratch_;
  Help help_, page_;
};

TEST_F(ToolManPage, ListsTheCommandsAndOptionsOfTheHelp) {
  // Both readings must have found something, or two empty lists would agree.
  ASSERT_TRUE(help_.synopses.count("compose [--program-dir DIR] TEXT")) << Listed(help_.synopses);
  ASSERT_TRUE(help_.synopses.count("--help")) << Listed(help_.synopses);
  std::set<std::string> onlyHelp, onlyPage;
  std::set_difference(help_.synopses.begin(), help_.synopses.end(), page_.synopses.begin(),
                      page_.synopses.end(), std::inserter(onlyHelp, onlyHelp.end()));
  std::set_difference(page_.synopses.begin(), page_.synopses.end(), help_.synopses.begin(),
                      help_.synopses.end(), std::inserter(onlyPage, onlyPage.end()));
  EXPECT_TRUE(onlyHelp.empty()) << "in --help, not on the page:" << Listed(onlyHelp);
  EXPECT_TRUE(onlyPage.empty()) << "on the page, not in --help:" << Listed(onlyPage);
}

TEST_F(ToolManPage, GivesTheExitStatusesOfTheHelp) {
  ASSERT_EQ(help_.exits.size(), 3u) << "the help lists no exit statuses";
  for (const auto& [status, meaning] : help_.exits) {
    ASSERT_TRUE(page_.exits.count(status)) << "the page has no exit status " << status;
    EXPECT_EQ(Lowered(page_.exits.at(status)), Lowered(meaning)) << "exit status " << status;
  }
  EXPECT_EQ(page_.exits.size(), help_.exits.size());
}

}  // namespace
}  // namespace zorvik

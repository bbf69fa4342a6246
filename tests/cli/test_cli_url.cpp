// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "fakes/runtool.h"

namespace zorvik {
namespace {

// Runs the command-line tool as a user would and checks its exit status and exact output. The
// first test gives "url" one text per row and compares all five answer lines, so a changed label,
// order or line end fails it. The second covers calls the tool cannot use, then the help text.
// Both go through RunTool, which returns status, standard output and standard error separately.
TEST(CliUrl, FiveLinesOfJudgement) {
  test::TempDir dir;
  const struct {
    std::string text, expected;
  } cases[] = {
      {"http://go/?to=http://real/page#top",
       "supported: yes\nmailserver: no\nnormalised: http://real/page#top\n"
       "extension: \ndispatch: http://real/page#top\n"},
      {"http://host#top",
       "supported: yes\nmailserver: no\nnormalised: http://host\nextension: \n"
       "dispatch: http://host\n"},
      {"news:comp.lang",
       "supported: yes\nmailserver: no\nnormalised: news:comp.lang\nextension: lang\n"
       "dispatch: news:comp.lang/\n"},
      {" https://x/a.zip",
       "supported: yes\nmailserver: no\nnormalised: https://x/a.zip\nextension: zip\n"
       "dispatch: https://x/a.zip\n"},
      {" \thttp://x/a.zip \r\n",
       "supported: yes\nmailserver: no\nnormalised: http://x/a.zip\nextension: zip\n"
       "dispatch: http://x/a.zip\n"},
      {"http://x ",
       "supported: yes\nmailserver: no\nnormalised: http://x\nextension: \ndispatch: http://x/\n"},
      {"mailserver:a@b.example\x9fs\x9f"
       "b",
       "supported: no\nmailserver: yes\nnormalised: mailserver:a@b.example\x9fs\x9f"
       "b\n"
       "extension: example\x9fs\x9f"
       "b\ndispatch: mailserver:a@b.example\x9fs\x9f"
       "b\n"},
  };
  for (const auto& c : cases) {
    // Status 0 is expected for the unsupported mailserver row too: the judgement is the output,
    // not the exit code.
    const auto r = test::RunTool(dir, {"url", c.text});
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.out, c.expected) << c.text;
  }
}

// Too few, too many, unknown and missing arguments share one outcome: status 2 with standard
// output left empty.
TEST(CliUrl, UsageErrorsGoToStandardError) {
  test::TempDir dir;
  for (const auto& args :
       {std::vector<std::string>{"url"}, std::vector<std::string>{"url", "a", "b"},
        std::vector<std::string>{"no-such-command"}, std::vector<std::string>{}}) {
    const auto r = test::RunTool(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: zorvik-tool"), std::string::npos);
  }
  const auto help = test::RunTool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  // The blanks around each name matter: "  ini get " does not match the line for "ini getint".
  for (const char* cmd : {"url", "ini get", "ini getint", "ini set", "ini delete", "settings get",
                          "settings set", "compose", "send", "decode"})
    EXPECT_NE(help.out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;
}

}  // namespace
}  // namespace zorvik

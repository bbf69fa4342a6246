// SPDX-License-Identifier: MIT
// The tool's built-in locale layouts are the ones the tray program takes from Qt for the same
// environment, and a name the table cannot answer for is left to Qt.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#include "cli/toolports.h"
#include "qt/localelayout.h"

namespace zorvik::cli {
namespace {

// Compares the date and time layout that the tool's table gives for a set of locale variables with
// the one Qt gives for the same variables. Each row runs CompareWithQt in a child process, which
// sets the environment, asks BuiltInLayout and, if that answered as expected, asks
// qt::SystemLayout and compares the two. The child's exit code carries the verdict, 0 or 1, and
// standard error the details. For rows with builtIn false it is enough that the table declines.
struct EnvCase {
  const char* name;
  const char* lcAll;
  const char* lcTime;
  const char* lang;
  const char* lcMessages;  // read by Qt for other things: must not sway the dates
  bool builtIn;            // false: Qt must be asked
};

// A null value removes the variable while "" leaves it set but empty; the EmptyValuesSkipped row
// depends on the difference.
void Set(const char* var, const char* value) {
  if (value)
    ::setenv(var, value, 1);
  else
    ::unsetenv(var);
}

bool SameLayout(const DateTimeLayout& a, const DateTimeLayout& b) {
  return a.shortDate == b.shortDate && a.longTime == b.longTime && a.am == b.am && a.pm == b.pm &&
         a.monthNames == b.monthNames && a.shortMonthNames == b.shortMonthNames &&
         a.dayNames == b.dayNames && a.shortDayNames == b.shortDayNames;
}

// Runs in a process of its own: Qt reads the environment's locale once.
[[noreturn]] void CompareWithQt(const EnvCase& c) {
  Set("LC_ALL", c.lcAll);
  Set("LC_TIME", c.lcTime);
  Set("LANG", c.lang);
  Set("LC_MESSAGES", c.lcMessages);
  // LANGUAGE follows LC_MESSAGES, so MessagesAside offers French through both while the dates must
  // stay those of LANG's de_DE.
  Set("LANGUAGE", c.lcMessages);
  const std::optional<DateTimeLayout> mine =
      BuiltInLayout(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG"));
  // A row the table should decline ends here: an unexpected answer exits 1, and no answer falls
  // through to exit 0 without asking Qt.
  if (mine.has_value() != c.builtIn) {
    std::fprintf(stderr, "built in: %d\n", mine.has_value() ? 1 : 0);
    std::exit(1);
  }
  if (mine) {
    const DateTimeLayout qt = qt::SystemLayout();
    if (!SameLayout(*mine, qt)) {
      std::fprintf(stderr, "table %s %s %s, Qt %s %s %s\n", mine->shortDate.c_str(),
                   mine->longTime.c_str(), mine->monthNames[0].c_str(), qt.shortDate.c_str(),
                   qt.longTime.c_str(), qt.monthNames[0].c_str());
      std::exit(1);
    }
  }
  std::exit(0);
}

class ToolLayout : public ::testing::TestWithParam<EnvCase> {};

TEST_P(ToolLayout, IsQtsForTheSameEnvironment) {
  // The threadsafe style starts the test binary anew for the child instead of only forking, so no
  // Qt state of this process reaches it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern matches whatever the child printed; the exit code alone decides.
  EXPECT_EXIT(CompareWithQt(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ToolLayout,
    ::testing::Values(
        EnvCase{"NothingSet", nullptr, nullptr, nullptr, nullptr, true},
        EnvCase{"EmptyValuesSkipped", "", "", "nl_NL.UTF-8", nullptr, true},
        EnvCase{"CUtf8", "C.UTF-8", nullptr, nullptr, nullptr, true},
        EnvCase{"Posix", nullptr, nullptr, "POSIX", nullptr, true},
        EnvCase{"Lang", nullptr, nullptr, "de_DE.UTF-8", nullptr, true},
        EnvCase{"LangWithoutCodeset", nullptr, nullptr, "en_US", nullptr, true},
        EnvCase{"LowerCaseCodeset", nullptr, nullptr, "pt_BR.utf8", nullptr, true},
        EnvCase{"TwelveHourClock", nullptr, nullptr, "en_US.UTF-8", nullptr, true},
        EnvCase{"NonLatinNames", nullptr, nullptr, "ja_JP.UTF-8", nullptr, true},
        EnvCase{"RightToLeft", nullptr, nullptr, "ar_EG.UTF-8", nullptr, true},
        EnvCase{"TwoScripts", nullptr, nullptr, "sr_RS.UTF-8", nullptr, true},
        EnvCase{"TimeBeatsLang", nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", nullptr, true},
        EnvCase{"AllBeatsTime", "ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", nullptr, true},
        EnvCase{"MessagesAside", nullptr, nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", true},
        EnvCase{"OtherCodeset", nullptr, nullptr, "en_US.ISO-8859-1", nullptr, false},
        EnvCase{"LanguageAlone", nullptr, nullptr, "de", nullptr, false},
        EnvCase{"Modifier", nullptr, nullptr, "de_DE@euro", nullptr, false},
        EnvCase{"UnknownName", nullptr, nullptr, "xx_YY.UTF-8", nullptr, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zorvik::cli

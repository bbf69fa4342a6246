// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/hicombo.h"

namespace zorvik {
namespace {

// Checks how a list selection is settled from a given text. Each row goes through IndexOfText,
// whose result is handed on to FirstIfNone, and both values are compared, so a failure shows which
// of the two steps went wrong. The rows cover exact comparison, the selection held before, and the
// fallback to the first item.
struct SelectCase {
  const char* name;
  std::vector<std::string> items;
  int before;
  std::string text;
  int afterText;      // after IndexOfText
  int afterFallback;  // after FirstIfNone as well
};

class SelectTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectTest, PicksAsTheStartUpDoes) {
  const auto& c = GetParam();
  const int index = IndexOfText(c.items, c.text, c.before);
  EXPECT_EQ(index, c.afterText);
  EXPECT_EQ(FirstIfNone(c.items, index), c.afterFallback);
}

// In LastOfEqualItemsWins the equal items sit at 0 and 2, and the search gives 2.
// StaleIndexIsNoSelection starts at 5 in a list of two: without a match the 5 is kept, and the
// fallback turns it into 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectTest,
    ::testing::Values(SelectCase{"ExactMatch", {"a@x", "b@x", "c@x"}, -1, "b@x", 1, 1},
                      SelectCase{"CaseDiffersIsNoMatch", {"a@x", "B@x"}, -1, "b@x", -1, 0},
                      SelectCase{"LastOfEqualItemsWins", {"a@x", "b@x", "a@x"}, -1, "a@x", 2, 2},
                      SelectCase{"NoMatchKeepsSelection", {"a@x", "b@x"}, 1, "z@x", 1, 1},
                      SelectCase{"MatchReplacesSelection", {"a@x", "b@x"}, 1, "a@x", 0, 0},
                      SelectCase{"EmptyTextMatchesNothing", {"a@x", "b@x"}, -1, "", -1, 0},
                      SelectCase{"EmptyTextMatchesEmptyItem", {"a@x", ""}, -1, "", 1, 1},
                      SelectCase{"BlanksCount", {"a@x"}, -1, " a@x", -1, 0},
                      SelectCase{"EmptyListStaysUnselected", {}, -1, "a@x", -1, -1},
                      SelectCase{"StaleIndexIsNoSelection", {"a@x", "b@x"}, 5, "z@x", 5, 0}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zorvik

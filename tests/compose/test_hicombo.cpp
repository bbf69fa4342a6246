// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/hicombo.h"
#include "core/controls.h"

namespace zorvik {
namespace {

// Puts each row's list through two selection steps and checks the index after both.
// SelectComboText moves the index to the last item equal to the text, byte for byte, and leaves it
// alone on a miss. SelectFirstIfNone then works on the same object, so its result depends on the
// index the first step left behind.
struct SelectCase {
  const char* name;
  std::vector<std::string> items;
  int before;
  std::string text;
  int afterText;      // after SelectComboText
  int afterFallback;  // after SelectFirstIfNone as well
};

class SelectTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectTest, PicksAsTheStartUpDoes) {
  const auto& c = GetParam();
  ListControl list;
  list.items = c.items;
  list.itemIndex = c.before;
  SelectComboText(c.text, list);
  EXPECT_EQ(list.itemIndex, c.afterText);
  // Falls back to item 0 when the index names no item. In StaleIndexIsNoSelection the miss keeps
  // 5, which is past the two items, so it becomes 0 here; an empty list has no item 0 and stays at
  // -1.
  SelectFirstIfNone(list);
  EXPECT_EQ(list.itemIndex, c.afterFallback);
}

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

// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

struct ListControl;

// Selects every item equal to text (with case), so of equal items the last stays selected;
// leaves the selection alone when none is equal.
void SelectComboText(const std::string& text, ListControl& list);

// Selects the first item when none is selected; an empty list stays without a selection.
void SelectFirstIfNone(ListControl& list);

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "compose/hicombo.h"

#include "core/controls.h"

namespace zorvik {

// Settles which item of a list is selected: first an exact text match, then item 0 as the
// fallback, in that order.
void SelectComboText(const std::string& text, ListControl& list) {
  for (std::size_t i = 0; i < list.items.size(); ++i)
    if (list.items[i] == text) list.itemIndex = static_cast<int>(i);
}

void SelectFirstIfNone(ListControl& list) {
  // An index past the end counts as no selection, just as -1 does.
  const bool selected = list.itemIndex >= 0 && list.itemIndex < static_cast<int>(list.items.size());
  if (selected) return;
  list.itemIndex = list.items.empty() ? -1 : 0;
}

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "compose/hicombo.h"

namespace zorvik {

// Index lookups for drop-down lists: with items a, b, a, looking up a gives 2, because the loop
// does not stop at a match.
int IndexOfText(const std::vector<std::string>& items, const std::string& text, int current) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) current = static_cast<int>(i);
  return current;
}

int FirstIfNone(const std::vector<std::string>& items, int index) {
  if (index >= 0 && index < static_cast<int>(items.size())) return index;
  return items.empty() ? -1 : 0;
}

}  // namespace zorvik

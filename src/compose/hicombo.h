// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

namespace zorvik {

// The index of the last item equal to text (with case), as a drop-down that selects every
// equal item in turn ends up; `current` when none is equal.
int IndexOfText(const std::vector<std::string>& items, const std::string& text, int current);

// `index` when it selects an item, else the first item (-1 for an empty list).
int FirstIfNone(const std::vector<std::string>& items, int index);

}  // namespace zorvik

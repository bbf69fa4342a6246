// SPDX-License-Identifier: MIT
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace zorvik {

// The state of the main window's controls; the Qt window shows these and forwards events.
struct EditControl {
  std::string text;
  bool enabled = true;
};

struct CheckControl {
  bool checked = false;
  bool enabled = true;
};

// A radio group: itemIndex -1 selects nothing.
struct RadioControl {
  int itemIndex = -1;
  int itemCount = 0;
  bool enabled = true;
  // The range rule of the class library: past the last item selects the last, below -1 is -1.
  void select(int index) {
    if (index >= itemCount) index = itemCount - 1;
    if (index < -1) index = -1;
    itemIndex = index;
  }
};

// A drop-down or list box: items, at most one selected (-1 none), the top visible line.
struct ListControl {
  std::vector<std::string> items;
  int itemIndex = -1;
  int topIndex = 0;
  bool enabled = true;
  // The selected item's text, or empty.
  std::string text() const {
    return itemIndex >= 0 && itemIndex < static_cast<int>(items.size()) ? items[itemIndex]
                                                                        : std::string();
  }
  // Deletes one line; the selection and the top line stay on the lines they were on.
  void erase(std::size_t at) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    const int i = static_cast<int>(at);
    if (itemIndex == i)
      itemIndex = -1;
    else if (itemIndex > i)
      --itemIndex;
    if (topIndex > i) --topIndex;
    topIndex = std::clamp(topIndex, 0, std::max(0, static_cast<int>(items.size()) - 1));
  }
};

struct ButtonControl {
  bool enabled = true;
  bool isDefault = false;
};

struct LabelControl {
  std::string caption;
  bool enabled = true;
};

}  // namespace zorvik

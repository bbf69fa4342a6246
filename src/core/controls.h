// SPDX-License-Identifier: MIT
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/packedlines.h"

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

// A drop-down or list box on show: the lines are someone else's (the program's lists, the
// server directory's role lists, a window's fixed items), the selection (-1 none) and the top
// visible line are the window's.
struct ListView {
  const std::vector<std::string>* lines = nullptr;  // or:
  int itemIndex = -1;
  int topIndex = 0;
  bool enabled = true;
  // What the list shows (and reads out) for a line; null: the line as it is. The lines, which
  // the handlers take, stay as they are.
  std::string (*shown)(const std::string& line) = nullptr;
  // Grows with every change to the lines (their owner's count); null: none is kept, and a view
  // compares the lines themselves.
  const std::uint64_t* changes = nullptr;
  const PackedLines* packed = nullptr;  // where lines is null

  std::size_t size() const { return lines ? lines->size() : packed ? packed->size() : 0; }
  // The line at i < size().
  std::string_view line(std::size_t i) const { return lines ? (*lines)[i] : (*packed)[i]; }
  bool hasSelection() const { return itemIndex >= 0 && itemIndex < static_cast<int>(size()); }
  // The selected line's text, or empty.
  std::string text() const {
    return hasSelection() ? std::string(line(static_cast<std::size_t>(itemIndex))) : std::string();
  }
};

// How a list's lines changed, so that whoever shows it keeps the selection and the top line
// on the lines they were on.
struct ListEdit {
  enum class Kind {
    Erased,   // the line at `at` is gone
    Cut,      // the lines from `at` on are gone
    Cleared,  // every line is gone
    Newest,   // a line went in before the first, and the list is shown from its top
  };
  Kind kind;
  std::size_t at = 0;
};

// The view after the edit, its lines already changed.
inline void FollowEdit(ListView& view, const ListEdit& edit) {
  const int size = static_cast<int>(view.size());
  const int at = static_cast<int>(edit.at);
  switch (edit.kind) {
    case ListEdit::Kind::Erased:
      if (view.itemIndex == at)
        view.itemIndex = -1;
      else if (view.itemIndex > at)
        --view.itemIndex;
      if (view.topIndex > at) --view.topIndex;
      view.topIndex = std::clamp(view.topIndex, 0, std::max(0, size - 1));
      break;
    case ListEdit::Kind::Cut:
      if (view.itemIndex >= size) view.itemIndex = -1;
      if (view.topIndex >= size) view.topIndex = size - 1;
      break;
    case ListEdit::Kind::Cleared:
      view.itemIndex = -1;
      view.topIndex = 0;
      break;
    case ListEdit::Kind::Newest:
      if (view.itemIndex >= 0) ++view.itemIndex;
      if (view.itemIndex >= size) view.itemIndex = -1;
      view.topIndex = 0;
      break;
  }
}

struct ButtonControl {
  bool enabled = true;
  bool isDefault = false;
};

struct LabelControl {
  std::string caption;
  bool enabled = true;
};

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// A file of the user's, opened with the program the desktop chose for its type.
// Never throws (folders: Dialogs::showFolder).
class Desktop {
 public:
  virtual ~Desktop() = default;
  // True when the desktop took the path (not that a program could show it).
  virtual bool openPath(const std::string& path) = 0;
};

}  // namespace zorvik

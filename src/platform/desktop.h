// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// What the desktop does with a file of the user's: the program it chose for the file's type,
// or its file manager for a folder. Never throws.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // True when the desktop took the path (not that a program could show it).
  virtual bool openPath(const std::string& path) = 0;
};

}  // namespace zorvik

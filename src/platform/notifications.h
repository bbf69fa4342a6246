// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// Tells the desktop what happened while no window is looked at; never takes the focus.
class Notifications {
 public:
  virtual ~Notifications() = default;
  // folderToOpen: offered to be opened from the notification; empty: nothing to open.
  virtual void notify(const std::string& title, const std::string& body,
                      const std::string& folderToOpen = {}) = 0;
};

}  // namespace zorvik

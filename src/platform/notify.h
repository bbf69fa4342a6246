// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// The desktop's notifications (org.freedesktop.Notifications; where no service runs, the tray
// icon's balloon message). Never throws: a notification that cannot be shown is lost.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // A file came back: its name and folder, with an action that opens the folder.
  virtual void fileSaved(const std::string& name, const std::string& folder) = 0;
  // A notice of one line ("The mailbox cannot be read: ...").
  virtual void notice(const std::string& text) = 0;
};

}  // namespace zorvik

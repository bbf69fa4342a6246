// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

// The desktop's notifications (org.freedesktop.Notifications; where no service runs, the tray
// icon's balloon message), for what happened while no window is looked at. Never takes the
// focus and never throws: a notification that cannot be shown is lost.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // A file came back: its name and folder, with an action that opens the folder.
  virtual void fileSaved(const std::string& name, const std::string& folder) = 0;
  // A plain notification: a title and a line ("Zorvik", "2 queued requests sent").
  virtual void notify(const std::string& title, const std::string& body) = 0;
};

}  // namespace zorvik

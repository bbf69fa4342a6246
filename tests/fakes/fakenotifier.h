// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "platform/notify.h"

namespace zorvik::test {

// Records what would have been shown: "saved NAME in FOLDER", "notify TITLE | BODY".
class FakeNotifier : public Notifier {
 public:
  std::vector<std::string> shown;
  void fileSaved(const std::string& name, const std::string& folder) override {
    shown.push_back("saved " + name + " in " + folder);
  }
  void notify(const std::string& title, const std::string& body) override {
    shown.push_back("notify " + title + " | " + body);
  }
};

}  // namespace zorvik::test

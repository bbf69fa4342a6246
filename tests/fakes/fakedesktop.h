// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace zorvik::test {

// Records the paths it is asked to open; answers with `takes`.
class FakeDesktop : public Desktop {
 public:
  std::vector<std::string> opened;
  bool takes = true;
  bool openPath(const std::string& path) override {
    opened.push_back(path);
    return takes;
  }
};

}  // namespace zorvik::test

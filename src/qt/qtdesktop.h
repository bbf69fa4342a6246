// SPDX-License-Identifier: MIT
#pragma once
#include "platform/desktop.h"

namespace zorvik::qt {

// The desktop's own choice of program, through QDesktopServices.
class QtDesktop final : public Desktop {
 public:
  bool openPath(const std::string& path) override;
};

}  // namespace zorvik::qt

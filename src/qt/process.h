// SPDX-License-Identifier: MIT
#pragma once
#include "platform/application.h"

namespace zorvik::qt {

// Starts programs with their arguments exactly as bytes (a Latin-1 byte stays that byte, which
// a round trip through QString would not keep), with no shell, in a session of their own.
class PosixProcess final : public Process {
 public:
  bool startDetached(const std::string& program, const std::vector<std::string>& args) override;
  [[noreturn]] void exitNow(int status) override;
};

}  // namespace zorvik::qt

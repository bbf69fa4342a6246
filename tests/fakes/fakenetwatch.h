// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <utility>

#include "platform/netwatch.h"

namespace zorvik::test {

// The network comes back when the test says so; counts the ticks' looks.
class FakeNetworkWatch : public NetworkWatch {
 public:
  std::function<void()> onBack;
  int polls = 0;
  void setOnBack(std::function<void()> back) override { onBack = std::move(back); }
  void poll() override { ++polls; }
  void back() const {
    if (onBack) onBack();
  }
};

}  // namespace zorvik::test

// SPDX-License-Identifier: MIT
#pragma once
#include <functional>

namespace zorvik {

// Tells when the network may be back: the desktop says it is connected or reachable again,
// or a default route came that was not there. Never throws.
class NetworkWatch {
 public:
  virtual ~NetworkWatch() = default;
  // Called from the event loop at each such change; an empty function: nobody is told.
  virtual void setOnBack(std::function<void()> back) = 0;
  // The program's tick: a watch that has to look for itself (the routes) looks now.
  virtual void poll() = 0;
};

}  // namespace zorvik

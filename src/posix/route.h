// SPDX-License-Identifier: MIT
#pragma once
#include <set>
#include <string>
#include <string_view>

namespace zorvik::posix {

// The default routes that are up in the text of the kernel's IPv4 table (/proc/net/route),
// each as "INTERFACE GATEWAY" with the gateway in the table's hex.
std::set<std::string> DefaultRoutes(std::string_view table);

// Looks at the table when asked: a default route that the last look did not see means the
// network may be back (a cable, a Wi-Fi network, a VPN that came up).
class DefaultRouteWatch {
 public:
  // The first look, which only learns what is there.
  explicit DefaultRouteWatch(std::string file = "/proc/net/route");
  // Looks again: true when a default route is new. A table that cannot be read has none.
  bool NewRoute();

 private:
  std::set<std::string> Read() const;

  std::string file_;
  std::set<std::string> seen_;
};

}  // namespace zorvik::posix

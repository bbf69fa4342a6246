// SPDX-License-Identifier: MIT
#include "posix/route.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace zorvik::posix {

namespace {

// Reduces the routing table's text to the set of default routes that are up, and tells by
// comparing two such sets whether one has appeared. The watch's constructor takes the first set
// through Read(); each NewRoute() reads afresh and replaces it, so a route that goes away and
// returns counts as new.
constexpr unsigned long kRouteUp = 0x1;  // RTF_UP

bool AllZeroHex(const std::string& field) {
  return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) { return c == '0'; });
}

}  // namespace

std::set<std::string> DefaultRoutes(std::string_view table) {
  std::set<std::string> routes;
  std::istringstream in{std::string(table)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    const std::vector<std::string> f{std::istream_iterator<std::string>(fields),
                                     std::istream_iterator<std::string>()};
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the column names are no route.
    if (f.size() < 8 || !AllZeroHex(f[1]) || !AllZeroHex(f[7])) continue;
    char* end = nullptr;
    const unsigned long flags = std::strtoul(f[3].c_str(), &end, 16);
    // The whole field must be hex: 0003 has the bit 0x1 and passes, 0002 is skipped.
    if (end == f[3].c_str() || *end != '\0' || !(flags & kRouteUp)) continue;
    routes.insert(f[0] + " " + f[2]);
  }
  return routes;
}

DefaultRouteWatch::DefaultRouteWatch(std::string file) : file_(std::move(file)), seen_(Read()) {}

std::set<std::string> DefaultRouteWatch::Read() const {
  std::ifstream in(file_);
  // NewRoute() stores this empty set too, so default routes in the next readable table count as
  // new.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return DefaultRoutes(text.str());
}

bool DefaultRouteWatch::NewRoute() {
  std::set<std::string> now = Read();
  const bool added =
      std::any_of(now.begin(), now.end(), [this](const std::string& r) { return !seen_.count(r); });
  seen_ = std::move(now);
  return added;
}

}  // namespace zorvik::posix

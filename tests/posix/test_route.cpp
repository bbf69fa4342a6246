// SPDX-License-Identifier: MIT
// The default routes read from the kernel's table, and the watch that tells a new one.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fakes/tempdir.h"
#include "posix/route.h"

namespace zorvik {
namespace {

using Routes = std::set<std::string>;

// Feeds hand-made routing tables to the parser and to the watch. DefaultRoutes gets the table as a
// string, while DefaultRouteWatch gets the path of a file that the tests rewrite between calls.
// Each NewRoute answer depends on the look before it, so the writes and calls have to keep their
// order.
constexpr char kHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT      \n";
// The kernel pads each line with blanks.
constexpr char kEthDefault[] =
    "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0                      \n";
constexpr char kEthSubnet[] =
    "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0                      \n";
constexpr char kWlanDefault[] = "wlan0\t00000000\t01B2A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";

// Adds no line ends of its own: a row passed without its \n would run into the next one.
std::string Table(std::initializer_list<const char*> lines) {
  std::string t = kHeader;
  for (const char* l : lines) t += l;
  return t;
}

struct TableCase {
  const char* name;
  std::string table;
  Routes routes;
};

TEST(DefaultRoutes, OnlyRoutesToEverywhereThatAreUpCount) {
  // An expected route is the interface, a blank and the gateway in the table's own hex digits. The
  // up flag is the lowest bit, set in 0003 but not in 0002. The short line is followed by a good
  // one, which shows that a bad row does not stop the reading.
  const TableCase cases[] = {
      {"no table", "", {}},
      {"only the column names", kHeader, {}},
      {"a subnet is no default", Table({kEthSubnet}), {}},
      {"one default", Table({kEthSubnet, kEthDefault}), {"eth0 0101A8C0"}},
      {"two defaults", Table({kEthDefault, kWlanDefault}), {"eth0 0101A8C0", "wlan0 01B2A8C0"}},
      {"a default that is down",
       Table({"eth0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\n"}),
       {}},
      {"a destination of everywhere with a mask is no default",
       Table({"eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t000000FF\n"}),
       {}},
      {"flags that are not hex",
       Table({"eth0\t00000000\t0101A8C0\t03zz\t0\t0\t0\t00000000\n"}),
       {}},
      {"a line cut short",
       Table({"eth0\t00000000\t0101A8C0\t0003\n", kWlanDefault}),
       {"wlan0 01B2A8C0"}},
  };
  for (const TableCase& c : cases) EXPECT_EQ(posix::DefaultRoutes(c.table), c.routes) << c.name;
}

TEST(DefaultRouteWatch, ARouteThatWasNotThereAtTheLastLookIsNew) {
  test::TempDir dir;
  const std::string file = dir.file("route");
  dir.write("route", Table({kEthDefault}));
  // Must come after the first write, as the routes present at construction are the ones taken as
  // known.
  posix::DefaultRouteWatch watch(file);
  EXPECT_FALSE(watch.NewRoute()) << "what was there at the start is not new";
  dir.write("route", Table({kEthDefault, kEthSubnet}));
  EXPECT_FALSE(watch.NewRoute()) << "a route that is no default";
  dir.write("route", Table({kEthSubnet}));
  EXPECT_FALSE(watch.NewRoute()) << "a default route gone";
  // The look before this saw no default route, so the same eth0 row counts as new again.
  dir.write("route", Table({kEthDefault}));
  EXPECT_TRUE(watch.NewRoute()) << "the same route back";
  EXPECT_FALSE(watch.NewRoute()) << "told once";
  // One default before and one after: comparing only the number of routes would miss this change.
  dir.write("route", Table({kWlanDefault}));
  EXPECT_TRUE(watch.NewRoute()) << "another network in its place";
}

TEST(DefaultRouteWatch, ATableThatCannotBeReadHasNoRoutes) {
  test::TempDir dir;
  posix::DefaultRouteWatch watch(dir.file("missing"));
  EXPECT_FALSE(watch.NewRoute());
  dir.write("missing", Table({kEthDefault}));
  EXPECT_TRUE(watch.NewRoute());
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/netwatch.h"
#include "posix/route.h"

namespace zorvik::qt {

// Hears that the network may be back from the first source of `order` that works here: Qt's
// network information (where a backend tells reachability), NetworkManager's state on the
// system bus, or else the default routes, looked at on every tick. Back means a rise to a
// connection beyond the local link (a site or the Internet).
class QtNetworkWatch final : public QObject, public NetworkWatch {
  Q_OBJECT
 public:
  enum class Source { Qt, NetworkManager, Routes, None };

  explicit QtNetworkWatch(const std::vector<Source>& order = {Source::Qt, Source::NetworkManager,
                                                              Source::Routes},
                          const std::string& routeFile = "/proc/net/route",
                          QObject* parent = nullptr);

  Source source() const { return source_; }
  void setOnBack(std::function<void()> back) override { back_ = std::move(back); }
  void poll() override;

 private slots:
  void onNetworkManagerState(uint state);

 private:
  bool UseQt();
  bool UseNetworkManager();
  // The connection is now at level (0 none, 1 the local link, 2 a site, 3 the Internet).
  void Reached(int level);

  std::function<void()> back_;
  Source source_ = Source::None;
  int level_ = 0;
  bool stateHeard_ = false;  // a change came before the first answer to our question
  std::optional<posix::DefaultRouteWatch> routes_;
};

}  // namespace zorvik::qt

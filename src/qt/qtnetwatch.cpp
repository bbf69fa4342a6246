// SPDX-License-Identifier: MIT
#include "qt/qtnetwatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QNetworkInformation>

namespace zorvik::qt {

namespace {

// Notices when the network comes back and calls one callback. The constructor tries the sources in
// the given order and stays with the first that can be set up. Qt and NetworkManager report
// changes by signal, which end in Reached, where the new level is compared with the last one. The
// routes source has no signal and depends on poll() being called regularly.
const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
constexpr int kWaitMs = 2000;
// The numbers rise with the reach of the connection, since Reached compares them; 0 stands for no
// connection.
constexpr int kLocal = 1, kSite = 2, kInternet = 3;

int LevelOf(QNetworkInformation::Reachability r) {
  switch (r) {
    case QNetworkInformation::Reachability::Online:
      return kInternet;
    case QNetworkInformation::Reachability::Site:
      return kSite;
    case QNetworkInformation::Reachability::Local:
      return kLocal;
    default:
      return 0;
  }
}

// NetworkManager's NMState; any other number is no connection.
int LevelOf(uint state) {
  switch (state) {
    case 70:  // connected, global
      return kInternet;
    case 60:  // connected, site
      return kSite;
    case 50:  // connected, local
      return kLocal;
    default:
      return 0;
  }
}

}  // namespace

QtNetworkWatch::QtNetworkWatch(const std::vector<Source>& order, const std::string& routeFile,
                               QObject* parent)
    : QObject(parent) {
  // When no source in the list works, source_ stays None and the callback is never called.
  for (const Source s : order) {
    if (s == Source::Qt && UseQt()) {
      source_ = s;
      break;
    }
    if (s == Source::NetworkManager && UseNetworkManager()) {
      source_ = s;
      break;
    }
    if (s == Source::Routes) {
      // This source is taken without a test, so any listed after it are not tried.
      routes_.emplace(routeFile);
      source_ = s;
      break;
    }
  }
}

bool QtNetworkWatch::UseQt() {
  using Info = QNetworkInformation;
  // The default backend is NetworkManager's, which loads only where it runs; another may tell
  // reachability without it.
  if (!Info::loadDefaultBackend() && !Info::loadBackendByFeatures(Info::Feature::Reachability))
    return false;
  Info* info = Info::instance();
  if (!info || !info->supports(Info::Feature::Reachability)) return false;
  // The starting level is stored directly, not through Reached: being online at the start is not a
  // return.
  level_ = LevelOf(info->reachability());
  connect(info, &Info::reachabilityChanged, this,
          [this](Info::Reachability r) { Reached(LevelOf(r)); });
  return true;
}

bool QtNetworkWatch::UseNetworkManager() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(kNetworkManager).value())
    return false;
  // Given the name, Qt takes the signal only from the name's owner: any other peer of the
  // bus could send one.
  if (!bus.connect(kNetworkManager, kNetworkManagerPath, kNetworkManager,
                   QStringLiteral("StateChanged"), this, SLOT(onNetworkManagerState(uint))))
    return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      kNetworkManager, kNetworkManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kNetworkManager << QStringLiteral("State");
  // Answered later: the start does not wait for the service.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, kWaitMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<QDBusVariant> reply = *w;
    // A StateChanged signal heard before this reply has already set the level, so the reply is
    // dropped. A failed reply leaves the level at 0, and the next signal of a site or Internet
    // connection then counts as a return.
    if (reply.isValid() && !stateHeard_) {
      const QVariant state = reply.value().variant();
      if (state.typeId() == QMetaType::UInt) level_ = LevelOf(state.toUInt());
    }
    w->deleteLater();
  });
  // The subscription alone is enough to use this source, whatever becomes of the question.
  return true;
}

void QtNetworkWatch::onNetworkManagerState(uint state) {
  stateHeard_ = true;
  Reached(LevelOf(state));
}

void QtNetworkWatch::Reached(int level) {
  // Compared before level_ is overwritten. From 0 to 3 or from 1 to 2 calls back; from 0 to 1 does
  // not, being only the local link, nor does a fall from 3 to 2.
  const bool back = level >= kSite && level > level_;
  level_ = level;
  if (back && back_) back_();
}

void QtNetworkWatch::poll() {
  // Does nothing unless the routes source was chosen, so it can be called on every tick with any
  // source.
  if (routes_ && routes_->NewRoute() && back_) back_();
}

}  // namespace zorvik::qt

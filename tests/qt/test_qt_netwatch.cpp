// SPDX-License-Identifier: MIT
// The network watch against a NetworkManager of the test's own on the bus that netwatch_bus.sh
// starts and hands over as the system bus, and over a route table of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>
#include <string>

#include "fakes/tempdir.h"
#include "pump.h"
#include "qt/qtnetwatch.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

using Watch = qt::QtNetworkWatch;

// Serves both as the bus name StartService claims and as the interface of the signal Send builds,
// so the two must stay equal.
const QString kName = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");

QCoreApplication& App() { return test::TestApp<QCoreApplication>("test_qt_netwatch"); }

// NetworkManager's state as its service gives it.
class FakeNetworkManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
  Q_PROPERTY(uint State READ State)
 public:
  uint state = 70;
  // Counts reads of the property; mutable because the getter is const. Watching waits for it to
  // leave 0.
  mutable int asked = 0;
  uint State() const {
    ++asked;
    return state;
  }
};

// Hears the test's own signal that follows each of its messages.
class Pings : public QObject {
  Q_OBJECT
 public:
  int heard = 0;
 public slots:
  void onPing() { ++heard; }
};

class NetworkManagerOnTheBus : public ::testing::Test {
 protected:
  // A skip or failed assertion here keeps the test body from running, but TearDown still runs.
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
      GTEST_SKIP() << "no bus of the test's own (run through netwatch_bus.sh)";
    App();
    // The empty service name accepts any sender, so pings from both "nm" and "other" are counted.
    ASSERT_TRUE(QDBusConnection::systemBus().connect(
        {}, QStringLiteral("/test"), QStringLiteral("test.Sync"), QStringLiteral("Ping"), &pings,
        SLOT(onPing())));
  }
  void TearDown() override {
    QDBusConnection::systemBus().disconnect({}, QStringLiteral("/test"),
                                            QStringLiteral("test.Sync"), QStringLiteral("Ping"),
                                            &pings, SLOT(onPing()));
    // Qt hands back an existing connection for a known name. Dropping both gives the next test
    // fresh ones and frees the service's name, which the route test needs unowned.
    for (const QString& name : {QStringLiteral("nm"), QStringLiteral("other")})
      QDBusConnection::disconnectFromBus(name);
  }
  // The service on a connection of its own, as NetworkManager's process holds it.
  QDBusConnection StartService() {
    QDBusConnection bus = Peer(QStringLiteral("nm"));
    // The object goes up before the name is claimed, so whoever sees the name appear can already
    // read State.
    EXPECT_TRUE(bus.registerObject(kPath, &service, QDBusConnection::ExportAllProperties));
    EXPECT_TRUE(bus.registerService(kName));
    return bus;
  }
  static QDBusConnection Peer(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
  }
  // A StateChanged from `from`, then a ping from there: when the ping is heard, the watch has
  // had the signal.
  void Send(const QDBusConnection& from, const QVariant& state) {
    QDBusMessage changed = QDBusMessage::createSignal(kPath, kName, QStringLiteral("StateChanged"));
    changed << state;
    ASSERT_TRUE(from.send(changed));
    // The ping has to leave on the same connection: D-Bus keeps the order of messages from one
    // sender, not between two.
    Sync(from);
  }
  void Sync(const QDBusConnection& from) {
    // Taken before sending, so that pings of earlier calls cannot end the wait.
    const int before = pings.heard;
    ASSERT_TRUE(from.send(QDBusMessage::createSignal(
        QStringLiteral("/test"), QStringLiteral("test.Sync"), QStringLiteral("Ping"))));
    ASSERT_TRUE(test::Pump([&] { return pings.heard > before; }));
  }
  // A watch of NetworkManager that has had the service's first answer.
  std::unique_ptr<Watch> Watching(const QDBusConnection& bus) {
    auto watch = std::make_unique<Watch>(std::vector<Watch::Source>{Watch::Source::NetworkManager});
    EXPECT_EQ(watch->source(), Watch::Source::NetworkManager);
    watch->setOnBack([this] { ++backs; });
    EXPECT_TRUE(test::Pump([&] { return service.asked > 0; }));
    // A counted read only shows that the question arrived. The reply leaves on this connection
    // ahead of the ping, so hearing the ping means the reply is in.
    Sync(bus);
    return watch;
  }

  FakeNetworkManager service;
  Pings pings;
  int backs = 0;
};

TEST_F(NetworkManagerOnTheBus, ARiseBeyondTheLocalLinkIsBack) {
  QDBusConnection bus = StartService();
  const auto watch = Watching(bus);
  struct Step {
    uint state;
    // The running total after the step, not the step's own share.
    int backs;
    const char* what;
  };
  // The steps build on each other. From 40 to 70 makes 1, 50 adds nothing, then 60 and 70 each add
  // one. 12345 adds nothing and does not rank above 60, since the 60 after it still counts as a
  // rise to 4.
  const Step steps[] = {
      {70, 0, "connected as at the start"},
      {20, 0, "disconnected"},
      {40, 0, "connecting"},
      {70, 1, "connected again"},
      {20, 1, "disconnected"},
      {50, 1, "the local link only"},
      {60, 2, "a site"},
      {70, 3, "the Internet after a site"},
      {30, 3, "disconnecting"},
      {12345, 3, "a state it never had"},
      {60, 4, "a site after that"},
  };
  for (const Step& s : steps) {
    Send(bus, QVariant::fromValue(s.state));
    EXPECT_EQ(backs, s.backs) << s.what;
  }
}

TEST_F(NetworkManagerOnTheBus, OnlyTheServiceIsHeardAndOnlyItsStateSignal) {
  // Starting low makes a 70 a rise; from 70, the zero counts below would prove nothing.
  service.state = 20;
  QDBusConnection bus = StartService();
  const auto watch = Watching(bus);
  Send(Peer(QStringLiteral("other")), QVariant::fromValue(uint{70}));
  EXPECT_EQ(backs, 0) << "another peer of the bus";
  Send(bus, QStringLiteral("70"));
  EXPECT_EQ(backs, 0) << "a state that is no number";
  // The same value from the service counts, so neither message before it had moved the watch's
  // state.
  Send(bus, QVariant::fromValue(uint{70}));
  EXPECT_EQ(backs, 1);
  watch->setOnBack(nullptr);
  Send(bus, QVariant::fromValue(uint{20}));
  Send(bus, QVariant::fromValue(uint{70}));
  EXPECT_EQ(backs, 1) << "nobody to tell";
}

TEST_F(NetworkManagerOnTheBus, WithoutTheServiceTheDefaultRoutesAreWatched) {
  test::TempDir dir;
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
  dir.write("route", header + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n");
  // No service is started here, so the first source in the list is unavailable and the second is
  // taken.
  Watch watch({Watch::Source::NetworkManager, Watch::Source::Routes}, dir.file("route"));
  ASSERT_EQ(watch.source(), Watch::Source::Routes);
  watch.setOnBack([this] { ++backs; });
  watch.poll();
  EXPECT_EQ(backs, 0);
  // Destination and mask are now zero, which makes this a default route; the earlier row had
  // neither.
  dir.write("route", header + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n");
  watch.poll();
  // The table is unchanged since the last poll, so the total stays 1.
  watch.poll();
  EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace zorvik

#include "test_qt_netwatch.moc"

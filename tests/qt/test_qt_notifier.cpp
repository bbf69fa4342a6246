// SPDX-License-Identifier: MIT
// The notifications over D-Bus, against a notification service of the test's own on the
// session bus that notifier_session.sh starts (dbus-run-session).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include "fakenotifications.h"
#include "pump.h"
#include "qt/qtnotifier.h"

namespace zorvik {
namespace {

TEST(QtNotifierSession, SavedFilesAndNoticesReachTheService) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    GTEST_SKIP() << "no session bus (run through notifier_session.sh)";
  int argc = 1;
  char name[] = "test_qt_notifier";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  // The service on a connection of its own, as another process would hold it.
  QDBusConnection bus =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"));
  test::FakeNotifications service;
  ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                 QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

  qt::QtNotifier notifier(nullptr);
  notifier.fileSaved("tool (2).zip", "/home/me/downloads");
  notifier.notify("Zorvik", "The mailbox cannot be read: no connection");
  ASSERT_TRUE(test::Pump([&] { return service.calls.size() == 2; }));
  EXPECT_EQ(service.calls.at(0).toStdString(),
            "File received: tool (2).zip | Saved in /home/me/downloads | open,Open Folder");
  EXPECT_EQ(service.calls.at(1).toStdString(),
            "Zorvik | The mailbox cannot be read: no connection | ");
}

}  // namespace
}  // namespace zorvik

// SPDX-License-Identifier: MIT
// zorvik-test-notifications RECORD: the fake notification service on the session bus for
// the whole-program tests; appends each notification to RECORD and prints READY once it
// holds the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>

#include "fakenotifications.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: zorvik-test-notifications RECORD\n", stderr);
    return 2;
  }
  zorvik::test::FakeNotifications service(QString::fromLocal8Bit(argv[1]));
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fputs("zorvik-test-notifications: the name is taken or there is no session bus\n", stderr);
    return 1;
  }
  std::puts("READY");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

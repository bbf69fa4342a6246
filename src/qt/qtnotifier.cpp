// SPDX-License-Identifier: MIT
#include "qt/qtnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVariantMap>

namespace zorvik::qt {

namespace {

// Sends notifications to the desktop's service over the session bus without waiting for it. Both
// public methods go through show(), whose reply handler either remembers the folder under the id
// the service gave or falls back to the tray icon. A later click comes back as a signal with that
// id, which onActionInvoked looks up to open the folder.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kWaitMs = 2000;

}  // namespace

QtNotifier::QtNotifier(QSystemTrayIcon* tray, QObject* parent) : QObject(parent), tray_(tray) {
  QDBusConnection::sessionBus().connect(kService, kPath, kService, QStringLiteral("ActionInvoked"),
                                        this, SLOT(onActionInvoked(uint, QString)));
}

void QtNotifier::show(const QString& summary, const QString& body, const QString& folder) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // The list holds pairs of key and label: "open" is what comes back in the signal, "Open Folder"
  // is what the user sees.
  const QStringList actions =
      folder.isEmpty() ? QStringList{}
                       : QStringList{QStringLiteral("open"), QStringLiteral("Open Folder")};
  // The 0 replaces no earlier notification, and the final -1 leaves the display time to the
  // service.
  call << QStringLiteral("Zorvik") << uint{0} << QStringLiteral("zorvik") << summary << body
       << actions << QVariantMap{} << -1;
  // Answered later: the window never waits for the service.
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kWaitMs), this);
  // The texts are captured by value because the reply arrives after show() has returned.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, summary, body, folder](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isValid()) {
              if (!folder.isEmpty()) folders_[reply.value()] = folder;
            } else if (tray_) {
              // Reached on an error or when no reply came within kWaitMs; without a tray icon the
              // message is dropped.
              tray_->showMessage(summary, body);
            }
            w->deleteLater();
          });
}

void QtNotifier::fileSaved(const std::string& name, const std::string& folder) {
  const QString dir = QString::fromStdString(folder);
  show(QStringLiteral("File received: ") + QString::fromStdString(name),
       QStringLiteral("Saved in ") + dir, dir);
}

void QtNotifier::notify(const std::string& title, const std::string& body) {
  show(QString::fromStdString(title), QString::fromStdString(body), {});
}

void QtNotifier::onActionInvoked(uint id, const QString& action) {
  const auto found = folders_.find(id);
  // The signal also reports clicks on other programs' notifications; their ids are normally not in
  // the map and are ignored.
  if (found == folders_.end() || action != QStringLiteral("open")) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(found->second));
}

}  // namespace zorvik::qt

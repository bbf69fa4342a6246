// SPDX-License-Identifier: MIT
#include "qt/traymenu.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

#include "app/program.h"
#include "core/context.h"
#include "diag/error.h"

namespace zorvik::qt {

namespace {

// Decides whether the desktop's tray draws menus itself, and builds the menu such a tray shows.
// Each chosen entry is queued, then goes through program_.Event under a component name to a
// handler of the main window, the dispatcher or the program. The checked and greyed states are
// copies of program state: refresh takes them at construction, at each opening and after four of
// the six handlers.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

bool StatusNotifierTrayPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusConnectionInterface* names = bus.interface();
  if (!names || !names->isServiceRegistered(kWatcherService)) return false;
  // Read through the watcher's introspected interface, as Qt reads it when it picks the kind
  // of tray icon: both must come to the same answer.
  QDBusInterface watcher(kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
                         bus);
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

TrayMenu::TrayMenu(Program& program, QWidget* parent) : QMenu(parent), program_(program) {
  addEntry(QStringLiteral("&Open Zorvik"), &TrayMenu::openClicked);
  enabled_ = addEntry(QStringLiteral("&Enabled"), &TrayMenu::enabledClicked);
  enabled_->setCheckable(true);
  sendQueue_ = addEntry(QStringLiteral("&Send Queue"), &TrayMenu::sendQueueClicked);
  addEntry(QStringLiteral("Check &Mail"), &TrayMenu::checkMailClicked);
  addEntry(QStringLiteral("&UUDecoder..."), &TrayMenu::decoderClicked);
  addEntry(QStringLiteral("&Help"), &TrayMenu::helpClicked);
  addSeparator();
  addEntry(QStringLiteral("&Unload"), &TrayMenu::unloadClicked);
  connect(this, &QMenu::aboutToShow, this, &TrayMenu::refresh);
  refresh();
}

QAction* TrayMenu::addEntry(const QString& text, void (TrayMenu::*handler)()) {
  QAction* action = addAction(text);
  connect(action, &QAction::triggered, this, handler, Qt::QueuedConnection);
  return action;
}

void TrayMenu::refresh() {
  // A checkable entry checks itself when chosen; the program's state says what it is.
  enabled_->setChecked(!program_.ctx().NotEnabled);
  sendQueue_->setEnabled(!program_.core().lists().queue.empty());
}

void TrayMenu::openClicked() {
  program_.onTrayClick(TrayClick::RightClick);
  refresh();
}

void TrayMenu::enabledClicked() {
  program_.onTrayClick(TrayClick::Click);
  refresh();
}

void TrayMenu::sendQueueClicked() {
  program_.Event(kSettingsWindowPlace, [this] { program_.pages().onSendQueue(); });
  refresh();
}

void TrayMenu::checkMailClicked() {
  program_.CheckMail();
  refresh();
}

void TrayMenu::decoderClicked() {
  program_.Event(kSettingsWindowPlace, [this] { program_.onJoiner(); });
  refresh();
}

void TrayMenu::helpClicked() {
  program_.Event(kSettingsWindowPlace, [this] { program_.props().onHelp(); });
}

void TrayMenu::unloadClicked() {
  program_.Event(kSettingsWindowPlace, [this] { program_.props().onUnload(); });
}

}  // namespace zorvik::qt

// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

#include "app/startup.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "qt/qtclipboard.h"
#include "qt/qtclock.h"
#include "qt/qtdialogs.h"
#include "qt/qtwindows.h"
#include "qt/signals.h"
#include "qt/trayicon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zorvik"));
  QApplication::setQuitOnLastWindowClosed(false);
  zorvik::qt::InstallQuitOnSignals();

  zorvik::qt::QtClock clock;
  zorvik::qt::QtDialogs dialogs;
  zorvik::qt::TrayIcon tray;
  zorvik::qt::QtWindows windows;
  zorvik::qt::QtApplication application;
  zorvik::qt::QtProcess process;
  zorvik::qt::QtClipboard clipboard;

  zorvik::Context ctx;
  ctx.ports.clock = &clock;
  ctx.ports.dialogs = &dialogs;
  ctx.ports.taskIcon = &tray;
  ctx.ports.windows = &windows;
  ctx.ports.app = &application;
  ctx.ports.process = &process;
  ctx.ports.clipboard = &clipboard;
  // Symlinks resolved, so data is found beside the real binary.
  ctx.ProgramFile =
      QFileInfo(QApplication::applicationFilePath()).canonicalFilePath().toStdString();
  for (int i = 1; i < QApplication::arguments().size(); ++i)
    ctx.Args.push_back(QApplication::arguments().at(i).toStdString());
  ctx.ProgramDir = zorvik::ProgramDirOf(ctx.ProgramFile);
  ctx.SettingsDir = zorvik::SettingsDirectory();

  zorvik::Guarded(ctx, "TApplication", [&] { zorvik::WriteDebugLog(ctx, "Started Zorvik"); });

  tray.setToolTip("Zorvik");
  tray.setBright(true);
  tray.setActive(true);

  const int rc = QApplication::exec();
  return rc;
}

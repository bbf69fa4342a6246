// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/startup.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "posix/filesize.h"
#include "qt/instance.h"
#include "qt/localelayout.h"
#include "qt/mainwindow.h"
#include "qt/process.h"
#include "qt/qtclipboard.h"
#include "qt/qtdesktop.h"
#include "qt/qtdialogs.h"
#include "qt/qtkeyring.h"
#include "qt/qtnetwatch.h"
#include "qt/qtnotifier.h"
#include "qt/qtsocket.h"
#include "qt/qtwindows.h"
#include "qt/signals.h"
#include "qt/trayicon.h"
#include "qt/traymenu.h"
#include "qt/wlclipboard.h"

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Qt would abort with advice about reinstalling; a tray program without a display only needs
// to say which variable it missed. A platform the user chose (offscreen, vnc) needs neither.
bool HasDisplay(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
      std::strncmp(platform, "wayland", 7) != 0)
    return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  zorvik::posix::CatchFileSizeSignal();
  // The program's own arguments, as bytes and before Qt takes the options it knows.
  std::vector<std::string> args(argv + 1, argv + argc);
  const QString startedAs = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();

  if (!HasDisplay(argc, argv)) {
    std::fputs("zorvik: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set)\n", stderr);
    return 1;
  }
  // Before Qt starts: without a watch of its own on Wayland, the program goes through XWayland.
  const zorvik::qt::ClipboardChoice clipboardChoice = zorvik::qt::ChooseClipboard(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zorvik"));
  QApplication::setQuitOnLastWindowClosed(false);
  // Early, so that no signal finds the default action; it is heard in the event loop only,
  // when the program is there to end.
  std::function<void()> endNow = [] { QCoreApplication::quit(); };
  zorvik::qt::InstallQuitOnSignals([&] { endNow(); });

  zorvik::Context ctx;
  // Symlinks resolved, so data is found beside the real binary.
  ctx.ProgramFile =
      QFileInfo(QApplication::applicationFilePath()).canonicalFilePath().toStdString();
  ctx.Args = args;
  // Installed, the per-user folder (seeded from the installed data); ProgramFile stays the
  // executable, so a restart starts the installed program.
  const zorvik::ProgramFolder folder = zorvik::ProgramDirectory(ctx.ProgramFile);
  for (const std::string& problem : folder.problems)
    std::fprintf(stderr, "zorvik: %s\n", problem.c_str());
  ctx.ProgramDir = folder.dir;
  ctx.ProgramDirPerUser = folder.perUser;
  ctx.SettingsDir = zorvik::SettingsDirectory();

  zorvik::qt::LocaleClock clock;
  ctx.ports.clock = &clock;

  QString runtimeProblem;
  const QString runtime = zorvik::qt::RuntimeFolder(&runtimeProblem);
  if (runtime.isEmpty()) {
    // Without a folder of our own another local user could hold the lock: say so and end.
    const QString text = QStringLiteral("Zorvik cannot start: ") + runtimeProblem + u'.';
    std::fprintf(stderr, "zorvik: %s\n", text.toLocal8Bit().constData());
    QMessageBox::critical(nullptr, QStringLiteral("Zorvik"), text);
    return 1;
  }
  zorvik::qt::SingleInstance instance(startedAs.isEmpty() ? QStringLiteral("zorvik") : startedAs,
                                      runtime);
  const bool otherCopyRunning = !instance.take();
  zorvik::Guarded(ctx, zorvik::kApplicationPlace,
                  [&] { zorvik::WriteDebugLog(ctx, "Started Zorvik"); });
  if (zorvik::DecideInstance(ctx, otherCopyRunning) == zorvik::InstanceDecision::EndNow) {
    instance.askToShow();
    return 0;
  }
  // A copy that is handing over to us frees the lock before it starts us; wait for it.
  if (!instance.held()) instance.take(10000);

  zorvik::qt::QtDialogs dialogs;
  zorvik::qt::TrayIcon tray;
  zorvik::qt::QtWindows windows;
  zorvik::qt::QtApplication application;
  zorvik::qt::PosixProcess process;
  std::unique_ptr<zorvik::qt::WlClipboard> wlClipboard;
  std::unique_ptr<zorvik::qt::QtClipboard> qtClipboard;
  if (clipboardChoice.watch)
    wlClipboard = std::make_unique<zorvik::qt::WlClipboard>(*clipboardChoice.watch);
  else
    qtClipboard = std::make_unique<zorvik::qt::QtClipboard>();
  ctx.ports.dialogs = &dialogs;
  ctx.ports.taskIcon = &tray;
  ctx.ports.windows = &windows;
  ctx.ports.app = &application;
  ctx.ports.process = &process;
  ctx.ports.clipboard = wlClipboard ? static_cast<zorvik::Clipboard*>(wlClipboard.get())
                                    : static_cast<zorvik::Clipboard*>(qtClipboard.get());
  zorvik::qt::QtKeyring keyring;
  ctx.ports.keyring = &keyring;
  zorvik::qt::QtNotifier notifier(&tray.icon());
  ctx.ports.notifier = &notifier;
  zorvik::qt::QtNetworkWatch network;
  ctx.ports.network = &network;
  zorvik::qt::QtDesktop desktop;
  ctx.ports.desktop = &desktop;

  zorvik::qt::QtSocket socket;
  zorvik::qt::QtSocket mailSocket;  // the mailbox's: a request may go out during a check
  // IDLE's, kept open between the checks; each tick looks at it without waiting, so no
  // handler sits in a wait for minutes with the window's events nested inside it. Before the
  // program, which talks over them until its end.
  zorvik::qt::QtSocket idleSocket;
  zorvik::Program program(ctx, socket, {[&] { instance.release(); }, [&] { instance.take(); }});
  program.SetMailboxSocket(&mailSocket, &idleSocket);
  windows.attachProgram(&program);
  // Built when first shown: a start that keeps it hidden pays for none of its widgets.
  std::unique_ptr<zorvik::qt::MainWindow> window;
  windows.setMainFactory([&]() -> QWidget* {
    window = std::make_unique<zorvik::qt::MainWindow>(program, windows);
    return window.get();
  });

  // A StatusNotifier tray turns clicks into the icon's menu; an XEmbed tray hands them to us.
  zorvik::qt::TrayMenu trayMenu(program);
  if (zorvik::qt::StatusNotifierTrayPresent()) tray.icon().setContextMenu(&trayMenu);
  tray.setToolTip("Zorvik");
  tray.setBright(true);
  tray.setActive(true);
  QObject::connect(&tray.icon(), &QSystemTrayIcon::activated, [&](auto reason) {
    switch (reason) {
      case QSystemTrayIcon::Trigger:
        program.onTrayClick(zorvik::TrayClick::Click);
        break;
      case QSystemTrayIcon::DoubleClick:
        program.onTrayClick(zorvik::TrayClick::DoubleClick);
        break;
      case QSystemTrayIcon::Context:
        program.onTrayClick(zorvik::TrayClick::RightClick);
        break;
      default:
        break;
    }
  });
  bool toldUnwatched = false;
  auto tellUnwatched = [&](const std::string& why) {
    if (toldUnwatched) return;
    toldUnwatched = true;
    program.Event(zorvik::kSettingsWindowPlace,
                  [&] { zorvik::qt::TellClipboardUnwatched(ctx, why); });
  };
  if (wlClipboard) {
    wlClipboard->onChange = [&] { program.ClipboardChanged(); };
    wlClipboard->onWatchLost = [&] { tellUnwatched("the watch (wl-paste) ended"); };
    wlClipboard->start();
  } else {
    qtClipboard->onChange = [&] { program.ClipboardChanged(); };
  }
  instance.listen(
      [&] { program.Event(zorvik::kSettingsWindowPlace, [&] { program.ShowMainWindow(); }); });

  QTimer tick;
  tick.setInterval(6000);
  QObject::connect(&tick, &QTimer::timeout,
                   [&] { program.Event(zorvik::kSettingsWindowPlace, [&] { program.onTick(); }); });
  tick.start();

  // A signal or the end of the desktop session may come while a question is open, and a
  // question asked after it would hold the end up: the destruction steps run now, then the
  // process ends.
  endNow = [&] {
    program.Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
  };
  QObject::connect(&app, &QGuiApplication::commitDataRequest, [&](QSessionManager&) { endNow(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { program.Shutdown(); });

  // Inside the event loop, so that a quit asked for during the start-up questions is heard.
  QTimer::singleShot(0, &app, [&] {
    program.Start();
    if (clipboardChoice.wayland && !clipboardChoice.watch) tellUnwatched(clipboardChoice.noWatch);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      program.Event(zorvik::kSettingsWindowPlace, [&] {
        zorvik::WriteDebugLog(ctx, "No system tray found");
        zorvik::MessageBoxByKind(ctx,
                                 "No system tray was found on this desktop, so Zorvik shows its "
                                 "window instead. Start Zorvik again to bring the window back; "
                                 "Unload ends it.",
                                 zorvik::IconKind::Information, zorvik::kButtonsOk);
        program.ShowMainWindow();
      });
    }
  });

  const int rc = QApplication::exec();
  program.Shutdown();
  return rc;
}

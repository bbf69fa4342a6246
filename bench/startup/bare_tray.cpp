// SPDX-License-Identifier: MIT
// The floor for the start-up timing: a Qt program that shows a tray icon and waits, nothing
// else. Once its event loop runs it appends "ready" to the file named by its argument.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::darkGreen);
  QSystemTrayIcon tray{QIcon(pixmap)};
  tray.setToolTip(QStringLiteral("bare tray"));
  tray.show();
  const QString readyFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  QTimer::singleShot(0, &app, [&] {
    QFile f(readyFile);
    if (!readyFile.isEmpty() && f.open(QIODevice::Append)) f.write("ready\n");
  });
  return QApplication::exec();
}

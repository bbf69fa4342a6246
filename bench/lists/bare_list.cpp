// SPDX-License-Identifier: MIT
// The floor for the main window's memory with a long list: a window with a bare QListView over
// a QStringListModel holding the lines of the file named by its first argument. Once its event
// loop runs with the window shown it appends "ready" to the file named by its second argument.
#include <QApplication>
#include <QFile>
#include <QListView>
#include <QStringListModel>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  QStringList lines;
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (in.open(QIODevice::ReadOnly)) {
    while (!in.atEnd()) {
      QByteArray line = in.readLine();
      while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
      lines << QString::fromUtf8(line);
    }
  }
  QStringListModel model(lines);
  lines.clear();
  QListView view;
  view.setUniformItemSizes(true);
  view.setModel(&model);
  view.resize(640, 480);
  view.show();
  const QString readyFile = QString::fromLocal8Bit(argv[2]);
  QTimer::singleShot(0, &app, [&] {
    QFile f(readyFile);
    if (f.open(QIODevice::Append)) f.write("ready\n");
  });
  return QApplication::exec();
}

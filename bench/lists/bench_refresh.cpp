// SPDX-License-Identifier: MIT
// One keystroke in the main window's URL box, offscreen, with no lines in the lists and with
// 1e6 lines in the hot list, the history and the queue: the empty lists are the floor. The
// window runs over the whole program with the tests' fake ports.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/program.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "qt/mainwindow.h"
#include "qt/qtwindows.h"

namespace {

void WriteLines(const std::string& path, std::size_t count, const std::string& head) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; i < count; ++i)
    f << head << i << ".html -> http://www.example.com/pages/" << i << ".html\r\n";
}

void Key(QWidget* w, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

void BM_Keystroke(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  zorvik::test::FakeEnv env;
  zorvik::test::CopyShippedData(env.dir.path());
  env.dir.write("config/ZORVIK.INI",
                "[General]\r\nEmail=me@example.net\r\nNewsLetterRequest=3\r\nTipEnabled=0\r\n"
                "[Servers]\r\nSMTP=smtp.example.net\r\n");
  WriteLines(env.dir.file("HotList.Dat"), lines, "Page ");
  WriteLines(env.dir.file("History.Dat"), lines, "http://h.example/");
  WriteLines(env.dir.file("Queue.Dat"), lines, "http://q.example/");
  zorvik::qt::QtWindows windows;
  zorvik::test::FakeSocket socket;
  env.ctx.ports.windows = &windows;
  auto program = std::make_unique<zorvik::Program>(env.ctx, socket);
  auto window = std::make_unique<zorvik::qt::MainWindow>(*program, windows);
  program->Start();
  program->onTrayClick(zorvik::TrayClick::RightClick);
  QApplication::processEvents();
  auto* url = window->findChild<QLineEdit*>(QStringLiteral("txtURL"));
  if (!url) {
    state.SkipWithError("no URL box");
    return;
  }
  url->setFocus();
  bool typed = false;
  for (auto _ : state) {
    // A letter, then its removal: the box stays short, every key a refresh.
    if (typed)
      Key(url, Qt::Key_Backspace, {});
    else
      Key(url, Qt::Key_A, QStringLiteral("a"));
    typed = !typed;
  }
  window.reset();
  program.reset();
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::setenv("ZORVIK_SOURCE_DIR", ZORVIK_BENCH_SOURCE_DIR,
           0);  // where the fakes find the shipped data
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

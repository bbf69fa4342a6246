// SPDX-License-Identifier: MIT
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>

namespace zorvik::test {

// Lets events run until done() holds; false when ms passed first.
template <typename Pred>
bool Pump(Pred done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace zorvik::test

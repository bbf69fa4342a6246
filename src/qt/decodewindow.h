// SPDX-License-Identifier: MIT
#pragma once
#include <memory>

#include "platform/windows.h"

class QDialog;
class QLabel;
class QPushButton;

namespace zorvik {
class Program;
}

namespace zorvik::qt {

// "Zorvik - UUDecoder" over a PartJoiner: shows the form's controls and hands each press to
// the form's handler of the same name, as an event of the program. Esc and the close box are
// Cancel; F1 opens its help.
class QtDecodeWindow final : public DecodeWindow {
 public:
  QtDecodeWindow(Program& program, PartJoiner& form);
  ~QtDecodeWindow() override;
  QtDecodeWindow(const QtDecodeWindow&) = delete;
  QtDecodeWindow& operator=(const QtDecodeWindow&) = delete;

  void showModal() override;
  void close() override;
  // Paints at once: the joiner calls it in the middle of its work, where no other event may
  // run.
  void stateChanged() override;

 private:
  template <typename Handler>
  void run(Handler handler);

  Program& program_;
  PartJoiner& form_;
  std::unique_ptr<QDialog> dialog_;
  QLabel* intro_ = nullptr;
  QLabel* part_ = nullptr;
  QLabel* instruct_ = nullptr;
  QPushButton* help_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool busy_ = false;
};

}  // namespace zorvik::qt

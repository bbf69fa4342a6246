// SPDX-License-Identifier: MIT
#pragma once
#include <memory>

#include "platform/windows.h"

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

namespace zorvik {
class Program;
}

namespace zorvik::qt {

// "Zorvik - Tip of the Day" over a TipViewer: shows the form's controls and hands each press
// to the form's handler of the same name, as an event of the program. Ok is the default and
// the cancel button, so Enter, Esc and the close box all end it as Ok does.
class QtTipWindow final : public TipWindow {
 public:
  QtTipWindow(Program& program, TipViewer& form);
  ~QtTipWindow() override;
  QtTipWindow(const QtTipWindow&) = delete;
  QtTipWindow& operator=(const QtTipWindow&) = delete;

  void showModal() override;
  void close() override;
  void stateChanged() override;

 private:
  template <typename Handler>
  void run(Handler handler);

  Program& program_;
  TipViewer& form_;
  std::unique_ptr<QDialog> dialog_;
  QLabel* text_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* help_ = nullptr;
  QCheckBox* showTips_ = nullptr;
};

}  // namespace zorvik::qt

// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/controls.h"

namespace zorvik {

struct Context;
class TipWindow;

inline constexpr const char* TipsFileName = "tips.dat";

// One line of tips.dat: the help topic before the first comma (0 when it is none, or not a
// whole number), the text after it. A line without a comma is all text.
struct Tip {
  int helpContext = 0;
  std::string text;
};
Tip ParseTipLine(const std::string& line);

// Writes TipNumber and TipEnabled to the settings and ticks the main window's box to match.
using SaveTipStateFn = std::function<void()>;

// The tip window's controls as plain state.
struct TipViewerState {
  LabelControl tipText;                // the tip
  ButtonControl okButton{true, true};  // "&Ok": Enter and Esc both press it
  ButtonControl nextButton;
  ButtonControl previousButton;
  ButtonControl helpButton;
  CheckControl showTipsBox;  // "Show these tips"
};

// The tip window, system side. Every handler that moves TipNumber or changes TipEnabled
// stores both at once through the save function; a refused write is thrown to the caller.
class TipViewer : public TipViewerState {
 public:
  // Prepares a new window: the box from TipEnabled, the lines of tips.dat (none when it is
  // missing), then Next, so it shows the tip after the one shown last.
  TipViewer(Context& ctx, SaveTipStateFn saveTipState);
  ~TipViewer();
  TipViewer(const TipViewer&) = delete;
  TipViewer& operator=(const TipViewer&) = delete;

  // Shows the window modally until Ok or Help closes it; it is gone afterwards. Without a
  // tip window (no Windows port, or one that shows no tips) it returns at once.
  void ShowModal();

  void onNext();
  void onPrevious();
  // Opens the tip's help topic, then closes as Ok does.
  void onHelp();
  void onOk();
  void onShowTipsClicked();

  const std::vector<std::string>& TipLines() const { return lines_; }
  int TipHelpContext() const { return helpContext_; }

 private:
  // The tip at TipNumber into the controls.
  void ShowTipAt();
  void Close();
  void StateChanged();

  Context& ctx_;
  SaveTipStateFn save_;
  std::vector<std::string> lines_;
  int helpContext_ = 0;
  std::unique_ptr<TipWindow> view_;
};

// The tip of the day for the whole run: at most one tip window on show.
class TipOfTheDay {
 public:
  TipOfTheDay(Context& ctx, SaveTipStateFn saveTipState);

  // A freshly prepared tip window, shown modally with the tray icon out of the tray meanwhile.
  // Does nothing while a tip window is on show.
  void ShowTip();
  // Prepares a tip window and shows nothing: TipNumber moves on one and is stored.
  void PrepareTip();

  bool TipShowing() const { return showing_; }

 private:
  Context& ctx_;
  SaveTipStateFn save_;
  bool showing_ = false;
};

}  // namespace zorvik

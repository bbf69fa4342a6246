// SPDX-License-Identifier: MIT
#include "tools/tip.h"

#include <utility>

#include "core/context.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "records/records.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

// Only the first comma splits: "12,Copy, then paste" gives help context 12 and "Copy, then paste".
// A line without a comma gets context 0, which turns the help button off in ShowTipAt.
Tip ParseTipLine(const std::string& line) {
  const auto comma = line.find(',');
  if (comma == std::string::npos) return {0, line};
  return {SafeStrToInt(line.substr(0, comma)), line.substr(comma + 1)};
}

TipViewer::TipViewer(Context& ctx, SaveTipStateFn saveTipState)
    : ctx_(ctx), save_(std::move(saveTipState)) {
  if (ctx_.settings.tipEnabled) showTipsBox.checked = true;
  lines_ = SplitListLines(ReadFileString(FindFileNoCase(ctx_.ProgramDir, TipsFileName)));
  // Needs lines_ filled. Creating a viewer therefore already moves the stored number on and saves
  // it, before any window exists.
  onNext();
}

TipViewer::~TipViewer() = default;

void TipViewer::ShowModal() {
  if (!ctx_.ports.windows) return;
  view_ = ctx_.ports.windows->createTips(*this);
  if (!view_) return;
  // Clears view_ even when showModal throws, so Close and StateChanged do not reach a window that
  // is done with.
  struct Gone {
    std::unique_ptr<TipWindow>& view;
    ~Gone() { view.reset(); }
  } gone{view_};
  view_->showModal();
}

void TipViewer::onNext() {
  const int count = static_cast<int>(lines_.size());
  // Also where a shorter tips.dat or a hand-edited setting left it outside the list.
  if (ctx_.settings.tipNumber >= 0 && ctx_.settings.tipNumber < count - 1)
    ++ctx_.settings.tipNumber;
  else
    ctx_.settings.tipNumber = 0;
  if (save_) save_();
  ShowTipAt();
}

void TipViewer::onPrevious() {
  const int count = static_cast<int>(lines_.size());
  // From the first tip, or from a number outside the list, it goes to the last one.
  if (ctx_.settings.tipNumber > 0 && ctx_.settings.tipNumber < count)
    --ctx_.settings.tipNumber;
  else
    ctx_.settings.tipNumber = count > 0 ? count - 1 : 0;
  if (save_) save_();
  ShowTipAt();
}

void TipViewer::ShowTipAt() {
  Tip tip;
  // With no tip at that number the default Tip is shown.
  if (ctx_.settings.tipNumber >= 0 && ctx_.settings.tipNumber < static_cast<int>(lines_.size()))
    tip = ParseTipLine(lines_[static_cast<std::size_t>(ctx_.settings.tipNumber)]);
  tipText.caption = tip.text;
  helpContext_ = tip.helpContext;
  helpButton.enabled = helpContext_ != 0;
  StateChanged();
}

void TipViewer::onHelp() {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->showHelp(helpContext_);
  Close();
}

void TipViewer::onOk() { Close(); }

void TipViewer::onShowTipsClicked() {
  ctx_.settings.tipEnabled = showTipsBox.checked;
  if (save_) save_();
}

void TipViewer::Close() {
  if (view_) view_->close();
}

void TipViewer::StateChanged() {
  if (view_) view_->stateChanged();
}

TipOfTheDay::TipOfTheDay(Context& ctx, SaveTipStateFn saveTipState)
    : ctx_(ctx), save_(std::move(saveTipState)) {}

void TipOfTheDay::ShowTip() {
  // A call that comes while the tip window is still open does nothing.
  if (showing_) return;
  showing_ = true;
  // Whatever the window meets, the icon comes back and the next tip may show.
  struct Restore {
    // Declared before form, so it is destroyed after it: the viewer is gone before the icon
    // returns. iconOut stays false if creating the viewer throws, and the icon is then left alone.
    TipOfTheDay& self;
    bool iconOut = false;
    ~Restore() {
      if (iconOut && self.ctx_.ports.taskIcon) self.ctx_.ports.taskIcon->setActive(true);
      self.showing_ = false;
    }
  } restore{*this};
  TipViewer form(ctx_, save_);
  if (ctx_.ports.taskIcon) {
    ctx_.ports.taskIcon->setActive(false);
    restore.iconOut = true;
  }
  form.ShowModal();
}

// The viewer is created only for what its constructor does: the next tip is chosen and saved, and
// nothing is shown.
void TipOfTheDay::PrepareTip() { TipViewer form(ctx_, save_); }

}  // namespace zorvik

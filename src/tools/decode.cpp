// SPDX-License-Identifier: MIT
#include "tools/decode.h"

#include "core/context.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/windows.h"

namespace zorvik {

namespace {

// Drives the joining of a file from parts copied one by one. A press of Next takes the clipboard's
// text to the engine, which judges the part; the verdict becomes a dialog, a label and a
// NextOutcome. When the series is complete, the files are saved before the window closes. The
// engine holds the collected parts, while this class holds the window pointer, the folder and the
// list of saved paths.
constexpr int kPartWarningHelp = 9005;

}  // namespace

PartJoiner::PartJoiner(Context& ctx, DecodeWindow* window, std::string downloads)
    : ctx_(ctx), window_(window), downloads_(std::move(downloads)), engine_(ctx) {
  partLabel.caption = "Part 1";
  // A large file is joined straight into the folder it is saved in.
  engine_.spoolInto(downloads_);
  // The callback captures this, so the joiner must stay at one address; its deleted copy
  // operations see to that.
  engine_.onStep = [this](JoinStep step) {
    partLabel.caption =
        step == JoinStep::Joining ? "Joining and cleaning up parts" : "Processing File";
    stateChanged();
  };
}

void PartJoiner::stateChanged() {
  if (window_) window_->stateChanged();
}

void PartJoiner::onCreate() {
  engine_.startAgain();
  ShowExpectedPart();
}

void PartJoiner::ShowExpectedPart() {
  partLabel.caption = "Part " + std::to_string(engine_.expectedPart());
  if (ctx_.ports.clipboard) ctx_.ports.clipboard->clear();
  stateChanged();
}

bool PartJoiner::PartNumberIgnored() {
  // Help shows its topic and leaves the box open; closing the box is taken as Ignore.
  return TopmostMessageDlg(
             ctx_, PartNumberWarningText(engine_.expectedPart(), engine_.refusedSubject()),
             DlgType::Warning, mbRetry | mbIgnore | mbHelp, false, kPartWarningHelp) != mrRetry;
}

NextOutcome PartJoiner::onNext() {
  return Next(ctx_.ports.clipboard ? ctx_.ports.clipboard->text() : std::string());
}

NextOutcome PartJoiner::Next(std::string text) { return Next(PartText::Own(std::move(text))); }

// Each way out except a refusal runs ShowExpectedPart, which empties the clipboard. After a
// refusal the label and clipboard stay as they were, but Saved is already empty.
NextOutcome PartJoiner::Next(PartText part) {
  Saved.clear();
  NextOutcome outcome;
  try {
    PartOutcome taken = engine_.take(part);
    if (taken == PartOutcome::OtherPartNumber) {
      // Refused, the part is as if it had never been copied: the right one may follow.
      if (!PartNumberIgnored()) return NextOutcome::Refused;
      // The first call got a copy because the part may be needed again here; this is its last use,
      // so it is moved. The true lets the engine take it in spite of its number.
      taken = engine_.take(std::move(part), true);
    }
    outcome = Shown(taken);
  } catch (...) {
    // The label may still show a joining step, so it is put back before the error goes on to the
    // caller.
    ShowExpectedPart();
    throw;
  }
  ShowExpectedPart();
  return outcome;
}

// Only Complete leaves the switch and goes on to saving; the other cases return their outcome
// directly.
NextOutcome PartJoiner::Shown(PartOutcome taken) {
  switch (taken) {
    case PartOutcome::OtherPartNumber:
      return NextOutcome::Refused;
    case PartOutcome::BadFirstPart:
      TopmostMessageDlg(ctx_, kBadFirstPartText, DlgType::Error, mbCancel, false, 0);
      return NextOutcome::BadFirstPart;
    case PartOutcome::OtherSeries:
    case PartOutcome::NotInSeries:
      TopmostMessageDlg(ctx_,
                        taken == PartOutcome::OtherSeries ? kOtherSeriesText : kNotInSeriesText,
                        DlgType::Error, mbOK, false, 0);
      return NextOutcome::WrongPart;
    case PartOutcome::Started:
      return NextOutcome::NextPart;
    case PartOutcome::Added:
      if (ctx_.ports.dialogs) ctx_.ports.dialogs->beep();
      return NextOutcome::NextPart;
    case PartOutcome::Complete:
      break;
  }
  const NextOutcome outcome = SaveFiles();
  // A failed save keeps the window open. Next still calls stateChanged() through window_ after
  // this, so close() must not destroy the window on the spot.
  if (outcome != NextOutcome::SaveFailed && window_) window_->close();
  return outcome;
}

NextOutcome PartJoiner::SaveFiles() {
  const std::vector<std::string>& problems = engine_.problems();
  auto reportProblems = [&] {
    TopmostMessageDlg(ctx_, DecodeProblemsText(problems), DlgType::Error, mbOK, false, 0);
  };
  // With no file to save, the downloads folder is not created either.
  if (engine_.files().empty()) {
    reportProblems();
    return NextOutcome::NothingDecoded;
  }
  std::string why;
  if (!JoinEngine::MakeFolder(downloads_, &why)) {
    ReportError(ctx_, kJoinerSavePlace, why);
    return NextOutcome::SaveFailed;
  }
  // An empty path marks a file that was not saved: it is reported and kept out of Saved. The
  // notice for a saved file waits for its answer before the callback returns.
  const bool all = engine_.saveFiles(downloads_, UnnamedFileName, [this](const SavedFile& f) {
    if (f.path.empty()) {
      ReportError(ctx_, kJoinerSavePlace, f.error);
      return;
    }
    Saved.push_back(f.path);
    // Where the file went, and the way to it.
    if (TopmostMessageDlg(ctx_, "Decoded\r\n\n" + f.path, DlgType::Information, mbOK | mbOpenFolder,
                          false, 0) == mrOpenFolder)
      ShowFolder();
  });
  if (!problems.empty()) reportProblems();
  // A failed save outranks decoding problems: with both, the problems are shown but the outcome is
  // SaveFailed.
  if (!all) return NextOutcome::SaveFailed;
  return problems.empty() ? NextOutcome::Decoded : NextOutcome::PartlyDecoded;
}

void PartJoiner::ShowFolder() {
  // The message appears both when there is no dialogs port and when the port could not show the
  // folder.
  if (ctx_.ports.dialogs && ctx_.ports.dialogs->showFolder(downloads_)) return;
  TopmostMessageDlg(ctx_, "No file manager could be started to show the folder\r\n\n" + downloads_,
                    DlgType::Information, mbOK, false, 0);
}

void PartJoiner::onHelp() {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->showHelp(kHelpContext);
}

void PartJoiner::onCancel() {
  engine_.startAgain();
  if (window_) window_->close();
}

}  // namespace zorvik

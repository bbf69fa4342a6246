// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <vector>

#include "core/controls.h"
#include "tools/joined.h"
#include "tools/joinengine.h"

namespace zorvik {

struct Context;
class DecodeWindow;

// What one press of Next came to.
enum class NextOutcome {
  Refused,         // the subject names another part and the warning got Retry: nothing changed
  BadFirstPart,    // the first part has no begin line; still waiting for part 1
  NextPart,        // taken; waiting for the next part
  Decoded,         // the joined text is decoded and every file in it saved; the window closed
  PartlyDecoded,   // the whole files saved, what gave no file reported; closed
  NothingDecoded,  // the joined text held no file ("Error decoding attachment"); closed
  SaveFailed,      // a file could not be saved (reported); the window starts again at part 1
  WrongPart,       // no part of the message/partial series being joined (reported): nothing
                   // changed
};

// The joiner window's controls as plain state.
struct PartJoinerState {
  static constexpr const char* kCaption = "Zorvik - UUDecoder";
  static constexpr int kHelpContext = 21;
  LabelControl introText{
      "Use this tool to unscramble UUencoded files received from \"Bymail\" servers. Tip: Many "
      "e-mail programs have their own tools"};
  LabelControl partLabel;  // "Part " and the expected part, or what is being done
  LabelControl instructionLabel{
      "Please copy the part named above to the clipboard. In most e-mail programs: "
      "right-click, Select All, right-click, Copy."};
  ButtonControl helpButton;    // "&Help"
  ButtonControl nextButton;    // "&Next >>"
  ButtonControl cancelButton;  // "&Cancel", also Esc
};

// The part joiner's window (PartJoiner), system side: each Next takes the clipboard's text
// as the part expected into the JoinEngine, and shows what that came to: the part-number
// warning (Retry refuses the part), the errors, a notice for each file saved into the
// downloads folder (with Open Folder, which shows that folder), and what is being done. The window
// shows the state and calls the handlers; errors that are not reported here go to the caller (the
// Qt side runs every handler as an event of the Program, inside Guarded()).
//
// Nothing lets window messages run meanwhile: a clipboard change cannot reach the joined
// lines.
class PartJoiner : public PartJoinerState {
 public:
  // window may be null (nothing shown); downloads: the folder files are saved into, made
  // when missing.
  PartJoiner(Context& ctx, DecodeWindow* window, std::string downloads);
  PartJoiner(const PartJoiner&) = delete;
  PartJoiner& operator=(const PartJoiner&) = delete;

  // The window is made over the form, so it comes after it.
  void setWindow(DecodeWindow* window) { window_ = window; }

  // Prepares the window: waiting for part 1 with nothing collected.
  void onCreate();
  // Takes the clipboard's text as the part expected.
  NextOutcome onNext();
  // The same for a text in hand, as if it had been copied.
  NextOutcome Next(std::string text);
  // The same for a text kept alive by someone else (a file mapped into memory): it is not
  // copied when its line ends are CR LF already.
  NextOutcome Next(PartText part);
  void onHelp();
  // Closes the window; what was collected is discarded.
  void onCancel();

  // partLabel shows the part expected; the clipboard is emptied, so each Next needs a fresh
  // copy.
  void ShowExpectedPart();

  int expectedPart() const { return engine_.expectedPart(); }
  JoinFormat format() const { return engine_.format(); }
  const JoinedLines& joined() const { return engine_.joined(); }

  // The name for a file whose mails give it none (a Btoa file whose subject names none, a
  // MIME attachment without a name); empty: such a file is reported, not saved.
  std::string UnnamedFileName;
  // The paths of the files the last Next saved, in order.
  std::vector<std::string> Saved;

  const std::string& downloads() const { return downloads_; }

 private:
  // Asks about a part whose subject names another part: true unless the answer is Retry.
  bool PartNumberIgnored();
  // Shows what taking the part came to; a complete file is saved first.
  NextOutcome Shown(PartOutcome taken);
  NextOutcome SaveFiles();
  // The downloads folder in the desktop's file manager, or a word that it cannot be shown.
  void ShowFolder();
  void stateChanged();

  Context& ctx_;
  DecodeWindow* window_;
  std::string downloads_;
  JoinEngine engine_;
};

}  // namespace zorvik

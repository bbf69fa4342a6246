// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/controls.h"
#include "tools/joined.h"

namespace zorvik {

struct Context;
class DecodeWindow;
struct ReceivedFile;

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

// How the file being joined is written: found in its first part.
enum class JoinFormat {
  UU,           // a begin line: the parts' lines joined, cleaned and read by the message reader
  Btoa,         // "xbtoa Begin" up to a part with "xbtoa End"
  MimePartial,  // a message/partial series, in any order, until every number has come
  Mime,         // one MIME mail with its attachments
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
      "Please place the part referenced above into the Windows Clipboard. In most e-mail "
      "prograns, the sequence  Right-click, Select All, Right-click, Copy will be needed."};
  ButtonControl helpButton;    // "&Help"
  ButtonControl nextButton;    // "&Next >>"
  ButtonControl cancelButton;  // "&Cancel", also Esc
};

// The UU part joiner (PartJoiner), system side: takes a file split over several mails one
// mail at a time from the clipboard, joins the parts, drops what is no UUencoded data and
// saves the decoded files into the downloads folder. Btoa files and MIME message/partial
// series are joined too (see JoinFormat). The window shows the state and calls
// the handlers; errors that are not reported here go to the caller (the Qt side runs every
// handler inside Guarded()).
//
// Decoding runs in memory, straight from the parts as they came, and lets no window messages
// run: a clipboard change meanwhile cannot reach the joined lines.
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
  // The same for a text in hand, as if it had been copied (the command-line tool's road).
  NextOutcome Next(std::string text);
  // The same for a text kept alive by someone else (a file mapped into memory): it is not
  // copied when its line ends are CR LF already.
  NextOutcome Next(PartText part);
  void onHelp();
  // Closes the window; what was collected is discarded.
  void onCancel();

  // partLabel shows ExpectedPart; the clipboard is emptied, so each Next needs a fresh copy.
  void ShowExpectedPart();
  // False when the subject names another part than the expected one and the warning about
  // it is answered with Retry.
  bool CheckPartNumber(const std::string& subject);
  // Drops the joined lines that are no UUencoded data, each logged as "NU:" + line.
  void CleanJoinedLines();

  int ExpectedPart = 1;
  JoinFormat Format = JoinFormat::UU;
  JoinedLines Joined;
  // The mails of a file that is not UUencoded, as they came: the received-mail reader takes
  // them whole (it passes over the text between the parts itself).
  std::vector<std::string> Mails;
  // The name for a file whose mails give it none (a Btoa file whose subject names none, a
  // MIME attachment without a name); empty: such a file is reported, not saved.
  std::string UnnamedFileName;
  // The paths of the files the last Next saved, in order.
  std::vector<std::string> Saved;

  const std::string& downloads() const { return downloads_; }

 private:
  NextOutcome TakePart(PartText part);
  NextOutcome TakeFirstPart(PartText part);
  NextOutcome TakeMimePart(std::string_view text);
  NextOutcome DecodeAndClose();
  NextOutcome DecodeJoinedFile();
  NextOutcome DecodeMails();
  NextOutcome SaveFiles(std::vector<ReceivedFile> files, const std::vector<std::string>& problems);
  void StartAgain();
  void stateChanged();

  Context& ctx_;
  DecodeWindow* window_;
  std::string downloads_;
};

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "tools/decode.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "mail/message.h"
#include "platform/application.h"
#include "platform/windows.h"
#include "text/readastr.h"
#include "text/strutil.h"
#include "tools/parsefield.h"

namespace zorvik {

namespace {

constexpr int kPartWarningHelp = 9005;

// Where the first line that starts with "begin " (any case) starts, or npos.
std::size_t FirstBeginLine(std::string_view text) {
  std::size_t at = 0;
  while (!StartsWithNoCase(text.substr(at), "begin ")) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return std::string_view::npos;
    at = lf + 1;
  }
  return at;
}

// A grave accent or a blank, then CR LF and "end" in any case: the end of the data as the
// first part is tested for (the grave accent need not stand alone on its line).
bool EndSeenNoCase(std::string_view text) {
  for (std::size_t at = 1; (at = text.find("\r\n", at)) != std::string_view::npos; at += 2) {
    const char before = text[at - 1];
    if ((before == '`' || before == ' ') && StartsWithNoCase(text.substr(at + 2), "end"))
      return true;
  }
  return false;
}

// CR LF, a grave accent or a blank alone on its line, CR LF and "end", case as written: the
// end of the data as a later part is tested for. Data lines hold no small letters, so the
// search runs from one "e" to the next.
bool HoldsEndLine(std::string_view text) {
  const char* const d = text.data();
  const std::size_t n = text.size();
  for (std::size_t at = 5; at + 3 <= n;) {
    const void* e = std::memchr(d + at, 'e', n - at);
    if (!e) return false;
    at = static_cast<std::size_t>(static_cast<const char*>(e) - d);
    if (at + 3 <= n && d[at + 1] == 'n' && d[at + 2] == 'd' && d[at - 1] == '\n' &&
        d[at - 2] == '\r' && (d[at - 3] == '`' || d[at - 3] == ' ') && d[at - 4] == '\n' &&
        d[at - 5] == '\r') {
      return true;
    }
    ++at;
  }
  return false;
}

// Every "begin 0600 " from position from on made "begin 600 ": the mode in the three digits
// the reader of old expected. The text only shrinks, so it is done in place.
void ShortenOldModes(std::string& text, std::size_t from) {
  constexpr std::string_view kOld = "begin 0600 ", kNew = "begin 600 ";
  std::size_t at = text.find(kOld, from);
  if (at == std::string::npos) return;
  std::size_t w = at;
  while (at != std::string::npos) {
    std::memcpy(text.data() + w, kNew.data(), kNew.size());  // w never passes at
    w += kNew.size();
    const std::size_t rest = at + kOld.size();
    at = text.find(kOld, rest);
    const std::size_t upTo = at == std::string::npos ? text.size() : at;
    std::memmove(text.data() + w, text.data() + rest, upTo - rest);
    w += upTo - rest;
  }
  text.resize(w);
}

std::size_t FirstNonBlank(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  return i;
}

}  // namespace

TfrmDecode::TfrmDecode(Context& ctx, DecodeWindow* window, std::string downloads)
    : ctx_(ctx), window_(window), downloads_(std::move(downloads)) {
  lblPart.caption = "Part 1";
}

void TfrmDecode::stateChanged() {
  if (window_) window_->stateChanged();
}

void TfrmDecode::FormCreate() {
  ExpectedPart = 1;
  Joined.clear();
  ShowExpectedPart();
}

void TfrmDecode::ShowExpectedPart() {
  lblPart.caption = "Part " + std::to_string(ExpectedPart);
  if (ctx_.ports.clipboard) ctx_.ports.clipboard->clear();
  stateChanged();
}

bool TfrmDecode::CheckPartNumber(const std::string& subject) {
  const int n = SubjectPartNumber(subject);
  if (n == 0 || n == ExpectedPart) return true;
  const std::string text = "Expecting part " + std::to_string(ExpectedPart) + " but found:\r\n\n" +
                           subject + "\r\n\nThis is probably incorrect";
  // Help shows its topic and leaves the box open; closing the box is taken as Ignore.
  return TopmostMessageDlg(ctx_, text, DlgType::Warning, mbRetry | mbIgnore | mbHelp, false,
                           kPartWarningHelp) != mrRetry;
}

NextOutcome TfrmDecode::btnNextClick() {
  return Next(ctx_.ports.clipboard ? ctx_.ports.clipboard->text() : std::string());
}

NextOutcome TfrmDecode::Next(std::string text) {
  Saved.clear();
  text = CrLfLineEnds(std::move(text));
  if (!CheckPartNumber(ParseField("Subject: ", text))) return NextOutcome::Refused;
  NextOutcome outcome;
  try {
    outcome = TakePart(std::move(text));
  } catch (...) {
    ShowExpectedPart();
    throw;
  }
  ShowExpectedPart();
  return outcome;
}

NextOutcome TfrmDecode::TakePart(std::string text) {
  if (ExpectedPart == 1) {
    const std::size_t begin = FirstBeginLine(text);
    if (begin == std::string::npos) {
      TopmostMessageDlg(ctx_, "Bad first part", DlgType::Error, mbCancel, false, 0);
      return NextOutcome::BadFirstPart;
    }
    const bool wholeFile = EndSeenNoCase(text);
    ShortenOldModes(text, begin);
    Joined.clear();
    Joined.append(std::move(text), begin);
    if (wholeFile) return DecodeAndClose();
    ExpectedPart = 2;
    return NextOutcome::NextPart;
  }
  const bool last = HoldsEndLine(text);
  const std::size_t from = FirstNonBlank(text);
  Joined.append(std::move(text), from);
  if (!last) {
    ++ExpectedPart;
    if (ctx_.ports.dialogs) ctx_.ports.dialogs->beep();
    return NextOutcome::NextPart;
  }
  lblPart.caption = "Joining and cleaning up parts";
  stateChanged();
  try {
    CleanJoinedLines();
  } catch (...) {
    StartAgain();
    throw;
  }
  return DecodeAndClose();
}

void TfrmDecode::CleanJoinedLines() {
  Joined.clean([this](std::string_view line) { WriteDebugLog(ctx_, "NU:" + std::string(line)); });
}

void TfrmDecode::StartAgain() {
  ExpectedPart = 1;
  Joined.clear();
}

NextOutcome TfrmDecode::DecodeAndClose() {
  NextOutcome outcome;
  try {
    outcome = DecodeJoinedFile(Joined.pseudoMessage());
  } catch (...) {
    // Whatever stopped the decoding, the parts collected can no longer make a file.
    StartAgain();
    throw;
  }
  if (outcome == NextOutcome::SaveFailed) {
    StartAgain();
  } else if (window_) {
    window_->close();
  }
  return outcome;
}

NextOutcome TfrmDecode::DecodeJoinedFile(std::string_view pseudoMessage) {
  lblPart.caption = "Processing File";
  stateChanged();
  Message m;
  m.LoadFromString(pseudoMessage);
  if (m.AttachmentCount() == 0) {
    Joined.clear();
    TopmostMessageDlg(ctx_, "Error decoding attachment", DlgType::Error, mbOK, false, 0);
    return NextOutcome::NothingDecoded;
  }
  std::error_code ec;
  if (!downloads_.empty() && !std::filesystem::is_directory(downloads_, ec)) {
    std::filesystem::create_directories(downloads_, ec);
    if (ec) {
      Joined.clear();
      ReportError(ctx_, "DecodeJoinedFile",
                  "the folder " + downloads_ + " cannot be made: " + ec.message());
      return NextOutcome::SaveFailed;
    }
  }
  // A file that cannot be saved does not keep the others from being saved.
  bool failed = false;
  for (std::size_t i = 0; i < m.AttachmentCount(); ++i) {
    Attachment& a = m.Attachments[i];
    if (a.fileName.empty()) a.fileName = UnnamedFileName;
    try {
      const std::string path = m.SaveAttachment(i, downloads_);
      Saved.push_back(path);
      TopmostMessageDlg(ctx_, "Decoded\r\n\n" + path, DlgType::Information, mbOK, false, 0);
    } catch (const AttachmentNameError& e) {
      ReportError(ctx_, "DecodeJoinedFile", e.what());
      failed = true;
    } catch (const FileError& e) {
      ReportError(ctx_, "DecodeJoinedFile", e.what());
      failed = true;
    }
  }
  Joined.clear();
  return failed ? NextOutcome::SaveFailed : NextOutcome::Decoded;
}

void TfrmDecode::btnHelpClick() {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->showHelp(kHelpContext);
}

void TfrmDecode::btnCancelClick() {
  StartAgain();
  if (window_) window_->close();
}

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "tools/decode.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "mail/message.h"
#include "mail/mime.h"
#include "mail/received.h"
#include "mail/uudecode.h"
#include "platform/application.h"
#include "platform/windows.h"
#include "text/readastr.h"
#include "text/strutil.h"
#include "tools/parsefield.h"

namespace zorvik {

namespace {

constexpr int kPartWarningHelp = 9005;

constexpr std::string_view kBtoaBegin = "xbtoa Begin";
constexpr std::string_view kBtoaEnd = "xbtoa End";

// Where the first line at or after from that starts with what starts (any letter case when
// noCase), or npos.
std::size_t FirstLineStarting(std::string_view text, std::string_view what, bool noCase,
                              std::size_t from = 0) {
  std::size_t at = 0;
  if (from > 0) {
    const std::size_t lf = text.find('\n', from - 1);
    if (lf == std::string_view::npos) return std::string_view::npos;
    at = lf + 1;
  }
  for (;;) {
    const std::string_view rest = text.substr(at);
    if (noCase ? StartsWithNoCase(rest, what) : rest.substr(0, what.size()) == what) return at;
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return std::string_view::npos;
    at = lf + 1;
  }
}

// A grave accent or a blank, then a line end (eol) and "end" in any case: the end of the
// data as the first part is tested for (the grave accent need not stand alone on its line).
bool EndSeenNoCase(std::string_view text, std::string_view eol) {
  for (std::size_t at = 1; (at = text.find(eol, at)) != std::string_view::npos; at += eol.size()) {
    const char before = text[at - 1];
    if ((before == '`' || before == ' ') && StartsWithNoCase(text.substr(at + eol.size()), "end"))
      return true;
  }
  return false;
}

// A line end, a grave accent or a blank alone on its line, a line end and "end", case as
// written: the end of the data as a later part is tested for. Data lines hold no small
// letters, so the search runs from one "e" to the next.
bool HoldsEndLine(std::string_view text, std::string_view eol) {
  const char* const d = text.data();
  const std::size_t n = text.size(), k = eol.size();
  for (std::size_t at = 2 * k + 1; at + 3 <= n;) {
    const void* e = std::memchr(d + at, 'e', n - at);
    if (!e) return false;
    at = static_cast<std::size_t>(static_cast<const char*>(e) - d);
    if (at + 3 <= n && d[at + 1] == 'n' && d[at + 2] == 'd' && text.substr(at - k, k) == eol &&
        (d[at - k - 1] == '`' || d[at - k - 1] == ' ') && text.substr(at - 2 * k - 1, k) == eol) {
      return true;
    }
    ++at;
  }
  return false;
}

constexpr std::string_view kOldMode = "begin 0600 ";

// Every "begin 0600 " made "begin 600 ": the mode in the three digits the reader of old
// expected. The text only shrinks, so it is done in place.
void ShortenOldModes(std::string& text) {
  constexpr std::string_view kOld = kOldMode, kNew = "begin 600 ";
  std::size_t at = text.find(kOld);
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

// A MIME mail that may carry files: a multipart, or a single part that is no text.
bool IsMimeWithFiles(std::string_view text) {
  std::size_t bodyAt = 0;
  const MimeHeaders headers = ParseMimeHeaders(text, &bodyAt);
  const auto type = headers.Get("Content-Type");
  if (!type) return false;
  const std::string t = MimeType(*type);
  return !t.empty() && t.rfind("text/", 0) != 0;
}

std::size_t FirstNonBlank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  return i;
}

}  // namespace

PartJoiner::PartJoiner(Context& ctx, DecodeWindow* window, std::string downloads)
    : ctx_(ctx), window_(window), downloads_(std::move(downloads)) {
  partLabel.caption = "Part 1";
}

void PartJoiner::stateChanged() {
  if (window_) window_->stateChanged();
}

void PartJoiner::onCreate() {
  StartAgain();
  ShowExpectedPart();
}

void PartJoiner::ShowExpectedPart() {
  partLabel.caption = "Part " + std::to_string(ExpectedPart);
  if (ctx_.ports.clipboard) ctx_.ports.clipboard->clear();
  stateChanged();
}

bool PartJoiner::CheckPartNumber(const std::string& subject) {
  const int n = SubjectPartNumber(subject);
  if (n == 0 || n == ExpectedPart) return true;
  const std::string text = "Expecting part " + std::to_string(ExpectedPart) + " but found:\r\n\n" +
                           subject + "\r\n\nThis is probably incorrect";
  // Help shows its topic and leaves the box open; closing the box is taken as Ignore.
  return TopmostMessageDlg(ctx_, text, DlgType::Warning, mbRetry | mbIgnore | mbHelp, false,
                           kPartWarningHelp) != mrRetry;
}

NextOutcome PartJoiner::onNext() {
  return Next(ctx_.ports.clipboard ? ctx_.ports.clipboard->text() : std::string());
}

NextOutcome PartJoiner::Next(std::string text) { return Next(PartText::Own(std::move(text))); }

NextOutcome PartJoiner::Next(PartText part) {
  Saved.clear();
  part = WithUniformLineEnds(std::move(part));
  const std::string_view text = part.text;
  // A message/partial series is put in order by its own numbers, whatever the subjects say.
  const bool series = Format == JoinFormat::MimePartial && !Mails.empty();
  if (!series && !(ExpectedPart == 1 && MimePartialOf(text)) &&
      !CheckPartNumber(ParseField("Subject: ", text, part.eol))) {
    return NextOutcome::Refused;
  }
  NextOutcome outcome;
  try {
    outcome = series ? TakeMimePart(text) : TakePart(std::move(part));
  } catch (...) {
    ShowExpectedPart();
    throw;
  }
  ShowExpectedPart();
  return outcome;
}

NextOutcome PartJoiner::TakeFirstPart(PartText part) {
  StartAgain();
  const std::string_view text = part.text;
  if (MimePartialOf(text)) {
    Format = JoinFormat::MimePartial;
    return TakeMimePart(text);
  }
  if (const std::size_t begin = FirstLineStarting(text, "begin ", true);
      begin != std::string::npos) {
    const bool wholeFile = EndSeenNoCase(text, part.eol);
    if (text.find(kOldMode, begin) != std::string_view::npos) {
      std::string own(text.substr(begin));
      ShortenOldModes(own);
      const std::string_view eol = part.eol;
      part = PartText::Own(std::move(own));
      part.eol = eol;
      Joined.append(std::move(part), 0);
    } else {
      Joined.append(std::move(part), begin);
    }
    if (wholeFile) return DecodeAndClose();
    ExpectedPart = 2;
    return NextOutcome::NextPart;
  }
  if (const std::size_t begin = FirstLineStarting(text, kBtoaBegin, false);
      begin != std::string::npos) {
    Format = JoinFormat::Btoa;
    const bool wholeFile = FirstLineStarting(text, kBtoaEnd, false, begin) != std::string::npos;
    Mails.push_back(CrLfLineEnds(std::string(text)));
    if (wholeFile) return DecodeAndClose();
    ExpectedPart = 2;
    return NextOutcome::NextPart;
  }
  if (IsMimeWithFiles(text)) {
    Format = JoinFormat::Mime;
    Mails.push_back(CrLfLineEnds(std::string(text)));
    return DecodeAndClose();
  }
  TopmostMessageDlg(ctx_, "Bad first part", DlgType::Error, mbCancel, false, 0);
  return NextOutcome::BadFirstPart;
}

NextOutcome PartJoiner::TakePart(PartText part) {
  if (ExpectedPart == 1) return TakeFirstPart(std::move(part));
  const std::string_view text = part.text;
  bool last;
  if (Format == JoinFormat::Btoa) {
    last = FirstLineStarting(text, kBtoaEnd, false) != std::string::npos;
    Mails.push_back(CrLfLineEnds(std::string(text)));
  } else {
    last = HoldsEndLine(text, part.eol);
    const std::size_t from = FirstNonBlank(text);
    Joined.append(std::move(part), from);
  }
  if (!last) {
    ++ExpectedPart;
    if (ctx_.ports.dialogs) ctx_.ports.dialogs->beep();
    return NextOutcome::NextPart;
  }
  partLabel.caption = "Joining and cleaning up parts";
  stateChanged();
  if (Format == JoinFormat::UU) {
    try {
      CleanJoinedLines();
    } catch (...) {
      StartAgain();
      throw;
    }
  }
  return DecodeAndClose();
}

NextOutcome PartJoiner::TakeMimePart(std::string_view text) {
  const auto part = MimePartialOf(text);
  if (!part || (!Mails.empty() && part->id != MimePartialOf(Mails.front())->id)) {
    TopmostMessageDlg(ctx_,
                      part ? "This part belongs to another file"
                           : "This is no part of the split MIME message being joined",
                      DlgType::Error, mbOK, false, 0);
    return NextOutcome::WrongPart;
  }
  Mails.push_back(CrLfLineEnds(std::string(text)));
  long total = 0;
  std::set<long> numbers;
  for (const std::string& mail : Mails) {
    const auto p = MimePartialOf(mail);
    numbers.insert(p->number);
    if (p->total > 0) total = p->total;
  }
  ExpectedPart = 1;
  while (numbers.count(ExpectedPart)) ++ExpectedPart;
  if (total == 0 || ExpectedPart <= total) {
    if (Mails.size() > 1 && ctx_.ports.dialogs) ctx_.ports.dialogs->beep();
    return NextOutcome::NextPart;
  }
  partLabel.caption = "Joining and cleaning up parts";
  stateChanged();
  return DecodeAndClose();
}

void PartJoiner::CleanJoinedLines() {
  Joined.clean([this](std::string_view line) { WriteDebugLog(ctx_, "NU:" + std::string(line)); });
}

void PartJoiner::StartAgain() {
  ExpectedPart = 1;
  Format = JoinFormat::UU;
  Joined.clear();
  Mails.clear();
}

NextOutcome PartJoiner::DecodeAndClose() {
  NextOutcome outcome;
  try {
    outcome = Format == JoinFormat::UU ? DecodeJoinedFile() : DecodeMails();
  } catch (...) {
    // Whatever stopped the decoding, the parts collected can no longer make a file.
    StartAgain();
    throw;
  }
  // Saved or not, the parts are done with: a failed save starts again at part 1 instead of
  // waiting for parts of a file that can no longer be finished.
  StartAgain();
  if (outcome != NextOutcome::SaveFailed && window_) window_->close();
  return outcome;
}

NextOutcome PartJoiner::DecodeJoinedFile() {
  partLabel.caption = "Processing File";
  stateChanged();
  // The joined lines go to the message reader's UU reader as a mail's body would, from the
  // parts where they stand: gathered into one text first, they would be copied once more.
  std::vector<Attachment> attachments;
  std::vector<std::string> incomplete;
  UUBlockReader reader(attachments, nullptr, &incomplete);
  Joined.readInto(reader);
  std::vector<ReceivedFile> files;
  for (Attachment& a : attachments)
    files.push_back(ReceivedFile{std::move(a.fileName), std::move(a.data)});
  std::vector<std::string> problems;
  for (const std::string& name : incomplete) {
    problems.push_back(PrintableName(name) +
                       ": incomplete: no end line (its later parts are missing)");
  }
  return SaveFiles(std::move(files), problems);
}

NextOutcome PartJoiner::DecodeMails() {
  partLabel.caption = "Processing File";
  stateChanged();
  ReceivedFiles r = DecodeReceivedMails(Mails);
  return SaveFiles(std::move(r.files), r.problems);
}

NextOutcome PartJoiner::SaveFiles(std::vector<ReceivedFile> files,
                                  const std::vector<std::string>& problems) {
  auto reportProblems = [&] {
    std::string text = "Error decoding attachment";
    if (!problems.empty()) text += "\r\n";
    for (const std::string& p : problems) text += "\r\n" + p;
    TopmostMessageDlg(ctx_, text, DlgType::Error, mbOK, false, 0);
  };
  if (files.empty()) {
    reportProblems();
    return NextOutcome::NothingDecoded;
  }
  std::error_code ec;
  if (!downloads_.empty() && !std::filesystem::is_directory(downloads_, ec)) {
    std::filesystem::create_directories(downloads_, ec);
    if (ec) {
      ReportError(ctx_, "DecodeJoinedFile",
                  "the folder " + downloads_ + " cannot be made: " + ec.message());
      return NextOutcome::SaveFailed;
    }
  }
  // A file that cannot be saved does not keep the others from being saved.
  bool failed = false;
  int unnamed = 0;
  for (const ReceivedFile& f : files) {
    std::string name;
    // Files that came without a name take the one given, the second and later numbered, so
    // that one does not replace another.
    if (f.name.empty() && !UnnamedFileName.empty())
      name = ++unnamed == 1 ? UnnamedFileName : UnnamedFileName + "." + std::to_string(unnamed);
    try {
      const std::string path = SaveReceivedFile(f, downloads_, name);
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
  if (!problems.empty()) reportProblems();
  if (failed) return NextOutcome::SaveFailed;
  return problems.empty() ? NextOutcome::Decoded : NextOutcome::PartlyDecoded;
}

void PartJoiner::onHelp() {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->showHelp(kHelpContext);
}

void PartJoiner::onCancel() {
  StartAgain();
  if (window_) window_->close();
}

}  // namespace zorvik

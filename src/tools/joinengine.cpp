// SPDX-License-Identifier: MIT
#include "tools/joinengine.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/context.h"
#include "diag/deblog.h"
#include "mail/message.h"
#include "mail/mime.h"
#include "mail/uudecode.h"
#include "text/readastr.h"
#include "text/strutil.h"
#include "tools/parsefield.h"

namespace zorvik {

namespace {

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

std::string PartNumberWarningText(int expectedPart, const std::string& subject) {
  return "Expecting part " + std::to_string(expectedPart) + " but found:\r\n\n" + subject +
         "\r\n\nThis is probably incorrect";
}

std::string DecodeProblemsText(const std::vector<std::string>& problems) {
  std::string text = "Error decoding attachment";
  if (!problems.empty()) text += "\r\n";
  for (const std::string& p : problems) text += "\r\n" + p;
  return text;
}

PartOutcome JoinEngine::take(PartText part, bool ignorePartNumbers) {
  part = WithUniformLineEnds(std::move(part));
  const std::string_view text = part.text;
  // A message/partial series is put in order by its own numbers, whatever the subjects say.
  const bool series = format_ == JoinFormat::MimePartial && !mails_.empty();
  if (!ignorePartNumbers && !series && !(expectedPart_ == 1 && MimePartialOf(text))) {
    std::string subject = ParseField("Subject: ", text, part.eol);
    const int n = SubjectPartNumber(subject);
    if (n != 0 && n != expectedPart_) {
      refusedSubject_ = std::move(subject);
      return PartOutcome::OtherPartNumber;
    }
  }
  files_.clear();
  problems_.clear();
  return series ? takeMimePart(text) : takePart(std::move(part));
}

PartOutcome JoinEngine::takeFirstPart(PartText part) {
  dropParts();
  const std::string_view text = part.text;
  if (MimePartialOf(text)) {
    format_ = JoinFormat::MimePartial;
    return takeMimePart(text);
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
      joined_.append(std::move(part), 0);
    } else {
      joined_.append(std::move(part), begin);
    }
    if (wholeFile) return decode();
    expectedPart_ = 2;
    return PartOutcome::Started;
  }
  if (const std::size_t begin = FirstLineStarting(text, kBtoaBegin, false);
      begin != std::string::npos) {
    format_ = JoinFormat::Btoa;
    const bool wholeFile = FirstLineStarting(text, kBtoaEnd, false, begin) != std::string::npos;
    mails_.push_back(CrLfLineEnds(std::string(text)));
    if (wholeFile) return decode();
    expectedPart_ = 2;
    return PartOutcome::Started;
  }
  if (IsMimeWithFiles(text)) {
    format_ = JoinFormat::Mime;
    mails_.push_back(CrLfLineEnds(std::string(text)));
    return decode();
  }
  return PartOutcome::BadFirstPart;
}

PartOutcome JoinEngine::takePart(PartText part) {
  if (expectedPart_ == 1) return takeFirstPart(std::move(part));
  const std::string_view text = part.text;
  bool last;
  if (format_ == JoinFormat::Btoa) {
    last = FirstLineStarting(text, kBtoaEnd, false) != std::string::npos;
    mails_.push_back(CrLfLineEnds(std::string(text)));
  } else {
    last = HoldsEndLine(text, part.eol);
    const std::size_t from = FirstNonBlank(text);
    joined_.append(std::move(part), from);
  }
  if (!last) {
    ++expectedPart_;
    return PartOutcome::Added;
  }
  step(JoinStep::Joining);
  if (format_ == JoinFormat::UU) {
    try {
      cleanJoinedLines();
    } catch (...) {
      dropParts();
      throw;
    }
  }
  return decode();
}

PartOutcome JoinEngine::takeMimePart(std::string_view text) {
  const auto part = MimePartialOf(text);
  if (!part) return PartOutcome::NotInSeries;
  if (!mails_.empty() && part->id != partialId_) return PartOutcome::OtherSeries;
  if (mails_.empty()) partialId_ = part->id;
  mails_.push_back(CrLfLineEnds(std::string(text)));
  // What the series has come to is kept as it grows: the parts taken are not read again.
  partialNumbers_.insert(part->number);
  if (part->total > 0) partialTotal_ = part->total;
  while (partialNumbers_.count(expectedPart_)) ++expectedPart_;  // numbers only ever add
  if (partialTotal_ == 0 || expectedPart_ <= partialTotal_)
    return mails_.size() > 1 ? PartOutcome::Added : PartOutcome::Started;
  step(JoinStep::Joining);
  return decode();
}

void JoinEngine::cleanJoinedLines() {
  joined_.clean([this](std::string_view line) { WriteDebugLog(ctx_, "NU:" + std::string(line)); });
}

void JoinEngine::dropParts() {
  expectedPart_ = 1;
  format_ = JoinFormat::UU;
  joined_.clear();
  mails_.clear();
  partialId_.clear();
  partialNumbers_.clear();
  partialTotal_ = 0;
}

void JoinEngine::startAgain() {
  dropParts();
  files_.clear();
  problems_.clear();
}

PartOutcome JoinEngine::decode() {
  try {
    step(JoinStep::Decoding);
    if (format_ == JoinFormat::UU) {
      // The joined lines go to the message reader's UU reader as a mail's body would, from
      // the parts where they stand: gathered into one text first, they would be copied once
      // more.
      std::vector<Attachment> attachments;
      std::vector<std::string> incomplete;
      UUBlockReader reader(attachments, nullptr, &incomplete);
      joined_.readInto(reader);
      for (Attachment& a : attachments)
        files_.push_back(ReceivedFile{std::move(a.fileName), std::move(a.data)});
      for (const std::string& name : incomplete) {
        problems_.push_back(PrintableName(name) +
                            ": incomplete: no end line (its later parts are missing)");
      }
    } else {
      ReceivedFiles r = DecodeReceivedMails(mails_);
      files_ = std::move(r.files);
      problems_ = std::move(r.problems);
    }
  } catch (...) {
    // Whatever stopped the decoding, the parts collected can no longer make a file.
    startAgain();
    throw;
  }
  // Whatever saving them comes to, the parts are done with: a failed save starts again at
  // part 1 instead of waiting for parts of a file that can no longer be finished.
  dropParts();
  return PartOutcome::Complete;
}

bool JoinEngine::MakeFolder(const std::string& folder, std::string* why) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  if (!ec) return true;
  *why = "the folder " + folder + " cannot be made: " + ec.message();
  return false;
}

bool JoinEngine::saveFiles(const std::string& folder, const std::string& unnamedName,
                           const std::function<void(const SavedFile&)>& each) {
  bool all = true;
  int unnamed = 0;
  std::vector<std::string> names;  // "": the file's own
  std::vector<std::string> saveNames;
  for (const ReceivedFile& f : files_) {
    std::string& name = names.emplace_back();
    // Files that came without a name take the one given, the second and later numbered, so
    // that one does not replace another.
    if (f.name.empty() && !unnamedName.empty())
      name = ++unnamed == 1 ? unnamedName : unnamedName + "." + std::to_string(unnamed);
    saveNames.push_back(name.empty() ? f.name : name);
  }
  // Of files that give one name the last stays: the others are not written at all.
  const std::vector<bool> over = SavedOverByLater(saveNames);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (over[i]) continue;
    SavedFile saved;
    try {
      saved.path = SaveReceivedFile(files_[i], folder, names[i]);
    } catch (const AttachmentNameError& e) {
      saved.error = e.what();
    } catch (const FileError& e) {
      saved.error = e.what();
    }
    if (saved.path.empty()) all = false;
    if (each) each(saved);
  }
  files_.clear();
  return all;
}

}  // namespace zorvik

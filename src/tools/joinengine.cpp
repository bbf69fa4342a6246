// SPDX-License-Identifier: MIT
#include "tools/joinengine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>

#include "core/context.h"
#include "diag/deblog.h"
#include "mail/message.h"
#include "mail/mime.h"
#include "mail/uudecode.h"
#include "text/fileutil.h"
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

// The text of a part from position from up to its last character that is no blank or
// control character, as JoinedLines::append keeps it.
std::string_view Trimmed(std::string_view text, std::size_t from) {
  std::size_t to = text.size();
  while (to > from && static_cast<unsigned char>(text[to - 1]) <= ' ') --to;
  return text.substr(from, to - from);
}

// How much of a mapped part is read before the pages behind are let go.
constexpr std::size_t kReleaseStep = std::size_t{4} << 20;

// Hands write the text of part (or of body, a piece of it) with CR LF line ends, a piece at a
// time, letting the pages behind go. An LF text holds no CR: each LF becomes CR LF, as
// CrLfLineEnds makes it.
void WriteCrLf(const PartText& part, const std::function<void(std::string_view)>& write,
               std::string_view body = {}) {
  const std::string_view text = body.data() ? body : std::string_view(part.text);
  if (part.eol == "\r\n") {
    for (std::size_t from = 0; from < text.size(); from += kReleaseStep) {
      const std::string_view piece = text.substr(from, kReleaseStep);
      write(piece);
      ReleasePartPages(part, piece.data(), piece.data() + piece.size());
    }
    return;
  }
  std::string piece;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t to = std::min(text.size(), from + (std::size_t{1} << 20));
    piece.clear();
    for (std::size_t p = from; p < to;) {
      const void* lf = std::memchr(text.data() + p, '\n', to - p);
      const std::size_t end =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : to;
      piece.append(text, p, end - p);
      if (!lf) break;
      piece.append("\r\n");
      p = end + 1;
    }
    write(piece);
    ReleasePartPages(part, text.data() + from, text.data() + to);
    from = to;
  }
}

// FirstLineStarting over the part, a window at a time.
std::size_t FirstLineInPart(const PartText& part, std::string_view what, bool noCase) {
  std::size_t found = std::string_view::npos;
  ForEachPartWindow(part, [&](std::string_view w, std::size_t offset) {
    const std::size_t at = FirstLineStarting(w, what, noCase);
    if (at != std::string_view::npos) found = offset + at;
    return at != std::string_view::npos;
  });
  return found;
}

}  // namespace

// A UUencoded file read as its parts come. Cleaning keeps a line that is data, the first line,
// and the line just before a zero-length line: so a line that is no data waits for the next
// one, and nothing else is kept.
struct JoinEngine::UUJoin {
  UUJoin(const std::string& folder, std::vector<std::string>* made) {
    if (folder.empty()) {
      reader = std::make_unique<UUBlockReader>(attachments, nullptr, &incomplete);
      return;
    }
    saving = std::make_unique<SavingUUSink>(
        folder, [folder, made](std::string* why) { return MakeFolder(folder, why, made); }, true);
    reader = std::make_unique<UUBlockReader>(*saving, nullptr, &incomplete);
  }

  void Line(std::string_view line, std::size_t after) {
    if (!clean) {
      reader->Line(line, after);
      return;
    }
    if (haveWaiting) {
      haveWaiting = false;
      if (IsZeroLengthLine(line)) {
        reader->Line(waiting, after + line.size());
      } else {
        dropped.append(waiting);
        dropped.push_back('\n');
      }
    }
    if (first || IsJoinedDataLine(line)) {
      first = false;
      reader->Line(line, after);
      return;
    }
    waiting.assign(line);
    haveWaiting = true;
  }

  // The lines of text, parted by eol, the last without one; shorten: "begin 0600 " read as
  // "begin 600 ", the mode in the three digits the reader of old expected.
  // part: what text lies in, whose pages are let go behind the reading.
  void Feed(std::string_view text, std::string_view eol, bool shorten, const PartText& part) {
    const char* const d = text.data();
    const std::size_t n = text.size();
    std::size_t at = 0, released = 0;
    std::string own;
    for (;;) {
      if (at - released >= kReleaseStep) {
        ReleasePartPages(part, d + released, d + at);
        released = at;
      }
      if (!first && !haveWaiting) {
        // Full data lines, which cleaning always keeps, straight to the decoder.
        at += reader->StandardLines(d + at, d + std::min(n, at + kReleaseStep));
      }
      const void* lf = std::memchr(d + at, '\n', n - at);
      const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - d) : n;
      const std::size_t next = lf ? end + 1 : n;
      std::string_view line(d + at, lf ? end + 1 - eol.size() - at : n - at);
      if (shorten && line.find(kOldMode) != std::string_view::npos) {
        own.assign(line);
        for (std::size_t k = 0; (k = own.find(kOldMode, k)) != std::string::npos; k += 10)
          own.replace(k, kOldMode.size(), "begin 600 ");
        line = own;
      }
      Line(line, n - next);
      if (!lf) break;
      at = next;
    }
  }

  // No line follows: one still waiting is dropped.
  void End() {
    if (!haveWaiting) return;
    haveWaiting = false;
    dropped.append(waiting);
    dropped.push_back('\n');
  }

  std::vector<Attachment> attachments;
  std::vector<std::string> incomplete;
  std::unique_ptr<SavingUUSink> saving;
  std::unique_ptr<UUBlockReader> reader;
  bool clean = true;  // lines that are no data are dropped (not so in a whole first part)
  bool first = true;  // the next line is the begin line
  bool haveWaiting = false;
  std::string waiting;  // a line kept only if a zero-length line follows
  std::string dropped;  // the lines dropped, each followed by LF (lines hold no LF)
};

JoinEngine::JoinEngine(Context& ctx) : ctx_(ctx) {}

JoinEngine::~JoinEngine() { startAgain(); }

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
  // A large part mapped from a file costs memory only where it is being read.
  part = WithUniformLineEnds(std::move(part));
  const std::string_view text = part.text;
  // A message/partial series is put in order by its own numbers, whatever the subjects say.
  const bool series = format_ == JoinFormat::MimePartial && partsKept() > 0;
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
  return series ? takeMimePart(part) : takePart(part);
}

PartOutcome JoinEngine::takeFirstPart(const PartText& part) {
  dropParts();
  const std::string_view text = part.text;
  if (MimePartialOf(text)) {
    format_ = JoinFormat::MimePartial;
    return takeMimePart(part);
  }
  if (const std::size_t begin = FirstLineInPart(part, "begin ", true); begin != std::string::npos) {
    const bool wholeFile =
        FoundInPart(part, [&](std::string_view w) { return EndSeenNoCase(w, part.eol); });
    const bool shorten = FoundInPart(part, [&](std::string_view w) {
      const auto start = static_cast<std::size_t>(w.data() - text.data());
      return w.find(kOldMode, begin > start ? begin - start : 0) != std::string_view::npos;
    });
    view(part, begin, shorten);
    try {
      uu_ = std::make_unique<UUJoin>(spoolFolder_, &madeFolders_);
      uu_->clean = !wholeFile;  // a file whole in its first part is read as it stands
      uu_->Feed(Trimmed(text, begin), part.eol, shorten, part);
    } catch (...) {
      dropParts();
      throw;
    }
    if (wholeFile) return decode();
    expectedPart_ = 2;
    return PartOutcome::Started;
  }
  if (const std::size_t begin = FirstLineInPart(part, kBtoaBegin, false);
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
    try {
      if (!spoolPart(part)) mails_.push_back(CrLfLineEnds(std::string(text)));
    } catch (...) {
      dropParts();
      throw;
    }
    return decode();
  }
  return PartOutcome::BadFirstPart;
}

PartOutcome JoinEngine::takePart(const PartText& part) {
  if (expectedPart_ == 1) return takeFirstPart(part);
  const std::string_view text = part.text;
  bool last;
  if (format_ == JoinFormat::Btoa) {
    last = FirstLineStarting(text, kBtoaEnd, false) != std::string::npos;
    mails_.push_back(CrLfLineEnds(std::string(text)));
  } else {
    last = FoundInPart(part, [&](std::string_view w) { return HoldsEndLine(w, part.eol); });
    const std::size_t from = FirstNonBlank(text);
    view(part, from, false);
    try {
      uu_->Feed(Trimmed(text, from), part.eol, false, part);
    } catch (...) {
      dropParts();
      throw;
    }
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

PartOutcome JoinEngine::takeMimePart(const PartText& mail) {
  const std::string_view text = mail.text;
  const auto part = MimePartialOf(text);
  if (!part) return PartOutcome::NotInSeries;
  if (partsKept() > 0 && part->id != partialId_) return PartOutcome::OtherSeries;
  if (partsKept() == 0) partialId_ = part->id;
  try {
    if (!spoolPart(mail, &*part)) mails_.push_back(CrLfLineEnds(std::string(text)));
  } catch (...) {
    dropParts();
    throw;
  }
  // What the series has come to is kept as it grows: the parts taken are not read again.
  partialNumbers_.insert(part->number);
  if (part->total > 0) partialTotal_ = part->total;
  while (partialNumbers_.count(expectedPart_)) ++expectedPart_;  // numbers only ever add
  if (partialTotal_ == 0 || expectedPart_ <= partialTotal_)
    return partsKept() > 1 ? PartOutcome::Added : PartOutcome::Started;
  step(JoinStep::Joining);
  return decode();
}

bool JoinEngine::spoolPart(const PartText& part, const MimePartial* partial) {
  const long number = partial ? partial->number : 0;
  if (spoolFolder_.empty() || (!spooled() && !mails_.empty())) return false;
  const bool lf = part.eol != "\r\n";
  if (format_ == JoinFormat::MimePartial && part.mapped && partial) {
    // A part in a file of its own stays there; only where one of its number came in other
    // line ends are they all written CR LF, as the comparison of copies needs them.
    bool mixed = false;
    for (const Piece& p : partialPieces_) {
      if (p.number != number) continue;
      const bool otherLf = p.kept != std::string::npos && keptParts_[p.kept].eol != "\r\n";
      mixed = mixed || otherLf != lf;
    }
    if (!mixed) {
      partialPieces_.push_back({keptParts_.size(), 0, part.text.size(), number, *partial});
      keptParts_.push_back(part);
      // Read again only at the end: until then it costs no memory.
      ReleasePartPages(part, part.text.data(), part.text.data() + part.text.size());
      return true;
    }
    for (Piece& p : partialPieces_) {
      if (p.number != number || p.kept == std::string::npos) continue;
      if (!toSpoolReady()) return false;
      std::tie(p.at, p.size) = toSpool(keptParts_[p.kept]);
      p.kept = std::string::npos;
    }
  }
  if (!toSpoolReady()) return false;
  const auto [at, size] = toSpool(part);
  partialPieces_.push_back({std::string::npos, at, size, number, {}});
  return true;
}

bool JoinEngine::toSpoolReady() {
  if (partialSpool_) return true;
  std::string why;
  // Where the folder cannot take them, the parts are kept in memory (saving says why).
  if (!MakeFolder(spoolFolder_, &why, &madeFolders_)) return false;
  auto spool = std::make_unique<PendingFile>(spoolFolder_, "mail");
  spool->scratch();
  if (!spool->ok()) return false;
  partialSpool_ = std::move(spool);
  return true;
}

std::pair<std::size_t, std::size_t> JoinEngine::toSpool(const PartText& part) {
  PendingFile& spool = *partialSpool_;
  const std::size_t at = spool.size();
  WriteCrLf(part, [&spool](std::string_view piece) { spool.write(piece); });
  if (!spool.ok()) throw FileError(spool.error() + ": " + spoolFolder_);
  return {at, spool.size() - at};
}

void JoinEngine::decodeSpooledSeries() {
  std::string why;
  std::optional<PartText> spool;
  if (partialSpool_) {
    if (!partialSpool_->finish()) throw FileError(partialSpool_->error() + ": " + spoolFolder_);
    spool = MapPartFile(partialSpool_->path(), &why);
    if (!spool) throw FileError(why);
  }
  MimeStreaming streaming;
  streaming.spoolFolder = spoolFolder_;
  if (format_ == JoinFormat::Mime) {
    // One mail, read from the spool as it stands.
    streaming.release = [&spool](const char* begin, const char* end) {
      ReleasePartPages(*spool, begin, end);
    };
    ReceivedFiles r = DecodeJoinedSeries(spool->text, 0, streaming);
    files_ = std::move(r.files);
    problems_ = std::move(r.problems);
    return;
  }
  // Each part as it came, and what holds its text.
  std::vector<MimePartial> partials;
  std::vector<const PartText*> holders;
  for (const Piece& p : partialPieces_) {
    if (p.kept != std::string::npos) {
      // Large pages of a file come back whole when one byte is read: its headers are not.
      partials.push_back(p.partial);
      holders.push_back(&keptParts_[p.kept]);
    } else if (auto m = MimePartialOf(spool->text.substr(p.at, p.size))) {
      partials.push_back(std::move(*m));
      holders.push_back(&*spool);
    }
  }
  if (!MakeFolder(spoolFolder_, &why, &madeFolders_)) {
    // Where the folder cannot take the message, it is read in memory (saving says why).
    for (const Piece& p : partialPieces_) {
      const std::string_view text =
          p.kept == std::string::npos ? spool->text.substr(p.at, p.size) : keptParts_[p.kept].text;
      mails_.push_back(CrLfLineEnds(std::string(text)));
    }
    ReceivedFiles r = DecodeReceivedMails(mails_);
    files_ = std::move(r.files);
    problems_ = std::move(r.problems);
    return;
  }
  // The message the parts make goes to a file of its own, read as it is written.
  PendingFile whole(spoolFolder_, "message");
  whole.scratch();
  std::vector<std::string> problems;
  const bool joined = JoinMimePartials(partials, &problems, [&](std::string_view piece) {
    for (const PartText* h : holders) {
      if (piece.data() >= h->text.data() && piece.data() < h->text.data() + h->text.size()) {
        WriteCrLf(
            *h, [&whole](std::string_view w) { whole.write(w); }, piece);
        return;
      }
    }
    whole.write(piece);  // the line end the joining adds
  });
  if (!joined) {
    problems_ = std::move(problems);
    return;
  }
  if (!whole.finish()) throw FileError(whole.error() + ": " + spoolFolder_);
  const std::optional<PartText> message = MapPartFile(whole.path(), &why);
  if (!message) throw FileError(why);
  streaming.release = [&message](const char* begin, const char* end) {
    ReleasePartPages(*message, begin, end);
  };
  ReceivedFiles r = DecodeJoinedSeries(message->text, partialPieces_.size(), streaming);
  files_ = std::move(r.files);
  problems_ = std::move(r.problems);
}

void JoinEngine::cleanJoinedLines() {
  uu_->End();
  const std::string& dropped = uu_->dropped;
  for (std::size_t e = dropped.size(); e > 0;) {  // e: just past the LF of the line logged
    const std::size_t lf = e - 1;
    const std::size_t before = lf == 0 ? std::string::npos : dropped.rfind('\n', lf - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    std::string line = "NU:";
    line.append(dropped, start, lf - start);
    WriteDebugLog(ctx_, line);
    e = start;
  }
}

void JoinEngine::view(const PartText& part, std::size_t from, bool shorten) {
  const std::string_view text = Trimmed(part.text, from);
  if (viewBytes_ + text.size() > kViewBytes) return;
  viewBytes_ += text.size();
  std::string copy(text);
  if (shorten) {
    for (std::size_t k = 0; (k = copy.find(kOldMode, k)) != std::string::npos; k += 10)
      copy.replace(k, kOldMode.size(), "begin 600 ");
  }
  PartText own = PartText::Own(std::move(copy));
  own.eol = part.eol;
  joined_.append(std::move(own), 0);
}

void JoinEngine::dropParts() {
  expectedPart_ = 1;
  format_ = JoinFormat::UU;
  joined_.clear();
  viewBytes_ = 0;
  uu_.reset();
  // A folder made for the file goes once nothing of it is there (the files of the last part
  // may wait in it to be saved).
  RemoveEmptyFolders(madeFolders_);
  mails_.clear();
  partialSpool_.reset();
  partialPieces_.clear();
  keptParts_.clear();
  partialId_.clear();
  partialNumbers_.clear();
  partialTotal_ = 0;
}

void JoinEngine::startAgain() {
  files_.clear();
  problems_.clear();
  dropParts();
  madeFolders_.clear();
}

PartOutcome JoinEngine::decode() {
  try {
    step(JoinStep::Decoding);
    if (format_ == JoinFormat::UU) {
      uu_->reader->Finish();
      for (Attachment& a : uu_->attachments)
        files_.push_back(ReceivedFile{std::move(a.fileName), std::move(a.data)});
      if (uu_->saving) {
        for (PendingAttachment& a : uu_->saving->files()) {
          files_.push_back(ReceivedFile{
              std::move(a.fileName), {}, ReceivedFormat::kUUencoded, std::move(a.file)});
        }
      }
      for (const std::string& name : uu_->incomplete) {
        problems_.push_back(PrintableName(name) +
                            ": incomplete: no end line (its later parts are missing)");
      }
    } else {
      if (spooled()) {
        decodeSpooledSeries();
      } else {
        ReceivedFiles r = DecodeReceivedMails(mails_);
        files_ = std::move(r.files);
        problems_ = std::move(r.problems);
      }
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
  return MakeFolder(folder, why, nullptr);
}

bool JoinEngine::MakeFolder(const std::string& folder, std::string* why,
                            std::vector<std::string>* made) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return true;
  std::vector<std::string> missing;
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec);
       p = p.parent_path()) {
    missing.push_back(p.string());
    if (p == p.parent_path()) break;
  }
  std::filesystem::create_directories(folder, ec);
  if (!ec) {
    if (made) made->insert(made->end(), missing.begin(), missing.end());
    return true;
  }
  *why = "the folder " + folder + " cannot be made: " + ec.message();
  return false;
}

void JoinEngine::RemoveEmptyFolders(const std::vector<std::string>& made) {
  std::error_code ec;
  for (const std::string& f : made) std::filesystem::remove(f, ec);  // only while empty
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
  madeFolders_.clear();  // asked to save into it: it stays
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

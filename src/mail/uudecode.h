// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/message.h"

namespace zorvik {

class PendingFile;

// The file name of a begin line: "begin", one blank, one or more octal mode digits, one blank,
// then the name: the rest of the line, blanks and tabs at its end cut, or what stands between
// double quotes (to the end of the line when the closing quote is missing). nullopt when the
// line is no begin line or names nothing.
std::optional<std::string> UUBeginLineName(std::string_view line);

// Where a UUBlockReader puts the bytes of its blocks: a block begins, its bytes follow in
// pieces, then it is either whole or cut short. Only one block is open at a time.
class UUSink {
 public:
  virtual ~UUSink() = default;
  // name as its begin line gives it; the block decodes to at most sizeHint bytes.
  virtual void begin(const std::string& name, std::size_t sizeHint) = 0;
  virtual void write(const char* data, std::size_t size) = 0;
  // Its end line came.
  virtual void complete() = 0;
  // Cut short: nothing of it is kept.
  virtual void abandon() = 0;
};

// A decoded file on its way into a folder: its bytes in a temporary file there, put in place
// only when it is saved.
struct PendingAttachment {
  std::string fileName;               // as its begin line names it
  std::shared_ptr<PendingFile> file;  // null when it cannot be saved (error says why)
  std::string error;                  // the refused name, or why the file cannot be written
  bool nameRefused = false;           // error is an AttachmentNameError's
};

// Each UUencoded block written straight into a temporary file in folder as it decodes, so that
// no file is held in memory: complete blocks are listed in order, the others leave nothing.
// The folder is made (by makeFolder, which gives the reason it cannot be when it fails) at the
// first block written. Unless keepAll, a block whose name is refused writes nothing, and a
// block that a later one of the same save name would replace keeps its entry but lets its
// file go at once; with keepAll every block is written (the caller may save it under a name
// of its own).
class SavingUUSink final : public UUSink {
 public:
  SavingUUSink(std::string folder, std::function<bool(std::string* why)> makeFolder, bool keepAll);
  ~SavingUUSink() override;

  void begin(const std::string& name, std::size_t sizeHint) override;
  void write(const char* data, std::size_t size) override;
  void complete() override;
  void abandon() override;

  std::vector<PendingAttachment>& files() { return files_; }
  // Why the folder could not be made; empty when it was, or was never needed.
  const std::string& folderError() const { return folderError_; }
  bool folderMade() const { return folderMade_; }

 private:
  std::string folder_;
  std::function<bool(std::string* why)> makeFolder_;
  bool keepAll_;
  bool folderTried_ = false, folderMade_ = false;
  std::string folderError_;
  PendingAttachment current_;
  std::vector<PendingAttachment> files_;
  std::vector<std::pair<std::string, std::size_t>> bySaveName_;  // sorted: save name, index
};

// Puts a pending attachment in place in directory under AttachmentSaveName(name), or of its
// own fileName when name is "", as SaveFileData writes a file; replace: whether a file there
// is replaced (when not, FileError "File exists"). Returns the path; throws
// AttachmentNameError or FileError.
std::string SavePendingFile(PendingFile& file, const std::string& name,
                            const std::string& directory, bool replace = true);

// Turns the UUencoded blocks of a mail body, fed line by line, into attachments.
//
// Tolerates what mail transport does to the format: a blank as well as a grave accent for
// zero, trailing blanks cut (missing characters of a short line count as zero), characters
// after those the length character asks for. A block counts only when its "end" line is
// there: after the data, or after the zero-length line (a grave accent or a blank, or an empty
// line where a mailer cut that blank). A block cut short (by the end of the input, a line with
// a character outside the alphabet, a zero-length line not followed by "end", or a new begin
// line) is incomplete: it gives no attachment, its name goes to the incomplete list, and what
// follows is read as text again. An empty line followed by another whole data line is taken
// as a blank a mailer put in, and the block goes on.
class UUBlockReader {
 public:
  // Complete blocks are appended to attachments; lines outside blocks to text when given, each
  // followed by CR LF (a block's lines, from its begin line to its last or the one that breaks
  // it, are not); the names of incomplete blocks to incomplete when given, in order.
  UUBlockReader(std::vector<Attachment>& attachments, std::string* text,
                std::vector<std::string>* incomplete = nullptr);
  // The same, the blocks' bytes handed to sink instead.
  UUBlockReader(UUSink& sink, std::string* text, std::vector<std::string>* incomplete = nullptr);
  ~UUBlockReader();
  UUBlockReader(const UUBlockReader&) = delete;
  UUBlockReader& operator=(const UUBlockReader&) = delete;

  // One line without its line end. bytesAfter: how much input follows it, at most; it sizes
  // the buffer of a block that begins here, so that a large file is not copied as it grows.
  void Line(std::string_view line, std::size_t bytesAfter);
  // Inside a block: takes the run of standard full lines ("M", 60 characters, LF or CR LF)
  // at the start of [p, end) as Line would take them, faster; returns the bytes used, whole
  // lines only (0 outside a block, or when the first line is no such line).
  std::size_t StandardLines(const char* p, const char* end);
  // The next mail of a file split over several begins here (the caller leaves out its header
  // section). A block still open, or cut short since the last part by text that is no data
  // (a signature, say), goes on at this part's first whole data line, its zero-length line or
  // its "end" line (only at "end" when the zero-length line came already); the lines before
  // that are text.
  void NextPart();
  // The input has ended; a block still open is incomplete.
  void Finish();

 private:
  enum class State {
    kText,
    kData,
    kAfterZero,   // the zero-length line came: only "end" may follow
    kAfterEmpty,  // an empty line came: "end", or more data when it was a blank put in
    kHeld,        // cut short by a line that is no data; a next part may carry it on
  };
  void Text(std::string_view line, std::size_t bytesAfter);
  void Begin(std::string name, std::size_t bytesAfter);
  void Hold(std::string_view line, std::size_t bytesAfter);
  void Held(std::string_view line, std::size_t bytesAfter);
  void Complete();
  void Abandon();
  void Flush();

  std::unique_ptr<UUSink> own_;  // the sink that fills attachments
  UUSink& sink_;
  std::string* text_;
  std::vector<std::string>* incomplete_;
  State state_ = State::kText;
  bool heldAfterZero_ = false;  // held after the zero-length line: only "end" carries it on
  bool resume_ = false;         // held, and a next part has begun
  std::string name_;            // of the open block
  std::vector<char> stage_;     // decoded bytes not yet handed to the sink
  std::size_t staged_ = 0;
  // Bytes of the open block's first and last data lines: a last line shorter than the first
  // ends the data, unless a next part goes on, which shows it was text read as data.
  std::size_t firstLine_ = 0, lastLine_ = 0;
  bool wide_ = false;  // the processor decodes sixteen characters at a time
};

// Every complete block of text, in order; the names of the incomplete ones to incomplete
// when given.
std::vector<Attachment> UUDecodeText(std::string_view text,
                                     std::vector<std::string>* incomplete = nullptr);

// Decodes groups of four characters at p into three bytes each, at out; false when one of
// the characters is outside the alphabet. May write four bytes past groups * 3. wide: use
// the processor's sixteen-byte operations where it has them (the results are the same).
bool UUDecodeGroups(const unsigned char* p, std::size_t groups, unsigned char* out, bool wide);
// Whether wide makes a difference on this processor.
bool UUWideDecoding();

// The first CR or LF in [p, end), or end.
const char* FindMailLineBreak(const char* p, const char* end);

// Calls fn(line, bytesAfter) for each line of text. A line ends at LF, at CR LF, at any run
// of CRs before LF (CR CR LF is one line end), at a run of CRs not followed by LF, and LF CR
// is one line end. Unless last, only lines up to the last LF are taken, since a line end may
// still be incomplete; returns how many bytes were used. bytesAfter counts what follows the
// line in text, plus more (the input not yet in text).
// skip(p, stop), asked at the start of every line, may take whole lines itself: it returns
// how many bytes from p it used.
template <typename Fn, typename Skip>
std::size_t ForEachMailLine(std::string_view text, bool last, std::size_t more, Fn&& fn,
                            Skip&& skip) {
  const char* const d = text.data();
  const std::size_t n = text.size();
  std::size_t limit = n;
  if (!last) {
    limit = 0;
    for (std::size_t i = n; i > 0; --i) {
      if (d[i - 1] == '\n') {
        limit = i;
        break;
      }
    }
  }
  const char* const stop = d + limit;
  const char* pos = d;
  while (pos < stop) {
    pos += skip(pos, stop);
    if (pos >= stop) break;
    if (*pos == '\r') {  // CRs at the start of a line: the end of the line before
      const char* q = pos;
      while (q < stop && *q == '\r') ++q;
      if (q < stop && *q == '\n') {
        fn(std::string_view(), static_cast<std::size_t>(d + n - (q + 1)) + more);
        pos = q + 1;
      } else {
        pos = q;
      }
      continue;
    }
    const char* b = FindMailLineBreak(pos, stop);
    const char* next = b;
    if (b < stop) {
      next = b + 1;
      if (*b == '\r') {
        while (next < stop && *next == '\r') ++next;
        if (next < stop && *next == '\n') ++next;
      }
    }
    fn(std::string_view(pos, static_cast<std::size_t>(b - pos)),
       static_cast<std::size_t>(d + n - next) + more);
    pos = next;
  }
  return limit;
}

template <typename Fn>
std::size_t ForEachMailLine(std::string_view text, bool last, std::size_t more, Fn&& fn) {
  return ForEachMailLine(text, last, more, fn, [](const char*, const char*) { return 0; });
}

}  // namespace zorvik

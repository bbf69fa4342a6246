// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/mime.h"
#include "mail/received.h"
#include "tools/joined.h"

namespace zorvik {

struct Context;
class PendingFile;

// What taking one part came to.
enum class PartOutcome {
  OtherPartNumber,  // its subject names another part than the one expected: not taken
  BadFirstPart,     // a file's first part without a begin line, a Btoa file or MIME files
  OtherSeries,      // a part of another message/partial series than the one being joined
  NotInSeries,      // no part of a message/partial series while one is being joined
  Started,          // the first part of a file taken; the next is awaited
  Added,            // a later part taken; the next is awaited
  Complete,         // the last part taken: files() and problems() hold what the parts decode to
};

// How the file being joined is written: found in its first part.
enum class JoinFormat {
  UU,           // a begin line: the parts' lines joined, cleaned and read by the message reader
  Btoa,         // "xbtoa Begin" up to a part with "xbtoa End"
  MimePartial,  // a message/partial series, in any order, until every number has come
  Mime,         // one MIME mail with its attachments
};

// The steps of the work on a last part, for a view that shows them as they begin.
enum class JoinStep {
  Joining,   // the parts are joined and what is no data is dropped
  Decoding,  // the joined text is decoded
};

// What the outcomes are called where a user reads them.
inline constexpr const char* kBadFirstPartText = "Bad first part";
inline constexpr const char* kOtherSeriesText = "This part belongs to another file";
inline constexpr const char* kNotInSeriesText =
    "This is no part of the split MIME message being joined";
// The warning about a subject that names another part than the expected one.
std::string PartNumberWarningText(int expectedPart, const std::string& subject);
// "Error decoding attachment", then each problem on a line of its own.
std::string DecodeProblemsText(const std::vector<std::string>& problems);

// One decoded file as saving it went.
struct SavedFile {
  std::string path;   // where it was written; empty when it was not
  std::string error;  // why it was not saved; empty when it was
};

// The part joiner's work, without a window: takes the mails of a file split over several
// one at a time, joins the parts, drops what is no UUencoded data (each dropped line logged
// as "NU:" + line) and decodes the file once its last part has come; then saves the files
// into a folder. Btoa files and MIME message/partial series are joined too (see JoinFormat).
// It shows nothing and asks nothing: what a part came to is its answer.
//
// A UUencoded file is cleaned and decoded part by part as the parts come: a part is not kept
// once taken (only the line that waits for the next one, and the dropped lines, which are
// logged when the last part has come). Its bytes go into a temporary file in the folder given
// to spoolInto, or into memory. The mails of the other formats are kept until the last.
class JoinEngine {
 public:
  explicit JoinEngine(Context& ctx);
  JoinEngine(const JoinEngine&) = delete;
  JoinEngine& operator=(const JoinEngine&) = delete;
  ~JoinEngine();

  // The folder a UUencoded file's bytes are written into as its parts come (made at its first
  // part when missing, and removed again when nothing came of it), to be put in place by
  // saveFiles; saved into another folder they are copied there. Empty, as it starts: memory.
  void spoolInto(std::string folder) { spoolFolder_ = std::move(folder); }

  // Takes the part expected. Its subject's part number is compared with the expected one
  // unless ignorePartNumbers (or the part belongs to a message/partial series, which its own
  // numbers put in order): another number is OtherPartNumber and changes nothing. After
  // Complete, BadFirstPart and a failure (thrown) the engine waits for a first part again.
  PartOutcome take(PartText part, bool ignorePartNumbers = false);
  // Drops what was collected: waiting for part 1.
  void startAgain();

  // The part expected next; for a message/partial series the lowest number not yet come.
  int expectedPart() const { return expectedPart_; }
  JoinFormat format() const { return format_; }
  // Whether parts of a file have been taken and its last part has not come.
  bool collecting() const { return expectedPart_ > 1 || partsKept() > 0; }
  // The lines of the parts taken, as they came, while they come to at most kViewBytes (later
  // parts are left out of it).
  const JoinedLines& joined() const { return joined_; }
  static constexpr std::size_t kViewBytes = std::size_t{1} << 20;
  // The subject of the part last refused for its number.
  const std::string& refusedSubject() const { return refusedSubject_; }

  // After Complete: the whole files, and what gave no file (one line each, fit to show).
  const std::vector<ReceivedFile>& files() const { return files_; }
  const std::vector<std::string>& problems() const { return problems_; }

  // Makes the folder when it is missing; false, with the reason in why, when it cannot be
  // made. An empty folder name is the current folder.
  static bool MakeFolder(const std::string& folder, std::string* why);
  // The same, adding the folders it made to made, deepest first.
  static bool MakeFolder(const std::string& folder, std::string* why,
                         std::vector<std::string>* made);
  // Removes those of made that are empty, deepest first.
  static void RemoveEmptyFolders(const std::vector<std::string>& made);
  // Saves files() into folder in turn; each hears of every file as soon as it is done with,
  // and one that cannot be saved does not keep the others from being saved. A file that came
  // without a name takes unnamedName (the second and later numbered: NAME.2, ...), or is not
  // saved when that is empty. A file that a later one of the same name would replace is
  // neither written nor heard of. True when every file was saved. The files are let go after.
  bool saveFiles(const std::string& folder, const std::string& unnamedName,
                 const std::function<void(const SavedFile&)>& each);

  // Hears each step of the work on a last part as it begins.
  std::function<void(JoinStep)> onStep;

 private:
  PartOutcome takePart(const PartText& part);
  PartOutcome takeFirstPart(const PartText& part);
  PartOutcome takeMimePart(const PartText& mail);
  // Adds a part of a message/partial series (or the one MIME mail) to the file that keeps them
  // (CR LF line ends):
  // false when none is to be kept on disk, and it goes to mails_. Throws FileError when the
  // file cannot be written.
  bool spoolPart(const PartText& part, const MimePartial* partial = nullptr);
  // The files and problems of the series in the spool: the parts joined into a file of their
  // own, then read from it in pieces; or of the one MIME mail there.
  void decodeSpooledSeries();
  std::size_t partsKept() const { return mails_.size() + partialPieces_.size(); }
  bool spooled() const { return !partialPieces_.empty(); }
  PartOutcome decode();
  // Logs the joined lines that were no UUencoded data, the last one first.
  void cleanJoinedLines();
  // Adds the part from position from to the joined lines while they are small; shorten: as
  // the first part's old modes are read.
  void view(const PartText& part, std::size_t from, bool shorten);
  // Drops the parts taken, not what the last file decoded to.
  void dropParts();
  void step(JoinStep s) {
    if (onStep) onStep(s);
  }

  Context& ctx_;
  int expectedPart_ = 1;
  JoinFormat format_ = JoinFormat::UU;
  JoinedLines joined_;
  std::size_t viewBytes_ = 0;
  struct UUJoin;
  std::unique_ptr<UUJoin> uu_;  // the UUencoded file being joined
  std::string spoolFolder_;
  std::vector<std::string> madeFolders_;  // made for the file joined, until it is saved
  // The mails of a file that is not UUencoded, as they came: the received-mail reader takes
  // them whole (it passes over the text between the parts itself).
  std::vector<std::string> mails_;
  // The parts of a message/partial series (or a MIME mail) kept on disk, as they came: a part
  // mapped from a file stays there (kept), any other is written to the spool.
  std::unique_ptr<PendingFile> partialSpool_;
  struct Piece {
    std::size_t kept;      // index in keptParts_, or npos: in the spool
    std::size_t at, size;  // in the spool
    long number;
    MimePartial partial;  // of a kept part, read as it came: its pages are not touched again
  };
  std::vector<Piece> partialPieces_;
  std::vector<PartText> keptParts_;
  // Makes the spool when there is none; false when the folder cannot take it.
  bool toSpoolReady();
  // Writes the part to the spool with CR LF line ends; where it stands.
  std::pair<std::size_t, std::size_t> toSpool(const PartText& part);
  // Of a message/partial series: its id, the numbers come and the total a part gave.
  std::string partialId_;
  std::set<long> partialNumbers_;
  long partialTotal_ = 0;
  std::string refusedSubject_;
  std::vector<ReceivedFile> files_;
  std::vector<std::string> problems_;
};

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class UUSink;

struct MailAddress {
  std::string address;
  std::string name;  // display name, may be empty
};

struct Attachment {
  std::string fileName;  // as its begin line names it
  std::string data;      // decoded bytes
};

// An attachment name that gives no safe file name to save under.
struct AttachmentNameError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The name an attachment is saved under: the last component of fileName (what follows its
// last "\", "/" or ":"). Throws AttachmentNameError when that is empty, "." or "..", or holds
// a control character (a byte below 32, or 127).
std::string AttachmentSaveName(const std::string& fileName);

// For each of names, in the order the files are saved into one folder, whether a later one is
// saved under the same AttachmentSaveName: that one replaces it, so it need not be written at
// all. A refused name is replaced by none.
std::vector<bool> SavedOverByLater(const std::vector<std::string>& names);

// A name that came with a mail, fit for a message: control characters shown as "?".
std::string PrintableName(const std::string& name);

// Writes data into directory ("" for the current one) under AttachmentSaveName(fileName),
// replacing a file of that name atomically (a symbolic link there is replaced, never
// followed), mode 0644. Returns the path written. Throws AttachmentNameError for a refused
// name and FileError when the file cannot be written.
std::string SaveFileData(const std::string& fileName, const std::string& data,
                         const std::string& directory);

// The mail message (message): what the composer and the other mails fill in and the SMTP
// session sends; also the reader of received mails with UUencoded blocks.
class Message {
 public:
  std::vector<MailAddress> Recipients;
  std::vector<MailAddress> CC;
  std::vector<MailAddress> BCC;
  std::string Subject;
  std::vector<std::string> Body;  // items; each may hold line breaks of its own
  std::string Sender;             // address only; empty: no MAIL FROM at all
  std::vector<std::pair<std::string, std::string>> Headers;
  std::vector<Attachment> Attachments;
  // What LoadFromFile found of UUencoded blocks that gave no attachment, as their begin lines
  // name them, in order: blocks cut short before their "end" line, as the first part of a
  // file split over several mails is.
  std::vector<std::string> IncompleteBlocks;

  void Clear();
  // The body items, each followed by CR LF.
  std::string BodyText() const;

  // Replaces the whole message with the mail in the file: header lines up to the first empty
  // line (or the first line that is no header, so a bare UUencoded file has none; a leading
  // mbox "From " line is skipped), then the body, whose UUencoded blocks become Attachments
  // (see UUBlockReader; the names of incomplete ones go to IncompleteBlocks). Headers gets
  // the headers, folded lines joined, while they fit in kMaxHeaderBytes, each counted as its
  // lines and its entry (a header that does not fit is read but not kept, none of its lines);
  // Subject, Sender, Recipients, CC and BCC are filled from the kept ones. Body gets the body
  // lines outside the blocks as one item, joined by CR LF (no item when there are none), so
  // that BodyText gives each followed by CR LF. The file is read once, in pieces, and a line
  // costs its text and a CR LF, not an object, so memory stays within a few times the file's
  // size however short its lines. Throws FileError, leaving the message as it was, when the
  // file is missing (the callers have just written it), is no regular file, or cannot be read.
  void LoadFromFile(const std::string& path);
  // The same, the UUencoded blocks' bytes handed to sink instead of kept as Attachments.
  void LoadFromFile(const std::string& path, UUSink& sink);
  static constexpr std::size_t kReadPiece = std::size_t{1} << 20;  // read at a time
  static constexpr std::size_t kMaxHeaderBytes = std::size_t{256} << 10;
  // The same for a mail in memory.
  void LoadFromString(std::string_view text);

  std::size_t AttachmentCount() const { return Attachments.size(); }
  // SaveFileData of attachment index (from 0). Throws std::out_of_range for a wrong index.
  std::string SaveAttachment(std::size_t index, const std::string& directory) const;
};

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class PendingFile;

// The formats a gateway returns files in.
enum class ReceivedFormat { kUUencoded, kMime, kBtoa };
// "UUencoded", "MIME", "Btoa".
const char* ReceivedFormatName(ReceivedFormat format);

struct ReceivedFile {
  // As the mail names it, perhaps with a folder part (SaveReceivedFile keeps only the last
  // component). "" when the mail names none: a Btoa file whose subject names no file, a MIME
  // attachment without a name; the caller asks the user for one.
  std::string name;
  std::string data;
  ReceivedFormat format = ReceivedFormat::kUUencoded;
  // When set, the bytes are in this temporary file instead of data (a large file joined
  // straight into the folder it goes to).
  std::shared_ptr<PendingFile> pending{};
};

struct ReceivedFiles {
  // Whole files only: the MIME attachments mail by mail, then the UUencoded files, then the
  // Btoa files, each kind in the order the mails hold them.
  std::vector<ReceivedFile> files;
  std::vector<std::string> problems;  // one line each, fit to show: what gave no file, and why
};

// The files that came back in mails, in whatever format the gateway chose: the one reader of
// received files for the part joiner and zorvik-tool join.
//
// mails: the mails of one request in the order they came, each whole as copied from the mail
// program (headers, an empty line, the body; LF or CR LF line ends). Every mail is read as:
// - MIME: attachments in base64, quoted-printable or x-uuencode (x-uue, uuencode), in
//   multiparts nested or not or as the mail's only part; the mails of a message/partial series
//   (any order, anywhere among the mails) are put together by number and read as the mail
//   they make;
// - text, the body of a plain mail and each text part of a MIME mail: UUencoded blocks
//   ("begin" ... "end") and Btoa blocks ("xbtoa Begin" ... "xbtoa End"), which may run on
//   from one mail to the next, the text between the parts (the next mail's greeting, a
//   signature) passed over. A Btoa file is named by the subject of the mail that holds its
//   Begin line (FileNameFromSubject).
// A file is in files only when it is whole: a UUencoded block with its end line, a Btoa block
// whose length and checksums match, a MIME attachment that decodes, a series with all its
// parts. Everything else is a line in problems, with the file's name where one is known: a
// block without its end (the later mails missing), a series with parts missing (which ones)
// or mixed ids, data that do not decode, a checksum that does not match; when a file is
// incomplete and the mails hold more than one format, a line says which mail holds which.
// A UUencoded file has no checksum: a mail missing from the middle of one is not seen here,
// so the caller keeps to the part numbers of the subjects. Memory is linear in the size of
// the mails.
ReceivedFiles DecodeReceivedMails(const std::vector<std::string>& mails);
// The same for one mail.
ReceivedFiles DecodeReceivedText(std::string_view text);

struct MimeStreaming;
// What DecodeReceivedMails gives for mails that are all of one message/partial series, once
// JoinMimePartials has joined them (whole), or for one mail that is no part of a series:
// read with streaming, so a large file is not held.
ReceivedFiles DecodeJoinedSeries(std::string_view whole, std::size_t mails,
                                 const MimeStreaming& streaming);

// Writes file into directory under the last component of name, or of file.name when name is
// "" (the rules of SaveFileData: no "", ".", "..", or control characters; mode 0644; a link
// there is replaced, never followed; a pending file is put in place). replace: whether a file
// already there is replaced; when not, FileError "File exists" leaves it alone. Returns the
// path written; throws AttachmentNameError or FileError.
std::string SaveReceivedFile(const ReceivedFile& file, const std::string& directory,
                             const std::string& name = "", bool replace = true);

}  // namespace zorvik

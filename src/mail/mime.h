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

#include "text/base64.h"

namespace zorvik {

class PendingFile;

// The header section of a mail or of a MIME part: lines up to the first empty one, or up to
// the first line that is no header (so a text without headers has none), folded lines joined.
struct MimeHeaders {
  std::vector<std::pair<std::string, std::string>> fields;  // name, value as written
  // The first value of a header (the name in any letter case); nullopt when there is none.
  std::optional<std::string_view> Get(std::string_view name) const;
};
// The headers of text; bodyStart gets where the body begins (after the empty line).
MimeHeaders ParseMimeHeaders(std::string_view text, std::size_t* bodyStart);

// The value of parameter name in a header value such as Content-Type or Content-Disposition
// ("type/subtype; name=value; ..."): quoted or not, and in the extended forms of RFC 2231
// (name*=charset'language'%xx, name*0=, name*1*=, ...), percent-escapes decoded; encoded
// words ("=?charset?B?...?=") decoded to their bytes. The name in any letter case; nullopt
// when the parameter is not there.
std::optional<std::string> MimeParameter(std::string_view headerValue, std::string_view name);
// "type/subtype" of a Content-Type value, lower case; "" when it names none.
std::string MimeType(std::string_view contentType);

// Transfer encodings: base64 in text/base64.h (DecodeBase64, and Base64Decoder for a body in
// pieces); quoted-printable keeps each hard line end as the text has it and drops soft ones
// and the blanks before a line end.
std::string DecodeQuotedPrintable(std::string_view text);

struct MimeFile {
  std::string name;  // as the headers (or a UUencoded begin line) name it; may be ""
  std::string data;
  std::shared_ptr<PendingFile> pending{};  // when set, the bytes are here instead of in data
};

// How ReadMimeMail keeps its memory flat on a large mail mapped from a file: release hears of
// the bytes of the mail it is done with for now (their pages may go; it may read them again),
// and a base64 file goes into a temporary file in spoolFolder as it decodes.
struct MimeStreaming {
  std::function<void(const char* begin, const char* end)> release;
  std::string spoolFolder;
};

// What a MIME mail carries.
struct MimeContent {
  std::vector<MimeFile> files;        // attachments, whole and decoded
  std::vector<std::string> texts;     // text parts, decoded, where a mail may carry UUencoded
                                      // or Btoa files in its text
  std::vector<std::string> problems;  // attachments that give no file, and why
  bool mime = false;                  // the mail has MIME headers at all
};

// The attachments of a mail: a part with a file name (Content-Disposition filename= or
// Content-Type name=), or with the disposition "attachment", or of a type other than text/*
// and multipart/* is a file, in its transfer encoding (base64, quoted-printable, x-uuencode,
// x-uue or uuencode, 7bit, 8bit, binary); multipart parts are read in turn, nested ones too,
// and a message/rfc822 part as a mail of its own. A mail without MIME headers is one text.
// A multipart whose closing boundary is missing was cut short: its last part gives no file.
MimeContent ReadMimeMail(std::string_view mail);
MimeContent ReadMimeMail(std::string_view mail, const MimeStreaming& streaming);

// One mail of a message/partial series (RFC 2046 5.2.2).
struct MimePartial {
  std::string id;
  long number = 0;
  long total = 0;  // 0 when the part does not give it (only the last one must)
  std::string_view body;
};
// The message/partial part that mail is, or nullopt when it is none.
std::optional<MimePartial> MimePartialOf(std::string_view mail);
// The message a series makes: the bodies in the order of their numbers (the first begins
// with the headers of the enclosed message). nullopt, with the reasons added to problems,
// when the parts have different ids, when a number is missing, out of range or given twice
// with different texts, or when no part gives the total.
std::optional<std::string> JoinMimePartials(const std::vector<MimePartial>& parts,
                                            std::vector<std::string>* problems);
// The same, the message handed to write in pieces; false when it gives none.
bool JoinMimePartials(const std::vector<MimePartial>& parts, std::vector<std::string>* problems,
                      const std::function<void(std::string_view piece)>& write);

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "mail/mime.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>

#include "mail/message.h"
#include "mail/uudecode.h"
#include "text/ascii.h"
#include "text/base64.h"
#include "text/fileutil.h"

namespace zorvik {

namespace {

// Parts nested deeper than this are not read: no mail needs them, and each level costs stack.
constexpr int kMaxDepth = 32;
// How much of a mail read with MimeStreaming is taken at a time before it is let go.
constexpr std::size_t kStreamPiece = std::size_t{1} << 20;

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsWsp(s.front()) || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (IsWsp(s.back()) || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// A line of text from pos: its characters without the line end (LF, with any CRs before it),
// and where the next line begins.
struct TextLine {
  std::string_view text;
  std::size_t next;
};
// For a pos inside s, next lies beyond pos, so a loop that goes on from next comes to an end even
// without a final LF. In "ab\r\r\ncd" the line at 0 has the text "ab" and next is 5.
TextLine LineAt(std::string_view s, std::size_t pos) {
  std::size_t lf = s.find('\n', pos);
  const std::size_t next = lf == std::string_view::npos ? s.size() : lf + 1;
  if (lf == std::string_view::npos) lf = s.size();
  std::size_t end = lf;
  while (end > pos && s[end - 1] == '\r') --end;
  return {s.substr(pos, end - pos), next};
}

// Gives -1 for what is no hex digit; callers test both digits for >= 0 before they combine them as
// high * 16 + low: "41" makes 4 * 16 + 1 = 65, the byte 'A'.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A "%" without two hex digits after it stays as text, so "a%20b" gives "a b" and "50%" stays
// "50%".
std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") decoded to their bytes; the
// blanks between two of them go.
std::string EncodedWordsDecoded(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  bool lastWasWord = false;
  while (i < s.size()) {
    const std::size_t start = s.find("=?", i);
    std::optional<std::string> word;
    std::size_t after = 0;
    if (start != std::string_view::npos) {
      const std::size_t q1 = s.find('?', start + 2);
      if (q1 != std::string_view::npos && q1 + 2 < s.size() && s[q1 + 2] == '?') {
        // The search for the end starts behind the third question mark: in "=?u?Q?=41?=" that mark
        // and the "=" after it also read "?=", and a search from the mark itself would find no
        // data. Here q1 is 3 and q3 is 9, so data is "=41" and after is 11.
        const std::size_t q3 = s.find("?=", q1 + 3);
        if (q3 != std::string_view::npos) {
          const char enc = s[q1 + 1];
          const std::string_view data = s.substr(q1 + 3, q3 - q1 - 3);
          if (enc == 'B' || enc == 'b') {
            word = DecodeBase64(data);
          } else if (enc == 'Q' || enc == 'q') {
            std::string w;
            for (std::size_t k = 0; k < data.size(); ++k) {
              if (data[k] == '_') {
                w.push_back(' ');
              } else if (data[k] == '=' && k + 2 < data.size() && HexValue(data[k + 1]) >= 0 &&
                         HexValue(data[k + 2]) >= 0) {
                w.push_back(static_cast<char>(HexValue(data[k + 1]) * 16 + HexValue(data[k + 2])));
                k += 2;
              } else {
                w.push_back(data[k]);
              }
            }
            word = std::move(w);
          }
          after = q3 + 2;
        }
      }
    }
    // Nothing to decode: no "=?" left, an incomplete form, another encoding letter or bad base64.
    // The text up to and including the "=?" is copied, so i moves on and an encoded word further
    // along is still found.
    if (!word) {
      const std::size_t until = start == std::string_view::npos ? s.size() : start + 2;
      out.append(s.substr(i, until - i));
      i = until;
      lastWasWord = false;
      continue;
    }
    std::string_view between = s.substr(i, start - i);
    // Blanks go only between two decoded words, because long text is split that way: "=?u?Q?a?=
    // =?u?Q?b?=" gives "ab", while in "x =?u?Q?a?=" the blank after x stays.
    if (!(lastWasWord && Trim(between).empty())) out.append(between);
    out += *word;
    i = after;
    lastWasWord = true;
  }
  return out;
}

struct Param {
  std::string key;  // lower case
  std::string value;
};

// The parameters after the first ";" of a header value.
std::vector<Param> Params(std::string_view v) {
  // Keeps the order and any duplicates; Find then takes the first of them. Names such as "name*0*"
  // come out as plain keys for MimeParameter to sort out. From 'a/b; x="1;2"; y=3' come x with the
  // value 1;2 and y with 3.
  std::vector<Param> out;
  std::size_t i = 0;
  // The type or disposition itself.
  while (i < v.size() && v[i] != ';') ++i;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ';' || IsWsp(v[i]) || v[i] == '\r' || v[i] == '\n')) ++i;
    const std::size_t keyStart = i;
    while (i < v.size() && v[i] != '=' && v[i] != ';') ++i;
    const std::string key = LowerCase(Trim(v.substr(keyStart, i - keyStart)));
    // A word without "=" is no parameter. The skipping at the top of the loop takes the ";" where
    // i stands, so the loop moves on.
    if (i >= v.size() || v[i] == ';') continue;
    ++i;  // '='
    while (i < v.size() && IsWsp(v[i])) ++i;
    std::string value;
    if (i < v.size() && v[i] == '"') {
      ++i;
      while (i < v.size() && v[i] != '"') {
        // A backslash in quotes is dropped and the character after it kept, even a quote, which
        // then does not end the value.
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        value.push_back(v[i++]);
      }
      if (i < v.size()) ++i;  // the closing quote
      while (i < v.size() && v[i] != ';') ++i;
    } else {
      const std::size_t start = i;
      while (i < v.size() && v[i] != ';') ++i;
      value = std::string(Trim(v.substr(start, i - start)));
    }
    if (!key.empty()) out.push_back({key, std::move(value)});
  }
  return out;
}

const std::string* Find(const std::vector<Param>& params, const std::string& key) {
  for (const Param& p : params) {
    if (p.key == key) return &p.value;
  }
  return nullptr;
}

// "charset'language'text": the text, percent-escapes decoded.
std::string ExtendedValue(std::string_view v, bool first) {
  // Charset and language stand only at the head of the first piece; a later piece may hold quote
  // marks of its own. With fewer than two marks v is taken whole. "utf-8'en'a%20b" gives "a b",
  // and the charset is dropped.
  if (first) {
    const std::size_t q1 = v.find('\'');
    const std::size_t q2 = q1 == std::string_view::npos ? q1 : v.find('\'', q1 + 1);
    if (q2 != std::string_view::npos) v.remove_prefix(q2 + 1);
  }
  return PercentDecoded(v);
}

std::string Label(const std::string& name) {
  return name.empty() ? "an attachment without a name" : PrintableName(name);
}

// The whole of s must be the number: "3" and " 3 " give 3, while "3x", "" and a value too big for
// long give nullopt. A minus sign is let through, so JoinMimePartials checks the range itself.
std::optional<long> WholeNumber(std::string_view s) {
  s = Trim(s);
  long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Reads a mail by recursion: Entity takes one set of headers with its body and either settles it
// in out_ as a file, a text or a problem, or hands it on, a multipart to Multipart, which calls
// Entity for the parts it finds, and an enclosed mail to Entity itself. Bodies are passed along as
// views and copied when a leaf is decoded. The MimeContent and the MimeStreaming are held by
// address and must outlive the walk.
class Walker {
 public:
  explicit Walker(MimeContent& out, const MimeStreaming* streaming = nullptr)
      : out_(out), streaming_(streaming) {}

  // One entity (headers and body); cut: the mail ended before the multipart around it did.
  void Entity(std::string_view text, int depth, bool cut) {
    std::size_t bodyAt = 0;
    const MimeHeaders headers = ParseMimeHeaders(text, &bodyAt);
    const std::string_view body = text.substr(bodyAt);
    const auto ct = headers.Get("Content-Type");
    const auto cteHeader = headers.Get("Content-Transfer-Encoding");
    if (depth == 0) out_.mime = headers.Get("MIME-Version") || ct || cteHeader;
    std::string type = ct ? MimeType(*ct) : "";
    if (type.empty()) type = "text/plain";
    const std::string cte = cteHeader ? LowerCase(Trim(*cteHeader)) : "";
    // The outermost entity has depth 0, so depths 0 to 32 are read and one at 33 ends here with a
    // problem. The check comes before the recursion into multiparts and enclosed mails, which
    // bounds the stack.
    if (depth > kMaxDepth) {
      out_.problems.push_back("a MIME part nested more than " + std::to_string(kMaxDepth) +
                              " deep is not read");
      return;
    }
    if (type.rfind("multipart/", 0) == 0) {
      // The fallback type is text/plain, so a multipart type means that ct is set.
      const auto boundary = MimeParameter(*ct, "boundary");
      // cut is not passed on: a multipart learns from its own closing boundary whether its last
      // part is whole, even where the one around it was cut short.
      if (boundary && !boundary->empty() && Multipart(body, *boundary, depth)) return;
      out_.texts.emplace_back(body);  // no boundary in it: read it as text
      return;
    }
    std::string name = FileName(headers);
    const auto disposition = headers.Get("Content-Disposition");
    const bool attachment =
        disposition &&
        LowerCase(Trim(disposition->substr(0, disposition->find(';')))) == "attachment";
    if (type == "message/rfc822" && !attachment && name.empty()) {
      // Read in place when it needs no decoding: mails nested in mails must not cost a copy
      // each.
      if (cte == "base64" || cte == "quoted-printable") {
        const std::optional<std::string> inner = Decoded(cte, body, name);
        // inner lives until this call returns, and what Entity puts into out_ is copied out of it
        // by then.
        if (inner) Entity(*inner, depth + 1, cut);
      } else {
        Entity(body, depth + 1, cut);
      }
      return;
    }
    if (cte == "x-uuencode" || cte == "x-uue" || cte == "uuencode") {
      std::vector<std::string> incomplete;
      std::vector<Attachment> blocks = UUDecodeText(body, &incomplete);
      // In a cut part even blocks with an end line are reported and not given out, as the other
      // files of such a part are.
      if (cut) {
        for (const Attachment& a : blocks) incomplete.push_back(a.fileName);
        blocks.clear();
      }
      for (Attachment& a : blocks) {
        // A name in the headers replaces the one on the begin line when the part holds a single
        // block; with two or more it would give them the same name, so each keeps its own.
        out_.files.push_back(
            {blocks.size() == 1 && !name.empty() ? name : a.fileName, std::move(a.data)});
      }
      for (const std::string& n : incomplete) {
        out_.problems.push_back(Label(n) +
                                ": incomplete: no end line (its later parts are missing)");
      }
      if (blocks.empty() && incomplete.empty()) {
        out_.problems.push_back(Label(name) + ": no UUencoded data in its part");
      }
      return;
    }
    const bool file = !name.empty() || attachment || type.rfind("text/", 0) != 0;
    if (file && cte == "base64" && streaming_ && !streaming_->spoolFolder.empty()) {
      Base64File(body, std::move(name), cut);
      return;
    }
    std::optional<std::string> data = Decoded(cte, body, name);
    if (!data) return;
    if (!file) {
      out_.texts.push_back(std::move(*data));
    } else if (cut) {
      out_.problems.push_back(Label(name) +
                              ": cut short: the mail ends before the boundary after it");
    } else {
      out_.files.push_back({std::move(name), std::move(*data)});
    }
  }

 private:
  // The body in its transfer encoding, or nullopt with the problem noted.
  std::optional<std::string> Decoded(const std::string& cte, std::string_view body,
                                     const std::string& name) {
    if (cte == "base64") {
      auto data = DecodeBase64(body);
      if (!data) out_.problems.push_back(Label(name) + ": its base64 data do not decode");
      return data;
    }
    if (cte == "quoted-printable") return DecodeQuotedPrintable(body);
    if (cte.empty() || cte == "7bit" || cte == "8bit" || cte == "binary") return std::string(body);
    out_.problems.push_back(Label(name) + ": unknown transfer encoding \"" + PrintableName(cte) +
                            "\"");
    return std::nullopt;
  }

  // A base64 file decoded piece by piece into a temporary file, its text let go behind;
  // the problems are those Decoded and Entity find.
  void Base64File(std::string_view body, std::string name, bool cut) {
    // A name that AttachmentSaveName refuses leaves the hint at "file"; the MimeFile still gets
    // the name from the headers.
    std::string hint = "file";
    try {
      hint = AttachmentSaveName(name);
    } catch (const AttachmentNameError&) {
      // Saved under another name, if at all.
    }
    auto file = std::make_shared<PendingFile>(streaming_->spoolFolder, hint);
    Base64Decoder decoder;
    std::string bytes;
    bool ok = true;
    // Pieces are cut by size alone, so a group of four base64 characters may be split between two;
    // one decoder takes them in turn and finish() settles what is left over. A body of 2.5 MiB
    // takes three rounds, and a piece that does not decode ends the loop.
    for (std::size_t at = 0; ok && at < body.size(); at += kStreamPiece) {
      const std::string_view piece = body.substr(at, kStreamPiece);
      bytes.clear();
      ok = decoder.feed(piece, bytes);
      file->write(bytes);
      Release(piece.data(), piece.data() + piece.size());
    }
    bytes.clear();
    ok = ok && decoder.finish(bytes);
    // Decoding is judged before cut, as in Entity, so a body that fails both ways gives the same
    // single problem with or without streaming.
    if (!ok) {
      out_.problems.push_back(Label(name) + ": its base64 data do not decode");
      return;
    }
    file->write(bytes);
    file->finish();
    if (cut) {
      out_.problems.push_back(Label(name) +
                              ": cut short: the mail ends before the boundary after it");
      return;
    }
    out_.files.push_back({std::move(name), {}, std::move(file)});
  }

  void Release(const char* begin, const char* end) const {
    if (streaming_ && streaming_->release) streaming_->release(begin, end);
  }

  static std::string FileName(const MimeHeaders& headers) {
    std::optional<std::string> name;
    if (const auto d = headers.Get("Content-Disposition")) name = MimeParameter(*d, "filename");
    // An empty filename counts as none, so the name of the Content-Type gets its turn.
    if (!name || name->empty()) {
      if (const auto t = headers.Get("Content-Type")) name = MimeParameter(*t, "name");
    }
    return name ? *name : std::string();
  }

  // The parts between the boundary lines; false when the body holds no boundary line.
  bool Multipart(std::string_view body, const std::string& boundary, int depth) {
    const std::string delimiter = "--" + boundary;
    // Stays npos until the first boundary line is seen, so text before that line belongs to no
    // part.
    std::size_t partStart = std::string_view::npos;
    bool closed = false, any = false;
    std::size_t looked = 0;  // what of the body has been let go
    for (std::size_t pos = 0; pos < body.size();) {
      // Lets go of the scanned text about once a MiB. The ranges join up, and Entity may read the
      // same bytes again afterwards.
      if (pos - looked >= kStreamPiece) {
        Release(body.data() + looked, body.data() + pos);
        looked = pos;
      }
      const TextLine line = LineAt(body, pos);
      if (line.text.size() >= delimiter.size() &&
          line.text.compare(0, delimiter.size(), delimiter) == 0) {
        // What follows the delimiter decides: with the boundary "b", "--b" with or without blanks
        // after it begins a part, "--b--" closes the multipart, and "--bc" is ordinary text,
        // perhaps the boundary line of a nested multipart.
        std::string_view rest = line.text.substr(delimiter.size());
        while (!rest.empty() && IsWsp(rest.back())) rest.remove_suffix(1);
        if (rest.empty() || rest == "--") {
          any = true;
          if (partStart != std::string_view::npos) {
            // The line end before the boundary line belongs to it.
            std::size_t end = pos;
            // At most one LF goes, with the CRs before it, so an empty line that ends the part
            // stays in it. Two boundary lines in a row give an empty part: end equals partStart
            // and nothing is taken off.
            if (end > partStart && body[end - 1] == '\n') --end;
            while (end > partStart && body[end - 1] == '\r') --end;
            Entity(body.substr(partStart, end - partStart), depth + 1, false);
          }
          if (rest == "--") {
            closed = true;
            break;
          }
          partStart = line.next;
        }
      }
      pos = line.next;
    }
    // For "--b\nA\n--b\nB" the loop hands on A with cut false; B, which no boundary ends, goes
    // here with cut true.
    if (!closed && partStart != std::string_view::npos) {
      Entity(body.substr(partStart), depth + 1, true);
    }
    return any;
  }

  MimeContent& out_;
  const MimeStreaming* streaming_;
};

}  // namespace

std::optional<std::string_view> MimeHeaders::Get(std::string_view name) const {
  for (const auto& [n, v] : fields) {
    // The view points into fields and holds as long as this MimeHeaders lives unchanged.
    if (SameTextNoCase(n, name)) return std::string_view(v);
  }
  return std::nullopt;
}

MimeHeaders ParseMimeHeaders(std::string_view text, std::size_t* bodyStart) {
  MimeHeaders h;
  std::size_t pos = 0;
  if (text.compare(0, 5, "From ") == 0) pos = LineAt(text, 0).next;  // an mbox separator
  while (pos < text.size()) {
    const TextLine line = LineAt(text, pos);
    if (line.text.empty()) {
      pos = line.next;
      break;
    }
    // A folded line is joined with its leading blank and without the line end: "a;\r\n b=c"
    // becomes "a; b=c". One before the first header has nothing to continue, so the body begins
    // there.
    if (IsWsp(line.text.front())) {
      if (h.fields.empty()) break;
      h.fields.back().second.append(line.text);
      pos = line.next;
      continue;
    }
    const std::size_t colon = line.text.find(':');
    // pos still stands at this line, so a line that is no header becomes the first of the body
    // instead of being lost. The same holds below for a name that is empty or has blanks or
    // non-ASCII characters in it.
    if (colon == std::string_view::npos) break;
    std::string_view name = line.text.substr(0, colon);
    while (!name.empty() && IsWsp(name.back())) name.remove_suffix(1);
    const bool good = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u >= 33 && u <= 126;
    });
    if (!good) break;
    h.fields.emplace_back(std::string(name), std::string(Trim(line.text.substr(colon + 1))));
    pos = line.next;
  }
  if (bodyStart) *bodyStart = std::min(pos, text.size());
  return h;
}

std::optional<std::string> MimeParameter(std::string_view headerValue, std::string_view name) {
  const std::vector<Param> params = Params(headerValue);
  const std::string key = LowerCase(name);
  // The order of preference is name*, then the numbered pieces, then the plain name, so a header
  // that gives both an extended and a plain form yields the extended one.
  if (const std::string* v = Find(params, key + "*")) return ExtendedValue(*v, true);
  if (Find(params, key + "*0") || Find(params, key + "*0*")) {
    std::string out;
    // Pieces are joined by number, not by their order in the header, and the first number that is
    // missing ends the value. "x*1=b; x*0*=u''a%20" gives "a b".
    for (int n = 0;; ++n) {
      const std::string k = key + "*" + std::to_string(n);
      if (const std::string* v = Find(params, k + "*")) {
        out += ExtendedValue(*v, n == 0);
      } else if (const std::string* plain = Find(params, k)) {
        out += *plain;
      } else {
        break;
      }
    }
    return out;
  }
  if (const std::string* v = Find(params, key)) return EncodedWordsDecoded(*v);
  return std::nullopt;
}

std::string MimeType(std::string_view contentType) {
  std::string type = LowerCase(Trim(contentType.substr(0, contentType.find(';'))));
  const std::size_t slash = type.find('/');
  // Needs text on both sides of the slash; "text", "/plain" and "text/" give "", which Entity
  // reads as text/plain.
  if (slash == std::string::npos || slash == 0 || slash + 1 == type.size()) return "";
  return type;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    const bool ended = lf != std::string_view::npos;
    if (!ended) lf = text.size();
    std::size_t end = lf;
    while (end > pos && text[end - 1] == '\r') --end;
    const std::string_view lineEnd = text.substr(end, (ended ? lf + 1 : lf) - end);
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && IsWsp(line.back())) line.remove_suffix(1);
    bool soft = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '=') {
        out.push_back(line[i]);
      } else if (i + 1 == line.size()) {
        // Blanks at the end of the line were removed first, so "=" is the last character even if
        // blanks were added behind it: "a=3Db= \r\nc" gives "a=bc".
        soft = true;
      } else if (i + 2 < line.size() && HexValue(line[i + 1]) >= 0 && HexValue(line[i + 2]) >= 0) {
        out.push_back(static_cast<char>(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2])));
        i += 2;
      } else {
        out.push_back('=');  // not an escape: kept as it is
      }
    }
    if (!soft) out.append(lineEnd);
    pos = ended ? lf + 1 : text.size();
  }
  return out;
}

MimeContent ReadMimeMail(std::string_view mail) {
  MimeContent out;
  Walker(out).Entity(mail, 0, false);
  return out;
}

MimeContent ReadMimeMail(std::string_view mail, const MimeStreaming& streaming) {
  MimeContent out;
  Walker(out, &streaming).Entity(mail, 0, false);
  return out;
}

std::optional<MimePartial> MimePartialOf(std::string_view mail) {
  std::size_t bodyAt = 0;
  const MimeHeaders headers = ParseMimeHeaders(mail, &bodyAt);
  const auto ct = headers.Get("Content-Type");
  if (!ct || MimeType(*ct) != "message/partial") return std::nullopt;
  MimePartial p;
  p.id = MimeParameter(*ct, "id").value_or("");
  // A number that is missing or malformed becomes 0, which JoinMimePartials refuses as a number
  // and takes as not given for the total.
  p.number = WholeNumber(MimeParameter(*ct, "number").value_or("")).value_or(0);
  p.total = WholeNumber(MimeParameter(*ct, "total").value_or("")).value_or(0);
  // A view, so the text of the mail must outlive the MimePartial.
  p.body = mail.substr(bodyAt);
  return p;
}

// Collects the reasons against joining first and calls write only if there are none, so a bad part
// does not leave the receiver with half a message. problems must point to a vector, as the reasons
// go there.
bool JoinMimePartials(const std::vector<MimePartial>& parts, std::vector<std::string>* problems,
                      const std::function<void(std::string_view piece)>& write) {
  std::vector<std::string> why;
  if (parts.empty()) why.push_back("no part of the split message");
  std::vector<std::string> ids;
  long total = 0;
  for (const MimePartial& p : parts) {
    if (std::find(ids.begin(), ids.end(), p.id) == ids.end()) ids.push_back(p.id);
    if (p.total > 0 && total > 0 && p.total != total) {
      why.push_back("its parts give different totals (" + std::to_string(total) + " and " +
                    std::to_string(p.total) + ")");
    }
    if (p.total > 0 && total == 0) total = p.total;
  }
  if (ids.size() > 1) {
    std::string list;
    for (const std::string& id : ids)
      list += (list.empty() ? "\"" : ", \"") + PrintableName(id) + "\"";
    why.push_back("the parts belong to different messages (ids " + list + ")");
  }
  if (total == 0 && !parts.empty()) {
    why.push_back("no part gives the number of parts (the last part is missing)");
  }
  // By number; a part copied twice counts once.
  std::map<long, std::string_view> byNumber;
  for (const MimePartial& p : parts) {
    if (p.number < 1 || (total > 0 && p.number > total)) {
      why.push_back("a part numbered " + std::to_string(p.number) +
                    (total > 0 ? " of " + std::to_string(total) : std::string()));
      continue;
    }
    // The first copy of a number stays. Copies that differ just in blanks or line ends around the
    // text count as the same.
    const auto [it, added] = byNumber.emplace(p.number, p.body);
    if (!added && Trim(it->second) != Trim(p.body)) {
      why.push_back("part " + std::to_string(p.number) + " came twice, with different texts");
    }
  }
  if (total > 0 && ids.size() == 1) {
    std::vector<long> missing;
    // total comes from the mail and may be huge, so the search stops after 50 missing numbers.
    for (long n = 1; n <= total && missing.size() < 50; ++n) {
      if (byNumber.find(n) == byNumber.end()) missing.push_back(n);
    }
    if (!missing.empty()) {
      std::string list;
      for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
        list += std::to_string(missing[i]);
      }
      why.push_back((missing.size() == 1 ? "part " : "parts ") + list + " of " +
                    std::to_string(total) + (missing.size() == 1 ? " is" : " are") + " missing");
    }
  }
  if (!why.empty()) {
    for (std::string& w : why) problems->push_back("split message: " + std::move(w));
    return false;
  }
  char last = 0;  // the last byte written
  for (const auto& [n, body] : byNumber) {
    // An empty body writes nothing and leaves last as it was, so it adds no line end of its own.
    // Without the line end added below, the last line of one part would run into the first line of
    // the next.
    if (!body.empty()) {
      write(body);
      last = body.back();
    }
    // A copy from a mail program may have lost the last line end.
    if (last != 0 && last != '\n') {
      write("\r\n");
      last = '\n';
    }
  }
  return true;
}

std::optional<std::string> JoinMimePartials(const std::vector<MimePartial>& parts,
                                            std::vector<std::string>* problems) {
  std::size_t size = 0;
  for (const MimePartial& p : parts) size += p.body.size() + 2;
  std::string whole;
  bool reserved = false;
  const bool joined = JoinMimePartials(parts, problems, [&](std::string_view piece) {
    // Reserved at the first piece, so a series that is refused costs no buffer. The size allows
    // for one CRLF after each body, the most that the join adds.
    if (!reserved) whole.reserve(size);
    reserved = true;
    whole.append(piece);
  });
  if (!joined) return std::nullopt;
  return whole;
}

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "mail/encode.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include "mail/message.h"
#include "platform/application.h"
#include "text/base64.h"
#include "text/strutil.h"
#include "text/utf8.h"

namespace zorvik {

namespace {

constexpr std::size_t kFoldAt = 78;        // aim for lines this long in the header
constexpr std::size_t kEncodedLine = 76;   // RFC 2047's limit for a line with encoded words
constexpr std::size_t kMaxLine = 998;      // hard limit of RFC 5322, CR LF not counted
constexpr std::size_t kMax7bitLine = 997;  // leaves room for the dot that stuffing may add
constexpr std::size_t kMaxAddress = 254;
// A quoted name goes into the header as one unbroken piece. Even if each character needs a
// backslash, 200 become 402 with the quotes, well inside kMaxLine.
constexpr std::size_t kMaxQuotedName = 200;
constexpr std::size_t kMaxEncodedWord = 75;
// This minimum also keeps the subtraction in EncodedWords from wrapping. The longest prefix,
// "=?windows-1252?Q?", takes 17 characters and "?=" takes 2, so 21 of 40 remain for the payload.
constexpr std::size_t kMinFirstWord = 40;  // a shorter first word goes to the next line

const char kHex[] = "0123456789ABCDEF";

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// The text fit for an error message: control characters shown as "?", and not too long.
std::string Shown(const std::string& text) {
  std::string out;
  for (const unsigned char c : text.substr(0, 80)) out += IsControl(c) ? '?' : static_cast<char>(c);
  if (text.size() > 80) out += "...";
  return out;
}

// CR and LF matter most here, since either could end the field early and start a new header line.
// A tab is refused too, because it is below 32.
void CheckNoControl(const std::string& text, const std::string& what) {
  for (const unsigned char c : text) {
    if (IsControl(c)) {
      throw MailError(what + " \"" + Shown(text) +
                      "\" holds a line break or another control character");
    }
  }
}

bool IsAscii(const std::string& text) {
  for (const unsigned char c : text) {
    if (c > 127) return false;
  }
  return true;
}

// Length of the sequence that starts at text[i] when it is a valid UTF-8 character, else 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  char32_t c;
  return Utf8At(text, i, c);
}

// Lone CR and lone LF become CR LF.
std::string NormaliseLineEnds(const std::string& text) {
  std::string out;
  // Reserves space for one added character per 16 bytes. A text with more bare line ends still
  // works, as the string simply grows.
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Skips the LF of a pair already seen at its CR, so "a\r\nb" keeps one line end, while
      // "\n\r" counts as two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Decides between 7bit and quoted-printable. A NUL byte or one overlong line is enough to rule out
// 7bit, even when the text is pure ASCII.
bool Fits7bit(const std::string& body) {
  for (const unsigned char c : body) {
    if (c == 0 || c > 127) return false;
  }
  for (const auto& line : SplitCrLf(body)) {
    if (line.size() > kMax7bitLine) return false;
  }
  return true;
}

// Characters that may stand unencoded in a Q-encoded word, also inside a phrase.
bool QSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
         c == '*' || c == '+' || c == '-' || c == '/';
}

// RFC 2047 encoded words for text, the first at most firstMax characters long, the others at
// most 75, and no character split between two words. Q when most of the text is plain, B
// otherwise.
std::vector<std::string> EncodedWords(const std::string& text, std::size_t firstMax) {
  const std::string charset = CharsetOf(text);
  const bool utf8 = charset == "UTF-8";
  std::size_t plain = 0;
  for (const unsigned char c : text) plain += (QSafe(c) || c == ' ') ? 1 : 0;
  const bool q = plain * 2 >= text.size();
  const std::string prefix = "=?" + charset + (q ? "?Q?" : "?B?");
  std::size_t room = (firstMax < kMaxEncodedWord ? firstMax : kMaxEncodedWord) - prefix.size() - 2;

  std::vector<std::string> words;
  std::string chunk;    // raw bytes of the current word
  std::string payload;  // their encoding (Q only)
  const auto flush = [&] {
    if (chunk.empty()) return;
    words.push_back(prefix + (q ? payload : EncodeBase64(chunk)) + "?=");
    room = kMaxEncodedWord - prefix.size() - 2;
    chunk.clear();
    payload.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8 ? Utf8Length(text, i) : 1;
    if (n == 0) n = 1;
    const std::string ch = text.substr(i, n);
    i += n;
    std::string enc;
    if (q) {
      for (const unsigned char c : ch) {
        if (c == ' ') {
          enc += '_';
        } else if (QSafe(c)) {
          enc += static_cast<char>(c);
        } else {
          enc += '=';
          enc += kHex[c >> 4];
          enc += kHex[c & 15];
        }
      }
      if (payload.size() + enc.size() > room) flush();
      payload += enc;
    } else if ((chunk.size() + ch.size() + 2) / 3 * 4 > room) {
      flush();
    }
    chunk += ch;
  }
  flush();
  return words;
}

// Builds one header field, folding before pieces so that lines stay near 78 characters, and
// within 76 on a line that holds an encoded word.
class HeaderLine {
 public:
  explicit HeaderLine(const std::string& name) : text_(name + ":"), column_(text_.size()) {}
  // Adds piece after one blank, or on a new line when the current one would grow too long.
  void add(const std::string& piece, bool encodedWord = false) {
    // One encoded word puts the whole line under the tighter limit, so a plain address added after
    // it is also held to 76 columns.
    const bool encoded = encodedOnLine_ || encodedWord;
    // The column_ test stops a second fold on a fresh line. A piece too long for any line is
    // written there as it is, rather than leaving an empty line that would end the header.
    if (column_ + 1 + piece.size() > (encoded ? kEncodedLine : kFoldAt) && column_ > 1) {
      fold();
    }
    text_ += ' ';
    text_ += piece;
    column_ += 1 + piece.size();
    encodedOnLine_ = encodedOnLine_ || encodedWord;
  }
  // Adds text directly, no blank and no break.
  void append(const std::string& piece) {
    text_ += piece;
    column_ += piece.size();
  }
  std::string done() const { return text_ + "\r\n"; }
  // Room for a piece on the current line after its blank, within the 76 columns that lines
  // with encoded words keep to; a fresh line when too little is left.
  std::size_t roomForWord() {
    // May fold before returning, so the result holds only for the next piece added. After "To:"
    // the column is 3 and the room is 76 - 3 - 1 = 72; from column 36 on it folds and returns 75.
    if (column_ + 1 + kMinFirstWord > kEncodedLine) fold();
    return kEncodedLine - column_ - 1;
  }

 private:
  // Leaves the new line without its leading blank, which add writes next. Without that blank the
  // line would read as a new header field.
  void fold() {
    text_ += "\r\n";
    column_ = 0;
    encodedOnLine_ = false;
  }

  // Must stay declared before column_, because the constructor initialises column_ from the size
  // of text_.
  std::string text_;
  std::size_t column_;
  bool encodedOnLine_ = false;
};

// Plain text containing "=?" is sent encoded, so that a reader does not decode something the user
// typed literally.
bool LooksEncoded(const std::string& word) { return word.find("=?") != std::string::npos; }

// Printable ASCII that folds into lines under the limit and holds nothing a reader could
// take for an encoded word.
bool FoldsPlain(const std::string& text, std::size_t nameLength) {
  for (const unsigned char c : text) {
    if (c < 32 || c > 126) return false;
  }
  if (LooksEncoded(text)) return false;
  std::size_t word = 0;
  for (const char c : text) {
    // word is the length of the current run without blanks, the only stretch that cannot be
    // folded. The 2 added below covers the colon and the blank after the field name.
    word = (c == ' ') ? 0 : word + 1;
    if (word + nameLength + 2 > kMaxLine - 2) return false;
  }
  return true;
}

std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void AddMailbox(HeaderLine& line, const MailAddress& a, const std::string& what, bool comma) {
  CheckAddress(a.address, what + " address");
  // The comma between mailboxes is attached to the address piece, so a fold cannot push it to the
  // start of the next line.
  const std::string tail = comma ? "," : "";
  if (a.name.empty()) {
    line.add(a.address + tail);
    return;
  }
  CheckNoControl(a.name, what + " name");
  // A name that is too long, looks encoded or leaves printable ASCII goes out as encoded words;
  // the others are quoted, so commas or dots in them do no harm.
  bool plain = a.name.size() <= kMaxQuotedName && !LooksEncoded(a.name);
  for (const unsigned char c : a.name) plain = plain && c >= 32 && c <= 126;
  if (plain) {
    line.add(Quoted(a.name));
  } else {
    // roomForWord runs once, before the first add, and sizes the first word for the current line.
    // Readers drop the blanks between neighbouring encoded words, so the name joins up again.
    for (const auto& w : EncodedWords(a.name, line.roomForWord())) line.add(w, true);
  }
  line.add("<" + a.address + ">" + tail);
}

std::string AddressList(const std::string& name, const std::vector<MailAddress>& list,
                        const std::string& what) {
  HeaderLine line(name);
  for (std::size_t i = 0; i < list.size(); ++i)
    AddMailbox(line, list[i], what, i + 1 < list.size());
  return line.done();
}

bool IsDomain(const std::string& d) {
  if (d.empty() || d.size() > 253 || d.front() == '.' || d.back() == '.' || d.front() == '-') {
    return false;
  }
  for (const unsigned char c : d) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return d.find("..") == std::string::npos;
}

std::string MessageIdDomain(const EncodeOptions& options, const std::string& sender) {
  // The last "@" splits off the domain. A sender without one, or with a domain in another form
  // such as a bracketed address, falls back to localHost and then to "localhost".
  const std::size_t at = sender.rfind('@');
  if (at != std::string::npos && IsDomain(sender.substr(at + 1))) return sender.substr(at + 1);
  if (IsDomain(options.localHost)) return options.localHost;
  return "localhost";
}

// The part is placed between "<" and "@" of the Message-ID, so only characters that need no
// quoting pass. An empty string fails, which makes EncodeMessage build one.
bool IsIdPart(const std::string& s) {
  if (s.empty() || s.size() > 100) return false;
  for (const unsigned char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return s.front() != '.' && s.back() != '.' && s.find("..") == std::string::npos;
}

std::string MadeUpIdPart(const EncodeOptions& options) {
  unsigned long long r = 0;
  try {
    std::random_device rd;
    // Joins two draws, one moved to the upper 32 bits, into one 64-bit value.
    r = (static_cast<unsigned long long>(rd()) << 32) ^ rd();
  } catch (const std::exception&) {
    // No entropy source: the clock's nanoseconds still tell two mails apart.
    const double ns = std::fmod(std::fabs(options.monotonicSeconds), 1e9) * 1e9;
    // The remainder taken above keeps the count below 1e18, which fits 64 bits. An infinite or NaN
    // clock gives a NaN here, which must not be cast, so 0 is used.
    r = std::isfinite(ns) ? static_cast<unsigned long long>(ns) : 0;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%llx.%016llx", static_cast<unsigned long long>(options.date), r);
  return buf;
}

// Printable ASCII without blank or colon: a colon would end the name early, and a blank or line
// break would change how the line is parsed.
bool IsFieldName(const std::string& name) {
  if (name.empty() || name.size() > 76) return false;
  for (const unsigned char c : name) {
    if (c < 33 || c > 126 || c == ':') return false;
  }
  return true;
}

}  // namespace

// The same address goes into a header and into the envelope, so characters with a meaning in
// either are refused. Only characters and length are tested; an address without "@" passes.
void CheckAddress(const std::string& address, const std::string& what) {
  if (address.empty()) throw MailError(what + " is empty");
  if (address.size() > kMaxAddress)
    throw MailError(what + " \"" + Shown(address) + "\" is too long");
  for (const unsigned char c : address) {
    if (IsControl(c)) {
      throw MailError(what + " \"" + Shown(address) +
                      "\" holds a line break or another control character");
    }
    if (c == ' ' || c > 127 || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
        c == '(' || c == ')' || c == '\\') {
      throw MailError(what + " \"" + Shown(address) + "\" holds a character that is not allowed (" +
                      (c == ' '  ? std::string("blank")
                       : c > 127 ? std::string("8-bit byte")
                                 : std::string(1, static_cast<char>(c))) +
                      ")");
    }
  }
}

// The order of the tests matters, as ASCII is also valid UTF-8. A lone byte 0xE9 is not valid
// UTF-8 and gives "windows-1252"; an empty text gives "us-ascii".
std::string CharsetOf(const std::string& text) {
  if (IsAscii(text)) return "us-ascii";
  return IsValidUtf8(text) ? "UTF-8" : "windows-1252";
}

std::string QuotedPrintable(const std::string& text) {
  std::string out;
  const auto lines = SplitCrLf(text);
  for (const auto& line : lines) {
    std::string cur;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      const bool last = i + 1 == line.size();
      std::string tok;
      // A blank at the end of a line would be lost in transit: it is encoded.
      if (((c == ' ' || c == '\t') && !last) || (c >= 33 && c <= 126 && c != '=')) {
        tok = static_cast<char>(c);
      } else {
        tok = {'=', kHex[c >> 4], kHex[c & 15]};
      }
      // A soft break needs one column for its "="; the last token may use it.
      if (cur.size() + tok.size() > (last ? 76u : 75u)) {
        out += cur + "=\r\n";
        cur.clear();
      }
      cur += tok;
    }
    out += cur + "\r\n";
  }
  return out;
}

// The result begins with its own blank or fold, so callers write only the name and colon before
// it. An empty text gives an empty result.
std::string EncodeUnstructured(const std::string& text, std::size_t nameLength) {
  std::string out;
  if (FoldsPlain(text, nameLength)) {
    // Tokens are blanks plus a word; a fold goes before a token's first blank, so unfolding
    // gives the text back exactly.
    std::size_t column = nameLength + 1;
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      // Blanks at the very end have no word after them. Folding there would leave a line of
      // nothing but blanks, so they stay on the current line.
      const bool blanksOnly = j == text.size();
      while (j < text.size() && text[j] != ' ') ++j;
      // "ab  cd" is cut into "ab" and "  cd"; the blanks kept at the front of a token serve as the
      // leading white space of a folded line.
      const std::string token = text.substr(i, j - i);
      if (i > 0 && token.front() == ' ' && !blanksOnly && column + token.size() > kFoldAt) {
        out += "\r\n";
        column = 0;
      } else if (i == 0) {
        out += ' ';
        ++column;
      }
      out += token;
      column += token.size();
      i = j;
    }
    return out;
  }
  // Lines that hold encoded words keep to 76 columns.
  std::size_t column = nameLength + 1;
  // The same rule as HeaderLine::roomForWord, so at least 40 characters are left for the first
  // word. For "Subject" the column is 8, which allows 76 - 8 - 1 = 67.
  if (column + 1 + kMinFirstWord > 76) {
    out += "\r\n";
    column = 0;
  }
  for (const auto& w : EncodedWords(text, 76 - column - 1)) {
    if (column + 1 + w.size() > 76) {
      out += "\r\n";
      column = 0;
    }
    out += ' ' + w;
    column += 1 + w.size();
  }
  return out;
}

std::string RfcDate(std::time_t t, int utcOffsetMinutes) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Shifting the time first lets gmtime_r yield local fields without consulting the process's time
  // zone. Time 0 at offset -90 becomes "Wed, 31 Dec 1969 22:30:00 -0130".
  const std::time_t shifted = t + static_cast<std::time_t>(utcOffsetMinutes) * 60;
  std::tm tm{};
  gmtime_r(&shifted, &tm);
  // The sign is printed separately, so hours and minutes come from the absolute value; dividing
  // -90 directly would put a minus in both parts.
  const int off = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                kDays[tm.tm_wday % 7], tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec, utcOffsetMinutes < 0 ? '-' : '+',
                (off / 60) % 100, off % 60);
  return buf;
}

EncodeOptions DatedOptions(const Clock& clock) {
  constexpr int kMaxOffset = 24 * 60 - 1;  // what a zone can be ahead or behind
  EncodeOptions options;
  const double local = clock.now();
  int offset = clock.utcOffsetMinutes(local);
  if (offset > kMaxOffset || offset < -kMaxOffset) offset = 0;
  const double seconds = std::round((local - kUnixEpochDays) * kSecondsPerDay) - offset * 60.0;
  // A clock far off the calendar still gives a Date header, not an overflow.
  if (std::isfinite(seconds) && std::fabs(seconds) < 1e15)
    options.date = static_cast<std::time_t>(seconds);
  options.utcOffsetMinutes = offset;
  options.monotonicSeconds = clock.monotonicSeconds();
  return options;
}

EncodedMessage EncodeMessage(const Message& message, const EncodeOptions& options) {
  EncodedMessage out;
  if (!message.Sender.empty()) CheckAddress(message.Sender, "Sender address");
  out.reversePath = message.Sender;
  for (const auto* list : {&message.Recipients, &message.CC, &message.BCC}) {
    const char* what = list == &message.Recipients ? "Recipient"
                       : list == &message.CC       ? "Copy recipient"
                                                   : "Blind-copy recipient";
    for (const auto& a : *list) {
      CheckAddress(a.address, std::string(what) + " address");
      if (!a.name.empty()) CheckNoControl(a.name, std::string(what) + " name");
      out.forwardPaths.push_back(a.address);
    }
  }
  if (out.forwardPaths.empty()) throw MailError("The message has no recipient");
  CheckNoControl(message.Subject, "Subject");

  static const std::array<const char*, 11> kReserved = {"from",
                                                        "to",
                                                        "cc",
                                                        "bcc",
                                                        "resent-bcc",
                                                        "subject",
                                                        "date",
                                                        "message-id",
                                                        "mime-version",
                                                        "content-type",
                                                        "content-transfer-encoding"};
  for (const auto& [name, value] : message.Headers) {
    if (!IsFieldName(name)) throw MailError("Header name \"" + Shown(name) + "\" is not allowed");
    for (const char* r : kReserved) {
      if (SameTextNoCase(name, r)) {
        throw MailError("Header \"" + name +
                        "\" is written by the mail itself and cannot be added");
      }
    }
    CheckNoControl(value, "Header " + name + " value");
  }

  std::string h;
  if (!message.Sender.empty()) h += "From: " + message.Sender + "\r\n";
  if (!message.Recipients.empty()) h += AddressList("To", message.Recipients, "Recipient");
  if (!message.CC.empty()) h += AddressList("Cc", message.CC, "Copy recipient");
  if (!message.Subject.empty()) h += "Subject:" + EncodeUnstructured(message.Subject, 7) + "\r\n";
  h += "Date: " + RfcDate(options.date, options.utcOffsetMinutes) + "\r\n";
  const std::string idPart =
      IsIdPart(options.uniquePart) ? options.uniquePart : MadeUpIdPart(options);
  out.messageId = idPart + "@" + MessageIdDomain(options, message.Sender);
  h += "Message-ID: <" + out.messageId + ">\r\n";
  h += "MIME-Version: 1.0\r\n";

  const std::string body = NormaliseLineEnds(message.BodyText());
  const bool sevenBit = Fits7bit(body);
  h += "Content-Type: text/plain; charset=" + CharsetOf(body) + "\r\n";
  h += std::string("Content-Transfer-Encoding: ") + (sevenBit ? "7bit" : "quoted-printable") +
       "\r\n";
  for (const auto& [name, value] : message.Headers) {
    h += name + ":" + EncodeUnstructured(value, name.size()) + "\r\n";
  }
  out.text = h + "\r\n" + (sevenBit ? body : QuotedPrintable(body));
  return out;
}

}  // namespace zorvik

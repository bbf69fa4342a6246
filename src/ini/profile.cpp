// SPDX-License-Identifier: MIT
#include "ini/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/fileutil.h"
#include "text/lines.h"
#include "text/readastr.h"
#include "text/strutil.h"
#include "text/utf8.h"

// How the file is read, where the Windows calls leave room:
// - A file that starts with FF FE or FE FF is UTF-16 (little or big endian, as Notepad saves
//   "Unicode"); it is read as UTF-8 text and written back in UTF-16 with its mark. Names and
//   values reach the program in UTF-8, and the program's text goes in as UTF-8, a byte that
//   is not UTF-8 taken as Windows-1252. Any other file is bytes, left as they are; a leading
//   UTF-8 byte-order mark is skipped.
// - Lines end with CR LF, LF or a lone CR.
// - A header is a line whose first non-blank is "["; the name runs to the last "]" on the
//   line (to the end of the line when there is none) and loses its blanks. Text after that
//   "]" is ignored.
// - Any other line with "=" is a pair: the key is the text before the first "=", the value
//   the rest (inner "=" stay), both without surrounding blanks. "=v" is the empty key. Other
//   lines (comments, "key" alone) are kept by writes and never match. ";" is not special, as
//   on Windows.
// - Lines before the first header form the section with the empty name; a "[]" header later
//   is a second section of that name, so it never counts.
// - A name ends at a NUL byte, in the file and in the arguments, as a C string would.
// - The value, and a default alike, is cut at a NUL, loses one pair of enclosing quotes,
//   double or single (Windows discards either kind when the same mark opens and closes the
//   value), and is cut at 1,023 bytes, as a C buffer of 1,024 bytes would deliver it (at a
//   whole character in a UTF-16 file). A default first loses its trailing spaces.
// - Only the first section of a name counts, and in it only the first pair of a key.
// - Blanks are space, tab, vertical tab and form feed; names compare in ASCII case only.
// How the file is written:
// - Only the bytes of the changed line move; everything else stays byte for byte (in a
//   UTF-16 file, unit for unit, unpaired surrogates and an odd last byte included).
// - A replaced value keeps the key, the "=" and the blanks around it as the file had them; a
//   value the file already holds is no change, and nothing is written.
// - A new key goes right after the section's last pair (after the header when it has none),
//   so blank lines and comments that close the section stay behind it; a new section goes
//   at the end of the file. New lines take the file's first line ending, CR LF in a new file.
// - Names or values that would change the file's structure (a line break or NUL anywhere,
//   "=" in a key or a key starting with "[", "]" in a section name, empty names) are refused.
// - Deleting removes the first pair of the key in the sections of its name, or the first
//   section of the name with all its lines; a duplicate further down then comes to light.
// - A file that may not be written (no write bit, or the system refuses this user) is
//   refused rather than replaced, as Windows refuses a read-only file.
namespace zorvik::ini {

namespace {

constexpr std::size_t kMaxValue = 1023;  // a 1,024-byte buffer with its terminating NUL
constexpr std::size_t npos = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// ---- UTF-16 files ----------------------------------------------------------------------

enum class Form { Bytes, Utf16Le, Utf16Be };

Form FormOf(std::string_view raw) {
  if (raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE') return Form::Utf16Le;
  if (raw.size() >= 2 && raw[0] == '\xFE' && raw[1] == '\xFF') return Form::Utf16Be;
  return Form::Bytes;
}

// The program's text as it goes into a UTF-16 file: UTF-8, a byte that is not taken as
// Windows-1252.
std::string AsUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    const std::size_t n = Utf8At(s, i, c, false);
    if (n) {
      out.append(s, i, n);
      i += n;
    } else {
      AppendUtf8(out, FromWindows1252(static_cast<unsigned char>(s[i++])));
    }
  }
  return out;
}

// The file as the reader walks it.
struct Content {
  Form form = Form::Bytes;
  std::string text;  // the bytes, or for UTF-16 the text in UTF-8, without the mark
  char tail = 0;     // a UTF-16 file's odd last byte,
  bool hasTail = false;

  std::size_t start() const {
    return form == Form::Bytes && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  }
  bool utf16() const { return form != Form::Bytes; }
};

Content Decode(std::string raw) {
  Content c;
  c.form = FormOf(raw);
  if (!c.utf16()) {
    c.text = std::move(raw);
    return c;
  }
  const bool big = c.form == Form::Utf16Be;
  const std::size_t units = (raw.size() - 2) / 2;
  const auto unit = [&](std::size_t k) -> char32_t {
    const auto a = static_cast<unsigned char>(raw[2 + 2 * k]);
    const auto b = static_cast<unsigned char>(raw[3 + 2 * k]);
    return big ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
  };
  c.text.reserve(units);
  for (std::size_t k = 0; k < units; ++k) {
    char32_t u = unit(k);
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < units) {
      const char32_t next = unit(k + 1);
      if (next >= 0xDC00 && next < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
        ++k;
      }
    }
    AppendUtf8(c.text, u);
  }
  if ((raw.size() - 2) % 2) {
    c.tail = raw.back();
    c.hasTail = true;
  }
  return c;
}

// The bytes to store for text in the form of c.
std::string Encode(const Content& c, std::string text) {
  if (!c.utf16()) return text;
  const bool big = c.form == Form::Utf16Be;
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  out.reserve(2 + 2 * text.size() + 1);
  const auto put = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += big ? high : low;
    out += big ? low : high;
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = Utf8At(text, i, cp, true);
    if (!n) {  // never made by this file's reader or AsUtf8; kept rather than lost
      cp = FromWindows1252(static_cast<unsigned char>(text[i]));
      n = 1;
    }
    i += n;
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  if (c.hasTail) out += c.tail;
  return out;
}

// A name or value of the program's as the file holds it.
std::string InFile(bool utf16, std::string_view s) { return utf16 ? AsUtf8(s) : std::string(s); }

// ---- Lines ------------------------------------------------------------------------------

// One line of the file: [begin, end) is its text, [end, next) its line ending.
struct Line {
  enum Kind { kOther, kHeader, kPair };
  std::size_t begin = 0, end = 0, next = 0;
  Kind kind = kOther;
  std::size_t nameBegin = 0, nameEnd = 0;    // section name or key, up to a NUL
  std::size_t equals = 0;                    // pairs: position of the "="
  std::size_t valueBegin = 0, valueEnd = 0;  // pairs: the value without blanks
};

class LineReader {
 public:
  LineReader(std::string_view text, std::size_t from)
      : t_(text), lines_(text, LineEnds::Any, from) {}

  bool Next(Line& line) {
    const std::size_t begin = lines_.position();
    std::string_view view;
    if (!lines_.next(view)) return false;
    line = Line{};
    line.begin = begin;
    line.end = begin + view.size();
    line.next = lines_.position();
    Classify(line);
    return true;
  }

 private:
  void Classify(Line& l) const {
    std::size_t b = l.begin;
    while (b < l.end && IsBlank(t_[b])) ++b;
    if (b < l.end && t_[b] == '[') {
      l.kind = Line::kHeader;
      const std::string_view rest = t_.substr(b + 1, l.end - b - 1);
      const std::size_t close = rest.rfind(']');
      SetName(l, b + 1, close == npos ? l.end : b + 1 + close);
      return;
    }
    const std::size_t eq = t_.substr(b, l.end - b).find('=');
    if (eq == npos) return;
    l.kind = Line::kPair;
    l.equals = b + eq;
    SetName(l, b, l.equals);
    std::size_t vb = l.equals + 1, ve = l.end;
    while (vb < ve && IsBlank(t_[vb])) ++vb;
    while (ve > vb && IsBlank(t_[ve - 1])) --ve;
    l.valueBegin = vb;
    l.valueEnd = ve;
  }

  void SetName(Line& l, std::size_t b, std::size_t e) const {
    const std::string_view name = UpToNul(TrimBlanks(t_.substr(b, e - b)));
    l.nameBegin = static_cast<std::size_t>(name.data() - t_.data());
    l.nameEnd = l.nameBegin + name.size();
  }

  std::string_view t_;
  LineCursor lines_;
};

std::string_view NameOf(std::string_view text, const Line& l) {
  return text.substr(l.nameBegin, l.nameEnd - l.nameBegin);
}

bool NameIs(std::string_view text, const Line& l, std::string_view name) {
  return SameTextNoCase(NameOf(text, l), name);
}

// A section or key name given by the program, as the lookups compare it.
std::string Argument(bool utf16, const std::string& name) {
  return InFile(utf16, TrimBlanks(UpToNul(name)));
}

// Calls fn(header, bodyStart) for every section named name, in file order, until fn returns
// true; the lines before the first header are the first section with the empty name (with
// no header line: header.kind is kOther there).
template <class Fn>
void ForEachSection(std::string_view text, std::size_t start, std::string_view name, Fn&& fn) {
  Line top;
  top.begin = top.end = top.next = start;
  if (name.empty() && fn(top, start)) return;
  LineReader reader(text, start);
  Line l;
  while (reader.Next(l))
    if (l.kind == Line::kHeader && NameIs(text, l, name) && fn(l, l.next)) return;
}

// The first pair of key among the lines from body to the next header.
std::optional<Line> PairIn(std::string_view text, std::size_t body, std::string_view key) {
  LineReader reader(text, body);
  Line l;
  while (reader.Next(l)) {
    if (l.kind == Line::kHeader) break;
    if (l.kind == Line::kPair && NameIs(text, l, key)) return l;
  }
  return std::nullopt;
}

// Where the lines of the section starting at body end: the next header, or the file's end.
std::size_t SectionEnd(std::string_view text, std::size_t body) {
  LineReader reader(text, body);
  Line l;
  while (reader.Next(l))
    if (l.kind == Line::kHeader) return l.begin;
  return text.size();
}

// The body of the first section named name, or npos.
std::size_t FirstSection(std::string_view text, std::size_t start, std::string_view name) {
  std::size_t body = npos;
  ForEachSection(text, start, name, [&](const Line&, std::size_t b) {
    body = b;
    return true;
  });
  return body;
}

std::optional<std::string_view> FindValue(const Content& c, std::string_view section,
                                          std::string_view key) {
  const std::size_t body = FirstSection(c.text, c.start(), section);
  if (body == npos) return std::nullopt;
  const auto pair = PairIn(c.text, body, key);
  if (!pair) return std::nullopt;
  return std::string_view(c.text).substr(pair->valueBegin, pair->valueEnd - pair->valueBegin);
}

// ---- Values -----------------------------------------------------------------------------

// The file's value (or a default) as the caller's 1,024-byte buffer gets it.
std::string Delivered(std::string_view raw, bool utf16) {
  std::string_view v = UpToNul(raw);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  std::string out(v);
  if (utf16) {
    // The program gets UTF-8: an unpaired surrogate comes out as U+FFFD.
    for (std::size_t i = 0; i + 2 < out.size(); ++i)
      if (out[i] == '\xED' && static_cast<unsigned char>(out[i + 1]) >= 0xA0)
        out.replace(i, 3, "\xEF\xBF\xBD");
  }
  if (out.size() > kMaxValue) {
    std::size_t cut = kMaxValue;
    if (utf16)
      while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

std::string DeliveredDefault(const std::string& value) {
  // Windows hands back the default without its trailing spaces, then as a stored value.
  std::string_view v = UpToNul(value);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return Delivered(v, false);
}

bool HasBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != npos; }

bool ValidSection(std::string_view s) { return !s.empty() && !HasBreak(s) && s.find(']') == npos; }

bool ValidKey(std::string_view k) {
  return !k.empty() && !HasBreak(k) && k.find('=') == npos && k.front() != '[';
}

std::string LineEndingOf(std::string_view text) {
  const auto p = FindLineEnd(text, 0);
  if (p == text.size()) return "\r\n";
  if (text[p] == '\n') return "\n";
  return (p + 1 < text.size() && text[p + 1] == '\n') ? "\r\n" : "\r";
}

// ---- The file ---------------------------------------------------------------------------

// The file's content; empty when missing; nullopt when it exists but cannot be read.
std::optional<Content> Load(const std::string& file) {
  try {
    return Decode(ReadFileString(file));
  } catch (const FileError&) {
    return std::nullopt;
  }
}

// Replaces the file with text in its own form (through a symbolic link, the file it leads
// to). A file that may not be written is refused: the rename would otherwise swap even a
// read-only file for a new one whenever its folder is writable. No write bit at all is
// read-only on purpose and stops root too, whom the access check lets through.
bool Store(const std::string& file, const Content& c, std::string text) {
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 &&
      ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0))
    return false;
  return WriteFileAtomic(file, Encode(c, std::move(text)));
}

// Leading blanks, an optional sign, then decimal digits up to the first other character;
// wraps around in 32 bits like the Windows conversion.
int LeadingInteger(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint32_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    v = v * 10u + static_cast<std::uint32_t>(s[i] - '0');
  if (negative) v = 0u - v;
  return static_cast<int>(v);
}

// The class library's conversion: the whole text is a signed decimal in range, or after
// "0x" at most eight hex digits (taken as 32 bits); anything else is nullopt.
std::optional<int> WholeInteger(const std::string& s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::uint64_t v = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
      const char c = s[i];
      unsigned d;
      if (c >= '0' && c <= '9')
        d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = static_cast<unsigned>(c - 'A' + 10);
      else
        return std::nullopt;
      v = v * 16 + d;
      if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<int>(static_cast<std::uint32_t>(v));
  }
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > std::int64_t{INT_MAX} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

// Orders names as ASCII case-blind bytes.
bool NameBefore(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// IniText's index: a header's name as one word, where it starts in the text (the high 48
// bits) and its length (the low 16); a name too long for that is measured again from its
// line. A text too large for the 48 bits goes without an index.
constexpr unsigned kLengthBits = 16;
constexpr std::uint64_t kLongName = (std::uint64_t{1} << kLengthBits) - 1;
constexpr std::uint64_t kMaxIndexed = std::uint64_t{1} << (64 - kLengthBits);
// IniText keeps the answer of a lookup that read this many bytes of its section.
constexpr std::size_t kWalkWorthKeeping = 256;

std::uint64_t Pack(std::size_t begin, std::size_t length) {
  return (std::uint64_t{begin} << kLengthBits) | std::min<std::uint64_t>(length, kLongName);
}

std::string_view HeaderName(std::string_view text, std::uint64_t entry) {
  const std::size_t begin = entry >> kLengthBits;
  const std::size_t length = entry & kLongName;
  if (length < kLongName) return text.substr(begin, length);
  // As LineReader reads it: to the line's last "]", without blanks, up to a NUL.
  std::string_view rest = text.substr(begin, FindLineEnd(text, begin) - begin);
  if (const std::size_t close = rest.rfind(']'); close != npos) rest = rest.substr(0, close);
  return UpToNul(TrimBlanks(rest));
}

// Where the line after the one holding pos starts.
std::size_t NextLine(std::string_view text, std::size_t pos) {
  LineCursor lines(text, LineEnds::Any, pos);
  std::string_view rest;
  lines.next(rest);
  return lines.position();
}

}  // namespace

// ---- IniText ----------------------------------------------------------------------------

IniText::IniText(std::string text) {
  Content c = Decode(std::move(text));
  utf16_ = c.utf16();
  start_ = c.start();
  text_ = std::move(c.text);
  if (text_.size() >= kMaxIndexed) return;  // no index: Find walks the text

  // One word per header, counted first so the index takes no more than it needs. The empty
  // name gets none: the lines before the first header are that section.
  const auto headers = [&](auto&& take) {
    LineReader reader(text_, start_);
    Line l;
    std::string_view last;
    while (reader.Next(l)) {
      if (l.kind != Line::kHeader || l.nameBegin == l.nameEnd) continue;
      // Of a run of one name only the first header can count.
      const std::string_view name = NameOf(text_, l);
      if (!last.empty() && SameTextNoCase(name, last)) continue;
      take(l);
      last = name;
    }
  };
  std::size_t count = 0;
  headers([&](const Line&) { ++count; });
  sections_.reserve(count);
  headers([&](const Line& l) { sections_.push_back(Pack(l.nameBegin, l.nameEnd - l.nameBegin)); });

  // By name, and among equal names by place, so that the first of each name stays.
  std::sort(sections_.begin(), sections_.end(), [&](std::uint64_t a, std::uint64_t b) {
    const std::string_view x = HeaderName(text_, a), y = HeaderName(text_, b);
    if (NameBefore(x, y)) return true;
    if (NameBefore(y, x)) return false;
    return a < b;
  });
  const auto end =
      std::unique(sections_.begin(), sections_.end(), [&](std::uint64_t a, std::uint64_t b) {
        return SameTextNoCase(HeaderName(text_, a), HeaderName(text_, b));
      });
  sections_.erase(end, sections_.end());
  sections_.shrink_to_fit();
}

std::optional<std::string> IniText::Find(const std::string& section, const std::string& key) const {
  const std::string s = Argument(utf16_, section), k = Argument(utf16_, key);
  std::size_t body = start_;
  if (text_.size() >= kMaxIndexed) {
    body = FirstSection(text_, start_, s);
    if (body == npos) return std::nullopt;
  } else if (!s.empty()) {
    const auto it = std::lower_bound(sections_.begin(), sections_.end(), s,
                                     [&](std::uint64_t entry, const std::string& wanted) {
                                       return NameBefore(HeaderName(text_, entry), wanted);
                                     });
    if (it == sections_.end() || !SameTextNoCase(HeaderName(text_, *it), s)) return std::nullopt;
    std::pair<std::uint64_t, std::string> asked{*it, LowerCase(k)};
    if (const auto known = answers_.find(asked); known != answers_.end()) return known->second;
    body = NextLine(text_, *it >> kLengthBits);
    std::size_t walked = 0;
    auto answer = ValueIn(body, k, walked);
    // Only a long walk is worth its room: that keeps the answers within a fraction of the
    // text, and every walk not kept is short.
    if (walked >= kWalkWorthKeeping) answers_.emplace(std::move(asked), answer);
    return answer;
  }
  std::size_t walked = 0;
  return ValueIn(body, k, walked);
}

std::optional<std::string> IniText::ValueIn(std::size_t body, const std::string& key,
                                            std::size_t& walked) const {
  const auto pair = PairIn(text_, body, key);
  walked = (pair ? pair->next : SectionEnd(text_, body)) - body;
  if (!pair) return std::nullopt;
  return Delivered(
      std::string_view(text_).substr(pair->valueBegin, pair->valueEnd - pair->valueBegin), utf16_);
}

int IniText::ReadInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
  const auto v = Find(section, key);
  return v ? WholeInteger(*v).value_or(defaultValue) : defaultValue;
}

// ---- The calls --------------------------------------------------------------------------

namespace {

std::string ValueOf(const std::optional<Content>& loaded, const std::string& section,
                    const std::string& key, const std::string& defaultValue) {
  if (!loaded) return DeliveredDefault(defaultValue);
  const Content& c = *loaded;
  const auto value = FindValue(c, Argument(c.utf16(), section), Argument(c.utf16(), key));
  return value ? Delivered(*value, c.utf16()) : DeliveredDefault(defaultValue);
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& file) {
  return ValueOf(Load(file), section, key, defaultValue);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file) {
  const std::string v = GetPrivateProfileString(section, key, "", file);
  return v.empty() ? defaultValue : LeadingInteger(v);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
  if (!ValidSection(TrimBlanks(section)) || !ValidKey(TrimBlanks(key)) || HasBreak(value))
    return false;
  const auto loaded = Load(file);
  if (!loaded) return false;  // never overwrite a file that could not be read
  const Content& c = *loaded;
  const std::string& text = c.text;
  const std::string s = InFile(c.utf16(), TrimBlanks(section));
  const std::string k = InFile(c.utf16(), TrimBlanks(key)), v = InFile(c.utf16(), value);
  const std::string eol = LineEndingOf(std::string_view(text).substr(c.start()));

  std::string out;
  const std::size_t body = FirstSection(text, c.start(), s);
  if (body != npos) {
    if (const auto pair = PairIn(text, body, k)) {
      if (text.compare(pair->valueBegin, pair->valueEnd - pair->valueBegin, v) == 0)
        return true;  // the file says so already
      // Keep "key = " as it stands; the old value (if any) gives way to the new one.
      const std::size_t from =
          pair->valueBegin < pair->valueEnd ? pair->valueBegin : pair->equals + 1;
      out.reserve(text.size() + v.size());
      out.append(text, 0, from).append(v).append(text, pair->end, npos);
      return Store(file, c, std::move(out));
    }
    // After the section's last pair, or right after its header.
    std::size_t insertAt = body;
    LineReader reader(text, body);
    Line l;
    while (reader.Next(l) && l.kind != Line::kHeader)
      if (l.kind == Line::kPair) insertAt = l.next;
    const bool unterminated =
        insertAt == text.size() && insertAt > 0 && text.back() != '\n' && text.back() != '\r';
    out.reserve(text.size() + k.size() + v.size() + 4);
    out.append(text, 0, insertAt);
    if (unterminated)
      out.append(eol).append(k).append("=").append(v);
    else
      out.append(k).append("=").append(v).append(eol);
    out.append(text, insertAt, npos);
  } else {
    out.reserve(text.size() + s.size() + k.size() + v.size() + 8);
    out = text;
    if (out.size() > c.start() && out.back() != '\n' && out.back() != '\r') out += eol;
    out.append("[").append(s).append("]").append(eol);
    out.append(k).append("=").append(v).append(eol);
  }
  return Store(file, c, std::move(out));
}

bool DeletePrivateProfileKey(const std::string& section, const std::string& key,
                             const std::string& file) {
  const auto loaded = Load(file);
  if (!loaded) return false;
  const Content& c = *loaded;
  const std::string k = Argument(c.utf16(), key);
  std::optional<Line> pair;
  ForEachSection(c.text, c.start(), Argument(c.utf16(), section),
                 [&](const Line&, std::size_t body) {
                   pair = PairIn(c.text, body, k);
                   return pair.has_value();
                 });
  if (!pair) return true;
  std::string out = c.text.substr(0, pair->begin);
  out.append(c.text, pair->next, npos);
  return Store(file, c, std::move(out));
}

bool DeletePrivateProfileSection(const std::string& section, const std::string& file) {
  const auto loaded = Load(file);
  if (!loaded) return false;
  const Content& c = *loaded;
  std::optional<std::size_t> begin, end;
  ForEachSection(c.text, c.start(), Argument(c.utf16(), section),
                 [&](const Line& header, std::size_t body) {
                   begin = header.begin;
                   end = SectionEnd(c.text, body);
                   return true;
                 });
  if (!begin || *begin == *end) return true;
  std::string out = c.text.substr(0, *begin);
  out.append(c.text, *end, npos);
  return Store(file, c, std::move(out));
}

IniWriteError::IniWriteError(const std::string& file)
    : std::runtime_error("Unable to write to " + file) {}

struct IniFile::Read {
  std::optional<Content> content;  // none: the file could not be read
};

IniFile IniFile::ReadingOnce(std::string fileName) {
  IniFile ini(std::move(fileName));
  ini.once_ = true;
  return ini;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  if (!once_) return GetPrivateProfileString(section, key, defaultValue, file_);
  if (!read_) read_ = std::make_shared<const Read>(Read{Load(file_)});
  return ValueOf(read_->content, section, key, defaultValue);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
  return WholeInteger(ReadString(section, key, "")).value_or(defaultValue);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key,
                       bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  read_.reset();  // written or not, the next read sees the file as it is then
  if (!WritePrivateProfileString(section, key, value, file_)) throw IniWriteError(file_);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace zorvik::ini

// SPDX-License-Identifier: MIT
#include "ini/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <optional>

#include "text/fileutil.h"
#include "text/readastr.h"

// How the file is read, where the Windows calls leave room:
// - Lines end with CR LF, LF or a lone CR. A leading UTF-8 byte-order mark is skipped.
// - A header is a line whose first non-blank is "["; the name runs to the first "]" (to the
//   end of the line when there is none) and loses its blanks. Text after the "]" is ignored.
// - Any other line with "=" is a pair: the key is the text before the first "=", the value
//   the rest (inner "=" stay), both without surrounding blanks. Other lines (comments, "key"
//   alone) are kept by writes and never match. ";" is not special, as on Windows.
// - The value then loses one pair of enclosing quotes, double or single alike (Windows
//   discards either kind when the same mark opens and closes the value), and is cut at a NUL
//   byte and at 1,023 characters, as a C buffer of 1,024 bytes would deliver it.
// - Only the first section of a name counts, and in it only the first pair of a key.
// - Blanks are space, tab, vertical tab and form feed; names compare in ASCII case only.
// How the file is written:
// - Only the bytes of the changed line move; everything else stays byte for byte.
// - A replaced value keeps the key, the "=" and the blanks around it as the file had them.
// - A new key goes right after the section's last pair (after the header when it has none),
//   so blank lines and comments that close the section stay behind it; a new section goes
//   at the end of the file. New lines take the file's first line ending, CR LF in a new file.
// - Names or values that would change the file's structure (a line break or NUL anywhere,
//   "=" in a key or a key starting with "[", "]" in a section name, empty names) are refused.
// - A value the file already holds is no change, and nothing is written.
// - A file that may not be written (no write bit, or the system refuses this user) is
//   refused rather than replaced, as Windows refuses a read-only file.
// - Deleting removes every pair of the key in the first section of its name, and every
//   section of the name, so the next read gives the default rather than a stale duplicate.
namespace zorvik::ini {

namespace {

constexpr std::size_t kMaxValue = 1023;  // a 1,024-byte buffer with its terminating NUL

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, std::size_t n, const std::string& b) {
  if (n != b.size()) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string TrimBlanks(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// One line of the file: [begin, end) is its text, [end, next) its line ending.
struct Line {
  enum Kind { kOther, kHeader, kPair };
  std::size_t begin = 0, end = 0, next = 0;
  Kind kind = kOther;
  std::size_t nameBegin = 0, nameEnd = 0;    // section name or key
  std::size_t equals = 0;                    // pairs: position of the "="
  std::size_t valueBegin = 0, valueEnd = 0;  // pairs: the value without blanks
};

class LineReader {
 public:
  explicit LineReader(const std::string& text) : t_(text) {
    if (t_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
  }

  bool Next(Line& line) {
    if (pos_ >= t_.size()) return false;
    line = Line{};
    line.begin = pos_;
    std::size_t e = pos_;
    while (e < t_.size() && t_[e] != '\r' && t_[e] != '\n') ++e;
    line.end = e;
    if (e < t_.size()) e += (t_[e] == '\r' && e + 1 < t_.size() && t_[e + 1] == '\n') ? 2 : 1;
    line.next = pos_ = e;
    Classify(line);
    return true;
  }

 private:
  void Classify(Line& l) const {
    std::size_t b = l.begin;
    while (b < l.end && IsBlank(t_[b])) ++b;
    if (b < l.end && t_[b] == '[') {
      l.kind = Line::kHeader;
      std::size_t nb = b + 1, ne = nb;
      while (ne < l.end && t_[ne] != ']') ++ne;
      TrimRange(nb, ne);
      l.nameBegin = nb;
      l.nameEnd = ne;
      return;
    }
    std::size_t eq = b;
    while (eq < l.end && t_[eq] != '=') ++eq;
    if (eq == l.end) return;
    l.kind = Line::kPair;
    l.equals = eq;
    std::size_t kb = b, ke = eq, vb = eq + 1, ve = l.end;
    TrimRange(kb, ke);
    TrimRange(vb, ve);
    l.nameBegin = kb;
    l.nameEnd = ke;
    l.valueBegin = vb;
    l.valueEnd = ve;
  }

  void TrimRange(std::size_t& b, std::size_t& e) const {
    while (b < e && IsBlank(t_[b])) ++b;
    while (e > b && IsBlank(t_[e - 1])) --e;
  }

  const std::string& t_;
  std::size_t pos_ = 0;
};

bool NameIs(const std::string& text, const Line& l, const std::string& name) {
  return SameName(text.data() + l.nameBegin, l.nameEnd - l.nameBegin, name);
}

// The whole file; empty when missing; nullopt when it exists but cannot be read.
std::optional<std::string> Load(const std::string& file) {
  try {
    return ReadFileString(file);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

// The raw value of key in the first section named section, when there is one.
std::optional<std::string> FindValue(const std::string& text, const std::string& section,
                                     const std::string& key) {
  LineReader reader(text);
  Line l;
  bool inSection = false;
  while (reader.Next(l)) {
    if (l.kind == Line::kHeader) {
      if (inSection) return std::nullopt;  // the first section of the name is the only one
      inSection = NameIs(text, l, section);
    } else if (inSection && l.kind == Line::kPair && NameIs(text, l, key)) {
      return text.substr(l.valueBegin, l.valueEnd - l.valueBegin);
    }
  }
  return std::nullopt;
}

std::string Delivered(std::string v) {
  const auto nul = v.find('\0');
  if (nul != std::string::npos) v.resize(nul);
  if (v.size() > kMaxValue) v.resize(kMaxValue);
  return v;
}

std::string Unquoted(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool HasBreak(const std::string& s) {
  return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool ValidSection(const std::string& s) {
  return !s.empty() && !HasBreak(s) && s.find(']') == std::string::npos;
}

bool ValidKey(const std::string& k) {
  return !k.empty() && !HasBreak(k) && k.find('=') == std::string::npos && k.front() != '[';
}

std::string LineEndingOf(const std::string& text) {
  const auto p = text.find_first_of("\r\n");
  if (p == std::string::npos) return "\r\n";
  if (text[p] == '\n') return "\n";
  return (p + 1 < text.size() && text[p + 1] == '\n') ? "\r\n" : "\r";
}

// Replaces the file with text (through a symbolic link, the file it leads to). A file that
// may not be written is refused: the rename would otherwise swap even a read-only file for a
// new one whenever its folder is writable. No write bit at all is read-only on purpose and
// stops root too, whom the access check lets through.
bool Store(const std::string& file, const std::string& text) {
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 &&
      ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0))
    return false;
  return WriteFileAtomic(file, text);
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

}  // namespace

IniText::IniText(const std::string& text) {
  LineReader reader(text);
  Line l;
  std::unordered_map<std::string, std::string>* current = nullptr;
  auto lowerName = [&](const Line& line) {
    std::string n = text.substr(line.nameBegin, line.nameEnd - line.nameBegin);
    for (auto& c : n) c = Lower(c);
    return n;
  };
  while (reader.Next(l)) {
    if (l.kind == Line::kHeader) {
      const auto [it, fresh] = sections_.try_emplace(lowerName(l));
      current = fresh ? &it->second : nullptr;  // a later section of the same name never counts
    } else if (current && l.kind == Line::kPair) {
      current->try_emplace(lowerName(l), text.substr(l.valueBegin, l.valueEnd - l.valueBegin));
    }
  }
}

std::optional<std::string> IniText::Find(const std::string& section, const std::string& key) const {
  std::string s = TrimBlanks(section), k = TrimBlanks(key);
  if (s.empty() || k.empty()) return std::nullopt;
  for (auto& c : s) c = Lower(c);
  for (auto& c : k) c = Lower(c);
  const auto sec = sections_.find(s);
  if (sec == sections_.end()) return std::nullopt;
  const auto val = sec->second.find(k);
  if (val == sec->second.end()) return std::nullopt;
  return Delivered(Unquoted(val->second));
}

int IniText::ReadInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
  const auto v = Find(section, key);
  return v ? WholeInteger(*v).value_or(defaultValue) : defaultValue;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& file) {
  // Windows hands back the default without its trailing blanks.
  std::string fallback = defaultValue;
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  fallback = Delivered(fallback);
  const std::string s = TrimBlanks(section), k = TrimBlanks(key);
  if (s.empty() || k.empty()) return fallback;
  const auto text = Load(file);
  if (!text) return fallback;
  const auto value = FindValue(*text, s, k);
  return value ? Delivered(Unquoted(*value)) : fallback;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file) {
  const std::string v = GetPrivateProfileString(section, key, "", file);
  return v.empty() ? defaultValue : LeadingInteger(v);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
  const std::string s = TrimBlanks(section), k = TrimBlanks(key);
  if (!ValidSection(s) || !ValidKey(k) || HasBreak(value)) return false;
  const auto loaded = Load(file);
  if (!loaded) return false;  // never overwrite a file that could not be read
  const std::string& text = *loaded;
  const std::string eol = LineEndingOf(text);

  LineReader reader(text);
  Line l;
  bool inSection = false, found = false;
  std::size_t insertAt = 0;
  bool insertAfterUnterminated = false;
  while (reader.Next(l)) {
    if (l.kind == Line::kHeader) {
      if (found) break;
      if (NameIs(text, l, s)) {
        inSection = found = true;
        insertAt = l.next;
        insertAfterUnterminated = l.next == l.end;
      }
    } else if (inSection && l.kind == Line::kPair) {
      if (NameIs(text, l, k)) {
        if (text.compare(l.valueBegin, l.valueEnd - l.valueBegin, value) == 0)
          return true;  // the file says so already
        // Keep "key = " as it stands; the old value (if any) gives way to the new one.
        const std::size_t from = l.valueBegin < l.valueEnd ? l.valueBegin : l.equals + 1;
        std::string out;
        out.reserve(text.size() + value.size());
        out.append(text, 0, from).append(value).append(text, l.end, std::string::npos);
        return Store(file, out);
      }
      insertAt = l.next;
      insertAfterUnterminated = l.next == l.end;
    }
  }

  std::string out;
  out.reserve(text.size() + s.size() + k.size() + value.size() + 8);
  if (found) {
    out.append(text, 0, insertAt);
    if (insertAfterUnterminated)
      out.append(eol).append(k).append("=").append(value);
    else
      out.append(k).append("=").append(value).append(eol);
    out.append(text, insertAt, std::string::npos);
  } else {
    out = text;
    const bool onlyMark = text == "\xEF\xBB\xBF";
    if (!out.empty() && !onlyMark && out.back() != '\n' && out.back() != '\r') out += eol;
    out.append("[").append(s).append("]").append(eol);
    out.append(k).append("=").append(value).append(eol);
  }
  return Store(file, out);
}

bool DeletePrivateProfileKey(const std::string& section, const std::string& key,
                             const std::string& file) {
  const std::string s = TrimBlanks(section), k = TrimBlanks(key);
  if (s.empty() || k.empty()) return true;  // nothing a read could find is there to delete
  const auto loaded = Load(file);
  if (!loaded) return false;
  const std::string& text = *loaded;
  LineReader reader(text);
  Line l;
  bool inSection = false, seen = false, changed = false;
  std::string out;
  std::size_t kept = 0;  // text before this is settled: copied to out or dropped
  while (reader.Next(l)) {
    if (l.kind == Line::kHeader) {
      if (seen) break;
      inSection = seen = NameIs(text, l, s);
    } else if (inSection && l.kind == Line::kPair && NameIs(text, l, k)) {
      out.append(text, kept, l.begin - kept);
      kept = l.next;
      changed = true;
    }
  }
  if (!changed) return true;
  out.append(text, kept, std::string::npos);
  return Store(file, out);
}

bool DeletePrivateProfileSection(const std::string& section, const std::string& file) {
  const std::string s = TrimBlanks(section);
  if (s.empty()) return true;
  const auto loaded = Load(file);
  if (!loaded) return false;
  const std::string& text = *loaded;
  LineReader reader(text);
  Line l;
  bool dropping = false, changed = false;
  std::string out;
  std::size_t kept = 0;
  while (reader.Next(l)) {
    if (l.kind == Line::kHeader) {
      const bool match = NameIs(text, l, s);
      if (match && !dropping) out.append(text, kept, l.begin - kept);
      if (!match && dropping) kept = l.begin;
      dropping = match;
      changed = changed || match;
    }
  }
  if (!changed) return true;
  if (!dropping) out.append(text, kept, std::string::npos);
  return Store(file, out);
}

IniWriteError::IniWriteError(const std::string& file)
    : std::runtime_error("Unable to write to " + file) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  return GetPrivateProfileString(section, key, defaultValue, file_);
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
  if (!WritePrivateProfileString(section, key, value, file_)) throw IniWriteError(file_);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace zorvik::ini

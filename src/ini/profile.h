// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The private-profile INI calls, in portable C++: sections and keys match without regard to
// ASCII case, the first of duplicates wins, values (and defaults) lose surrounding blanks and
// one pair of enclosing quotes, and a write keeps every other line of the file as it was. A
// UTF-16 file is read and written as such, its text handed over in UTF-8. The rules in full
// head profile.cpp.
namespace zorvik::ini {

// Reads through a 1,024-byte buffer: at most 1,023 bytes come back. An empty section name
// is the lines before the first header.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& file);

// The leading decimal digits of the value (with an optional sign), as Windows reads them;
// defaultValue when the key is missing.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file);

// Writes key = value (creating section and file as needed), replacing the file atomically.
// False when the file cannot be written (a read-only file included) or a name or the value
// would break the file's lines; true without writing when the file holds the value already.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);

// Deletes the first pair of a key, or the first section of a name with all its lines, as
// Windows does: a duplicate further down then answers. True when there is nothing to delete;
// false when the write fails.
bool DeletePrivateProfileKey(const std::string& section, const std::string& key,
                             const std::string& file);
bool DeletePrivateProfileSection(const std::string& section, const std::string& file);

// The text of an INI file read once, answering like the calls above: for a caller that asks
// one key of every section (the server directory at start-up), where asking the calls would
// read the whole file once per section. It keeps the text (decoded when UTF-16) and one word
// per header, so its memory stays near the file's size whatever the lines are.
class IniText {
 public:
  explicit IniText(std::string text);
  // The value as GetPrivateProfileString delivers it, or nothing when the key is missing.
  std::optional<std::string> Find(const std::string& section, const std::string& key) const;
  // As IniFile::ReadInteger.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;

 private:
  // The value of key in the section whose lines start at body; walked: how far it read.
  std::optional<std::string> ValueIn(std::size_t body, const std::string& key,
                                     std::size_t& walked) const;

  std::string text_;
  bool utf16_ = false;
  std::size_t start_ = 0;  // the first line, after a byte-order mark
  // The first header of each name (where its name starts, and its length), ordered by name
  // without regard to case.
  std::vector<std::uint64_t> sections_;
  // Answers that took a long walk, by section entry and key in lower case: a caller that asks
  // of every header (the server directory scan) must not walk one long section once for each
  // header that names it.
  mutable std::map<std::pair<std::uint64_t, std::string>, std::optional<std::string>> answers_;
};

// "Unable to write to <file>"
struct IniWriteError : std::runtime_error {
  explicit IniWriteError(const std::string& file);
};

// The class library's typed access over the calls above.
class IniFile {
 public:
  explicit IniFile(std::string fileName) : file_(std::move(fileName)) {}
  // An IniFile that reads the file on its first read and answers the later ones from that
  // text, as the calls would while the file stays as it was: for a caller that reads many
  // keys in one go (the settings at start), where each call would read the whole file again.
  // A write through it is made to the file, and the next read reads the file again; copies
  // share the text read.
  static IniFile ReadingOnce(std::string fileName);
  const std::string& fileName() const { return file_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Decimal, or hexadecimal after 0x/0X when longer than two characters; default otherwise.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // Read as an integer (default 1 or 0); any non-zero value is true.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Each throws IniWriteError when the write is refused.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

 private:
  struct Read;  // the file as the calls read it

  std::string file_;
  bool once_ = false;
  mutable std::shared_ptr<const Read> read_;
};

}  // namespace zorvik::ini

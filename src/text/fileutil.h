// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvik {

// What a write does when a symbolic link stands at the file's name.
enum class AtLink {
  Follow,   // writes the file the link leads to (for a dangling link, creates it); the link stays
  Replace,  // puts a plain file in the link's place and leaves its target alone
};

// Replaces the file with exactly text, atomically: a temporary file in the same folder as the
// file written, flushed, then renamed over the old one. On failure the old file is untouched,
// the temporary is gone, and *error (when given) holds the reason.
// mode is a new file's mode (the umask applies). A file that was there keeps its read and
// write bits; its execute, set-id and sticky bits only where mode has them too, so that data
// written over a program never leaves it executable.
bool WriteFileAtomic(const std::string& fileName, const std::string& text,
                     std::string* error = nullptr, unsigned mode = 0644,
                     AtLink atLink = AtLink::Follow);

// Writes text over the existing file's bytes and cuts it to that length, through a link if
// there is one: for a file whose folder takes no temporary file. Not atomic; a crash midway
// can leave a mix of old and new bytes. False (with *error) when the file cannot be written.
bool RewriteFileInPlace(const std::string& fileName, const std::string& text,
                        std::string* error = nullptr);

enum class AppendResult { Appended, NotAsExpected, Failed };

// Adds text at the end of the regular file (through a link if there is one) when it is exactly
// expectedSize bytes long, and makes it durable (fdatasync): only the added bytes are at risk
// in a crash. NotAsExpected, nothing written: the file is missing, not a regular file, or of
// another size. Failed (with *error): the write or the sync failed, and the file was cut back
// to expectedSize where it could be.
AppendResult AppendFileDurable(const std::string& fileName, std::string_view text,
                               std::uint64_t expectedSize, std::string* error = nullptr);

// Position (from 1) of the second non-overlapping occurrence of pattern, or 0.
std::size_t PosOfSecond(const std::string& pattern, const std::string& text);

// Deletes a file; true when it is gone afterwards.
bool RemoveFile(const std::string& fileName);

// The entry of dir whose name equals name without regard to ASCII case; the exact name wins
// over others. Returns dir + the entry's real name, or dir + name when none matches.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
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

// A file written in pieces into a temporary file in folder, and put in place under a name only
// when whole, as WriteFileAtomic puts its text: the temporary is flushed before the rename, a
// symbolic link at the name is replaced, and a file that was there keeps its mode as
// WriteFileAtomic keeps it. Until then, and after a failure, no file of that name changes;
// the temporary is removed unless it was put in place.
class PendingFile {
 public:
  // nameHint: the name it is likely to take (the temporary is named after it).
  PendingFile(const std::string& folder, const std::string& nameHint, unsigned mode = 0644);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // For a file that is only read back, never put in place: nothing of it need reach the
  // disk (no flush, no early write), so that it costs little more than memory while it lasts.
  void scratch() { scratch_ = true; }
  // For a large file written in one go: its bytes gather in a few buffers of a MiB that a
  // thread of its own writes while the caller makes more, so that the time taken is the larger
  // of making and writing rather than their sum. A write that fails shows in ok() a little
  // later, at the latest when it is finished. Call before the first write.
  void writeBehind();
  // False once a write failed, or the temporary could not be made; error() says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t size() const { return size_; }
  // The temporary file's path; "" when it could not be made or was given up.
  const std::string& path() const { return temp_; }
  void write(std::string_view data);
  // Flushes and closes it: nothing more is written.
  bool finish();
  // Puts it in place at path (in the same folder, or it is copied there), finishing it first.
  // replace: whether a file already at path is replaced; when not, an existing file is left
  // alone and the error is "File exists". False with error() on failure; it can then be put in
  // place again.
  bool commit(const std::string& path, bool replace = true);
  // The bytes written so far, read back (for the small cases that want them in memory).
  std::string contents() const;

 private:
  class Writer;
  void giveUp(int e);

  std::unique_ptr<Writer> writer_;  // with writeBehind(), once the first buffer is full
  std::string buffer_;              // with writeBehind(): bytes not yet handed to the writer
  bool behind_ = false;
  std::string temp_;
  std::string error_;
  int fd_ = -1;
  unsigned mode_;
  std::size_t size_ = 0;
  std::size_t started_ = 0;  // what the disk was asked to start writing
  bool scratch_ = false;
  bool broken_ = false;  // a write or the flush failed: it is never put in place
  bool placed_ = false;
};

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

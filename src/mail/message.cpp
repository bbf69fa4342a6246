// SPDX-License-Identifier: MIT
#include "mail/message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "mail/uudecode.h"
#include "text/ascii.h"
#include "text/fileutil.h"
#include "text/readastr.h"

namespace zorvik {

namespace {

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimWsp(std::string_view s) {
  while (!s.empty() && IsWsp(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWsp(s.back())) s.remove_suffix(1);
  return s;
}

// "Name: value": a name of printable characters other than the colon (blanks before the
// colon are allowed, as old mailers wrote them).
bool SplitHeader(std::string_view line, std::string_view* name, std::string_view* value) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view n = line.substr(0, colon);
  while (!n.empty() && IsWsp(n.back())) n.remove_suffix(1);
  if (n.empty()) return false;
  for (const char c : n) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 33 || u > 126) return false;
  }
  std::string_view v = line.substr(colon + 1);
  while (!v.empty() && IsWsp(v.front())) v.remove_prefix(1);
  *name = n;
  *value = v;
  return true;
}

// An address list as mail headers write it: "Name <a@b>, c@d (comment), ...".
std::vector<MailAddress> ParseAddressList(std::string_view text) {
  std::vector<MailAddress> out;
  auto take = [&out](std::string_view item) {
    std::string plain;  // the item without comments
    std::string angle;  // what stands between < and >
    bool quoted = false, inAngle = false, hasAngle = false;
    int comment = 0;
    for (std::size_t i = 0; i < item.size(); ++i) {
      const char c = item[i];
      if (quoted) {
        if (c == '\\' && i + 1 < item.size()) {
          plain.push_back(item[++i]);
          continue;
        }
        if (c == '"') quoted = false;
        if (c != '"') plain.push_back(c);
        continue;
      }
      if (comment > 0) {
        if (c == '(') ++comment;
        if (c == ')') --comment;
        continue;
      }
      if (c == '(') {
        comment = 1;
      } else if (c == '"') {
        quoted = true;
      } else if (c == '<' && !hasAngle) {
        inAngle = hasAngle = true;
      } else if (c == '>' && inAngle) {
        inAngle = false;
      } else if (inAngle) {
        angle.push_back(c);
      } else {
        plain.push_back(c);
      }
    }
    MailAddress a;
    if (hasAngle) {
      a.address = std::string(TrimWsp(angle));
      a.name = std::string(TrimWsp(plain));
    } else {
      a.address = std::string(TrimWsp(plain));
    }
    if (!a.address.empty()) out.push_back(std::move(a));
  };
  bool quoted = false, inAngle = false;
  int comment = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (comment > 0) {
      if (c == '(') ++comment;
      if (c == ')') --comment;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(') {
      comment = 1;
    } else if (c == '<') {
      inAngle = true;
    } else if (c == '>') {
      inAngle = false;
    } else if (c == ',' && !inAngle) {
      take(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) take(text.substr(start));
  return out;
}

// Reads a mail line by line into a fresh message.
class MailReader {
 public:
  explicit MailReader(Message& m) : m_(m), uu_(m.Attachments, &text_, &m.IncompleteBlocks) {}
  MailReader(Message& m, UUSink& sink) : m_(m), uu_(sink, &text_, &m.IncompleteBlocks) {}

  void Line(std::string_view line, std::size_t bytesAfter) {
    switch (state_) {
      case State::kFirst:
        state_ = State::kHeaders;
        if (line.compare(0, 5, "From ") == 0) return;  // an mbox separator line
        [[fallthrough]];
      case State::kHeaders:
        if (line.empty()) {
          state_ = State::kBody;
          return;
        }
        if (IsWsp(line.front()) && header_) {
          Fold(line);
          return;
        }
        if (std::string_view name, value; SplitHeader(line, &name, &value)) {
          header_ = true;
          keeping_ = Fits(kEntryBytes + line.size());
          if (keeping_) {
            m_.Headers.emplace_back(std::string(name), std::string(value));
            currentBytes_ = kEntryBytes + line.size();
            headerBytes_ += currentBytes_;
          }
          return;
        }
        state_ = State::kBody;  // no header: the body has begun without its empty line
        [[fallthrough]];
      case State::kBody:
        uu_.Line(line, bytesAfter);
        return;
    }
  }

  // Standard data lines inside a block go to the UU reader straight away.
  std::size_t Skip(const char* p, const char* end) {
    return state_ == State::kBody ? uu_.StandardLines(p, end) : 0;
  }

  void Finish() {
    uu_.Finish();
    if (!text_.empty()) {
      text_.resize(text_.size() - 2);  // the last line's CR LF
      m_.Body.push_back(std::move(text_));
    }
    for (const auto& [name, value] : m_.Headers) {
      if (SameTextNoCase(name, "Subject") && m_.Subject.empty()) {
        m_.Subject = TrimWsp(value);
      } else if (SameTextNoCase(name, "From") && m_.Sender.empty()) {
        const auto from = ParseAddressList(value);
        if (!from.empty()) m_.Sender = from.front().address;
      } else if (SameTextNoCase(name, "To")) {
        for (auto& a : ParseAddressList(value)) m_.Recipients.push_back(std::move(a));
      } else if (SameTextNoCase(name, "Cc")) {
        for (auto& a : ParseAddressList(value)) m_.CC.push_back(std::move(a));
      } else if (SameTextNoCase(name, "Bcc")) {
        for (auto& a : ParseAddressList(value)) m_.BCC.push_back(std::move(a));
      }
    }
  }

 private:
  enum class State { kFirst, kHeaders, kBody };

  // Headers are kept whole or not at all, while they fit in kMaxHeaderBytes, each counted as
  // its lines and the entry that holds it: a mail of tiny header lines must not cost an
  // entry for every few bytes.
  static constexpr std::size_t kEntryBytes = sizeof(Message::Headers[0]);
  bool Fits(std::size_t bytes) const { return Message::kMaxHeaderBytes - headerBytes_ >= bytes; }
  // A folded line: only the line end goes.
  void Fold(std::string_view line) {
    if (!keeping_) return;
    if (Fits(line.size())) {
      m_.Headers.back().second.append(line);
      headerBytes_ += line.size();
      currentBytes_ += line.size();
      return;
    }
    m_.Headers.pop_back();
    headerBytes_ -= currentBytes_;
    keeping_ = false;
  }

  Message& m_;
  std::string text_;  // the body lines, each followed by CR LF
  UUBlockReader uu_;
  State state_ = State::kFirst;
  bool header_ = false;           // a header line has been read (kept or not)
  bool keeping_ = false;          // the last header is kept, so far
  std::size_t headerBytes_ = 0;   // the lines of the kept headers
  std::size_t currentBytes_ = 0;  // those of the last one
};

// Opens a regular file for reading without blocking on a FIFO or a device.
int OpenForReading(const std::string& path, std::size_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw FileError(std::string(std::strerror(errno)) + ": " + path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    throw FileError(std::string(std::strerror(e)) + ": " + path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError((S_ISDIR(st.st_mode) ? "Is a directory: " : "Not a regular file: ") + path);
  }
  *size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  return fd;
}

// Reads the mail in the file into reader in pieces and finishes it; throws FileError.
void ReadMailFile(const std::string& path, MailReader& reader);

}  // namespace

std::string PrintableName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return out;
}

std::string AttachmentSaveName(const std::string& fileName) {
  const auto sep = fileName.find_last_of("\\/:");
  std::string name = sep == std::string::npos ? fileName : fileName.substr(sep + 1);
  if (name.empty() || name == "." || name == "..") {
    throw AttachmentNameError("Refused attachment name \"" + PrintableName(fileName) +
                              "\": it names no file");
  }
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      throw AttachmentNameError("Refused attachment name \"" + PrintableName(fileName) +
                                "\": it holds a control character");
    }
  }
  return name;
}

std::vector<bool> SavedOverByLater(const std::vector<std::string>& names) {
  std::vector<bool> over(names.size(), false);
  std::unordered_set<std::string> later;
  for (std::size_t i = names.size(); i-- > 0;) {
    try {
      over[i] = !later.insert(AttachmentSaveName(names[i])).second;
    } catch (const AttachmentNameError&) {
    }
  }
  return over;
}

void Message::Clear() { *this = Message{}; }

std::string Message::BodyText() const {
  std::string out;
  for (const auto& item : Body) out += item + "\r\n";
  return out;
}

void Message::LoadFromString(std::string_view text) {
  Message m;
  MailReader reader(m);
  ForEachMailLine(
      text, true, 0, [&](std::string_view line, std::size_t after) { reader.Line(line, after); },
      [&](const char* p, const char* end) { return reader.Skip(p, end); });
  reader.Finish();
  *this = std::move(m);
}

void Message::LoadFromFile(const std::string& path) {
  Message m;
  MailReader reader(m);
  ReadMailFile(path, reader);
  *this = std::move(m);
}

void Message::LoadFromFile(const std::string& path, UUSink& sink) {
  Message m;
  MailReader reader(m, sink);
  ReadMailFile(path, reader);
  *this = std::move(m);
}

namespace {

void ReadMailFile(const std::string& path, MailReader& reader) {
  std::size_t size = 0;
  const int fd = OpenForReading(path, &size);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  auto line = [&](std::string_view l, std::size_t after) { reader.Line(l, after); };
  auto skip = [&](const char* p, const char* end) { return reader.Skip(p, end); };
  // Pieces keep memory small; a line longer than the buffer makes it grow.
  std::vector<char> buf(Message::kReadPiece);  // small enough to stay in the cache
  std::size_t have = 0, readSoFar = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(std::string(std::strerror(errno)) + ": " + path);
    }
    const bool last = n == 0;
    have += static_cast<std::size_t>(n);
    readSoFar += static_cast<std::size_t>(n);
    const std::size_t more = size > readSoFar ? size - readSoFar : 0;
    const std::size_t used =
        ForEachMailLine(std::string_view(buf.data(), have), last, more, line, skip);
    if (last) break;
    std::memmove(buf.data(), buf.data() + used, have - used);
    have -= used;
    if (have == buf.size()) buf.resize(buf.size() * 2);
  }
  reader.Finish();
}

}  // namespace

SavingUUSink::SavingUUSink(std::string folder, std::function<bool(std::string* why)> makeFolder,
                           bool keepAll)
    : folder_(std::move(folder)), makeFolder_(std::move(makeFolder)), keepAll_(keepAll) {}

SavingUUSink::~SavingUUSink() = default;

void SavingUUSink::begin(const std::string& name, std::size_t) {
  current_ = PendingAttachment{name, nullptr, {}, false};
  std::string saveName;
  try {
    saveName = AttachmentSaveName(name);
  } catch (const AttachmentNameError& e) {
    current_.error = e.what();
    current_.nameRefused = true;
    if (!keepAll_) return;
  }
  if (!folderTried_) {
    folderTried_ = true;
    folderMade_ = !makeFolder_ || makeFolder_(&folderError_);
  }
  if (!folderMade_ && !keepAll_) return;
  // Where the folder is missing the file fails, and says why, when it is saved.
  current_.file = std::make_shared<PendingFile>(folder_, saveName);
  // Decoding goes on while what came before it is written.
  current_.file->writeBehind();
}

void SavingUUSink::write(const char* data, std::size_t size) {
  if (current_.file) current_.file->write(std::string_view(data, size));
}

void SavingUUSink::complete() {
  if (current_.file) current_.file->finish();
  if (!keepAll_ && !current_.nameRefused) {
    // The earlier block of this save name would only be written over.
    const std::string key = AttachmentSaveName(current_.fileName);
    const auto at = std::lower_bound(bySaveName_.begin(), bySaveName_.end(), key,
                                     [](const std::pair<std::string, std::size_t>& e,
                                        const std::string& k) { return e.first < k; });
    if (at != bySaveName_.end() && at->first == key) {
      files_[at->second].file.reset();
      at->second = files_.size();
    } else {
      bySaveName_.insert(at, {key, files_.size()});
    }
  }
  files_.push_back(std::move(current_));
  current_ = PendingAttachment{};
}

void SavingUUSink::abandon() { current_ = PendingAttachment{}; }

std::string SavePendingFile(PendingFile& file, const std::string& name,
                            const std::string& directory, bool replace) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path += AttachmentSaveName(name);
  if (!file.commit(path, replace)) throw FileError(file.error() + ": " + path);
  return path;
}

std::string Message::SaveAttachment(std::size_t index, const std::string& directory) const {
  if (index >= Attachments.size()) {
    throw std::out_of_range("No attachment " + std::to_string(index) + " (the message has " +
                            std::to_string(Attachments.size()) + ")");
  }
  const Attachment& a = Attachments[index];
  return SaveFileData(a.fileName, a.data, directory);
}

std::string SaveFileData(const std::string& fileName, const std::string& data,
                         const std::string& directory) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path += AttachmentSaveName(fileName);
  std::string why;
  // A link at the name is replaced, never followed: the name came with the mail.
  if (!WriteFileAtomic(path, data, &why, 0644, AtLink::Replace)) throw FileError(why + ": " + path);
  return path;
}

}  // namespace zorvik

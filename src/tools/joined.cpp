// SPDX-License-Identifier: MIT
#include "tools/joined.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "mail/uudecode.h"
#include "text/readastr.h"

namespace zorvik {

namespace {

// Where the first line end that is no CR LF starts, or text.size().
std::size_t FirstLoneLineEndFrom(std::string_view text, std::size_t from) {
  const char* const d = text.data();
  const char* const end = d + text.size();
  const char* p = d + from;
  for (;;) {
    p = FindMailLineBreak(p, end);
    if (p == end) return text.size();
    if (*p == '\n' || p + 1 == end || p[1] != '\n') return static_cast<std::size_t>(p - d);
    p += 2;
  }
}

std::size_t FirstLoneLineEnd(std::string_view text) {
  std::size_t at = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time while every CR is followed by an LF and every LF follows a CR;
  // the block where that fails is looked at byte by byte.
  const char* const d = text.data();
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  unsigned carry = 0;  // the block before ended in a CR
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
    const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    if (lfs != (((crs << 1) | carry) & 0xFFFFu)) break;
    carry = crs >> 15;
  }
  if (carry) --at;  // start at the CR whose LF is to come
#endif
  return FirstLoneLineEndFrom(text, at);
}

}  // namespace

bool HasCrLfEndsOnly(std::string_view text) { return FirstLoneLineEnd(text) == text.size(); }

namespace {

// Writes text with CR LF line ends to out (when given), which has room for twice its size;
// returns the size that takes.
std::size_t WriteCrLfLineEnds(std::string_view text, char* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t n = 0;
  while (p < end) {
    const char* q = FindMailLineBreak(p, end);
    const auto run = static_cast<std::size_t>(q - p);
    if (out) std::memcpy(out + n, p, run);
    n += run;
    if (q == end) break;
    if (out) std::memcpy(out + n, "\r\n", 2);
    n += 2;
    p = q + (*q == '\r' && q + 1 < end && q[1] == '\n' ? 2 : 1);
  }
  return n;
}

}  // namespace

std::string CrLfLineEnds(std::string text) {
  if (HasCrLfEndsOnly(text)) return text;
  std::string out(WriteCrLfLineEnds(text, nullptr), '\0');
  WriteCrLfLineEnds(text, out.data());
  return out;
}

PartText PartText::Own(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  return PartText{*owned, owned};
}

PartText WithUniformLineEnds(PartText part) {
  // Windows cut after an LF: a CR LF never falls apart.
  if (!ForEachPartWindow(part,
                         [](std::string_view w, std::size_t) { return !HasCrLfEndsOnly(w); })) {
    part.eol = "\r\n";
    return part;
  }
  if (!ForEachPartWindow(part, [](std::string_view w, std::size_t) {
        return std::memchr(w.data(), '\r', w.size()) != nullptr;
      })) {
    part.eol = "\n";
    return part;
  }
  // Room for the worst case costs only address space: pages not written are never used.
  std::shared_ptr<char[]> out(new char[2 * part.text.size()]);
  const std::size_t n = WriteCrLfLineEnds(part.text, out.get());
  return PartText{std::string_view(out.get(), n), std::move(out), "\r\n"};
}

std::optional<PartText> MapPartFile(const std::string& path, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = (errno == ENOENT ? std::string("no such file") : std::strerror(errno)) + ": " + path;
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = (S_ISDIR(st.st_mode) ? "is a directory: " : "not a regular file: ") + path;
    ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return PartText::Own({});
  }
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p != MAP_FAILED) ::madvise(p, size, MADV_SEQUENTIAL);
  if (p == MAP_FAILED) {
    // Where a file cannot be mapped, it is read.
    try {
      return PartText::Own(ReadFileString(path));
    } catch (const FileError& e) {
      *why = e.what();
      return std::nullopt;
    }
  }
  std::shared_ptr<const void> owner(
      p, [size](const void* q) { ::munmap(const_cast<void*>(q), size); });
  PartText part{std::string_view(static_cast<const char*>(p), size), std::move(owner)};
  part.mapped = true;
  return part;
}

void ReleasePartPages(const PartText& part, const char* begin, const char* end) {
  if (!part.mapped || end <= begin || begin < part.text.data() ||
      end > part.text.data() + part.text.size())
    return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t lead = (page - reinterpret_cast<std::uintptr_t>(begin) % page) % page;
  const auto span = static_cast<std::size_t>(end - begin);
  if (span <= lead) return;
  const std::size_t whole = (span - lead) / page * page;
  // A private mapping of a file that is only read: its pages come back from the file.
  if (whole > 0) ::madvise(const_cast<char*>(begin) + lead, whole, MADV_DONTNEED);
}

namespace {

constexpr std::size_t kWindow = std::size_t{4} << 20;

}  // namespace

bool ForEachPartWindow(const PartText& part,
                       const std::function<bool(std::string_view window, std::size_t offset)>& fn) {
  const std::string_view text = part.text;
  // A small part is let go whole by its owner, once read: reading it again after each look
  // would cost more than it saves.
  if (!part.mapped || text.size() <= kWindow) return fn(text, 0);
  for (std::size_t from = 0; from < text.size();) {
    std::size_t to = text.size();
    if (from + kWindow < text.size()) {
      const void* lf =
          std::memchr(text.data() + from + kWindow, '\n', text.size() - from - kWindow);
      if (lf) to = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    }
    const bool stop = fn(text.substr(from, to - from), from);
    ReleasePartPages(part, text.data() + from, text.data() + to);
    if (stop) return true;
    from = to;
  }
  return false;
}

bool FoundInPart(const PartText& part, const std::function<bool(std::string_view window)>& found) {
  const std::string_view text = part.text;
  if (!part.mapped || text.size() <= kWindow) return found(text);
  constexpr std::size_t kOverlap = 16;
  for (std::size_t from = 0; from < text.size(); from += kWindow) {
    const std::string_view w = text.substr(from, kWindow + kOverlap);
    const bool yes = found(w);
    ReleasePartPages(part, text.data() + from, text.data() + from + std::min(kWindow, w.size()));
    if (yes) return true;
  }
  return false;
}

bool IsZeroLengthLine(std::string_view line) { return line == "`" || line == " "; }

bool IsJoinedDataLine(std::string_view line) {
  return (line.size() == 61 && line[0] == 'M') || line.substr(0, 3) == "end" ||
         line.substr(0, 6) == "begin " || IsZeroLengthLine(line);
}

void JoinedLines::append(PartText part, std::size_t from) {
  std::size_t to = part.text.size();
  while (to > from && static_cast<unsigned char>(part.text[to - 1]) <= ' ') --to;
  part.text = part.text.substr(from, to - from);
  pieces_.push_back(Piece{std::move(part), {}});
}

// fn(line, dropped) for every line in order.
template <typename Fn>
void JoinedLines::forEachLine(Fn&& fn) const {
  for (const Piece& piece : pieces_) {
    const std::string_view t = piece.part.text;
    const std::string_view eol = piece.part.eol;
    const std::size_t count = piece.dropped.size();
    std::size_t at = 0;
    for (std::size_t i = 0;; ++i) {
      const std::size_t e = t.find(eol, at);
      const bool dropped = count > 0 && piece.dropped[count - 1 - i];
      fn(t.substr(at, e == std::string_view::npos ? std::string_view::npos : e - at), dropped);
      if (e == std::string_view::npos) break;
      at = e + eol.size();
    }
  }
}

std::size_t JoinedLines::lineCount() const {
  std::size_t n = 0;
  forEachLine([&](std::string_view, bool dropped) { n += dropped ? 0 : 1; });
  return n;
}

std::vector<std::string> JoinedLines::lines() const {
  std::vector<std::string> out;
  forEachLine([&](std::string_view line, bool dropped) {
    if (!dropped) out.emplace_back(line);
  });
  return out;
}

void JoinedLines::clean(const std::function<void(std::string_view line)>& dropped) {
  bool haveNext = false;    // a kept line follows the line looked at
  bool nextIsZero = false;  // and it is a zero-length line
  for (std::size_t p = pieces_.size(); p-- > 0;) {
    Piece& piece = pieces_[p];
    const char* const d = piece.part.text.data();
    std::vector<bool> marks;  // from the last line back
    bool any = false;
    std::size_t e = piece.part.text.size();  // the end of the line looked at, before its CR LF
    for (;;) {
      const void* lf = e > 0 ? ::memrchr(d, '\n', e) : nullptr;
      const std::size_t s = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - d) + 1 : 0;
      const std::string_view line(d + s, e - s);
      const bool first = p == 0 && s == 0;  // the begin line
      if (first || IsJoinedDataLine(line) || (haveNext && nextIsZero)) {
        haveNext = true;
        nextIsZero = IsZeroLengthLine(line);
        marks.push_back(false);
      } else {
        marks.push_back(true);
        any = true;
        dropped(line);
      }
      if (s == 0) break;
      e = s - piece.part.eol.size();  // before the line end of the line before
    }
    if (any) piece.dropped = std::move(marks);
  }
}

void JoinedLines::readInto(UUBlockReader& reader) const {
  std::size_t rest = 0;  // what follows the piece read, each piece with its last line end
  for (const Piece& piece : pieces_) rest += piece.part.text.size() + 2;
  for (const Piece& piece : pieces_) {
    const char* const d = piece.part.text.data();
    const std::size_t n = piece.part.text.size();
    const std::size_t eol = piece.part.eol.size();
    rest -= n + 2;
    const std::size_t count = piece.dropped.size();
    std::size_t at = 0;
    for (std::size_t i = 0;;) {
      const bool dropped = count > 0 && piece.dropped[count - 1 - i];
      if (!dropped) {
        // Only full data lines with their line ends (61 characters and eol), which cleaning
        // never drops.
        if (const std::size_t used = reader.StandardLines(d + at, d + n)) {
          at += used;
          i += used / (61 + eol);
          continue;
        }
      }
      const void* lf = std::memchr(d + at, '\n', n - at);
      const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - d) : n;
      const std::size_t next = lf ? end + 1 : n;
      if (!dropped)
        reader.Line(std::string_view(d + at, lf ? end + 1 - eol - at : n - at), n - next + rest);
      if (!lf) break;
      at = next;
      ++i;
    }
  }
  reader.Finish();
}

}  // namespace zorvik

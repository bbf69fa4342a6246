// SPDX-License-Identifier: MIT
#include "common.h"

#include <sanitizer/allocator_interface.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zorvik::fuzz {

// Bytes outside 32 to 126 become two-digit hex escapes, and quotes and backslashes are escaped, so
// the result can be pasted into C source. Bytes 01 41 give "\x01""A": the literal is closed and
// reopened, since A would otherwise be read as a third hex digit.
std::string Shown(std::string_view bytes, std::size_t limit) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  bool lastWasHex = false;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool hexDigit =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      lastWasHex = true;
      // Skips the reset at the loop's end, so the next byte still knows that it follows a hex
      // escape.
      continue;
    } else if (lastWasHex && hexDigit) {
      out += "\"\"";  // a hex escape would swallow the digit
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
    lastWasHex = false;
  }
  out += "\"";
  if (bytes.size() > limit) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

void Fail(const char* check, const std::string& detail) {
  std::fprintf(stderr, "\n==== fuzz check failed: %s\n%s\n", check, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The result always has count entries, so callers may index it unchecked. The last one keeps its
// separators: "a,b,c" cut at commas with count 2 gives "a" and "b,c".
std::vector<std::string> Fields(const std::uint8_t* data, std::size_t size, char sep,
                                std::size_t count) {
  std::vector<std::string> out(count);
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  // pos equals the size after a trailing separator; substr accepts that and yields an empty field.
  for (std::size_t i = 0; i < count && pos <= in.size(); ++i) {
    const std::size_t end = i + 1 == count ? std::string_view::npos : in.find(sep, pos);
    if (end == std::string_view::npos) {
      out[i] = std::string(in.substr(pos));
      break;
    }
    out[i] = std::string(in.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Unlike Fields, the number of parts follows the text: n separators give n + 1 parts, and an empty
// text gives one empty part.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = text.find(sep, pos);
    out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return out;
    pos = end + 1;
  }
}

// The count is read high byte first. FF FE 00 02 followed by a FF bc FF d has n = 2 and gives a,
// 32 times bc, then d, if most allows it.
std::string Expand(const std::uint8_t* data, std::size_t size, std::size_t most) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.size() < 4 || in.compare(0, 2, "\xFF\xFE") != 0) return std::string(in);
  const std::size_t n =
      (static_cast<unsigned char>(in[2]) << 8 | static_cast<unsigned char>(in[3]));
  const auto parts = Fields(data + 4, size - 4, '\xFF', 3);
  std::string out = parts[0];
  const std::string& unit = parts[1];
  if (!unit.empty()) {
    // The inner min stops the unsigned subtraction from wrapping when the head is longer than
    // most. With most 100, a head of 10 and a unit of 7, at most 90 / 7 = 12 repeats fit; the tail
    // comes on top.
    const std::size_t times = std::min(16 * n, (most - std::min(most, out.size())) / unit.size());
    out.reserve(out.size() + times * unit.size() + parts[2].size());
    for (std::size_t i = 0; i < times; ++i) out += unit;
  }
  return out + parts[2];
}

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so it needs a mutable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zorvik-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl + "/";
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Signed, because blocks allocated before the meter started may be freed while it runs.
std::atomic<long long> gHeld{0};
std::atomic<long long> gPeak{0};
std::atomic<int> gMeters{0};

void OnMalloc(const volatile void*, std::size_t size) {
  if (gMeters.load(std::memory_order_relaxed) == 0) return;
  const long long now =
      gHeld.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long peak = gPeak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this thread's value is stored or another
  // thread has stored one at least as high.
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

// The hook receives no size, so the allocator is asked for it while the block still exists.
void OnFree(const volatile void* p) {
  if (gMeters.load(std::memory_order_relaxed) == 0 || p == nullptr) return;
  gHeld.fetch_sub(
      static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
}

}  // namespace

// Created on first use and removed by the static's destructor at normal exit. Fail aborts, which
// skips destructors, so the folder then stays on disk.
const std::string& ScratchDir() {
  static const Scratch scratch;
  return scratch.path;
}

std::string FreshDir(const std::string& name) {
  const std::string dir = ScratchDir() + name + "/";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) Fail("WriteFile", "cannot write " + path);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The hooks are installed once per process and stay; gMeters switches the counting. The counters
// are shared, so constructing a second meter restarts the count of one still alive.
HeapMeter::HeapMeter() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  if (!installed) Fail("HeapMeter", "the sanitizer takes no more allocation hooks");
  gHeld = 0;
  gPeak = 0;
  ++gMeters;
}

HeapMeter::~HeapMeter() { --gMeters; }

std::size_t HeapMeter::Peak() const {
  return static_cast<std::size_t>(std::max(0LL, gPeak.load()));
}

// Freeing 100 older bytes and then allocating 40 leaves gHeld at -60, which is reported as 0.
std::size_t HeapMeter::Held() const {
  return static_cast<std::size_t>(std::max(0LL, gHeld.load()));
}

}  // namespace zorvik::fuzz

// SPDX-License-Identifier: MIT
// What reading a settings file or the server directory costs in memory, whatever its lines
// look like. Its own test program: it counts allocations by replacing operator new.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "fakes/tempdir.h"
#include "ini/profile.h"
#include "ini/utf16.h"

namespace {

// Replaces the global operator new and delete so that, while counting is on, allocations are
// counted and the highest number of bytes held at once is recorded. Measure switches the counting
// on around one piece of work. The parameterised test uses it to check that finding a key at the
// end of a file of about 2 MiB stays within limits, whatever kind of line fills the file.
std::atomic<bool> counting{false};
// net can fall below zero, when a block allocated before the counting began is freed during it.
std::atomic<long long> allocations{0}, net{0}, peak{0};

void* Allocate(std::size_t n) {
  // malloc(0) may return null, which would look like a failure here.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (counting.load()) {
    ++allocations;
    // The usable size is counted, not n, because Release knows only the pointer and must subtract
    // the same amount.
    const long long now = net += static_cast<long long>(malloc_usable_size(p));
    long long before = peak.load();
    // A failed exchange loads the current peak into before, so the loop ends once the peak is at
    // least now.
    while (now > before && !peak.compare_exchange_weak(before, now)) {
    }
  }
  return p;
}

void Release(void* p) noexcept {
  if (p && counting.load()) net -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace zorvik::ini {
namespace {

struct Usage {
  long long allocations, peak;
};

template <class Fn>
Usage Measure(Fn&& fn) {
  allocations = 0;
  net = 0;
  peak = 0;
  counting = true;
  fn();
  counting = false;
  return {allocations.load(), peak.load()};
}

std::string Repeated(const std::string& piece, std::size_t size) {
  std::string out;
  // The last piece may run past size, by less than its own length; the reserve covers that.
  out.reserve(size + piece.size());
  while (out.size() < size) out += piece;
  return out;
}

std::string Numbered(const std::string& before, const std::string& after, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i) out += before + std::to_string(i) + after;
  return out;
}

struct Shape {
  const char* name;
  std::string text;  // the whole file; the key asked for is at its end
};

// Lets GoogleTest print a row by its name instead of its megabytes of text.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class MemoryTest : public ::testing::TestWithParam<Shape> {};

constexpr std::size_t kSize = std::size_t{1} << 21;
// One allocation per line would be millions; a read needs a handful.
constexpr long long kFewAllocations = 100;

TEST_P(MemoryTest, ReadingStaysWithinAFewTimesTheFile) {
  const std::string& text = GetParam().text;
  // For 2 MiB of text the peak must stay below about 8 MiB.
  const auto limit = 4 * static_cast<long long>(text.size());
  zorvik::test::TempDir dir;
  dir.write("t.ini", text);

  std::string value;
  const Usage call =
      Measure([&] { value = GetPrivateProfileString("S", "K", "", dir.file("t.ini")); });
  EXPECT_EQ(value, "found");
  EXPECT_LT(call.allocations, kFewAllocations);
  EXPECT_LT(call.peak, limit);

  // Copied before the counting starts, so that this copy is not charged to the scan.
  std::string copy = text;
  std::optional<std::string> found;
  const Usage scan = Measure([&] {
    const IniText ini(std::move(copy));
    found = ini.Find("S", "K");
  });
  EXPECT_EQ(found.value_or("<none>"), "found");
  EXPECT_LT(scan.allocations, kFewAllocations);
  EXPECT_LT(scan.peak, limit);
}

// The leading line feed ends whatever line the filler left open, as in OneLongLine.
const std::string kEnd = "\n[S]\nK=found\n";

// The UTF-16 row has half as many characters at two bytes each, which gives a file of the same
// size.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MemoryTest,
    ::testing::Values(Shape{"LineFeeds", std::string(kSize, '\n') + kEnd},
                      Shape{"CarriageReturns", std::string(kSize, '\r') + kEnd},
                      Shape{"CrLf", Repeated("\r\n", kSize) + kEnd},
                      Shape{"OneLongLine", std::string(kSize, 'x') + kEnd},
                      Shape{"Pairs", Numbered("K", "=v\n", kSize) + kEnd},
                      Shape{"Headers", Numbered("[k", "]\n", kSize) + kEnd},
                      Shape{"SameHeader", Repeated("[a]\n", kSize) + kEnd},
                      Shape{"TwoHeaders", Repeated("[a\n[b\n", kSize) + kEnd},
                      Shape{"OpenBrackets", Repeated("[\n", kSize) + kEnd},
                      Shape{"Utf16LineFeeds", zorvik::test::Utf16(std::u16string(kSize / 2, u'\n') +
                                                                  u"[S]\nK=found\n")}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zorvik::ini

// SPDX-License-Identifier: MIT
// What every harness shares: input fields, a scratch folder, the failure report and a heap
// meter. A failed check prints the input's offending part and aborts, so libFuzzer keeps the
// input as a crash artefact.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::fuzz {

// The bytes as a C string literal, cut after limit bytes.
std::string Shown(std::string_view bytes, std::size_t limit = 400);

[[noreturn]] void Fail(const char* check, const std::string& detail);

#define FUZZ_CHECK(cond, detail)                        \
  do {                                                  \
    if (!(cond)) ::zorvik::fuzz::Fail(#cond, (detail)); \
  } while (false)

// The input cut at every sep byte into at most count fields; the last field takes the rest,
// missing fields are empty.
std::vector<std::string> Fields(const std::uint8_t* data, std::size_t size, char sep,
                                std::size_t count);
std::vector<std::string> Split(const std::string& text, char sep);

// Large inputs from small ones: an input that starts with "\xFF\xFE" continues with a
// two-byte count n and head \xFF unit \xFF tail, and stands for head, unit repeated 16 * n
// times, tail (the repeats stop at most bytes in all). Any other input stands for itself.
std::string Expand(const std::uint8_t* data, std::size_t size, std::size_t most);

// A folder of this process, emptied of nothing by itself and removed at exit; with "/".
const std::string& ScratchDir();
// A fresh empty folder under ScratchDir (the previous one of the same name is removed).
std::string FreshDir(const std::string& name);
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

// Heap use between Start and the meter's end, as the sanitizer's allocator counts it.
class HeapMeter {
 public:
  HeapMeter();
  ~HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;
  // Most bytes held at once above the level at construction.
  std::size_t Peak() const;
  // Bytes held now above that level.
  std::size_t Held() const;
};

}  // namespace zorvik::fuzz

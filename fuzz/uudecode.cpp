// SPDX-License-Identifier: MIT
// The UU decoders against each other (large inputs through the "\xFF\xFE" form of Expand):
// - the sixteen-byte group decoder and the table decoder agree on every group of four
//   characters, in what they accept and in the bytes, and stay within their buffers;
// - the block reader gives the same attachments with the wide decoder as with the processor's
//   SSSE3 masked (so that the table decodes everything);
// - the mail reader, which takes standard data lines straight from its buffer, gives the same
//   attachments as the reader fed line by line.
#include "mail/uudecode.h"

#include <string>
#include <vector>

#include "common.h"
#include "mail/message.h"

#if defined(__x86_64__) || defined(__i386__)
// The processor model that __builtin_cpu_supports reads (libgcc and compiler-rt alike).
extern "C" struct ZorvikCpuModel {
  unsigned vendor, type, subtype;
  unsigned features[1];
} __cpu_model;
#endif

namespace zorvik::fuzz {
namespace {

// Large enough for a mail past the reader's first piece, and for the memory checks.
constexpr std::size_t kMostBytes = Message::kReadPiece + (std::size_t{256} << 10);

// While alive, the processor looks as if it had no SSSE3 to the decoders.
class TableOnly {
 public:
#if defined(__x86_64__) || defined(__i386__)
  static constexpr unsigned kSsse3 = 1u << 6;  // FEATURE_SSSE3 of the processor model
  TableOnly() : saved_(__cpu_model.features[0]) { __cpu_model.features[0] &= ~kSsse3; }
  ~TableOnly() { __cpu_model.features[0] = saved_; }

 private:
  unsigned saved_;
#endif
};

std::string Describe(const std::vector<Attachment>& list) {
  std::string out = std::to_string(list.size()) + " attachments:";
  for (const auto& a : list)
    out += " " + Shown(a.fileName) + " (" + std::to_string(a.data.size()) + " bytes)";
  return out;
}

bool Same(const std::vector<Attachment>& a, const std::vector<Attachment>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].fileName != b[i].fileName || a[i].data != b[i].data) return false;
  return true;
}

void CheckGroups(const std::uint8_t* data, std::size_t size) {
  const std::size_t groups = size / 4;
  // Exactly sized, so that the sanitizer sees a read or write past what the calls may use.
  const std::vector<unsigned char> in(data, data + groups * 4);
  std::vector<unsigned char> wide(groups * 3 + 4), table(groups * 3 + 4);
  const bool wideOk = UUDecodeGroups(in.data(), groups, wide.data(), true);
  const bool tableOk = UUDecodeGroups(in.data(), groups, table.data(), false);
  const std::string shown =
      "groups " + Shown(std::string_view(reinterpret_cast<const char*>(in.data()), in.size()));
  FUZZ_CHECK(wideOk == tableOk, shown);
  if (!wideOk) return;
  FUZZ_CHECK(std::equal(wide.begin(), wide.begin() + static_cast<long>(groups * 3), table.begin()),
             shown);
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  CheckGroups(data, size);

  const std::string text = Expand(data, size, kMostBytes);
  const std::string shown = "text " + Shown(text, 1000) + "\n";
  const std::vector<Attachment> wide = UUDecodeText(text);
  std::vector<Attachment> table;
  {
    const bool hadWide = UUWideDecoding();
    TableOnly mask;
    FUZZ_CHECK(!UUWideDecoding(), std::string("the SSSE3 mask does not take") +
                                      (hadWide ? "" : " (nor was SSSE3 there)"));
    table = UUDecodeText(text);
  }
  FUZZ_CHECK(Same(wide, table), shown + "wide: " + Describe(wide) + "\ntable: " + Describe(table));

  // An empty first line: the whole text is the mail's body.
  Message mail;
  mail.LoadFromString("\n" + text);
  FUZZ_CHECK(Same(mail.Attachments, wide), shown + "mail reader: " + Describe(mail.Attachments) +
                                               "\nline by line: " + Describe(wide));
  return 0;
}

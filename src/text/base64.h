// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik {

// The bytes in the base64 alphabet of RFC 4648 ("+/"), padded with "=", on one line.
std::string EncodeBase64(std::string_view bytes);

// The ways of decoding runs of alphabet characters; all give the same results. The scalar
// one (a character at a time) and the portable one (eight at a time) run on any processor,
// the others where the processor has their instructions.
enum class Base64Kernel { kScalar, kPortable, kSse2, kSsse3, kAvx2 };
bool Base64KernelRuns(Base64Kernel kernel);
// The fastest one that runs here.
Base64Kernel FastestBase64Kernel();

// Base64 given in pieces of any size (a MIME body read from disk a block at a time): the
// same bytes and the same verdict as DecodeBase64 on the whole text, whatever the borders.
class Base64Decoder {
 public:
  Base64Decoder() : Base64Decoder(FastestBase64Kernel()) {}
  // A kernel that does not run here decodes with the scalar one.
  explicit Base64Decoder(Base64Kernel kernel);

  // Appends what text decodes to onto out; false once the text cannot decode (it stays so,
  // and what was appended is then of no use).
  bool feed(std::string_view text, std::string& out);
  // The end of the text: false when what came cannot decode as a whole. The decoder then
  // starts afresh, ready for another text.
  bool finish(std::string& out);

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }
  const char* Scalar(const char* p, const char* end, char*& o);

  Base64Kernel kernel_;
  std::uint32_t bits_ = 0;  // the characters of the quantum begun, six bits each
  int have_ = 0;            // how many of them
  int pads_ = 0;            // "=" seen after them
  bool failed_ = false;
};

// Passes over blanks and line ends (' ', '\t', '\r', '\n'); nullopt on any other character
// outside the alphabet, on "=" where a quantum cannot end, on data after "=" and on a lone
// last character. Unpadded ends are taken as they are.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "text/base64.h"

#include <array>

namespace zorvik {

std::string EncodeBase64(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

// The value of each alphabet character; kBlank for what is passed over, kPad for "=", kOther
// for the rest.
constexpr std::int8_t kOther = -1, kBlank = -2, kPad = -3;
constexpr auto kValues = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(kOther);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  for (const char c : {' ', '\t', '\r', '\n'}) t[static_cast<unsigned char>(c)] = kBlank;
  t['='] = kPad;
  return t;
}();

}  // namespace

bool Base64Decoder::feed(std::string_view text, std::string& out) {
  if (failed_) return false;
  for (const char c : text) {
    const int v = kValues[static_cast<unsigned char>(c)];
    if (v >= 0) {
      if (pads_ > 0) return Fail();  // data after "="
      bits_ = bits_ << 6 | static_cast<std::uint32_t>(v);
      if (++have_ == 4) {
        out.push_back(static_cast<char>(bits_ >> 16));
        out.push_back(static_cast<char>(bits_ >> 8));
        out.push_back(static_cast<char>(bits_));
        bits_ = 0;
        have_ = 0;
      }
    } else if (v == kPad) {
      // A quantum ends after two or three characters, and "=" fills it to four, no further.
      if (have_ < 2 || have_ + pads_ == 4) return Fail();
      ++pads_;
    } else if (v == kOther) {
      return Fail();
    }
  }
  return true;
}

bool Base64Decoder::finish(std::string& out) {
  const bool ok = !failed_ && have_ != 1 && (pads_ == 0 || have_ + pads_ == 4);
  if (ok && have_ == 2) out.push_back(static_cast<char>(bits_ >> 4));
  if (ok && have_ == 3) {
    out.push_back(static_cast<char>(bits_ >> 10));
    out.push_back(static_cast<char>(bits_ >> 2));
  }
  *this = Base64Decoder();
  return ok;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  Base64Decoder decoder;
  if (!decoder.feed(text, out) || !decoder.finish(out)) return std::nullopt;
  return out;
}

}  // namespace zorvik

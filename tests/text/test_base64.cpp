// SPDX-License-Identifier: MIT
// Base64 decoding, whole and in pieces: what it accepts, the bytes it gives, and that no border
// between pieces changes either.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/base64.h"

namespace zorvik {
namespace {

struct Row {
  const char* name;
  std::string text;
  std::optional<std::string> bytes;  // nullopt: the text does not decode
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"Empty", "", ""},
      {"OnlyBlanks", " \t\r\n", ""},
      {"OneByte", "Zg==", "f"},
      {"TwoBytes", "Zm8=", "fo"},
      {"ThreeBytes", "Zm9v", "foo"},
      {"SixBytes", "Zm9vYmFy", "foobar"},
      {"FourBytesPadded", "Zm9vYg==", "foob"},
      {"UnpaddedTwo", "Zm9vYg", "foob"},
      {"UnpaddedThree", "Zm9vYmE", "fooba"},
      {"StrayBitsTaken", "Zh==", "f"},
      {"Lines", "Zm9v\r\nYmFy\r\n", "foobar"},
      {"BareLineFeeds", "Zm9v\nYg==\n\n", "foob"},
      {"BlanksEverywhere", " Z\tm 9\r\nv Y g = \t= \r\n", "foob"},
      {"LowAndHighBytes", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g+/z9/v8=",
       std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                   "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
                   "\x20\xfb\xfc\xfd\xfe\xff",
                   38)},
      {"LoneCharacter", "Z", std::nullopt},
      {"LoneCharacterAfterQuantum", "Zm9vY\r\n", std::nullopt},
      {"PadAtStart", "=", std::nullopt},
      {"PadAfterOne", "Z===", std::nullopt},
      {"PadAfterWholeQuantum", "Zm9v=", std::nullopt},
      {"PadTooShort", "Zg=", std::nullopt},
      {"PadTooLong", "Zg===", std::nullopt},
      {"PadTooLongAfterThree", "Zm8==", std::nullopt},
      {"DataAfterPad", "Zg==Zg==", std::nullopt},
      {"DataInsidePad", "Zg=g", std::nullopt},
      {"DataOnNextLineAfterPad", "Zg==\r\nZm9v\r\n", std::nullopt},
      {"OutsideAlphabet", "Zm9v*mFy", std::nullopt},
      {"UrlSafeAlphabet", "Zm9-_w==", std::nullopt},
      {"HighByte", "Zm9v\xc3\xa4", std::nullopt},
      {"Nul", std::string("Zm9v\0", 5), std::nullopt},
      {"VerticalTab", "Zm9v\vYmFy", std::nullopt},
      {"FormFeed", "Zm9v\fYmFy", std::nullopt},
  };
  return rows;
}

// The decoder's verdict and bytes on text fed in the pieces that the borders cut.
std::optional<std::string> Fed(std::string_view text, const std::vector<std::size_t>& borders) {
  Base64Decoder decoder;
  std::string out;
  bool ok = true;
  std::size_t from = 0;
  for (const std::size_t to : borders) {
    ok = decoder.feed(text.substr(from, to - from), out) && ok;
    from = to;
  }
  ok = decoder.feed(text.substr(from), out) && ok;
  ok = decoder.finish(out) && ok;
  if (!ok) return std::nullopt;
  return out;
}

TEST(Base64Decode, WholeTexts) {
  for (const Row& r : Rows()) EXPECT_EQ(DecodeBase64(r.text), r.bytes) << r.name;
}

// Every cut into three pieces (empty ones among them), so each pair of neighbouring characters
// and each state of a quantum meets a border.
TEST(Base64Decode, AnyBordersGiveTheWholeResult) {
  for (const Row& r : Rows()) {
    for (std::size_t i = 0; i <= r.text.size(); ++i) {
      for (std::size_t j = i; j <= r.text.size(); ++j) {
        ASSERT_EQ(Fed(r.text, {i, j}), r.bytes) << r.name << " cut at " << i << " and " << j;
      }
    }
  }
}

// Each byte that is neither in the alphabet, nor "=", nor passed over fails the text wherever
// it stands; the four passed over change nothing.
TEST(Base64Decode, EveryOtherCharacter) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  const std::string blanks = " \t\r\n";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (alphabet.find(c) != std::string::npos) continue;
    const bool blank = blanks.find(c) != std::string::npos;
    for (std::size_t at = 0; at <= 8; ++at) {
      std::string text = "Zm9vYmFy";
      text.insert(at, 1, c);
      EXPECT_EQ(DecodeBase64(text), blank ? std::optional<std::string>("foobar") : std::nullopt)
          << "byte " << b << " at " << at;
    }
  }
}

// A body as gateways send it: every byte value at every position of a quantum, in lines of 76
// characters with CR LF, cut anywhere in two.
TEST(Base64Decode, MimeBodyInTwoPieces) {
  std::string bytes;
  std::mt19937 random(7);
  for (int i = 0; i < 3 * 256; ++i) bytes.push_back(static_cast<char>(i / 3));
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(random()));
  const std::string flat = EncodeBase64(bytes);
  std::string body;
  for (std::size_t i = 0; i < flat.size(); i += 76) body += flat.substr(i, 76) + "\r\n";
  ASSERT_EQ(DecodeBase64(body), bytes);
  for (std::size_t i = 0; i <= body.size(); ++i) ASSERT_EQ(Fed(body, {i}), bytes) << "cut at " << i;
}

// A reader of a long body stops at the first piece that cannot decode; only an end that
// leaves a quantum unfinished waits for finish.
TEST(Base64Decode, FeedRefusesAsSoonAsTheTextCannotDecode) {
  const std::pair<std::string, bool> rows[] = {
      {"=", false},     {"Z=", false},    {"Zm9v=", false}, {"Zg===", false},
      {"Zm8==", false}, {"Zg==Z", false}, {"Zg=g", false},  {"Zm9v*", false},
      {"Z", true},      {"Zm9vY", true},  {"Zg=", true},    {"Zg= \r\n", true},
  };
  for (const auto& [text, fed] : rows) {
    Base64Decoder decoder;
    std::string out;
    EXPECT_EQ(decoder.feed(text, out), fed) << text;
    EXPECT_FALSE(decoder.finish(out)) << text;
  }
}

TEST(Base64Decode, FailureStaysUntilFinishThenStartsAfresh) {
  Base64Decoder decoder;
  std::string out;
  EXPECT_TRUE(decoder.feed("Zm9v", out));
  EXPECT_FALSE(decoder.feed("Zg*", out));
  EXPECT_FALSE(decoder.feed("Zm9v", out));
  EXPECT_FALSE(decoder.finish(out));
  out.clear();
  // A text ended with half a quantum leaves nothing behind for the next one.
  EXPECT_TRUE(decoder.feed("Zm9vYg", out));
  EXPECT_TRUE(decoder.finish(out));
  EXPECT_EQ(out, "foob");
  out.clear();
  EXPECT_TRUE(decoder.feed("Zm9v", out));
  EXPECT_TRUE(decoder.finish(out));
  EXPECT_EQ(out, "foo");
  // Appends: what out held stays before the decoded bytes.
  out = "x";
  EXPECT_TRUE(decoder.feed("Zg==", out));
  EXPECT_TRUE(decoder.finish(out));
  EXPECT_EQ(out, "xf");
}

}  // namespace
}  // namespace zorvik

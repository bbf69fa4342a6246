// SPDX-License-Identifier: MIT
// Base64 decoding, whole and in pieces: what it accepts, the bytes it gives, and that no border
// between pieces changes either.
#include <gtest/gtest.h>

#include <cctype>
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

// The bytes with those that do not print as \xHH.
std::string Shown(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isprint(b) != 0) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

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

// Every kernel this processor runs, the scalar one first.
std::vector<Base64Kernel> Kernels() {
  std::vector<Base64Kernel> out;
  for (const Base64Kernel k : {Base64Kernel::kScalar, Base64Kernel::kPortable, Base64Kernel::kSse2,
                               Base64Kernel::kSsse3, Base64Kernel::kAvx2})
    if (Base64KernelRuns(k)) out.push_back(k);
  return out;
}

const char* Name(Base64Kernel k) {
  switch (k) {
    case Base64Kernel::kScalar:
      return "scalar";
    case Base64Kernel::kPortable:
      return "portable";
    case Base64Kernel::kSse2:
      return "SSE2";
    case Base64Kernel::kSsse3:
      return "SSSE3";
    case Base64Kernel::kAvx2:
      return "AVX2";
  }
  return "?";
}

// The decoder's verdict and bytes on text fed in the pieces that the borders cut.
std::optional<std::string> Fed(Base64Kernel kernel, std::string_view text,
                               const std::vector<std::size_t>& borders = {}) {
  Base64Decoder decoder(kernel);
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
  for (const Row& r : Rows()) {
    EXPECT_EQ(DecodeBase64(r.text), r.bytes) << r.name;
    for (const Base64Kernel k : Kernels())
      EXPECT_EQ(Fed(k, r.text), r.bytes) << r.name << " " << Name(k);
  }
}

// Every cut into three pieces (empty ones among them), so each pair of neighbouring characters
// and each state of a quantum meets a border.
TEST(Base64Decode, AnyBordersGiveTheWholeResult) {
  for (const Base64Kernel k : Kernels()) {
    for (const Row& r : Rows()) {
      for (std::size_t i = 0; i <= r.text.size(); ++i) {
        for (std::size_t j = i; j <= r.text.size(); ++j) {
          ASSERT_EQ(Fed(k, r.text, {i, j}), r.bytes)
              << Name(k) << " " << r.name << " cut at " << i << " and " << j;
        }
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
  for (const Base64Kernel k : Kernels()) {
    ASSERT_EQ(Fed(k, body), bytes) << Name(k);
    for (std::size_t i = 0; i <= body.size(); ++i)
      ASSERT_EQ(Fed(k, body, {i}), bytes) << Name(k) << " cut at " << i;
  }
}

// A run of alphabet characters long enough for several blocks of each kernel, whole quanta.
std::string LongRun() {
  std::string bytes;
  for (int i = 0; i < 180; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  return EncodeBase64(bytes);
}

// What breaks a run, at each position of the blocks (and so of the quanta): each kernel gives
// what the scalar decoder gives, also when the piece ends right before the break.
TEST(Base64Kernels, BreaksAtEveryPositionOfABlock) {
  const std::string run = LongRun();
  const std::string breaks[] = {"*", "\x80", "-", "=", "==", " ", "\r\n", "\n", "\t \t", "A", "AB"};
  for (std::size_t at = 0; at <= run.size(); ++at) {
    for (const std::string& b : breaks) {
      std::string text = run;
      text.insert(at, b);
      const auto want = Fed(Base64Kernel::kScalar, text);
      for (const Base64Kernel k : Kernels()) {
        ASSERT_EQ(Fed(k, text), want) << Name(k) << " " << Shown(b) << " at " << at;
        ASSERT_EQ(Fed(k, text, {at}), want) << Name(k) << " " << Shown(b) << " at " << at;
      }
    }
  }
}

// Every byte value in each position of a block's first quantum and its last.
TEST(Base64Kernels, EveryByteInABlock) {
  const std::string run = LongRun().substr(0, 64);
  for (int b = 0; b < 256; ++b) {
    for (const std::size_t at : {0, 1, 2, 3, 12, 13, 14, 15, 28, 29, 30, 31, 60, 61, 62, 63}) {
      std::string text = run;
      text[at] = static_cast<char>(b);
      const auto want = Fed(Base64Kernel::kScalar, text);
      for (const Base64Kernel k : Kernels())
        ASSERT_EQ(Fed(k, text), want) << Name(k) << " byte " << b << " at " << at;
    }
  }
}

// Padding after every length of run, so that it falls at each place of a block and just past
// one, and what may follow it.
TEST(Base64Kernels, PaddingNearBlockEnds) {
  const std::string run = LongRun();
  const std::string tails[] = {"=", "==", "===", "= =\r\n", "==\r\n", "==QQ", "=Q", "==\r\nQUJD"};
  for (std::size_t n = 0; n <= 100; ++n) {
    for (const std::string& tail : tails) {
      const std::string text = run.substr(0, n) + tail;
      const auto want = Fed(Base64Kernel::kScalar, text);
      for (const Base64Kernel k : Kernels())
        ASSERT_EQ(Fed(k, text), want) << Name(k) << " " << n << " then " << Shown(tail);
    }
  }
}

// Bodies in lines of every length, CR LF or LF alone: lines that end inside a quantum make the
// next line begin inside one.
TEST(Base64Kernels, LinesOfEveryLength) {
  std::string bytes;
  for (int i = 0; i < 500; ++i) bytes.push_back(static_cast<char>(i * 91 + 5));
  const std::string flat = EncodeBase64(bytes);
  for (std::size_t length = 1; length <= 100; ++length) {
    for (const char* end : {"\r\n", "\n"}) {
      std::string body;
      for (std::size_t i = 0; i < flat.size(); i += length) body += flat.substr(i, length) + end;
      for (const Base64Kernel k : Kernels()) {
        ASSERT_EQ(Fed(k, body), bytes) << Name(k) << " lines of " << length;
        ASSERT_EQ(Fed(k, body, {body.size() / 3, body.size() / 2}), bytes)
            << Name(k) << " lines of " << length << " in pieces";
      }
    }
  }
}

// Lines that change their length (each kernel takes a line to be as long as the one before),
// and a fault or padding at each position of a line that follows lines of another length.
TEST(Base64Kernels, LinesOfChangingLength) {
  std::string bytes;
  for (int i = 0; i < 1200; ++i) bytes.push_back(static_cast<char>(i * 53 + 1));
  const std::string flat = EncodeBase64(bytes);
  std::string body;
  std::size_t third = 0;  // where the third line begins
  std::size_t from = 0;
  for (const std::size_t length : {76, 76, 80, 72, 72, 76, 12, 76, 100, 64, 64, 128, 76, 76}) {
    if (from == 152) third = body.size();
    body += flat.substr(from, length) + "\r\n";
    from += length;
  }
  for (; from < flat.size(); from += 76) body += flat.substr(from, 76) + "\r\n";
  for (const Base64Kernel k : Kernels()) ASSERT_EQ(Fed(k, body), bytes) << Name(k);
  for (std::size_t at = third; at < third + 82; ++at) {
    for (const char fault : {'*', '=', '\n'}) {
      std::string text = body;
      text.insert(at, 1, fault);
      const auto want = Fed(Base64Kernel::kScalar, text);
      for (const Base64Kernel k : Kernels())
        ASSERT_EQ(Fed(k, text), want) << Name(k) << " " << Shown(std::string(1, fault)) << " at "
                                      << at - third << " of the third line";
    }
  }
}

// A body longer than the decoder's own pieces, with the fault far in.
TEST(Base64Kernels, LongBodies) {
  std::string bytes;
  std::mt19937 random(3);
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(random()));
  const std::string flat = EncodeBase64(bytes);
  std::string body;
  for (std::size_t i = 0; i < flat.size(); i += 76) body += flat.substr(i, 76) + "\r\n";
  std::string bad = body;
  bad[bad.size() - 1000] = '.';
  for (const Base64Kernel k : Kernels()) {
    EXPECT_EQ(Fed(k, body), bytes) << Name(k);
    EXPECT_EQ(Fed(k, flat, {70000}), bytes) << Name(k);
    EXPECT_EQ(Fed(k, bad), std::nullopt) << Name(k);
  }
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

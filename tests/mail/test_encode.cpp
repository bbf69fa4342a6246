// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fakes/base64.h"
#include "fakes/fakes.h"
#include "mail/encode.h"
#include "mail/message.h"

namespace zorvik {
namespace {

// Readers of what the encoder writes, kept independent of it.

std::vector<std::string> Lines(const std::string& text) {
  // A text that ends in CR LF gives no empty last element, and a last line without one is still
  // returned: "a\r\nb" and "a\r\nb\r\n" both give {"a", "b"}. A caller that cares about the final
  // line end must check it on the text itself, as ExpectWireSafe does.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// Lower-case digits count as invalid. DecodeQP then leaves such an escape undecoded, so a body
// written with lower-case hex fails its comparison.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works line by line. A line that ends in "=" is joined to the next one, and every other line gets
// its CR LF back, because Lines has cut it off.
std::string DecodeQP(const std::string& text) {
  std::string out;
  for (const auto& line : Lines(text)) {
    std::string l = line;
    // The soft-break mark has to go before the escapes are read. For "caf=E9=" the last "=" is
    // popped, "=E9" becomes one byte, and no CR LF follows.
    const bool soft = !l.empty() && l.back() == '=';
    if (soft) l.pop_back();
    for (std::size_t i = 0; i < l.size(); ++i) {
      // An "=" without two valid hex digits after it is copied as it stands, so a bad escape shows
      // up as a difference in the test instead of being lost.
      if (l[i] == '=' && i + 2 < l.size() && HexValue(l[i + 1]) >= 0 && HexValue(l[i + 2]) >= 0) {
        out += static_cast<char>(HexValue(l[i + 1]) * 16 + HexValue(l[i + 2]));
        i += 2;
      } else {
        out += l[i];
      }
    }
    if (!soft) out += "\r\n";
  }
  return out;
}

using test::DecodeBase64;

// One encoded word after decoding. The bytes are still in the word's own charset; nothing here
// converts them.
struct Word {
  std::string charset;
  std::string bytes;
};

// The value of an unstructured header: unfolded, encoded words decoded (blanks between two
// encoded words dropped). Every encoded word is also returned for checks of its own.
std::string DecodeHeaderValue(const std::string& folded, std::vector<Word>* words = nullptr) {
  std::string unfolded;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    // Only the CR LF goes. The blank that opens the continuation line belongs to the value and
    // stays. The extra step here plus the loop's own skips both bytes.
    if (folded.compare(i, 2, "\r\n") == 0) {
      ++i;
      continue;
    }
    unfolded += folded[i];
  }
  // Removes the single blank that follows the colon. Any further leading blanks are part of the
  // value.
  if (!unfolded.empty() && unfolded.front() == ' ') unfolded.erase(0, 1);
  std::string out;
  std::size_t i = 0;
  // Blanks are held back until it is known what follows them. Between two encoded words they are
  // dropped; next to plain text they are written out.
  bool lastWasWord = false;
  std::string pendingBlanks;
  while (i < unfolded.size()) {
    if (unfolded.compare(i, 2, "=?") == 0) {
      const std::size_t q1 = unfolded.find('?', i + 2);
      const std::size_t q2 = q1 == std::string::npos ? q1 : unfolded.find('?', q1 + 1);
      // The closing "?=" is looked for only after the second "?" that follows "=?". A Q payload
      // may begin with "=", as in "=?UTF-8?Q?=C3=B6?=", where an earlier search would stop at the
      // "?=" right behind the Q. If one of the marks is absent, npos is passed down the chain and
      // the "=" is read as plain text.
      const std::size_t end = q2 == std::string::npos ? q2 : unfolded.find("?=", q2 + 1);
      if (end != std::string::npos) {
        Word w;
        w.charset = unfolded.substr(i + 2, q1 - i - 2);
        const char enc = unfolded[q1 + 1];
        const std::string payload = unfolded.substr(q2 + 1, end - q2 - 1);
        // Only a capital B selects base64; any other letter is read as Q.
        if (enc == 'B') {
          w.bytes = DecodeBase64(payload);
        } else {
          for (std::size_t k = 0; k < payload.size(); ++k) {
            // A raw blank cannot stand inside an encoded word, so Q writes it as "_". A literal
            // underscore has to arrive as "=5F".
            if (payload[k] == '_') {
              w.bytes += ' ';
            } else if (payload[k] == '=' && k + 2 < payload.size()) {
              w.bytes +=
                  static_cast<char>(HexValue(payload[k + 1]) * 16 + HexValue(payload[k + 2]));
              k += 2;
            } else {
              w.bytes += payload[k];
            }
          }
        }
        // Blanks before the first word of a run follow plain text, so they count; those between
        // two words are only separators.
        if (!lastWasWord) out += pendingBlanks;
        pendingBlanks.clear();
        out += w.bytes;
        if (words) words->push_back(w);
        lastWasWord = true;
        i = end + 2;
        continue;
      }
    }
    if (unfolded[i] == ' ') {
      pendingBlanks += ' ';
      ++i;
      continue;
    }
    out += pendingBlanks;
    pendingBlanks.clear();
    out += unfolded[i++];
    // Reset by a visible character but not by a blank, so the state outlasts the blanks between
    // two words.
    lastWasWord = false;
  }
  // Blanks at the very end have nothing after them to decide their fate, so they are kept as part
  // of the value.
  return out + pendingBlanks;
}

// A message split into header fields in their written order and the raw body. Values keep their
// folds and the blank after the colon, which is why tests compare with strings such as " Zorvik".
struct Parsed {
  std::vector<std::pair<std::string, std::string>> fields;  // name, raw folded value
  std::string body;
  std::string field(const std::string& name) const {
    for (const auto& [n, v] : fields) {
      if (n == name) return v;
    }
    return "<none>";
  }
  bool has(const std::string& name) const { return field(name) != "<none>"; }
};

// Splits at the first empty line. The header part is cut at split + 2 so that the last header line
// keeps its CR LF; the body starts after all four bytes.
Parsed Parse(const std::string& text) {
  Parsed p;
  const std::size_t split = text.find("\r\n\r\n");
  // The ASSERT macros return without a value, so a function that returns one has to use EXPECT.
  EXPECT_NE(split, std::string::npos);
  p.body = text.substr(split + 4);
  for (const auto& line : Lines(text.substr(0, split + 2))) {
    if (!line.empty() && line.front() == ' ') {
      // A line that starts with a blank continues the field before it. The CR LF that Lines
      // removed is put back, so tests can still check each physical line of the value. The first
      // header line must therefore not start with a blank.
      p.fields.back().second += "\r\n" + line;
    } else {
      const std::size_t colon = line.find(':');
      p.fields.push_back({line.substr(0, colon), line.substr(colon + 1)});
    }
  }
  return p;
}

// Every line ends in CR LF, none is longer than 998 bytes.
void ExpectWireSafe(const std::string& text) {
  // Each CR is checked forwards and each LF backwards, so either one alone fails. A failed ASSERT
  // leaves only this helper; the calling test carries on.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at " << i;
    } else if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
    }
  }
  ASSERT_TRUE(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  // Lines has already taken off the CR LF, so the limit of 998 leaves out those two bytes.
  for (const auto& line : Lines(text)) ASSERT_LE(line.size(), 998u);
}

// Everything that would change from run to run is fixed, so the encoded text can be compared byte
// for byte. The date is a UTC moment: with an offset of 60 minutes it is written as 01:00:00
// +0100.
EncodeOptions FixedOptions() {
  EncodeOptions o;
  o.date = 1767225600;  // 2026-01-01 00:00:00 UTC
  o.utcOffsetMinutes = 60;
  // Shows up in the Message-ID only when the sender gives no domain.
  o.localHost = "desk.example.net";
  o.uniquePart = "id1";
  return o;
}

// A valid message that the tests then change. The refusal cases index into it, so it must keep two
// recipients, one copy and one blind copy. The second name contains quotes to exercise the
// escaping.
Message Simple() {
  Message m;
  m.Sender = "me@example.org";
  m.Recipients = {{"a@example.com", ""}, {"ann@example.com", "Ann \"A\" Smith"}};
  m.CC = {{"c@example.com", ""}};
  m.BCC = {{"hidden@example.com", ""}};
  m.Subject = "Hello";
  m.Body = {"GET http://example.com/", "end"};
  return m;
}

// Comparing the whole text fixes the order of the headers, the quoting of names and the one line
// per body entry. Adding or moving a header in the encoder breaks this test first.
TEST(Encode, PlainMessageHasEveryHeaderAndNoBcc) {
  const EncodedMessage e = EncodeMessage(Simple(), FixedOptions());
  EXPECT_EQ(e.text,
            "From: me@example.org\r\n"
            "To: a@example.com, \"Ann \\\"A\\\" Smith\" <ann@example.com>\r\n"
            "Cc: c@example.com\r\n"
            "Subject: Hello\r\n"
            "Date: Thu, 01 Jan 2026 01:00:00 +0100\r\n"
            "Message-ID: <id1@example.org>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=us-ascii\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "GET http://example.com/\r\n"
            "end\r\n");
  EXPECT_EQ(e.reversePath, "me@example.org");
  // The delivery list runs To, Cc, Bcc. The blind copy appears here although the text above has no
  // trace of it.
  EXPECT_EQ(e.forwardPaths, (std::vector<std::string>{"a@example.com", "ann@example.com",
                                                      "c@example.com", "hidden@example.com"}));
}

TEST(Encode, NoSenderNoCcNoSubjectLeaveTheirHeadersOut) {
  Message m;
  m.BCC = {{"only@example.com", ""}};
  const EncodedMessage e = EncodeMessage(m, FixedOptions());
  const Parsed p = Parse(e.text);
  EXPECT_FALSE(p.has("From"));
  EXPECT_FALSE(p.has("To"));
  EXPECT_FALSE(p.has("Cc"));
  EXPECT_FALSE(p.has("Subject"));
  EXPECT_FALSE(p.has("Bcc"));
  // Searches the entire text, so the blind address may not turn up under some other header or in
  // the body either.
  EXPECT_EQ(e.text.find("only@"), std::string::npos);
  EXPECT_EQ(p.field("Message-ID"), " <id1@desk.example.net>");
  EXPECT_EQ(e.forwardPaths, std::vector<std::string>{"only@example.com"});
}

// One row of the body table: the input and the charset and transfer encoding expected for it. The
// name becomes part of the test's name, so it may hold only letters and digits.
struct BodyCase {
  const char* name;
  std::vector<std::string> body;
  const char* charset;
  const char* transfer;
};

class EncodeBody : public testing::TestWithParam<BodyCase> {};

// The body a reader should get back: every item closed by a line end, and CR, LF or CR LF each
// turned into one CR LF. "one\ntwo\rthree\r\nfour" gives four lines. An item that ends in CR
// merges with the LF added here into a single line end, and an empty list gives an empty body.
std::string Normalised(const std::vector<std::string>& items) {
  std::string joined;
  for (const auto& i : items) joined += i + "\n";
  std::string out;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined[i] == '\r') {
      out += "\r\n";
      if (i + 1 < joined.size() && joined[i + 1] == '\n') ++i;
    } else if (joined[i] == '\n') {
      out += "\r\n";
    } else {
      out += joined[i];
    }
  }
  return out;
}

TEST_P(EncodeBody, CharsetTransferEncodingAndContentSurvive) {
  Message m = Simple();
  m.Body = GetParam().body;
  const EncodedMessage e = EncodeMessage(m, FixedOptions());
  ExpectWireSafe(e.text);
  const Parsed p = Parse(e.text);
  EXPECT_EQ(p.field("Content-Type"), std::string(" text/plain; charset=") + GetParam().charset);
  EXPECT_EQ(p.field("Content-Transfer-Encoding"), std::string(" ") + GetParam().transfer);
  // A 7bit body is compared as it stands. Running it through DecodeQP would change any "=" that is
  // plain text.
  const std::string body = std::string(GetParam().transfer) == "7bit" ? p.body : DecodeQP(p.body);
  EXPECT_EQ(body, Normalised(GetParam().body));
  if (std::string(GetParam().transfer) != "7bit") {
    for (const auto& line : Lines(p.body)) {
      // The 76 columns include the "=" of a soft break.
      EXPECT_LE(line.size(), 76u);
      for (const unsigned char c : line) EXPECT_TRUE((c >= 32 && c < 127) || c == '\t') << line;
      // A blank or tab at the end of a line may be stripped on the way, so the encoder has to
      // escape it or follow it with a soft break.
      EXPECT_FALSE(!line.empty() && (line.back() == ' ' || line.back() == '\t')) << line;
    }
  }
}

// The standard fixes the output of mt19937 for a given seed, so the bytes are the same on every
// platform. The standard distributions give no such promise, hence the plain mask.
std::string Bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(gen() & 0xFF);
  return s;
}

// The rows sit around the points where the choice changes: a line of 997 bytes still goes out as
// 7bit, while the row with 998 and 5000 bytes needs quoted-printable. Literals such as "\x9F" "e
// aus" are split because a hex escape swallows every hex digit after it, and "e" is one. The NUL
// row passes a length, since a C string would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeBody,
    testing::Values(
        BodyCase{"Ascii", {"plain text", ".starts with a dot", ""}, "us-ascii", "7bit"},
        BodyCase{"LoneLineEnds", {"one\ntwo\rthree\r\nfour"}, "us-ascii", "7bit"},
        BodyCase{"Ascii997", {std::string(997, 'x')}, "us-ascii", "7bit"},
        BodyCase{"AsciiTooLong",
                 {std::string(998, 'x'), std::string(5000, 'y')},
                 "us-ascii",
                 "quoted-printable"},
        BodyCase{"Nul", {std::string("a\0b", 3)}, "us-ascii", "quoted-printable"},
        BodyCase{"Utf8",
                 {"Gr\xC3\xBC\xC3\x9F"
                  "e aus K\xC3\xB6ln",
                  "= and trailing  "},
                 "UTF-8",
                 "quoted-printable"},
        BodyCase{"Windows1252", {"caf\xE9 \x80 100"}, "windows-1252", "quoted-printable"},
        BodyCase{"LongUtf8",
                 {std::string(300, 'a') + "\xE2\x82\xAC" + std::string(300, ' ') + "."},
                 "UTF-8",
                 "quoted-printable"},
        BodyCase{
            "RandomBytes", {Bytes(4000, 7), Bytes(100, 8)}, "windows-1252", "quoted-printable"},
        BodyCase{"Empty", {}, "us-ascii", "7bit"}),
    [](const testing::TestParamInfo<BodyCase>& row) { return std::string(row.param.name); });

// One row of the subject table; its name must again be letters and digits only.
struct SubjectCase {
  const char* name;
  std::string subject;
  const char* charset;  // of the encoded words; "" when it stays plain
};

class EncodeSubject : public testing::TestWithParam<SubjectCase> {};

TEST_P(EncodeSubject, ReadsBackAndStaysWithinLineLimits) {
  Message m = Simple();
  m.Subject = GetParam().subject;
  const EncodedMessage e = EncodeMessage(m, FixedOptions());
  ExpectWireSafe(e.text);
  const Parsed p = Parse(e.text);
  std::vector<Word> words;
  // The main check: the decoded value must equal the input exactly, double blanks included. The
  // words collected on the way are examined below.
  EXPECT_EQ(DecodeHeaderValue(p.field("Subject"), &words), GetParam().subject);
  if (*GetParam().charset == '\0') {
    EXPECT_TRUE(words.empty());
  } else {
    // Without this the loop over the words would pass on an empty list and prove nothing.
    ASSERT_FALSE(words.empty());
  }
  for (const auto& w : words) {
    EXPECT_EQ(w.charset, GetParam().charset);
    // No character is split between two words.
    if (w.charset == "UTF-8") {
      // CharsetOf reports windows-1252 for a cut UTF-8 sequence, so a character divided between
      // two words shows up in the bytes of either one.
      EXPECT_NE(CharsetOf(w.bytes), "windows-1252");
    }
  }
  for (const auto& line : Lines(e.text.substr(0, e.text.find("\r\n\r\n")))) {
    EXPECT_LE(line.size(), 78u) << line;
    for (const unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127);
  }
  // Searching each physical line by itself means a word has to open and close on the same line.
  for (const auto& piece : Lines(p.field("Subject"))) {
    std::size_t at = 0;
    while ((at = piece.find("=?", at)) != std::string::npos) {
      // Steps over the "?" after the charset and the one after the encoding letter before looking
      // for the end. For "=?UTF-8?Q?=C3=B6?=" these are at 7 and 9, the closing "?=" is at 16, and
      // the length comes to 18.
      const std::size_t end = piece.find("?=", piece.find('?', piece.find('?', at + 2) + 1) + 1);
      EXPECT_LE(end + 2 - at, 75u) << piece;
      at = end + 2;
    }
  }
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Two ASCII rows still need encoded words: 1200 letters without a blank offer no place to fold,
// and a subject that looks like an encoded word would otherwise be decoded by the reader into
// something else.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeSubject,
    testing::Values(SubjectCase{"Short", "Request", ""},
                    SubjectCase{"LongFoldsAtBlanks", Repeat("word ", 60) + "end", ""},
                    SubjectCase{"DoubleBlanksKept", "two  blanks   three", ""},
                    SubjectCase{"HugeWordEncoded", std::string(1200, 'z'), "us-ascii"},
                    SubjectCase{"LooksEncoded", "=?UTF-8?Q?fake?=", "us-ascii"},
                    SubjectCase{"Utf8",
                                "Gr\xC3\xBC\xC3\x9F"
                                "e aus K\xC3\xB6ln",
                                "UTF-8"},
                    SubjectCase{"Utf8Long", Repeat("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ", 40),
                                "UTF-8"},
                    SubjectCase{"Emoji", Repeat("\xF0\x9F\x98\x80", 30), "UTF-8"},
                    SubjectCase{"Windows1252", "Caf\xE9 cr\xE8me", "windows-1252"}),
    [](const testing::TestParamInfo<SubjectCase>& row) { return std::string(row.param.name); });

TEST(Encode, NonAsciiDisplayNameBecomesEncodedWords) {
  Message m = Simple();
  m.Recipients = {{"jo@example.com", "J\xC3\xB6rg M\xC3\xBCller"},
                  {"b@example.com", "Plain, Name"}};
  const Parsed p = Parse(EncodeMessage(m, FixedOptions()).text);
  std::string to;
  // Joining without a separator unfolds the field, because each continuation line brings its own
  // leading blank.
  for (const auto& l : Lines(p.field("To"))) to += l;
  EXPECT_NE(to.find("=?UTF-8?"), std::string::npos);
  EXPECT_NE(to.find(" <jo@example.com>,"), std::string::npos);
  // A comma separates addresses, so a name that contains one must be quoted.
  EXPECT_NE(to.find("\"Plain, Name\" <b@example.com>"), std::string::npos);
  EXPECT_EQ(DecodeHeaderValue(to.substr(0, to.find(" <jo@"))), "J\xC3\xB6rg M\xC3\xBCller");
}

// A line that holds encoded words keeps to 76 columns: the address after an encoded name goes
// on a line of its own when it would pass them. The names give lines of 75 to 79 columns when
// the address stays on the name's line.
TEST(Encode, AddressAfterAnEncodedNameKeepsTheLineWithinSeventySixColumns) {
  const auto named = [](std::size_t n) { return "J\xC3\xB6rg " + std::string(n, 'a'); };
  // The 8-bit character comes last, so the encoded part runs right up to the address.
  const auto endsEncoded = [](std::size_t n) { return std::string(n, 'a') + "\xC3\xB6"; };
  struct Row {
    const char* name;
    std::vector<MailAddress> to, cc;
  };
  const Row rows[] = {
      {"Line75", {{"jo@example.com", named(32)}}, {}},
      {"Line76", {{"jo@example.com", named(33)}}, {}},
      {"Line77", {{"jo@example.com", named(34)}}, {}},
      {"Line78", {{"jo@example.com", named(35)}}, {}},
      {"Line79", {{"jo@example.com", named(36)}}, {}},
      {"CommaMakes77", {{"jo@example.com", named(33)}, {"b@example.com", ""}}, {}},
      {"CommaMakes78", {{"jo@example.com", named(34)}, {"b@example.com", ""}}, {}},
      {"Cc77", {{"x@example.com", ""}}, {{"jo@example.com", named(34)}}},
      {"Cc78", {{"x@example.com", ""}}, {{"jo@example.com", named(35)}}},
      {"AfterAPlainAddress77", {{"a@example.com", ""}, {"jo@example.com", endsEncoded(23)}}, {}},
      {"AfterAPlainAddress78", {{"a@example.com", ""}, {"jo@example.com", endsEncoded(24)}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message m = Simple();
    m.Recipients = row.to;
    m.CC = row.cc;
    const EncodedMessage e = EncodeMessage(m, FixedOptions());
    ExpectWireSafe(e.text);
    for (const auto& line : Lines(e.text.substr(0, e.text.find("\r\n\r\n")))) {
      // The tighter limit applies only to lines that hold an encoded word; other header lines may
      // reach 78.
      const bool encoded = line.find("=?") != std::string::npos;
      EXPECT_LE(line.size(), encoded ? 76u : 78u) << line;
    }
    // Unfolded, the fields give the same mailboxes back.
    Message back;
    back.LoadFromString(e.text);
    for (const auto& [sent, read] : {std::pair{&row.to, &back.Recipients}, {&row.cc, &back.CC}}) {
      // The sizes must agree before the loop indexes both lists. A fold or comma in the wrong
      // place would show here as a mailbox too many or too few.
      ASSERT_EQ(read->size(), sent->size());
      for (std::size_t i = 0; i < sent->size(); ++i) {
        EXPECT_EQ((*read)[i].address, (*sent)[i].address);
        EXPECT_EQ(DecodeHeaderValue((*read)[i].name), (*sent)[i].name);
      }
    }
  }
}

// The encoded words of a header line, each from "=?" to its closing "?=".
std::vector<std::string> EncodedWordsOf(const std::string& line) {
  std::vector<std::string> words;
  for (std::size_t at = 0; (at = line.find("=?", at)) != std::string::npos;) {
    const std::size_t q1 = line.find('?', at + 2), q2 = line.find('?', q1 + 1);
    const std::size_t end = line.find("?=", q2 + 1);
    // Gives up at the first malformed word and returns those found so far. The test on q1 comes
    // first because npos + 1 wraps to 0, which makes q2 and end meaningless when q1 was not found.
    // The encoding must be a single letter, so q2 is exactly two past q1.
    if (q1 == std::string::npos || q2 != q1 + 2 || end == std::string::npos) break;
    words.push_back(line.substr(at, end + 2 - at));
    at = end + 2;
  }
  return words;
}

// Wherever a name or a value starts on its line, no encoded word passes 75 characters and no
// line that holds one passes 76. The names start at every column: after plain addresses of
// every length in To and Cc, and after header names of every length.
TEST(Encode, EncodedWordsKeepToTheirLimitsWhereverTheNameStarts) {
  // The names cover a short word, a long one with blanks, three-byte characters without a blank,
  // windows-1252 bytes, and long ASCII runs around a single 8-bit character.
  const std::string names[] = {
      "J\xC3\xB6rg",
      std::string("J\xC3\xB6rg M\xC3\xBCller-L\xC3\xBC") +
          "denscheidt von und zu Gro\xC3\x9F-Kleinhausen am See",
      Repeat("\xE6\x97\xA5\xE6\x9C\xAC", 30),
      std::string("Caf\xE9 cr\xE8me br\xFBl\xE9") + "e et cr\xEApes Suzette \xE0 la fran\xE7" +
          "aise, s'il vous pla\xEEt",
      std::string(60, 'a') + "\xC3\xB6" + std::string(60, 'b'),
  };
  std::size_t lines = 0;
  std::vector<std::size_t> starts;  // where each name's first word began
  for (const std::string& name : names) {
    // On an unbroken To line the name would start at column length + 8: "To: ", the plain address
    // of length + 2, then ", ". In the extra header it would start at length + 4.
    for (std::size_t length = 1; length <= 72; ++length) {
      SCOPED_TRACE(::testing::PrintToString(name) + ", before it " + std::to_string(length));
      const std::string plain = std::string(length, 'p') + "@x";
      Message m = Simple();
      m.Recipients = {{plain, ""}, {"jo@example.com", name}};
      m.CC = {{plain, ""}, {"cc@example.com", name}, {"last@example.com", ""}};
      m.Subject = name;
      m.Headers = {{"X-" + std::string(length, 'h'), name}};
      const EncodedMessage e = EncodeMessage(m, FixedOptions());
      ExpectWireSafe(e.text);
      for (const auto& line : Lines(e.text.substr(0, e.text.find("\r\n\r\n")))) {
        const auto words = EncodedWordsOf(line);
        EXPECT_LE(line.size(), words.empty() ? 78u : 76u) << line;
        for (const auto& w : words) {
          EXPECT_LE(w.size(), 75u) << w << " in " << line;
          // Only the first word of a line tells how late a name could start; later words on the
          // line follow from it.
          if (w == words.front()) starts.push_back(line.find(w));
        }
        ++lines;
      }
      Message back;
      back.LoadFromString(e.text);
      ASSERT_EQ(back.Recipients.size(), 2u);
      EXPECT_EQ(DecodeHeaderValue(back.Recipients[1].name), name);
      ASSERT_EQ(back.CC.size(), 3u);
      EXPECT_EQ(DecodeHeaderValue(back.CC[1].name), name);
      EXPECT_EQ(DecodeHeaderValue(back.Subject), name);
      // The loaded list also holds the nine headers the encoder writes itself, From to
      // Content-Transfer-Encoding, with the extra one last. A new standard header changes this
      // number.
      ASSERT_EQ(back.Headers.size(), m.Headers.size() + 9);
      EXPECT_EQ(DecodeHeaderValue(back.Headers.back().second), name);
    }
  }
  // The sweep did start names late on their lines, up to where a word goes to the next.
  EXPECT_GT(lines, 1000u);
  EXPECT_GE(*std::max_element(starts.begin(), starts.end()), 34u);
}

TEST(Encode, ManyRecipientsFoldBetweenAddresses) {
  Message m = Simple();
  m.Recipients.clear();
  // Forty such addresses come to nearly 800 characters, so the field cannot keep to 78 columns
  // without folding.
  for (int i = 0; i < 40; ++i)
    m.Recipients.push_back({"user" + std::to_string(i) + "@example.com", ""});
  const EncodedMessage e = EncodeMessage(m, FixedOptions());
  ExpectWireSafe(e.text);
  const std::string to = Parse(e.text).field("To");
  EXPECT_NE(to.find("\r\n "), std::string::npos);
  std::string unfolded;
  for (const auto& l : Lines(to)) unfolded += l;
  // Holds wherever the folds fall, since a fold between two addresses leaves the comma on one line
  // and the blank at the start of the next.
  EXPECT_NE(unfolded.find("user0@example.com, user1@example.com"), std::string::npos);
  EXPECT_NE(unfolded.find("user39@example.com"), std::string::npos);
  for (const auto& l : Lines(e.text.substr(0, e.text.find("\r\n\r\n")))) EXPECT_LE(l.size(), 78u);
}

TEST(Encode, ExtraHeadersComeAfterTheirCheck) {
  Message m = Simple();
  m.Headers = {
      {"X-Mailer", "Zorvik"}, {"Reply-To", "other@example.org"}, {"X-Note", "caf\xC3\xA9"}};
  const Parsed p = Parse(EncodeMessage(m, FixedOptions()).text);
  EXPECT_EQ(p.field("X-Mailer"), " Zorvik");
  EXPECT_EQ(p.field("Reply-To"), " other@example.org");
  // The extra headers get the same treatment as the subject, so an 8-bit value comes out as
  // encoded words.
  EXPECT_EQ(DecodeHeaderValue(p.field("X-Note")), "caf\xC3\xA9");
  EXPECT_EQ(p.fields.back().first, "X-Note");
}

// One way to spoil a valid message and a piece of text the error must contain. The member is a
// plain function pointer, so the lambdas in the table cannot capture anything.
struct RefusalCase {
  const char* name;
  void (*spoil)(Message&);
  const char* mentions;
};

class EncodeRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(EncodeRefuses, WithAClearError) {
  Message m = Simple();
  // Only one thing is changed in a message that is otherwise accepted, so the refusal can be put
  // down to that change.
  GetParam().spoil(m);
  try {
    EncodeMessage(m, FixedOptions());
    // Reached only if the message was encoded. An exception of another type is not caught here,
    // and the test framework reports it as a failure.
    FAIL() << "not refused";
  } catch (const MailError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().mentions), std::string::npos) << e.what();
    // Several rows put CR LF into the input. The error may name the field but must not carry the
    // line break into wherever the text is shown.
    EXPECT_EQ(std::string(e.what()).find('\r'), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
  }
}

// The address that is too long has 250 + 5 = 255 characters. The NUL row gives its length of 5, so
// that the byte after the NUL is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeRefuses,
    testing::Values(
        RefusalCase{"SubjectWithHeader",
                    [](Message& m) { m.Subject = "Hi\r\nBcc: x@evil.example"; }, "Subject"},
        RefusalCase{"SubjectWithLoneLf", [](Message& m) { m.Subject = "Hi\nthere"; }, "Subject"},
        RefusalCase{"SubjectWithTab", [](Message& m) { m.Subject = "a\tb"; }, "Subject"},
        RefusalCase{"RecipientWithBracket",
                    [](Message& m) { m.Recipients[0].address = "a@b.example>\r\nRCPT TO:<evil@x"; },
                    "Recipient address"},
        RefusalCase{"RecipientWithGt", [](Message& m) { m.Recipients[0].address = "a@b.example>"; },
                    "Recipient address"},
        RefusalCase{"RecipientWithLt", [](Message& m) { m.Recipients[0].address = "<a@b.example"; },
                    "Recipient address"},
        RefusalCase{"RecipientWithBlank",
                    [](Message& m) { m.Recipients[0].address = "a b@example.com"; }, "blank"},
        RefusalCase{"RecipientEmpty", [](Message& m) { m.Recipients[0].address.clear(); }, "empty"},
        RefusalCase{"RecipientTooLong",
                    [](Message& m) { m.Recipients[0].address = std::string(250, 'a') + "@b.cd"; },
                    "too long"},
        RefusalCase{"RecipientEightBit",
                    [](Message& m) { m.Recipients[0].address = "j\xC3\xB6@x.de"; }, "8-bit"},
        RefusalCase{"RecipientComma", [](Message& m) { m.Recipients[0].address = "a@x.de,b@y.de"; },
                    "Recipient address"},
        RefusalCase{"CopyWithNul", [](Message& m) { m.CC[0].address = std::string("c@x\0y", 5); },
                    "Copy recipient address"},
        RefusalCase{"BlindCopyWithCr", [](Message& m) { m.BCC[0].address = "h@x\r"; },
                    "Blind-copy recipient address"},
        RefusalCase{"SenderWithCrLf",
                    [](Message& m) { m.Sender = "me@example.org>\r\nRCPT TO:<evil@x.example"; },
                    "Sender address"},
        RefusalCase{"DisplayNameWithCrLf",
                    [](Message& m) { m.Recipients[1].name = "Ann\r\nBcc: x@evil.example"; },
                    "Recipient name"},
        RefusalCase{"HeaderValueWithLf",
                    [](Message& m) {
                      m.Headers = {{"X-A", "1\nBcc: x@y"}};
                    },
                    "Header X-A"},
        RefusalCase{"HeaderNameWithColon",
                    [](Message& m) {
                      // A reader ends the name at the first colon, so this header would arrive as
                      // "X" with the value "A: 1".
                      m.Headers = {{"X:A", "1"}};
                    },
                    "Header name"},
        RefusalCase{"HeaderNameWithBlank",
                    [](Message& m) {
                      m.Headers = {{"X A", "1"}};
                    },
                    "Header name"},
        RefusalCase{"HeaderBcc",
                    [](Message& m) {
                      // Written in lower case on purpose: the refusal must not depend on the case
                      // of the name.
                      m.Headers = {{"bcc", "x@evil.example"}};
                    },
                    "bcc"},
        RefusalCase{"HeaderContentType",
                    [](Message& m) {
                      // The encoder writes this header itself, and a second one would contradict
                      // it.
                      m.Headers = {{"Content-Type", "text/html"}};
                    },
                    "Content-Type"},
        RefusalCase{"NoRecipient",
                    [](Message& m) {
                      // All three lists have to be emptied, because a blind copy alone is enough
                      // for a message to be accepted.
                      m.Recipients.clear();
                      m.CC.clear();
                      m.BCC.clear();
                    },
                    "no recipient"}),
    [](const testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });

// The moment is shifted by the offset before it is split into fields: 1700000000 is 22:13:20 UTC,
// so +60 minutes shows 23:13:20 and -330 shows 16:43:20. The last row checks that 2000 is a leap
// year, as a century divisible by 400.
TEST(Encode, RfcDateAtSeveralOffsets) {
  EXPECT_EQ(RfcDate(0, 0), "Thu, 01 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(RfcDate(1700000000, 60), "Tue, 14 Nov 2023 23:13:20 +0100");
  EXPECT_EQ(RfcDate(1700000000, -330), "Tue, 14 Nov 2023 16:43:20 -0530");
  EXPECT_EQ(RfcDate(951782400, 0), "Tue, 29 Feb 2000 00:00:00 +0000");
}

// The clock's local 15/03/2023 12:00:00 at several offsets: one local time, several moments.
TEST(Encode, DatedOptionsTurnTheClocksLocalTimeIntoTheMoment) {
  // The offset is what the clock reports and shownOffset what the options should carry; they
  // differ only in the rows out of range. At +60 the local noon is 11:00 UTC, so utc is 3600 less
  // than in the first row.
  struct Case {
    int offset;
    std::time_t utc;
    int shownOffset;
    const char* date;
  };
  const Case cases[] = {
      {0, 1678881600, 0, "Wed, 15 Mar 2023 12:00:00 +0000"},
      {60, 1678878000, 60, "Wed, 15 Mar 2023 12:00:00 +0100"},
      {-330, 1678901400, -330, "Wed, 15 Mar 2023 12:00:00 -0530"},
      {840, 1678831200, 840, "Wed, 15 Mar 2023 12:00:00 +1400"},
      // No zone is a day or more off UTC: such an answer is taken as UTC.
      {1440, 1678881600, 0, "Wed, 15 Mar 2023 12:00:00 +0000"},
      {-100000, 1678881600, 0, "Wed, 15 Mar 2023 12:00:00 +0000"},
  };
  test::FakeClock clock;
  clock.mono = 12.25;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    clock.utcOffset = c.offset;
    const EncodeOptions o = DatedOptions(clock);
    EXPECT_EQ(o.date, c.utc);
    EXPECT_EQ(o.utcOffsetMinutes, c.shownOffset);
    // Turning the moment back into text must show the same local noon in each row, which ties
    // DatedOptions and RfcDate to the same sign for the offset.
    EXPECT_EQ(RfcDate(o.date, o.utcOffsetMinutes), c.date);
    // 12.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(o.monotonicSeconds, 12.25);
  }
}

TEST(Encode, DatedOptionsOfAClockOffTheCalendarStillGiveADate) {
  test::FakeClock clock;
  // Converting a double that is infinite, not a number or out of range to an integer is undefined,
  // so these have to be caught beforehand. The date then falls back to 0, the start of 1970.
  for (const double days : {std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}) {
    clock.nowDays = days;
    EXPECT_EQ(DatedOptions(clock).date, 0);
  }
}

TEST(Encode, MessageIdIsUniqueAndNamesADomain) {
  EncodeOptions o = FixedOptions();
  // An empty unique part makes the encoder produce one, so two calls with equal input must give
  // different ids.
  o.uniquePart.clear();
  const std::string a = Parse(EncodeMessage(Simple(), o).text).field("Message-ID");
  const std::string b = Parse(EncodeMessage(Simple(), o).text).field("Message-ID");
  EXPECT_NE(a, b);
  // "@example.org>" is 13 characters long; the domain comes from the sender's address.
  EXPECT_EQ(a.substr(a.size() - 13), "@example.org>");

  Message local = Simple();
  // A sender without "@" has no domain to offer, so the local host name is used.
  local.Sender = "postmaster";
  EXPECT_EQ(Parse(EncodeMessage(local, FixedOptions()).text).field("Message-ID"),
            " <id1@desk.example.net>");
  o = FixedOptions();
  // A host name with a blank or a line end cannot stand in the id, and "localhost" takes its
  // place.
  o.localHost = "bad host\r\n";
  EXPECT_EQ(Parse(EncodeMessage(local, o).text).field("Message-ID"), " <id1@localhost>");
  o.uniquePart = "x>\r\nBcc: y";  // not fit for an id: one is made up instead
  const std::string made = Parse(EncodeMessage(local, o).text).field("Message-ID");
  EXPECT_EQ(made.find("Bcc"), std::string::npos);
}

// Three steps: plain ASCII, then well-formed UTF-8, then windows-1252 for everything else.
// Malformed UTF-8 is therefore not an error but changes the charset, and the check for split
// characters in the subject test depends on that.
TEST(Encode, CharsetRule) {
  EXPECT_EQ(CharsetOf(""), "us-ascii");
  EXPECT_EQ(CharsetOf("abc"), "us-ascii");
  EXPECT_EQ(CharsetOf("\xC3\xA9"), "UTF-8");
  EXPECT_EQ(CharsetOf("\xC3"), "windows-1252");              // cut sequence
  EXPECT_EQ(CharsetOf("\xC0\xAF"), "windows-1252");          // overlong
  EXPECT_EQ(CharsetOf("\xED\xA0\x80"), "windows-1252");      // surrogate
  EXPECT_EQ(CharsetOf("\xF4\x90\x80\x80"), "windows-1252");  // beyond U+10FFFF
}

}  // namespace
}  // namespace zorvik

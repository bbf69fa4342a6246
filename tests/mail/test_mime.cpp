// SPDX-License-Identifier: MIT
// MIME mails as gateways send files back: attachments in each transfer encoding, their names
// in each header form, and message/partial series.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/mime.h"
#include "test_message_util.h"

namespace zorvik {
namespace {

using test::Base64;
using test::Replaced;

// mt19937 gives the same sequence on each platform, so the payload is the same in each run. 1000
// is 3 * 333 + 1, so its base64 ends in "==", and 45 * 22 + 10, so its last uuencoded line is a
// short one.
const std::string kData = test::RandomBytes(1000, 31);

// A multipart/mixed mail: a text part, then the file as part, with the headers given.
std::string Mixed(const std::string& partHeaders, const std::string& partBody) {
  // partHeaders must end with the CR LF of its last header, because the CR LF added after it makes
  // the blank line that starts the body. The CR LF put before the closing boundary belongs to the
  // boundary: a partBody of "just text\r\n" comes back with its own line end, and the first text
  // part comes back without one. The text before the first boundary and the epilogue must turn up
  // neither as text nor as file.
  return "From: gateway@example.org\r\n"
         "Subject: your file\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"=_b1\"\r\n"
         "\r\n"
         "This is a multi-part message in MIME format.\r\n"
         "--=_b1\r\n"
         "Content-Type: text/plain; charset=us-ascii\r\n"
         "\r\n"
         "Here is the file you asked for.\r\n"
         "--=_b1\r\n" +
         partHeaders + "\r\n" + partBody + "\r\n--=_b1--\r\nepilogue\r\n";
}

TEST(Mime, AttachmentsInEachTransferEncoding) {
  // The begin line names "inner.bin", so a row that also has a name in its headers shows which of
  // the two wins: the header does, and the begin line is used only without it.
  const std::string uu = test::UUEncode("inner.bin", kData);
  struct Row {
    const char* name;
    std::string mail;
    std::string fileName, data;
  };
  // In the quoted-printable row the blanks after =3D are dropped as trailing white space. The "="
  // after "tabs" joins the next line, whose lone tab is trailing too, so only its CR LF is left.
  // In the nested row the inner boundary "=_b1x" begins with the outer "=_b1": a reader that
  // compared only the start of a boundary line would end the outer part too early.
  const Row rows[] = {
      {"Base64",
       Mixed("Content-Type: application/octet-stream; name=\"f.bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n",
             Base64(kData)),
       "f.bin", kData},
      {"Base64OddLines",
       Mixed("Content-Type: application/zip\r\nContent-Transfer-Encoding: BASE64\r\n"
             "Content-Disposition: attachment; filename=a.zip\r\n",
             Base64(kData, 64)),
       "a.zip", kData},
      {"QuotedPrintable",
       Mixed("Content-Type: text/plain; name=notes.txt\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n",
             "line one\r\nline two =3D  \r\nwith=09tabs=\r\n\t\r\n=C3=A1"),
       "notes.txt", "line one\r\nline two =\r\nwith\ttabs\r\n\xc3\xa1"},
      {"XUuencode",
       Mixed("Content-Type: application/octet-stream; name=\"f.bin\"\r\n"
             "Content-Transfer-Encoding: x-uuencode\r\n",
             uu),
       "f.bin", kData},
      {"XUueNamedByBeginLine",
       Mixed("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: x-uue\r\n", uu),
       "inner.bin", kData},
      {"Uuencode",
       Mixed("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: uuencode\r\n",
             uu),
       "inner.bin", kData},
      {"SevenBit",
       Mixed("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"r.txt\"\r\n",
             "just text\r\n"),
       "r.txt", "just text\r\n"},
      // A single-part mail whose body is the file.
      {"SinglePart",
       "Subject: f.bin\r\nMIME-Version: 1.0\r\nContent-Type: application/octet-stream; "
       "name=f.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           Base64(kData),
       "f.bin", kData},
      {"NoName",
       Mixed("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n",
             Base64(kData)),
       "", kData},
      {"LfLineEnds",
       Replaced(
           Mixed("Content-Type: image/png; name=p.png\r\nContent-Transfer-Encoding: base64\r\n",
                 Base64(kData)),
           "\r\n", "\n"),
       "p.png", kData},
      {"Nested",
       Mixed("Content-Type: multipart/alternative; boundary=\"=_b1x\"\r\n",
             "--=_b1x\r\nContent-Type: text/plain\r\n\r\nplain\r\n--=_b1x\r\n"
             "Content-Type: application/pdf; name=\"d.pdf\"\r\nContent-Transfer-Encoding: "
             "base64\r\n\r\n" +
                 Base64(kData) + "--=_b1x--\r\n"),
       "d.pdf", kData},
      {"ForwardedMail",
       Mixed("Content-Type: message/rfc822\r\n",
             "Subject: inner\r\nContent-Type: application/octet-stream; name=in.dat\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" +
                 Base64(kData)),
       "in.dat", kData},
  };
  for (const Row& r : rows) {
    const MimeContent got = ReadMimeMail(r.mail);
    EXPECT_TRUE(got.mime) << r.name;
    // Checked before the count, so that a row that yields no file still prints the reader's reason
    // for it.
    EXPECT_EQ(got.problems, std::vector<std::string>{}) << r.name;
    // ASSERT, since files[0] is read next; a failure here leaves the test and the remaining rows
    // do not run.
    ASSERT_EQ(got.files.size(), 1u) << r.name;
    EXPECT_EQ(got.files[0].name, r.fileName) << r.name;
    // Compared inside EXPECT_TRUE so that a mismatch does not print a thousand raw bytes.
    EXPECT_TRUE(got.files[0].data == r.data) << r.name;
  }
}

TEST(Mime, TextPartsAreTextNotFiles) {
  // Neither a name nor a disposition here, unlike the text/plain attachments above, so the part is
  // text. Its transfer encoding is still undone: =3D becomes "=".
  const MimeContent got = ReadMimeMail(Mixed(
      "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n", "a=3Db\r\n"));
  EXPECT_TRUE(got.files.empty());
  EXPECT_EQ(got.texts, (std::vector<std::string>{"Here is the file you asked for.", "a=b\r\n"}));
  // Without MIME headers the body comes back whole as one text, and a uuencode begin line in it is
  // left as it stands.
  const MimeContent plain = ReadMimeMail("Subject: hi\r\n\r\nbegin 644 x\r\n");
  EXPECT_FALSE(plain.mime);
  EXPECT_EQ(plain.texts, std::vector<std::string>{"begin 644 x\r\n"});
}

TEST(Mime, NamesInEachHeaderForm) {
  struct Row {
    const char* name;
    std::string headers;
    std::string fileName;
  };
  // In the continued row, piece 0 carries a star and is percent-decoded ("long%20" gives "long "),
  // then the quoted "name" and the bare ".txt" are appended in number order. In the Q encoded word
  // "_" is a blank and =E9 becomes the byte 0xE9, which is not converted to UTF-8. In the last row
  // the mail holds doubled backslashes, each pair of which is one backslash of the name; the
  // folder part stays in the name.
  const Row rows[] = {
      {"DispositionQuoted", "Content-Disposition: attachment; filename=\"a b.txt\"", "a b.txt"},
      {"DispositionBare", "Content-Disposition: attachment; filename=ab.txt", "ab.txt"},
      {"DispositionWinsOverType",
       "Content-Type: application/octet-stream; name=\"t.bin\"\r\n"
       "Content-Disposition: attachment; filename=\"d.bin\"",
       "d.bin"},
      {"TypeName", "Content-Type: application/octet-stream; name=t.bin", "t.bin"},
      {"CaseOfParameter", "Content-Type: application/octet-stream; NAME=\"T.bin\"", "T.bin"},
      {"QuotedWithEscapes", "Content-Disposition: attachment; filename=\"q\\\"x;y.txt\"",
       "q\"x;y.txt"},
      {"Folded", "Content-Disposition: attachment;\r\n\tfilename=\"folded.txt\"", "folded.txt"},
      {"Rfc2231", "Content-Disposition: attachment; filename*=utf-8''%C3%A9t%C3%A9.txt",
       "\xc3\xa9t\xc3\xa9.txt"},
      {"Rfc2231Continued",
       "Content-Disposition: attachment;\r\n filename*0*=utf-8'en'long%20;\r\n"
       " filename*1=\"name\";\r\n filename*2=.txt",
       "long name.txt"},
      {"EncodedWord", "Content-Type: application/octet-stream; name=\"=?UTF-8?B?w6l0w6kudHh0?=\"",
       "\xc3\xa9t\xc3\xa9.txt"},
      {"EncodedWordQ",
       "Content-Type: application/octet-stream; name=\"=?iso-8859-1?Q?a_=E9.txt?=\"", "a \xe9.txt"},
      {"WithFolder", "Content-Disposition: attachment; filename=\"..\\\\up\\\\x.exe\"",
       "..\\up\\x.exe"},
  };
  for (const Row& r : rows) {
    // The rows leave out the line end of their last header; the first CR LF here supplies it.
    std::string headers = r.headers + "\r\nContent-Transfer-Encoding: base64\r\n";
    // A row that tests only the disposition gets a type without a name, so the name found can come
    // only from the disposition.
    if (r.headers.find("Content-Type") == std::string::npos)
      headers = "Content-Type: application/octet-stream\r\n" + headers;
    const MimeContent got = ReadMimeMail(Mixed(headers, Base64("abc")));
    ASSERT_EQ(got.files.size(), 1u) << r.name;
    EXPECT_EQ(got.files[0].name, r.fileName) << r.name;
    EXPECT_EQ(got.files[0].data, "abc") << r.name;
  }
}

TEST(Mime, DamagedAttachmentsGiveNoFile) {
  const std::string b64 =
      "Content-Type: application/octet-stream; name=f.bin\r\n"
      "Content-Transfer-Encoding: base64\r\n";
  // Half of this mail ends within the base64 lines, after the part's headers, so the reader
  // already knows the name f.bin that the problem text gives.
  const std::string whole = Mixed(b64, Base64(kData));
  struct Row {
    const char* name;
    std::string mail;
    std::string problem;
  };
  // QUJD is a whole group of four and decodes to "ABC". The single R after it in the third row
  // holds six bits, too few for a byte. In the uuencode row the removed text can match only the
  // trailer, because encoded data lines contain no lower-case letters.
  const Row rows[] = {
      {"CharacterOutsideBase64", Mixed(b64, "QUJD*RA==\r\n"),
       "f.bin: its base64 data do not decode"},
      {"DataAfterPadding", Mixed(b64, "QQ==QUJD\r\n"), "f.bin: its base64 data do not decode"},
      {"LoneCharacter", Mixed(b64, "QUJDR\r\n"), "f.bin: its base64 data do not decode"},
      // The first part of a mail cut in two: the closing boundary never came.
      {"CutBeforeClosingBoundary", whole.substr(0, whole.size() / 2),
       "f.bin: cut short: the mail ends before the boundary after it"},
      {"UnknownEncoding",
       Mixed("Content-Type: application/octet-stream; name=f.bin\r\n"
             "Content-Transfer-Encoding: x-gzip64\r\n",
             "abc"),
       "f.bin: unknown transfer encoding \"x-gzip64\""},
      {"UuencodeWithoutEnd",
       Mixed("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: x-uuencode\r\n",
             Replaced(test::UUEncode("u.bin", kData), "`\nend\n", "")),
       "u.bin: incomplete: no end line (its later parts are missing)"},
  };
  for (const Row& r : rows) {
    const MimeContent got = ReadMimeMail(r.mail);
    EXPECT_TRUE(got.files.empty()) << r.name;
    // The whole list is compared: one damage must give one problem, in exactly these words.
    EXPECT_EQ(got.problems, std::vector<std::string>{r.problem}) << r.name;
  }
}

TEST(Mime, Base64AndQuotedPrintable) {
  // Lengths 0 to 7 go through the three endings, no padding, "==" and "=", more than once. Length
  // 0 must give an empty string, not nullopt.
  for (std::size_t n = 0; n < 8; ++n) {
    const std::string data = test::RandomBytes(n, 50 + static_cast<unsigned>(n));
    EXPECT_EQ(DecodeBase64(Base64(data)), data) << n;
  }
  // The blank is skipped. "RA" carries twelve bits, 010001 000000, of which the first eight are
  // 0x44, "D".
  EXPECT_EQ(DecodeBase64("QUJD RA"), "ABCD");  // no padding: taken as it is
  EXPECT_EQ(DecodeBase64("="), std::nullopt);
  // "=" before a bare LF is a soft break too, hex digits count in either case, and "=zz", being no
  // hex pair, stays as written. The blank and tab after "c" go, while CR LF and LF line ends each
  // stay as they were.
  EXPECT_EQ(DecodeQuotedPrintable("a=\nb=41=4a=zz\r\nc \t\nd"), "abAJ=zz\r\nc\nd");
}

// --- message/partial ---

// The mail that a series encloses, cut into n parts at line ends, each part a mail of its own.
std::vector<std::string> Partials(const std::string& inner, std::size_t n, const std::string& id) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < inner.size();) {
    const std::size_t lf = inner.find('\n', at);
    // Each line keeps its LF, so the pieces put together give inner again byte for byte; a last
    // line without LF runs to the end of the text.
    const std::size_t next = lf == std::string::npos ? inner.size() : lf + 1;
    lines.push_back(inner.substr(at, next - at));
    at = next;
  }
  std::vector<std::string> parts;
  // Rounded up, so that n parts hold all the lines; n must not be 0. kInner has 5 header lines and
  // 53 base64 lines: 58 lines in 3 parts give 20, 20 and 18.
  const std::size_t per = (lines.size() + n - 1) / n;
  for (std::size_t k = 0; k < n; ++k) {
    std::string body;
    for (std::size_t i = k * per; i < std::min(lines.size(), (k + 1) * per); ++i) body += lines[i];
    // Only the last part states the total, so a series without it cannot tell how many parts it
    // has. The outer From and Subject belong to the single part and must not show up in the joined
    // mail.
    parts.push_back("From: gateway@example.org\r\nSubject: f.bin (" + std::to_string(k + 1) + "/" +
                    std::to_string(n) +
                    ")\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: message/partial; id=\"" +
                    id + "\";\r\n number=" + std::to_string(k + 1) +
                    (k + 1 == n ? "; total=" + std::to_string(n) : std::string()) + "\r\n\r\n" +
                    body);
  }
  return parts;
}

const std::string kInner =
    "Subject: f.bin\r\nMIME-Version: 1.0\r\n"
    "Content-Type: application/octet-stream; name=\"f.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n" +
    Base64(test::RandomBytes(3000, 77));

// The results point into the strings of mails, so the caller has to keep that vector alive, in a
// variable of its own, for as long as it uses them.
std::vector<MimePartial> Parse(const std::vector<std::string>& mails) {
  std::vector<MimePartial> out;
  // A reference, not a copy: views into a copy would dangle after each round of the loop.
  for (const std::string& m : mails) {
    auto p = MimePartialOf(m);
    EXPECT_TRUE(p.has_value());
    // An ASSERT cannot be used in a function that returns a value, so a mail that fails to parse
    // is left out and the caller's size check stops the test.
    if (p) out.push_back(*p);
  }
  return out;
}

TEST(MimePartial, SeriesJoinInAnyOrder) {
  const std::vector<std::string> mails = Partials(kInner, 3, "gw.1234@example.org");
  const auto parts = Parse(mails);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].id, "gw.1234@example.org");
  EXPECT_EQ(parts[1].number, 2);
  // 0 stands for a total that the part does not give.
  EXPECT_EQ(parts[0].total, 0);
  EXPECT_EQ(parts[2].total, 3);
  // The last order has part 2 twice with the same text, which is accepted; SameNumberTwice below
  // has the differing case.
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2}, {2, 0, 1}, {1, 2, 0, 1}}) {
    std::vector<MimePartial> ordered;
    for (const int i : order) ordered.push_back(parts[static_cast<std::size_t>(i)]);
    std::vector<std::string> problems;
    const auto whole = JoinMimePartials(ordered, &problems);
    ASSERT_TRUE(whole.has_value()) << testing::PrintToString(problems);
    EXPECT_EQ(*whole, kInner);
    const MimeContent got = ReadMimeMail(*whole);
    ASSERT_EQ(got.files.size(), 1u);
    EXPECT_EQ(got.files[0].name, "f.bin");
    EXPECT_TRUE(got.files[0].data == test::RandomBytes(3000, 77));
  }
}

TEST(MimePartial, BrokenSeriesAreRefused) {
  // The parts are views into their mails.
  const std::vector<std::string> mailsA = Partials(kInner, 4, "a@x");
  const std::vector<std::string> mailsB = Partials(kInner, 4, "b@x");
  const auto a = Parse(mailsA);
  const auto b = Parse(mailsB);
  // Still number 2 of series a, but with another text. The literal lives as long as the program,
  // so the view stays valid.
  MimePartial changed = a[1];
  changed.body = "other text\r\n";
  struct Row {
    const char* name;
    std::vector<MimePartial> parts;
    std::vector<std::string> problems;
  };
  // In the first row part 4 gives the total, so the gap can be named. In MixedIds the numbers 1 to
  // 4 are complete and only the id of the third part shows that it is foreign.
  const Row rows[] = {
      {"MiddlePartsMissing", {a[0], a[3]}, {"split message: parts 2 and 3 of 4 are missing"}},
      {"OneMissing", {a[3], a[1], a[0]}, {"split message: part 3 of 4 is missing"}},
      {"LastMissing",
       {a[0], a[1], a[2]},
       {"split message: no part gives the number of parts (the last part is missing)"}},
      {"MixedIds",
       {a[0], a[1], b[2], a[3]},
       {"split message: the parts belong to different messages (ids \"a@x\", \"b@x\")"}},
      {"SameNumberTwice",
       {a[0], a[1], changed, a[2], a[3]},
       {"split message: part 2 came twice, with different texts"}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> problems;
    EXPECT_EQ(JoinMimePartials(r.parts, &problems), std::nullopt) << r.name;
    EXPECT_EQ(problems, r.problems) << r.name;
  }
  // The enclosed mail is MIME, but its type is not message/partial, so it is no part of a series.
  EXPECT_EQ(MimePartialOf(kInner), std::nullopt);
}

}  // namespace
}  // namespace zorvik

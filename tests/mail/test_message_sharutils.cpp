// SPDX-License-Identifier: MIT
// The reader against files made by the real uuencode, byte for byte, in the forms mail
// transport leaves them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <tuple>

#include "fakes/tempdir.h"
#include "mail/message.h"
#include "mail/uudecode.h"
#include "test_message_util.h"

namespace zorvik {
namespace {

using test::Replaced;
using test::TempDir;

// The tests feed random bytes to the real uuencode, reshape its text as mail transport might, and
// check that the reader gives the same bytes back. Each round-trip case pairs a size with an entry
// of kForms and decodes the result from a file, from a string and through UUDecodeText. The
// remaining tests hold test::UUEncode to the real program's output and cover names with blanks and
// base64 blocks.
const char* const kUUencode = "/usr/bin/uuencode";

// What /usr/bin/uuencode makes of data, named name.
std::string SharutilsEncode(const TempDir& dir, const std::string& data, const std::string& name) {
  // uuencode copies the input file's permission bits into the begin line, so they are set to 0644
  // whatever the umask; the "begin 644" check and the comparison with test::UUEncode depend on it.
  dir.write("in.bin", data);
  ::chmod(dir.file("in.bin").c_str(), 0644);
  const int status = test::RunToFile({kUUencode, dir.file("in.bin"), name}, dir.file("in.uu"));
  // An ASSERT needs a void function, so a failure here is only recorded and the caller still gets
  // whatever in.uu holds.
  EXPECT_EQ(status, 0) << kUUencode << " failed (scripts/install-deps installs sharutils)";
  return dir.read("in.uu");
}

// Cuts only spaces directly before an LF or the end of the text, so it must run before line ends
// become CR LF: a CR would shield the blanks. "#    \nend" becomes "#\nend".
std::string CutTrailingBlanks(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    std::size_t end = lf;
    while (end > start && text[end - 1] == ' ') --end;
    out.append(text, start, end - start);
    // A last line without an LF stays without one; start then passes the end of the text and the
    // loop stops.
    if (lf < text.size()) out.push_back('\n');
    start = lf + 1;
  }
  return out;
}

struct Form {
  const char* name;
  std::function<std::string(const std::string&)> apply;
};

// Tests refer to a form by its index, and its name becomes part of the test name, so names must be
// unique and alphanumeric.
const Form kForms[] = {
    {"Standard", [](const std::string& t) { return t; }},
    // Old encoders, and mailers since, write a blank for zero.
    {"BlanksForGraves", [](const std::string& t) { return Replaced(t, "`", " "); }},
    {"BlanksForGravesTrailingCut",
     [](const std::string& t) { return CutTrailingBlanks(Replaced(t, "`", " ")); }},
    {"CrLf", [](const std::string& t) { return Replaced(t, "\n", "\r\n"); }},
    {"CrCrLf", [](const std::string& t) { return Replaced(t, "\n", "\r\r\n"); }},
    {"CrOnly", [](const std::string& t) { return Replaced(t, "\n", "\r"); }},
    {"CrLfBlanksCut",
     [](const std::string& t) {
       return Replaced(CutTrailingBlanks(Replaced(t, "`", " ")), "\n", "\r\n");
     }},
};

// Covers no data, partial groups of three, and both sides of one and two full 45-byte lines; 1000
// and 100000 each leave a last line of 10 bytes.
const std::size_t kSizes[] = {0, 1, 2, 3, 44, 45, 46, 89, 90, 91, 1000, 100000};

class SharutilsRoundTrip : public ::testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(SharutilsRoundTrip, DecodesByteForByte) {
  const auto [size, formIndex] = GetParam();
  const Form& form = kForms[formIndex];
  TempDir dir;
  const std::string data = test::RandomBytes(size, static_cast<unsigned>(size) + 11);
  const std::string encoded = SharutilsEncode(dir, data, "payload.bin");
  ASSERT_EQ(encoded.compare(0, 22, "begin 644 payload.bin\n"), 0) << encoded.substr(0, 40);

  // Passing a lone LF through the form gives the header the same line ends as the block.
  const std::string eol = form.apply("\n");
  const std::string mail = "PseudoHeader: x" + eol + eol + form.apply(encoded);
  dir.write("mail.tmp", mail);

  Message fromFile;
  fromFile.LoadFromFile(dir.file("mail.tmp"));
  ASSERT_EQ(fromFile.AttachmentCount(), 1u);
  EXPECT_EQ(fromFile.Attachments[0].fileName, "payload.bin");
  // Comparing inside EXPECT_TRUE keeps a failure from printing up to 100000 raw bytes.
  EXPECT_TRUE(fromFile.Attachments[0].data == data) << "decoded bytes differ";
  // The streamed message is evaluated only on failure, so front() is never called on an empty
  // Body.
  EXPECT_TRUE(fromFile.Body.empty()) << fromFile.Body.front();

  Message fromText;
  fromText.LoadFromString(mail);
  ASSERT_EQ(fromText.AttachmentCount(), 1u);
  EXPECT_TRUE(fromText.Attachments[0].data == data);

  // Line by line only, without the shortcut for standard lines.
  const std::vector<Attachment> lineByLine = UUDecodeText(form.apply(encoded));
  ASSERT_EQ(lineByLine.size(), 1u);
  EXPECT_TRUE(lineByLine[0].data == data);
}

INSTANTIATE_TEST_SUITE_P(SizesAndForms, SharutilsRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kSizes),
                                            ::testing::Range(0,
                                                             static_cast<int>(std::size(kForms)))),
                         [](const auto& row) {
                           // Gives names such as Bytes45_CrLf.
                           return "Bytes" + std::to_string(std::get<0>(row.param)) + "_" +
                                  kForms[std::get<1>(row.param)].name;
                         });

// The tests of the block rules build their mails with test::UUEncode; it must write what
// sharutils writes.
TEST(SharutilsReference, TestEncoderWritesWhatUuencodeWrites) {
  TempDir dir;
  for (const std::size_t size : kSizes) {
    const std::string data = test::RandomBytes(size, 3);
    EXPECT_EQ(test::UUEncode("f.dat", data), SharutilsEncode(dir, data, "f.dat")) << size;
  }
}

// A name with a blank, as uuencode writes it, is whole; quoted too.
TEST(SharutilsReference, NameWithBlank) {
  TempDir dir;
  const std::string encoded = SharutilsEncode(dir, "abc", "two words.txt");
  Message m;
  m.LoadFromString(encoded);
  ASSERT_EQ(m.AttachmentCount(), 1u);
  EXPECT_EQ(m.Attachments[0].fileName, "two words.txt");
  // Loading into the same Message again also shows that the first attachment does not linger, as
  // the count must still be 1.
  m.LoadFromString(Replaced(encoded, "two words.txt", "\"two words.txt\""));
  ASSERT_EQ(m.AttachmentCount(), 1u);
  EXPECT_EQ(m.Attachments[0].fileName, "two words.txt");
  EXPECT_EQ(m.Attachments[0].data, "abc");
}

// uuencode -m writes base64 under "begin-base64": that is not a UUencoded block.
TEST(SharutilsReference, Base64BlockIsNoAttachment) {
  TempDir dir;
  dir.write("in.bin", test::RandomBytes(500, 5));
  // The status must be checked, since an empty output file would also yield no attachments.
  ASSERT_EQ(test::RunToFile({kUUencode, "-m", dir.file("in.bin"), "x.bin"}, dir.file("in.b64")), 0);
  Message m;
  m.LoadFromFile(dir.file("in.b64"));
  EXPECT_EQ(m.AttachmentCount(), 0u);
}

}  // namespace
}  // namespace zorvik

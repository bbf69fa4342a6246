// SPDX-License-Identifier: MIT
// The received-mail reader. The input is mails cut at "\xFF" (large ones through the
// "\xFF\xFE" form of Expand); besides, the input's bytes are sent as a file in each format
// the reader knows and must come back whole. Checks:
// - nothing throws; memory stays in proportion to the mails;
// - one mail read through DecodeReceivedMails and through DecodeReceivedText gives the same;
// - every file's name is empty or saves (SaveReceivedFile) into the folder asked for, under
//   its last component, with exactly its bytes and no execute bit; a refused name is one the
//   saving rules refuse;
// - a Btoa file re-encodes to a block that reads back to the same bytes;
// - a file encoded whole (UUencoded, Btoa, MIME base64; a Btoa one split over two mails
//   with a greeting between) comes back alone, with its name and bytes and no problem; the
//   same text cut before its end line gives no file and names a problem; the three mails
//   read together give the three files.
#include "mail/received.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common.h"
#include "mail/btoa.h"
#include "mail/message.h"
#include "mail/test_message_util.h"

namespace zorvik::fuzz {
namespace {

constexpr std::size_t kMostBytes = std::size_t{512} << 10;
constexpr std::size_t kPeakPerByte = 48;
constexpr std::size_t kPeakAllowance = std::size_t{8} << 20;
constexpr std::size_t kMostMails = 8;
constexpr std::size_t kMostPayload = 4096;

std::string Describe(const ReceivedFiles& r) {
  std::string out = std::to_string(r.files.size()) + " files:";
  for (const auto& f : r.files)
    out += " [" + std::string(ReceivedFormatName(f.format)) + " " + Shown(f.name, 80) + " " +
           std::to_string(f.data.size()) + " bytes]";
  out += "; problems:";
  for (const auto& p : r.problems) out += " " + Shown(p, 200);
  return out;
}

bool Same(const ReceivedFiles& a, const ReceivedFiles& b) {
  if (a.problems != b.problems || a.files.size() != b.files.size()) return false;
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    if (a.files[i].name != b.files[i].name || a.files[i].data != b.files[i].data ||
        a.files[i].format != b.files[i].format)
      return false;
  }
  return true;
}

ReceivedFiles Decode(const std::vector<std::string>& mails, const std::string& shown) {
  try {
    return DecodeReceivedMails(mails);
  } catch (const std::exception& e) {
    Fail("DecodeReceivedMails throws", shown + e.what());
  } catch (...) {
    Fail("DecodeReceivedMails throws", shown + "something that is no exception");
  }
}

bool RefusedByTheRules(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\:");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return true;
  for (const char c : last) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return true;
  }
  return false;
}

void CheckFile(const ReceivedFile& f, const std::string& shown) {
  static const std::string folder = FreshDir("saved");
  if (!f.name.empty()) {
    std::string path;
    try {
      path = SaveReceivedFile(f, folder);
    } catch (const AttachmentNameError&) {
      FUZZ_CHECK(RefusedByTheRules(f.name), shown + "name " + Shown(f.name) + " refused");
    } catch (const std::exception& e) {
      // A name the file system cannot hold (too long) is a FileError; anything else is not.
      FUZZ_CHECK(f.name.size() > 255, shown + "name " + Shown(f.name) + ": " + e.what());
    }
    if (!path.empty()) {
      FUZZ_CHECK(!RefusedByTheRules(f.name), shown + "name " + Shown(f.name) + " saved");
      const std::string name = path.substr(folder.size());
      FUZZ_CHECK(path.compare(0, folder.size(), folder) == 0 && !name.empty() &&
                     name.find('/') == std::string::npos && name != "." && name != "..",
                 shown + "name " + Shown(f.name) + " saved as " + Shown(path));
      FUZZ_CHECK(ReadFile(path) == f.data, shown + "saved as " + Shown(path));
      struct stat st {};
      FUZZ_CHECK(::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0,
                 shown + "saved as " + Shown(path) + " mode " + std::to_string(st.st_mode));
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
    FUZZ_CHECK(std::filesystem::is_empty(folder), shown + "left more than the file in the folder");
  }
  if (f.format == ReceivedFormat::kBtoa) {
    const auto blocks = BtoaDecodeText(test::BtoaEncode(f.data));
    FUZZ_CHECK(blocks.size() == 1 && blocks[0].problem.empty() && blocks[0].data == f.data,
               shown + "Btoa file of " + std::to_string(f.data.size()) +
                   " bytes does not read back from its own encoding");
  }
}

// A file encoded whole comes back alone; cut before its end it gives no file.
void CheckEncoded(const std::vector<std::string>& mails, const std::vector<std::string>& cut,
                  const std::string& data, ReceivedFormat format, const std::string& name) {
  std::string shown = std::string(ReceivedFormatName(format)) + " file " + Shown(data, 200) +
                      " in " + std::to_string(mails.size()) + " mails " + Shown(mails.back(), 300) +
                      "\n";
  const ReceivedFiles whole = Decode(mails, shown);
  FUZZ_CHECK(whole.files.size() == 1 && whole.problems.empty() && whole.files[0].data == data &&
                 whole.files[0].name == name && whole.files[0].format == format,
             shown + Describe(whole));
  shown = "cut " + shown;
  const ReceivedFiles part = Decode(cut, shown);
  FUZZ_CHECK(part.files.empty() && !part.problems.empty(), shown + Describe(part));
}

std::string WithoutEndLine(const std::string& text, const std::string& endLine) {
  const std::size_t at = text.rfind(endLine);
  return at == std::string::npos ? text : text.substr(0, at);
}

void RoundTrips(const std::string& input) {
  const std::string data = input.substr(0, kMostPayload);
  const std::string name = "f" + std::to_string(data.size() % 10) + ".bin";

  const std::string uu = "Subject: " + name + "\n\n" + test::UUEncode(name, data);
  CheckEncoded({uu}, {WithoutEndLine(uu, "end\n")}, data, ReceivedFormat::kUUencoded, name);

  const std::string btoa = test::BtoaEncode(data);
  const std::string btoaMail = "Subject: " + name + "\n\n" + btoa;
  CheckEncoded({btoaMail}, {WithoutEndLine(btoaMail, "xbtoa End")}, data, ReceivedFormat::kBtoa,
               name);
  // Split before a data line chosen by the data, the second mail with headers and a
  // greeting. A data line stays in the second mail: the line just before the end line is
  // the short last line of the data, and a greeting there would be read as one.
  std::vector<std::size_t> starts;
  const std::size_t dataFrom = std::string("xbtoa Begin\n").size();
  const std::size_t endAt = btoa.rfind("xbtoa End");
  for (std::size_t i = dataFrom; i < endAt; i = btoa.find('\n', i) + 1)
    if (btoa[i] != '\n') starts.push_back(i);
  if (!starts.empty()) {
    const std::size_t at =
        starts[(data.empty() ? 0 : static_cast<unsigned char>(data[0])) % starts.size()];
    const std::string first =
        "Subject: " + name + " [1 of 2]\n\n" + btoa.substr(0, at) + "-- \nsent by the gateway\n";
    const std::string second =
        "Subject: " + name + " [2 of 2]\n\nHello, here is more.\n\n" + btoa.substr(at);
    CheckEncoded({first, second}, {first}, data, ReceivedFormat::kBtoa, name);
  }

  const std::string mime =
      "MIME-Version: 1.0\nSubject: your file\nContent-Type: multipart/mixed; boundary=\"b-b\"\n"
      "\n--b-b\nContent-Type: text/plain\n\nHere it is.\n--b-b\n"
      "Content-Type: application/octet-stream; name=\"" +
      name + "\"\nContent-Transfer-Encoding: base64\n\n" + test::Base64(data) + "\n--b-b--\n";
  CheckEncoded({mime}, {WithoutEndLine(mime, "--b-b--\n")}, data, ReceivedFormat::kMime, name);

  // Whole mails read together give each one's file. (Their order is not checked: the
  // attachments of MIME mails come before the files in the text of earlier mails.)
  const std::string shown =
      "mails " + Shown(uu, 200) + " / " + Shown(btoaMail, 200) + " / " + Shown(mime, 200) + "\n";
  const ReceivedFiles three = Decode({uu, btoaMail, mime}, shown);
  bool each = three.problems.empty() && three.files.size() == 3;
  for (const ReceivedFormat f :
       {ReceivedFormat::kUUencoded, ReceivedFormat::kBtoa, ReceivedFormat::kMime}) {
    int found = 0;
    for (const auto& r : three.files) found += r.format == f && r.data == data && r.name == name;
    each = each && found == 1;
  }
  FUZZ_CHECK(each, shown + Describe(three));
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const std::string text = Expand(data, size, kMostBytes);
  std::vector<std::string> mails = Split(text, '\xFF');
  if (mails.size() > kMostMails) {
    for (std::size_t i = kMostMails; i < mails.size(); ++i)
      mails[kMostMails - 1] += "\xFF" + mails[i];
    mails.resize(kMostMails);
  }
  const std::string shown = "mails " + Shown(text, 1000) + "\n";

  ReceivedFiles all;
  {
    HeapMeter meter;
    all = Decode(mails, shown);
    FUZZ_CHECK(meter.Peak() <= kPeakPerByte * text.size() + kPeakAllowance,
               shown + "took " + std::to_string(meter.Peak()) + " bytes at once for " +
                   std::to_string(text.size()));
  }
  std::size_t total = 0;
  for (const auto& f : all.files) {
    total += f.data.size();
    CheckFile(f, shown);
  }
  FUZZ_CHECK(total <= 4 * text.size(), shown + "files of " + std::to_string(total) + " bytes");

  for (const auto& m : mails) {
    ReceivedFiles one = Decode({m}, shown);
    ReceivedFiles direct;
    try {
      direct = DecodeReceivedText(m);
    } catch (...) {
      Fail("DecodeReceivedText throws", shown);
    }
    FUZZ_CHECK(Same(one, direct), "mail " + Shown(m, 1000) + "\nmails: " + Describe(one) +
                                      "\ntext: " + Describe(direct));
  }

  if (text.size() <= kMostPayload) RoundTrips(text);
  return 0;
}

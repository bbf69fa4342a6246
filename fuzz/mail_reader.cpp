// SPDX-License-Identifier: MIT
// The mail reader on any mail (large ones through the "\xFF\xFE" form of Expand):
// - a mail read from a file and the same mail read from memory give the same message;
// - memory stays in proportion to the mail: what the message holds, and what reading it
//   took at most, is a small multiple of the mail's size;
// - every attachment name is refused or gives a plain file name, and a name the file system
//   can hold is saved under exactly that name in the folder asked for, with the decoded bytes.
#include <filesystem>
#include <string>

#include "common.h"
#include "mail/message.h"
#include "text/readastr.h"

namespace zorvik::fuzz {
namespace {

// Large enough for a mail past the reader's first piece, and for the memory checks.
constexpr std::size_t kMostBytes = Message::kReadPiece + (std::size_t{256} << 10);

// A mail costs at most this many bytes of heap per byte, beyond a fixed allowance (the
// read buffer, the UU stage).
constexpr std::size_t kHeldPerByte = 16;
constexpr std::size_t kPeakPerByte = 48;
constexpr std::size_t kHeldAllowance = std::size_t{1} << 20;
constexpr std::size_t kPeakAllowance = std::size_t{8} << 20;

std::string Addresses(const std::vector<MailAddress>& list) {
  std::string out;
  for (const auto& a : list) out += Shown(a.address) + " " + Shown(a.name) + "; ";
  return out;
}

// The first field in which the two differ, or empty.
std::string Difference(const Message& a, const Message& b) {
  auto same = [](const std::vector<MailAddress>& x, const std::vector<MailAddress>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i].address != y[i].address || x[i].name != y[i].name) return false;
    return true;
  };
  if (!same(a.Recipients, b.Recipients))
    return "Recipients " + Addresses(a.Recipients) + " / " + Addresses(b.Recipients);
  if (!same(a.CC, b.CC)) return "CC " + Addresses(a.CC) + " / " + Addresses(b.CC);
  if (!same(a.BCC, b.BCC)) return "BCC " + Addresses(a.BCC) + " / " + Addresses(b.BCC);
  if (a.Subject != b.Subject) return "Subject " + Shown(a.Subject) + " / " + Shown(b.Subject);
  if (a.Sender != b.Sender) return "Sender " + Shown(a.Sender) + " / " + Shown(b.Sender);
  if (a.Headers != b.Headers)
    return "Headers (" + std::to_string(a.Headers.size()) + " / " +
           std::to_string(b.Headers.size()) + ")";
  if (a.Body != b.Body) {
    std::size_t i = 0;
    while (i < a.Body.size() && i < b.Body.size() && a.Body[i] == b.Body[i]) ++i;
    return "Body items " + std::to_string(a.Body.size()) + " / " + std::to_string(b.Body.size()) +
           ", first difference at item " + std::to_string(i) + ": " +
           (i < a.Body.size() ? Shown(a.Body[i]) : "none") + " / " +
           (i < b.Body.size() ? Shown(b.Body[i]) : "none");
  }
  if (a.Attachments.size() != b.Attachments.size())
    return "Attachments " + std::to_string(a.Attachments.size()) + " / " +
           std::to_string(b.Attachments.size());
  for (std::size_t i = 0; i < a.Attachments.size(); ++i) {
    const auto &x = a.Attachments[i], &y = b.Attachments[i];
    if (x.fileName != y.fileName || x.data != y.data)
      return "Attachment " + std::to_string(i) + " " + Shown(x.fileName) + " (" +
             std::to_string(x.data.size()) + " bytes) / " + Shown(y.fileName) + " (" +
             std::to_string(y.data.size()) + " bytes)";
  }
  return {};
}

void CheckMemory(const HeapMeter& meter, std::size_t size, const char* how,
                 const std::string& shown) {
  FUZZ_CHECK(meter.Held() <= kHeldPerByte * size + kHeldAllowance,
             shown + how + " holds " + std::to_string(meter.Held()) + " bytes for a mail of " +
                 std::to_string(size));
  FUZZ_CHECK(meter.Peak() <= kPeakPerByte * size + kPeakAllowance,
             shown + how + " took " + std::to_string(meter.Peak()) +
                 " bytes at once for a mail of " + std::to_string(size));
}

void CheckAttachments(const Message& m, const std::string& shown) {
  static const std::string folder = FreshDir("saved");
  for (std::size_t i = 0; i < m.Attachments.size() && i < 4; ++i) {
    const std::string& fileName = m.Attachments[i].fileName;
    std::string name;
    try {
      name = AttachmentSaveName(fileName);
    } catch (const AttachmentNameError&) {
      continue;
    }
    FUZZ_CHECK(!name.empty() && name != "." && name != ".." &&
                   name.find_first_of("/\\:") == std::string::npos,
               shown + "name " + Shown(fileName) + " saves as " + Shown(name));
    for (const char c : name) {
      const auto u = static_cast<unsigned char>(c);
      FUZZ_CHECK(u >= 32 && u != 127, shown + "name " + Shown(fileName));
    }
    if (name.size() > 255) continue;  // the file system's limit for one name
    std::string path;
    try {
      path = m.SaveAttachment(i, folder);
    } catch (const std::exception& e) {
      Fail("SaveAttachment", shown + "name " + Shown(name) + ": " + e.what());
    }
    FUZZ_CHECK(path == folder + name, shown + "saved as " + Shown(path));
    FUZZ_CHECK(ReadFile(path) == m.Attachments[i].data, shown + "saved as " + Shown(path));
    std::error_code ec;
    std::filesystem::remove(path, ec);
    FUZZ_CHECK(std::filesystem::is_empty(folder), shown + "left more than the file in the folder");
  }
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const std::string text = Expand(data, size, kMostBytes);
  const std::string shown = "mail " + Shown(text, 1000) + "\n";

  Message fromText;
  fromText.Subject = "stale";
  {
    HeapMeter meter;
    fromText.LoadFromString(text);
    CheckMemory(meter, text.size(), "LoadFromString", shown);
  }

  static const std::string path = ScratchDir() + "mail.txt";
  WriteFile(path, text);
  Message fromFile;
  fromFile.Body = {"stale"};
  {
    HeapMeter meter;
    try {
      fromFile.LoadFromFile(path);
    } catch (const FileError& e) {
      Fail("LoadFromFile", shown + e.what());
    }
    CheckMemory(meter, text.size(), "LoadFromFile", shown);
  }
  const std::string diff = Difference(fromFile, fromText);
  FUZZ_CHECK(diff.empty(), shown + "file / text: " + diff);

  CheckAttachments(fromText, shown);
  return 0;
}

// SPDX-License-Identifier: MIT
// The request composer with a fuzzed program folder. Input, cut at \xFF: preferences (format,
// chunks on/off, chunk size), the selected servers (pages \xFE binary \xFE ftp), uservers.da2,
// page.tpl, u.tpl, m.tpl, nbinary.ext, the request text.
// - composing never throws (every file is readable) and leaves a clear message when it fails;
// - a composed request has one recipient of at most 255 characters, one line, without display
//   name, a one-line subject of at most 255 characters, one body item and nothing else;
// - the request text brings no line break of its own into the mail: the text with its CR, LF
//   and NUL bytes turned into harmless bytes gives a mail with as many line breaks as the text
//   itself, or more (all of them from templates, server words and the composer's own lines).
#include "compose/composer.h"

#include <string>

#include "common.h"
#include "core/context.h"
#include "mail/message.h"

namespace zorvik::fuzz {
namespace {

std::size_t Breaks(const std::string& s) {
  std::size_t n = 0;
  for (const char c : s) n += (c == '\r' || c == '\n' || c == '\0') ? 1 : 0;
  return n;
}

std::size_t Breaks(const Message& m) {
  std::size_t n = Breaks(m.Subject);
  for (const auto& r : m.Recipients) n += Breaks(r.address) + Breaks(r.name);
  for (const auto& b : m.Body) n += Breaks(b);
  return n;
}

bool IsClear(const Message& m) {
  return m.Recipients.empty() && m.CC.empty() && m.BCC.empty() && m.Subject.empty() &&
         m.Body.empty() && m.Sender.empty() && m.Headers.empty() && m.Attachments.empty();
}

std::string Describe(const Message& m) {
  std::string out;
  for (const auto& r : m.Recipients) out += "To: " + Shown(r.address) + " " + Shown(r.name) + "\n";
  out += "Subject: " + Shown(m.Subject) + "\n";
  for (const auto& b : m.Body) out += "Body: " + Shown(b, 2000) + "\n";
  return out;
}

void CheckComposed(const Message& m, const std::string& shown) {
  FUZZ_CHECK(m.Recipients.size() == 1, shown + Describe(m));
  const auto& to = m.Recipients.front();
  FUZZ_CHECK(
      !to.address.empty() && to.address.size() <= 255 && Breaks(to.address) == 0 && to.name.empty(),
      shown + Describe(m));
  FUZZ_CHECK(m.Subject.size() <= 255 && Breaks(m.Subject) == 0, shown + Describe(m));
  FUZZ_CHECK(m.Body.size() == 1, shown + Describe(m));
  FUZZ_CHECK(m.CC.empty() && m.BCC.empty() && m.Sender.empty() && m.Headers.empty() &&
                 m.Attachments.empty(),
             shown + Describe(m));
}

bool Compose(Context& ctx, Message& msg, const std::string& text, const ServerSelection& servers,
             const std::string& shown) {
  // Stale fields that composing must clear.
  msg.Recipients = {{"old@x", "Old"}};
  msg.CC = {{"cc@x", ""}};
  msg.Sender = "me@x";
  msg.Headers = {{"X-Old", "1"}};
  msg.Attachments = {{"a.bin", "data"}};
  msg.Body = {"old"};
  bool ok = false;
  try {
    ok = ComposeRequest(ctx, msg, text, servers, [](const std::string&) {});
  } catch (const std::exception& e) {
    Fail("ComposeRequest threw", shown + e.what());
  }
  if (ok)
    CheckComposed(msg, shown);
  else
    FUZZ_CHECK(IsClear(msg), shown + Describe(msg));
  return ok;
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const auto f = Fields(data, size, '\xFF', 8);
  const std::string& prefs = f[0];
  const auto chosen =
      Fields(reinterpret_cast<const std::uint8_t*>(f[1].data()), f[1].size(), '\xFE', 3);
  const std::string& text = f[7];

  static const std::string dir = FreshDir("program");
  WriteFile(dir + "uservers.da2", f[2]);
  WriteFile(dir + "page.tpl", f[3]);
  WriteFile(dir + "u.tpl", f[4]);
  WriteFile(dir + "m.tpl", f[5]);
  WriteFile(dir + "nbinary.ext", f[6]);

  Context ctx;
  ctx.ProgramDir = dir;
  ctx.SettingsDir = dir;
  const auto pref = [&](std::size_t i) {
    return i < prefs.size() ? static_cast<unsigned char>(prefs[i]) : 0;
  };
  ctx.settings.binaryFormat = pref(0) % 4;  // 3: a value the settings never hold
  ctx.settings.chunks = (pref(1) & 1) != 0;
  ctx.settings.chunkSize = static_cast<signed char>(pref(2));
  const ServerSelection servers{chosen[0], chosen[1], chosen[2]};

  const std::string shown = "servers " + Shown(f[1]) + "\nuservers.da2 " + Shown(f[2], 2000) +
                            "\npage.tpl " + Shown(f[3]) + "\nu.tpl " + Shown(f[4]) + "\nm.tpl " +
                            Shown(f[5]) + "\nnbinary.ext " + Shown(f[6]) + "\ntext " +
                            Shown(text, 2000) + "\n";

  Message msg;
  const bool ok = Compose(ctx, msg, text, servers, shown);
  if (!ok || Breaks(text) == 0) return 0;

  std::string harmless = text;
  for (char& c : harmless) {
    if (c == '\r') c = '\x01';
    if (c == '\n') c = '\x02';
    if (c == '\0') c = '\x03';
  }
  // The extension lists match lines, so a CR can make an extension a listed one; compare
  // only requests of the same kind.
  if (IsBinaryUrl(ctx, text) != IsBinaryUrl(ctx, harmless)) return 0;
  Message plain;
  if (!Compose(ctx, plain, harmless, servers, shown)) return 0;
  if (plain.Recipients.front().address != msg.Recipients.front().address) return 0;
  FUZZ_CHECK(Breaks(msg) <= Breaks(plain),
             shown + "line breaks of the request text reached the mail:\n" + Describe(msg) +
                 "the same text without them gives:\n" + Describe(plain));
  return 0;
}

// SPDX-License-Identifier: MIT
// The mail writer. Input, cut at \xFF: options (8 bytes of date, 2 of offset, then the
// Message-ID's left side), sender, To, Cc, Bcc (each a list cut at \xFE of address \xFD
// name), subject, body items (cut at \xFE), extra headers (cut at \xFE, name \xFD value).
// A mail the writer does not refuse
// - is 7-bit text without NUL whose lines end in CR LF, none over 998 characters, header
//   lines with encoded words and quoted-printable lines none over 76;
// - has exactly the header fields it should (so nothing in a field started another one);
// - reads back, through the mail reader and the decoders of the transfer encodings here, to
//   the same sender, recipients, names, subject, extra header values and body (its line ends
//   as CR LF);
// - names every To, Cc and Bcc address as a forward path, in order, and the sender as the
//   reverse path.
// A message of plain addresses and printable text is never refused.
#include "mail/encode.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common.h"
#include "mail/message.h"

namespace zorvik::fuzz {
namespace {

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

std::string TrimWsp(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsWsp(s[b])) ++b;
  while (e > b && IsWsp(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::vector<MailAddress> AddressList(const std::string& field) {
  std::vector<MailAddress> out;
  if (field.empty()) return out;
  for (const auto& item : Split(field, '\xFE')) {
    const auto parts =
        Fields(reinterpret_cast<const std::uint8_t*>(item.data()), item.size(), '\xFD', 2);
    out.push_back({parts[0], parts[1]});
  }
  return out;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Base64Decode(const std::string& s) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int have = 0;
  for (const char c : s) {
    if (c == '=') break;
    const auto v = kAlphabet.find(c);
    if (v == std::string::npos)
      return "\x01"
             "bad base64";
    bits = bits << 6 | static_cast<unsigned>(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out += static_cast<char>((bits >> have) & 0xFF);
    }
  }
  return out;
}

// "=?charset?Q?...?=" or "?B?": the bytes, or nullopt when the word is none.
std::optional<std::string> DecodeWord(const std::string& w) {
  if (w.size() < 8 || w.compare(0, 2, "=?") != 0 || w.compare(w.size() - 2, 2, "?=") != 0)
    return std::nullopt;
  const auto q1 = w.find('?', 2);
  if (q1 == std::string::npos || q1 + 3 > w.size() - 2 || w[q1 + 2] != '?') return std::nullopt;
  const char kind = w[q1 + 1];
  const std::string payload = w.substr(q1 + 3, w.size() - 2 - (q1 + 3));
  if (kind == 'B' || kind == 'b') return Base64Decode(payload);
  if (kind != 'Q' && kind != 'q') return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == '_') {
      out += ' ';
    } else if (payload[i] == '=' && i + 2 < payload.size() && Hex(payload[i + 1]) >= 0 &&
               Hex(payload[i + 2]) >= 0) {
      out += static_cast<char>(Hex(payload[i + 1]) * 16 + Hex(payload[i + 2]));
      i += 2;
    } else {
      out += payload[i];
    }
  }
  return out;
}

// Whether text (a field's value, or a folded line of it) holds an encoded word: a token of
// its own between blanks (an address list's comma after it), as the writer puts them. A "=?"
// elsewhere, in a field's name say, is none.
bool HoldsEncodedWord(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsWsp(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !IsWsp(text[j])) ++j;
    std::string token = text.substr(i, j - i);
    if (!token.empty() && token.back() == ',') token.pop_back();
    if (DecodeWord(token)) return true;
    i = j;
  }
  return false;
}

// An unstructured value as read: encoded words (blanks between them dropped) when it holds
// any, else the text without surrounding blanks.
std::string DecodeUnstructured(const std::string& value) {
  if (value.find("=?") == std::string::npos) return TrimWsp(value);
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsWsp(value[i])) ++i;
    std::size_t j = i;
    while (j < value.size() && !IsWsp(value[j])) ++j;
    if (j == i) break;
    const auto word = DecodeWord(value.substr(i, j - i));
    out += word ? *word
                : "\x01"
                  "not an encoded word: " +
                      value.substr(i, j - i);
    i = j;
  }
  return out;
}

std::string QpDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '=') {
      out += s[i];
    } else if (s.compare(i, 3, "=\r\n") == 0) {
      i += 2;
    } else if (i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      i += 2;
    } else {
      out +=
          "\x01"
          "bad quoted-printable";
    }
  }
  return out;
}

// Every line end CR LF: lone CRs and lone LFs become one each.
std::string CrLf(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += s[i];
    }
  }
  return out;
}

bool PlainAddress(const std::string& a) {
  if (a.empty() || a.size() > 64) return false;
  for (const char c : a)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' || c == '.')) return false;
  return true;
}

bool PrintableText(const std::string& s) {
  for (const char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

std::string Names(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + " ";
  return out;
}

void CheckAddresses(const std::vector<MailAddress>& read, const std::vector<MailAddress>& sent,
                    const char* what, const std::string& shown) {
  FUZZ_CHECK(read.size() == sent.size(), shown + what + ": " + std::to_string(read.size()) +
                                             " read back of " + std::to_string(sent.size()));
  for (std::size_t i = 0; i < read.size(); ++i) {
    FUZZ_CHECK(read[i].address == sent[i].address, shown + what + " " + Shown(sent[i].address) +
                                                       " read back as " + Shown(read[i].address));
    const std::string name = read[i].name.find("=?") != std::string::npos
                                 ? DecodeUnstructured(read[i].name)
                                 : read[i].name;
    const std::string expected =
        read[i].name.find("=?") != std::string::npos ? sent[i].name : TrimWsp(sent[i].name);
    FUZZ_CHECK(name == expected, shown + what + " name " + Shown(sent[i].name) + " read back as " +
                                     Shown(read[i].name) + " = " + Shown(name));
  }
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const auto f = Fields(data, size, '\xFF', 9);
  Message m;
  m.Sender = f[1];
  m.Recipients = AddressList(f[2]);
  m.CC = AddressList(f[3]);
  m.BCC = AddressList(f[4]);
  m.Subject = f[5];
  if (!f[6].empty()) m.Body = Split(f[6], '\xFE');
  if (!f[7].empty()) {
    for (const auto& item : Split(f[7], '\xFE')) {
      const auto p =
          Fields(reinterpret_cast<const std::uint8_t*>(item.data()), item.size(), '\xFD', 2);
      m.Headers.emplace_back(p[0], p[1]);
    }
  }
  EncodeOptions options;
  {
    long long date = 0;
    short offset = 0;
    std::memcpy(&date, f[0].data(), std::min(f[0].size(), sizeof date));
    if (f[0].size() > 8)
      std::memcpy(&offset, f[0].data() + 8, std::min<std::size_t>(f[0].size() - 8, 2));
    // The range a clock gives (see DatedOptions): a year far off, a zone a day ahead or behind.
    options.date = static_cast<std::time_t>(date % 1000000000000LL);
    options.utcOffsetMinutes = offset % 1440;
    if (f[0].size() > 10) options.uniquePart = f[0].substr(10);
  }
  options.localHost = "fuzz.example";

  std::string shown = "sender " + Shown(m.Sender) + "\nTo " + Shown(f[2]) + "\nCc " + Shown(f[3]) +
                      "\nBcc " + Shown(f[4]) + "\nSubject " + Shown(m.Subject) + "\nbody " +
                      Shown(f[6]) + "\nheaders " + Shown(f[7]) + "\n";

  bool plain = (m.Sender.empty() || PlainAddress(m.Sender)) && PrintableText(m.Subject) &&
               m.Headers.empty() && !(m.Recipients.empty() && m.CC.empty() && m.BCC.empty());
  for (const auto* list : {&m.Recipients, &m.CC, &m.BCC})
    for (const auto& a : *list) plain = plain && PlainAddress(a.address) && PrintableText(a.name);

  EncodedMessage e;
  try {
    e = EncodeMessage(m, options);
  } catch (const MailError& err) {
    FUZZ_CHECK(!plain, shown + "refused: " + err.what());
    return 0;
  }
  const std::string& t = e.text;
  shown += "mail " + Shown(t, 3000) + "\n";

  // The envelope.
  FUZZ_CHECK(e.reversePath == m.Sender, shown);
  std::vector<std::string> paths;
  for (const auto* list : {&m.Recipients, &m.CC, &m.BCC})
    for (const auto& a : *list) paths.push_back(a.address);
  FUZZ_CHECK(e.forwardPaths == paths, shown + "forward paths " + Names(e.forwardPaths));

  // The text: 7-bit, CR LF, line lengths.
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    FUZZ_CHECK(c != 0 && c < 128, shown + "byte " + std::to_string(c) + " at " + std::to_string(i));
    if (c == '\r')
      FUZZ_CHECK(i + 1 < t.size() && t[i + 1] == '\n', shown + "lone CR at " + std::to_string(i));
    if (c == '\n') FUZZ_CHECK(i > 0 && t[i - 1] == '\r', shown + "lone LF at " + std::to_string(i));
  }
  FUZZ_CHECK(t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0, shown);
  const std::size_t split = t.find("\r\n\r\n");
  FUZZ_CHECK(split != std::string::npos, shown + "no end of the header");
  const std::string header = t.substr(0, split + 2);
  const std::string body = t.substr(split + 4);

  // Header fields, unfolded. An address may itself look like an encoded word.
  bool encodedLookingAddress = m.Sender.find("=?") != std::string::npos;
  for (const auto& a : paths) encodedLookingAddress |= a.find("=?") != std::string::npos;
  std::vector<std::pair<std::string, std::string>> fields;
  for (std::size_t pos = 0; pos < header.size();) {
    const std::size_t end = header.find("\r\n", pos);
    const std::string line = header.substr(pos, end - pos);
    pos = end + 2;
    FUZZ_CHECK(line.size() <= 998, shown + "header line of " + std::to_string(line.size()));
    const bool folded = !line.empty() && IsWsp(line[0]);
    const std::size_t valueAt = folded ? 0 : line.find(':') + 1;
    if (!encodedLookingAddress && valueAt <= line.size() && HoldsEncodedWord(line.substr(valueAt)))
      FUZZ_CHECK(line.size() <= 76, shown + "encoded-word line " + Shown(line));
    if (folded) {
      FUZZ_CHECK(!fields.empty(), shown + "header starts with a folded line");
      fields.back().second += line;
      continue;
    }
    const auto colon = line.find(':');
    FUZZ_CHECK(colon != std::string::npos && colon > 0, shown + "header line " + Shown(line));
    for (std::size_t i = 0; i < colon; ++i)
      FUZZ_CHECK(line[i] > 32 && line[i] < 127, shown + "header line " + Shown(line));
    fields.emplace_back(line.substr(0, colon), line.substr(colon + 1));
  }
  std::vector<std::string> names, expected;
  for (const auto& [n, v] : fields) names.push_back(n);
  if (!m.Sender.empty()) expected.push_back("From");
  if (!m.Recipients.empty()) expected.push_back("To");
  if (!m.CC.empty()) expected.push_back("Cc");
  if (!m.Subject.empty()) expected.push_back("Subject");
  for (const char* n :
       {"Date", "Message-ID", "MIME-Version", "Content-Type", "Content-Transfer-Encoding"})
    expected.push_back(n);
  for (const auto& [n, v] : m.Headers) expected.push_back(n);
  FUZZ_CHECK(names == expected, shown + "fields " + Names(names) + "\nexpected " + Names(expected));

  // Read back.
  Message back;
  back.LoadFromString(t);
  FUZZ_CHECK(back.Sender == m.Sender, shown + "sender read back as " + Shown(back.Sender));
  CheckAddresses(back.Recipients, m.Recipients, "To", shown);
  CheckAddresses(back.CC, m.CC, "Cc", shown);
  FUZZ_CHECK(back.BCC.empty(), shown + "a Bcc field");
  const std::string subject = DecodeUnstructured(back.Subject);
  const std::string wantSubject =
      back.Subject.find("=?") != std::string::npos ? m.Subject : TrimWsp(m.Subject);
  FUZZ_CHECK(subject == wantSubject,
             shown + "subject read back as " + Shown(back.Subject) + " = " + Shown(subject));
  for (std::size_t i = 0; i < m.Headers.size(); ++i) {
    const std::string& raw = fields[fields.size() - m.Headers.size() + i].second;
    const std::string& sent = m.Headers[i].second;
    const std::string value = DecodeUnstructured(raw);
    const std::string want = raw.find("=?") != std::string::npos ? sent : TrimWsp(sent);
    FUZZ_CHECK(value == want, shown + "header " + Shown(m.Headers[i].first) + " value " +
                                  Shown(sent) + " read back as " + Shown(raw));
  }

  // The body after its transfer encoding.
  std::string encoding;
  for (const auto& [n, v] : fields)
    if (n == "Content-Transfer-Encoding") encoding = TrimWsp(v);
  FUZZ_CHECK(encoding == "7bit" || encoding == "quoted-printable", shown + "encoding " + encoding);
  for (std::size_t pos = 0; pos < body.size();) {
    const std::size_t end = body.find("\r\n", pos);
    const std::size_t length = end - pos;
    FUZZ_CHECK(length <= (encoding == "7bit" ? 998u : 76u),
               shown + "body line of " + std::to_string(length));
    pos = end + 2;
  }
  const std::string decoded = encoding == "7bit" ? body : QpDecode(body);
  const std::string want = CrLf(m.BodyText());
  FUZZ_CHECK(decoded == want, shown + "body read back as " + Shown(decoded, 2000) + "\nexpected " +
                                  Shown(want, 2000));
  return 0;
}

// SPDX-License-Identifier: MIT
// Mails as by-mail servers send a UUencoded file split over several: for the joiner's tests
// and the command line's.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mail/test_message_util.h"

namespace zorvik::test {

// The lines of a text parted by LF (a final LF adds no line).
inline std::vector<std::string> LfLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

// The subject of part k of n.
using SubjectStyle = std::function<std::string(int k, int n)>;

inline std::string ParenSlash(int k, int n) {
  return "Re: file.bin (" + std::to_string(k) + "/" + std::to_string(n) + ")";
}

struct PartOptions {
  std::string eol = "\r\n";
  SubjectStyle subject = ParenSlash;
  // A reply's quoted request and a signature around the data of every part.
  bool replyJunk = true;
};

// The UUencoded text (LF lines, as UUEncode gives it) split into n mails: headers, a quote
// of the request and a line of text before the data lines, shared out in order, and a
// signature after them. The zero-length line and "end" go with the last part.
inline std::vector<std::string> PartMails(const std::string& encoded, int n,
                                          const PartOptions& o = {}) {
  const std::vector<std::string> lines = LfLines(encoded);
  std::vector<std::string> mails;
  const std::size_t body = lines.size() - 2;
  const std::size_t per = (body + n - 1) / n;
  for (int k = 1; k <= n; ++k) {
    const std::size_t from = std::min(body, per * (k - 1));
    const std::size_t to = k == n ? lines.size() : std::min(body, per * k);
    std::string m = "From: ftpmail@gateway.example" + o.eol + "To: me@example.net" + o.eol +
                    "Subject: " + o.subject(k, n) + o.eol + "Message-ID: <" + std::to_string(k) +
                    ".series@gateway.example>" + o.eol + o.eol;
    if (o.replyJunk) {
      m += "> open ftp.example.org" + o.eol + "> get file.bin" + o.eol + o.eol;
      m += "Here is part " + std::to_string(k) + "." + o.eol + o.eol;
    }
    for (std::size_t i = from; i < to; ++i) m += lines[i] + o.eol;
    if (o.replyJunk) m += o.eol + "-- " + o.eol + "The ftpmail gateway" + o.eol;
    mails.push_back(m);
  }
  return mails;
}

}  // namespace zorvik::test

// SPDX-License-Identifier: MIT
// Helpers of the message reader tests: payloads, a reference encoder, running sharutils.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/heap.h"
#include "mail/btoa.h"
#include "mail/message.h"

extern char** environ;

namespace zorvik::test {

inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Standard uuencode layout (grave accent for zero, 45 bytes a line, LF line ends), the way
// the tests build mails; it is checked against /usr/bin/uuencode.
inline std::string UUEncode(const std::string& name, const std::string& data,
                            const std::string& mode = "644", std::size_t perLine = 45) {
  auto enc = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : v + 0x20); };
  std::string out = "begin " + mode + " " + name + "\n";
  for (std::size_t i = 0; i < data.size(); i += perLine) {
    const std::size_t n = std::min<std::size_t>(perLine, data.size() - i);
    out.push_back(enc(static_cast<unsigned>(n)));
    for (std::size_t j = 0; j < n; j += 3) {
      unsigned char b[3] = {0, 0, 0};
      for (std::size_t k = 0; k < 3 && j + k < n; ++k) {
        b[k] = static_cast<unsigned char>(data[i + j + k]);
      }
      out.push_back(enc(b[0] >> 2));
      out.push_back(enc(((b[0] << 4) | (b[1] >> 4)) & 63));
      out.push_back(enc(((b[1] << 2) | (b[2] >> 6)) & 63));
      out.push_back(enc(b[2] & 63));
    }
    out.push_back('\n');
  }
  out += "`\nend\n";
  return out;
}

// The classic encoder: a 32-bit word from each four bytes (the first the highest), "z" for
// a zero word, else five characters from "!"; a line break after every 78 characters; the
// last word padded with zero bytes, which the checksums count; the length in decimal and hex.
inline std::string BtoaEncode(const std::string& data) {
  std::string out = "xbtoa Begin\n";
  std::size_t column = 0;
  auto put = [&](char c) {
    out.push_back(c);
    if (++column == 78) {
      out.push_back('\n');
      column = 0;
    }
  };
  BtoaChecksums sums;
  std::uint32_t word = 0;
  std::size_t inWord = 0;
  auto add = [&](unsigned char c) {
    sums.Add(c);
    word = word << 8 | c;
    if (++inWord < 4) return;
    if (word == 0) {
      put('z');
    } else {
      char five[5];
      std::uint32_t w = word;
      for (int i = 4; i >= 0; --i) {
        five[i] = static_cast<char>('!' + w % 85);
        w /= 85;
      }
      for (const char c5 : five) put(c5);
    }
    word = 0;
    inWord = 0;
  };
  for (const char c : data) add(static_cast<unsigned char>(c));
  while (inWord != 0) add(0);
  char end[120];
  std::snprintf(end, sizeof end, "\nxbtoa End N %zu %zx E %x S %x R %x\n", data.size(), data.size(),
                sums.eor, sums.sum, sums.rot);
  return out + end;
}

// Base64 in lines of lineLength characters, each ended by CR LF.
inline std::string Base64(const std::string& data, std::size_t lineLength = 76) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string flat;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
    flat.push_back(kAlphabet[v >> 18 & 63]);
    flat.push_back(kAlphabet[v >> 12 & 63]);
    flat.push_back(i + 1 < data.size() ? kAlphabet[v >> 6 & 63] : '=');
    flat.push_back(i + 2 < data.size() ? kAlphabet[v & 63] : '=');
  }
  std::string out;
  for (std::size_t i = 0; i < flat.size(); i += lineLength)
    out += flat.substr(i, lineLength) + "\r\n";
  return out;
}

// Runs argv[0] (no shell) with its standard output written to outFile; the exit status, or -1.
inline int RunToFile(std::vector<std::string> argv, const std::string& outFile) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  return status;
}

// Every occurrence of from replaced by to.
// A few random edits of a mail: bytes changed, runs cut out (up to maxErase), short runs of
// the given characters put in, the end cut off. Never empty.
inline std::string Mutated(std::string mail, std::mt19937& rng, int maxEdits, std::size_t maxErase,
                           std::string_view insertChars) {
  const int edits = 1 + static_cast<int>(rng() % maxEdits);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = rng() % mail.size();
    switch (rng() % 4) {
      case 0:
        mail[at] = static_cast<char>(rng() & 0xFF);
        break;
      case 1:
        mail.erase(at, rng() % maxErase);
        break;
      case 2:
        mail.insert(at, std::string(rng() % 5, insertChars[rng() % insertChars.size()]));
        break;
      case 3:
        mail.resize(at);
        break;
    }
    if (mail.empty()) mail.assign(1, 'x');
  }
  return mail;
}

inline std::string Replaced(const std::string& s, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t p; (p = s.find(from, start)) != std::string::npos; start = p + from.size()) {
    out.append(s, start, p - start);
    out += to;
  }
  out.append(s, start);
  return out;
}

// The body lines of a loaded mail: its one body item cut at each CR LF (no item, no lines).
// A second item is shown as a line of its own, so that a comparison with the lines fails.
inline std::vector<std::string> BodyLines(const Message& m) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < m.Body.size(); ++i) {
    if (i > 0) lines.push_back("<second body item>");
    const std::string& item = m.Body[i];
    std::size_t start = 0;
    for (std::size_t p; (p = item.find("\r\n", start)) != std::string::npos; start = p + 2)
      lines.push_back(item.substr(start, p - start));
    lines.push_back(item.substr(start));
  }
  return lines;
}

}  // namespace zorvik::test

// SPDX-License-Identifier: MIT
#include "mail/endpoint.h"

#include <cctype>

#include "mail/encode.h"
#include "text/ascii.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIpv6Literal(const std::string& h) {
  if (h.size() < 2 || h.find(':') == std::string::npos) return false;
  for (const unsigned char c : h) {
    const bool ok = std::isxdigit(c) || c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

int ParsePort(const std::string& text, const std::string& named) {
  const MailError bad(named + " has a bad port");
  if (text.empty() || text.size() > 5) throw bad;
  int port = 0;
  for (const char c : text) {
    if (!IsDigit(c)) throw bad;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) throw bad;
  return port;
}

}  // namespace

bool IsHostName(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  for (const unsigned char c : h) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    IsDigit(static_cast<char>(c)) || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string PrintableText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 32 && u != '\t') || u == 127) c = '?';
  }
  return out;
}

HostAndPort ParseHostAndPort(const std::string& text, const std::string& role, int defaultPort) {
  const std::string t = Trim(text);
  const std::string named = role + " \"" + PrintableText(t) + "\"";
  const MailError noHost(named + " is not a host name");
  HostAndPort s;
  s.port = defaultPort;
  if (t.empty()) throw MailError("No " + role + " is set");
  if (t.front() == '[') {
    const std::size_t close = t.find(']');
    if (close == std::string::npos) throw MailError(named + " lacks its \"]\"");
    s.host = t.substr(1, close - 1);
    const std::string rest = t.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') throw noHost;
      s.port = ParsePort(rest.substr(1), named);
    }
    if (!IsIpv6Literal(s.host) && !IsHostName(s.host)) throw noHost;
    return s;
  }
  const std::size_t colon = t.find(':');
  if (colon != std::string::npos && t.find(':', colon + 1) != std::string::npos) {
    // Several colons and no brackets: an IPv6 literal on the default port.
    if (!IsIpv6Literal(t)) throw noHost;
    s.host = t;
    return s;
  }
  s.host = t.substr(0, colon);
  if (colon != std::string::npos) s.port = ParsePort(t.substr(colon + 1), named);
  if (!IsHostName(s.host)) throw noHost;
  return s;
}

std::string ServerPlace(const std::string& host, int port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

TlsTrust ParseTlsTrust(const std::string& text) {
  const std::string t = Trim(text);
  TlsTrust trust;
  if (UpperCase(t.substr(0, 7)) != "SHA256:") {
    trust.caFile = t;
    return trust;
  }
  std::string hex;
  bool digitsOnly = true;
  for (const char c : t.substr(7)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ':') continue;
    if (!std::isxdigit(u)) digitsOnly = false;
    hex += LowerAscii(c);
  }
  if (!digitsOnly || hex.size() != 64)
    throw MailError("The certificate pin \"" + PrintableText(t) +
                    "\" is not sha256: and 64 hex digits");
  trust.sha256Pin = hex;
  return trust;
}

}  // namespace zorvik

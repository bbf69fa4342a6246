// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "platform/socket.h"

namespace zorvik {

// Where a mail server listens, as the settings write it.
struct HostAndPort {
  std::string host;  // without brackets
  int port = 0;
};

// "host", "host:port", "[v6]:port", "[v6]" or a bare IPv6 literal, blanks around ignored; the
// port is defaultPort where the text gives none. role names the server in the errors ("SMTP
// server"). Throws MailError for an empty text, a bad port or a host holding blanks or
// control characters.
HostAndPort ParseHostAndPort(const std::string& text, const std::string& role, int defaultPort);

// A host name's characters only (letters, digits, "-", ".", "_"), 1 to 253 of them.
bool IsHostName(const std::string& h);

// "host:port", with brackets around an IPv6 literal: how the errors and transcripts name it.
std::string ServerPlace(const std::string& host, int port);

// What a server's certificate is checked against: empty for the system's CAs, "sha256:" and
// the leaf certificate's digest for a pin (64 hex digits in any case, colons between the bytes
// allowed), anything else the path of a PEM file of CAs. Blanks around are ignored. Throws
// MailError for a pin that is no SHA-256 digest.
TlsTrust ParseTlsTrust(const std::string& text);

// The text with every control character (but tab) as "?": a server's words, safe to show.
std::string PrintableText(const std::string& text);

}  // namespace zorvik

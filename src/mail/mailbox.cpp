// SPDX-License-Identifier: MIT
#include "mail/mailbox.h"

#include "mail/endpoint.h"
#include "text/ascii.h"
#include "text/strutil.h"

namespace zorvik {

bool HoldsLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

MailboxError MailboxSettingsError(const std::string& what) {
  return {MailboxError::Kind::Settings, what};
}

const char* ProtocolName(MailProtocol protocol) {
  return protocol == MailProtocol::Pop3 ? "POP3" : "IMAP";
}

std::optional<MailProtocol> ParseMailProtocol(const std::string& text) {
  const std::string t = UpperCase(Trim(text));
  if (t.empty()) return std::nullopt;
  if (t == "IMAP") return MailProtocol::Imap;
  if (t == "POP3") return MailProtocol::Pop3;
  throw MailboxSettingsError("Unknown mailbox protocol \"" + PrintableText(Trim(text)) +
                             "\" (imap or pop3)");
}

std::optional<MailboxSecurity> ParseMailboxSecurity(const std::string& text) {
  const std::string t = UpperCase(Trim(text));
  if (t.empty()) return std::nullopt;
  if (t == "NONE") return MailboxSecurity::None;
  if (t == "STARTTLS") return MailboxSecurity::StartTls;
  if (t == "TLS") return MailboxSecurity::Tls;
  throw MailboxSettingsError("Unknown mailbox security \"" + PrintableText(Trim(text)) +
                             "\" (none, starttls or tls)");
}

MailboxSecurity DefaultMailboxSecurity(int port) {
  return port == 993 || port == 995 ? MailboxSecurity::Tls : MailboxSecurity::StartTls;
}

int DefaultMailboxPort(MailProtocol protocol, MailboxSecurity security) {
  const bool tls = security == MailboxSecurity::Tls;
  if (protocol == MailProtocol::Pop3) return tls ? 995 : 110;
  return tls ? 993 : 143;
}

MailboxAccount ParseMailboxAccount(const MailboxAccountText& text) {
  MailboxAccount a;
  a.protocol = ParseMailProtocol(text.protocol).value_or(MailProtocol::Imap);
  HostAndPort server;
  try {
    server = ParseHostAndPort(text.server, std::string(ProtocolName(a.protocol)) + " server", 0);
    a.trust = ParseTlsTrust(text.trust);
  } catch (const MailError& e) {
    throw MailboxSettingsError(e.what());
  }
  a.host = server.host;
  a.security = ParseMailboxSecurity(text.security).value_or(DefaultMailboxSecurity(server.port));
  a.port = server.port != 0 ? server.port : DefaultMailboxPort(a.protocol, a.security);
  a.user = Trim(text.user);
  if (HoldsLineBreakOrNul(a.user))
    throw MailboxSettingsError("The mailbox user name holds a line break");
  a.folder = Trim(text.folder);
  if (a.folder.empty()) a.folder = "INBOX";
  if (HoldsLineBreakOrNul(a.folder))
    throw MailboxSettingsError("The mailbox folder holds a line break");
  return a;
}

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <string>

#include "core/settings.h"
#include "mail/encode.h"
#include "platform/socket.h"

namespace zorvik {

// Any failure of reading the mailbox. what() is a plain reason for the user ("the server
// said: NO [AUTHENTICATIONFAILED] Authentication failed."); kind() tells the owner what to do
// about it.
class MailboxError : public MailError {
 public:
  enum class Kind {
    Settings,    // the account cannot be used as it stands; nothing was sent
    Connection,  // no connection, a lost one, or no answer in time
    Tls,         // the handshake failed or the certificate did not pass
    Security,    // the server does not offer what the account's security needs
    Login,       // the server refused the user name or password
    Refused,     // the server refused a command (NO, BAD, -ERR)
    Protocol,    // the server's reply breaks the protocol, or outgrows a limit
    Busy,        // called while a call of the same client waits (a window message's handler)
  };
  MailboxError(Kind kind, const std::string& what) : MailError(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

enum class MailProtocol { Imap, Pop3 };
// How the session is protected (core/settings.h); POP3's STLS is its STARTTLS.
using MailboxSecurity = Security;

// The mailbox to read, ready to use.
struct MailboxAccount {
  std::string host;  // without brackets
  int port = 143;
  MailProtocol protocol = MailProtocol::Imap;
  MailboxSecurity security = MailboxSecurity::StartTls;
  std::string user;  // empty: no login
  TlsTrust trust;
  std::string folder = "INBOX";  // IMAP only
};

// The account as the settings hold it, every field a text; empty fields take the defaults
// (so a designated initializer may leave any out).
struct MailboxAccountText {
  std::string server = {};    // host[:port], see ParseHostAndPort
  std::string protocol = {};  // imap (default) or pop3
  std::string security = {};  // none, starttls or tls; empty: tls on 993 and 995, else starttls
  std::string user = {};
  std::string trust = {};   // as SMTPTrust: empty, a PEM file, or "sha256:" and the digest
  std::string folder = {};  // default INBOX
};

// "imap" or "pop3" in any case, blanks around ignored; nullopt for an empty text. Throws
// MailboxError (Settings) for any other text.
std::optional<MailProtocol> ParseMailProtocol(const std::string& text);
// "none", "starttls" or "tls" in any case, blanks around ignored; nullopt for an empty text.
// Throws MailboxError (Settings) for any other text: a typing error must not quietly mean a
// plain connection.
std::optional<MailboxSecurity> ParseMailboxSecurity(const std::string& text);
// What a port without a stated security speaks: Tls on 993 and 995, else StartTls.
MailboxSecurity DefaultMailboxSecurity(int port);
// IMAP 143 and 993 (Tls), POP3 110 and 995 (Tls).
int DefaultMailboxPort(MailProtocol protocol, MailboxSecurity security);
// The whole account; throws MailboxError (Settings) naming the field that is wrong.
MailboxAccount ParseMailboxAccount(const MailboxAccountText& text);

const char* ProtocolName(MailProtocol protocol);  // "IMAP", "POP3"

// The text holds CR, LF or NUL: it cannot go into a command.
bool HoldsLineBreakOrNul(const std::string& text);
MailboxError MailboxSettingsError(const std::string& what);

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#pragma once
#include <optional>
#include <string>

namespace zorvik {

// How a session with a mail server is protected. None: plain text (and no login); StartTls:
// plain until the server's STARTTLS, TLS from then on; Tls: TLS from the first byte.
enum class Security { None, StartTls, Tls };

// A server as the user gave it ("host", "host:port", "[v6]:port", "[v6]" or a bare IPv6
// literal) with what it names, parsed once when the text is set (ParseServerAddress of
// mail/smtp.h): whoever connects, keys a password or follows the port reads host and port.
struct ServerAddress {
  std::string text;     // as given, blanks and all
  std::string host;     // without brackets; empty when the text names no server
  int port = 0;         // when host is set
  std::string problem;  // why the text names no server ("No SMTP server is set", ...)
  bool named() const { return !host.empty(); }
};

// An account at a mail server. The password is never here: a command of the user's gives it,
// or the secret store keeps it, or (with no secret store) the user types it once a run.
struct MailAccount {
  ServerAddress server;
  // None chosen: the file names none of the three (see securityWord); reading a file
  // without the key chooses the default of the server's port.
  std::optional<Security> security;
  // The file's word when it names no security: kept, and refused at the next send, until
  // another is chosen.
  std::string securityWord;
  std::string user;   // empty: no login
  std::string trust;  // empty: the system's CAs; "sha256:" and a pin; else a PEM file of CAs
  // The program and its arguments, split at blanks, whose first line is the password
  // (posix/command.h); empty: the secret store.
  std::string passwordCommand;
  // The port the server named when the security last followed it (FollowServer of
  // app/settings.h): a new port takes the security along only from that port's default.
  int followedPort = 25;
};

// The mailbox the gateways' replies are read from, [Mailbox] of the file. Kept as the file
// says it: ParseMailboxAccount (mail/mailbox.h) reads it, with the defaults of what is empty,
// whenever the mailbox is to be read. The password is never here (see MailAccount).
struct MailboxSettings {
  std::string server;           // Server, host[:port]; empty: no mailbox is read
  std::string protocol;         // Protocol: imap (default) or pop3
  std::string security;         // Security: none, starttls, tls; empty: the port's default
  std::string user;             // User
  std::string trust;            // Trust, as the SMTP account's
  std::string folder;           // Folder (IMAP); empty: INBOX
  std::string passwordCommand;  // PasswordCommand: a program that prints the password
  int check = 5;                // Check: minutes between checks where the server has no IDLE
  std::string from;             // From: more senders whose mails are replies, comma separated
};

// The chosen server ("ByMail" gateway) of each role; empty: its role list has none.
struct ServerSelection {
  std::string pages, binary, ftp;
};

// Every setting of the program, as ZORVIK.INI stores it (app/settings.h reads and writes
// it): the choices of every page of the settings window and the counters kept with them.
struct Settings {
  // My Details.
  std::string address;      // [General] Email: where the gateways return files and pages
  MailAccount smtp;         // [Servers] SMTP, SMTPSecurity, SMTPUser, SMTPTrust, PasswordCommand
  MailboxSettings mailbox;  // [Mailbox]
  // Servers: [Servers] HTTPPages, HTTPBinary, FTP (chosen at start-up, stored by OK).
  ServerSelection gateways;
  // General and Queued Requests, [General]. The two choices keep what the file says within
  // their range: -1 chooses nothing.
  int enabled = 0;             // Enabled: 0 "Yes", 1 "No"
  int confirm = 2;             // Confirm, asked for: 0 every request, 1 ZIP and EXE only, 2 none
  bool checkHistory = true;    // CheckHistory: "Don't repeat requests"
  bool queueOnFailure = true;  // key chkOnFailure
  bool queueWhenOff = false;   // key chkNotEnabled: queued while Enabled is No
  bool neverQueue = false;     // key chkNever
  // chkSendByItself: the queue tries to send itself while it holds requests.
  bool sendQueueByItself = true;
  // Preferences, [General].
  int binaryFormat = 1;  // prefBinaryFormat: 0 UUencoded, 1 MIME, 2 Btoa
  bool chunks = false;   // Chunks: binary files split into several mails
  int chunkSize = 60;    // ChunkSize, in kilobytes
  // DownloadFolder: where received files are saved; empty: the program's choice
  // (app/downloads.h).
  std::string downloadFolder;
  // chkNotifications: "Tell me with desktop notifications".
  bool desktopNotifications = true;
  // Kept by the program, [General].
  int requestCount = 0;       // RequestCount: requests mailed (stored by OK)
  int tipNumber = 0;          // TipNumber: the tip shown last
  bool tipEnabled = true;     // TipEnabled
  int newsLetterRequest = 0;  // NewsLetterRequest: 0 not asked, 1 declined, 2 wanted, 3 sent
};

}  // namespace zorvik

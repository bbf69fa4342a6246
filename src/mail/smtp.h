// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "mail/encode.h"
#include "platform/socket.h"

namespace zorvik {

class Clock;
class Message;

// Any failure of connect or send: resolution, refused or lost connection, time-out, an error
// reply, or a message that cannot be sent safely.
class SmtpError : public MailError {
 public:
  // Whether the same mail may go through when tried again later: the server or the way to it
  // was away (no connection, a time-out, a handshake that did not finish, a 4xx reply), or it
  // said no for good (a 5xx reply, a refused login, settings it cannot use).
  enum class Kind { Permanent, Transient };
  explicit SmtpError(const std::string& what, Kind kind = Kind::Permanent)
      : MailError(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Where to connect: "host", "host:port", "[v6]:port", "[v6]" or a bare IPv6 literal.
struct SmtpServer {
  std::string host;  // without brackets
  int port = 25;
};
// Throws SmtpError for an empty text, a bad port or a host holding blanks or control characters.
SmtpServer ParseSmtpServer(const std::string& text);
// The same, once, into the value a settings field keeps: the host and port, or the
// SmtpError's text as the problem. Never throws.
ServerAddress ParseServerAddress(const std::string& text);
// Where a parsed server text says to connect; throws SmtpError with the reason when it names
// no server.
SmtpServer EndpointOf(const ServerAddress& address);

// How the session is protected (core/settings.h).
using SmtpSecurity = Security;
// What a port without a stated security speaks: Tls on 465, StartTls on 587, else None.
SmtpSecurity DefaultSecurity(int port);
// "none", "starttls" or "tls" in any case, blanks around ignored; nullopt for an empty text
// (take DefaultSecurity then). Throws SmtpError for any other text: a typing error must not
// quietly mean a plain connection.
std::optional<SmtpSecurity> ParseSmtpSecurity(const std::string& text);
// What the server's certificate is checked against: empty for the system's CAs, "sha256:"
// and the leaf certificate's digest for a pin (64 hex digits in any case, colons between
// the bytes allowed), anything else the path of a PEM file of CAs. Blanks around are
// ignored. Throws SmtpError for a pin that is no SHA-256 digest.
TlsTrust ParseSmtpTrust(const std::string& text);

// The SMTP component (smtp): a protocol state machine over the Socket port. Connect and
// Send block, letting window messages run while they wait, fire the events in order and
// throw SmtpError on any failure.
class SmtpClient {
 public:
  // The clock dates the mail and the transcript.
  SmtpClient(Socket& socket, const Clock& clock);
  // Writes the transcript over LogFile (when set); never throws.
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  ServerAddress Server;  // where to connect, see ParseServerAddress
  // Seconds for each wait on the network: the connection, each write, and each reply as a
  // whole, however many lines it comes in. Connect and Send are each given at most
  // SessionLimitSeconds in all (with the size of the encoded mail, for Send), so that a server
  // that answers every step just in time still cannot hold a send for long.
  int TimeOut = 120;
  zorvik::Message* Message = nullptr;  // what Send sends; the caller owns it
  std::string LogFile;                 // transcript file, replaced by WriteTranscript
  // Anything but None (or a User) makes the session EHLO, and nothing of the mail and no
  // credential goes out before the connection is encrypted and its certificate checked
  // against Trust for the host of Server.
  SmtpSecurity Security = SmtpSecurity::None;
  std::string User;      // empty: no login; else AUTH PLAIN or LOGIN, only on TLS
  std::string Password;  // never written to the transcript
  TlsTrust Trust;

  std::function<void()> OnOpen;
  std::function<void()> OnPrepare;
  std::function<void()> OnSending;
  std::function<void(int percent)> OnProgress;
  std::function<void()> OnMailSent;
  std::function<void()> OnClosing;
  std::function<void()> OnClosed;

  // Nothing when connected; else OnOpen, resolve and connect, read the greeting, HELO
  // (EHLO, TLS and the login as Security and User ask).
  // On failure the connection is dropped (no closing events: it never opened) and
  // SmtpError is thrown.
  void Connect();
  // Connects when needed, then OnPrepare, encode, OnSending, MAIL FROM (only when the message
  // has a sender), RCPT TO for every
  // To, Cc and Bcc address, DATA, the text (OnProgress), ".", OnMailSent once accepted,
  // and always the disconnect. Throws (after the disconnect) when the mail was not accepted:
  // SmtpError, or what an event handler threw. Once the server has accepted the mail,
  // nothing raises any more: failures of OnMailSent, QUIT, the close or the closing events
  // are written to the transcript only.
  void Send();
  // QUIT, OnClosing, close, OnClosed; nothing when not connected. Failures of QUIT are
  // written to the transcript only. Refused (SmtpError) while Busy().
  void Disconnect();
  bool Connected() const { return connected_; }
  // Connect or Send is running (a window message handled meanwhile must not start another).
  bool Busy() const { return busy_; }
  // The Message-ID (without brackets) of the mail Send last handed to the server.
  const std::string& LastMessageId() const { return lastMessageId_; }

  // The commands and replies of every connection so far, the message text left out.
  std::string Transcript() const;
  // How many lines the transcript has taken in this run (it grows with every one), so a caller
  // can tell that there is something new to write without building the text.
  std::size_t TranscriptLinesNoted() const { return transcriptNoted_; }
  // Replaces LogFile with the transcript, atomically. False (and *error) on failure.
  bool WriteTranscript(std::string* error = nullptr) const;

  // The most Connect (mailBytes 0) or Send of a mail of mailBytes may take: five of TimeOut
  // for the commands and their replies, and a second for every kMinBytesPerSecond of the
  // text, a rate even a slow radio or satellite link keeps. 10 minutes and 4 seconds for a
  // request mail of a kilobyte with the default TimeOut.
  static constexpr int kSessionTimeOuts = 5;
  static constexpr std::size_t kMinBytesPerSecond = 256;
  double SessionLimitSeconds(std::size_t mailBytes) const;

 private:
  struct Reply {
    int code = 0;
    std::string text;                // the last line
    std::vector<std::string> lines;  // every line, each without its code and separator
  };
  struct Capabilities {
    bool startTls = false;
    bool auth = false;               // an AUTH line was there
    std::vector<std::string> mechs;  // upper case, in the server's order
  };
  void OpenConnection();
  // EHLO, or HELO when the server knows no EHLO and mayFallBack; the extensions offered.
  Capabilities Hello(bool mayFallBack);
  void StartTls(const std::string& host);
  void Login(const Capabilities& caps);
  // Throws unless the connection is encrypted, when Security or User asks for it.
  void RequireEncryption() const;
  // QUIT, OnClosing, close, OnClosed. loggedOnly: a failing event handler is written to the
  // transcript instead of being raised.
  void CloseConnection(bool loggedOnly);
  void FireLogged(const std::function<void()>& event, const char* name) noexcept;
  void Quit() noexcept;
  Reply ReadReply();
  Reply Command(const std::string& line, const std::string& shown);
  Reply Command(const std::string& line) { return Command(line, line); }
  // Hands bytes to the network within the time-out and the session's end.
  void Write(const std::string& bytes);
  void Expect2xx(const Reply& r, const std::string& what);
  // The text, dot-stuffed, and the end of the data; OnProgress after each piece.
  void SendText(const std::string& text);
  void Note(const std::string& line);
  void Fire(const std::function<void()>& event) const;
  // TimeOut, within [1 s, a day].
  int TimeOutSeconds() const;
  // The milliseconds the next wait may take: until the end of the wait that began at
  // waitEnd - TimeOut (the whole reply's), or the session's end when that comes first.
  // Throws SmtpError (and the session is broken) when nothing is left.
  int WaitMs(double waitEnd);
  int WaitMs();
  // The error for a wait that ran out at waitEnd (or at the session's end before it).
  SmtpError TimedOut(double waitEnd, const std::string& what);
  // Connect and Send run under the session's limit; a session inside another keeps the
  // outer one's end.
  class SessionClock;

  Socket& socket_;
  const Clock& clock_;
  bool connected_ = false;
  bool busy_ = false;
  std::string lastMessageId_;
  bool broken_ = false;      // a socket failure or a garbled reply: the session cannot go on
  double sessionEnd_ = 0;    // monotonic seconds; 0 outside Connect and Send
  double sessionLimit_ = 0;  // what the running session is given, for the error
  std::vector<std::string> transcript_;
  std::size_t transcriptBytes_ = 0;
  std::size_t transcriptNoted_ = 0;
};

}  // namespace zorvik

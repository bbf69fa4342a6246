// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "mail/mailbox.h"
#include "platform/socket.h"

namespace zorvik {

class Clock;

// The connection under the IMAP and POP3 clients: connect and TLS over the Socket port, the
// time and size limits of each reply, and the transcript. Every failure is a MailboxError;
// after one of the connection or of a reply (Broken()) no further command may be sent.
//
// A reply must be complete within TimeOut seconds of its command, plus one second for every
// kGraceBytes it has brought (a large mail at a fair pace is never cut off, a trickle is),
// and bring at most the bytes BeginReply allows: a hostile server can make neither the wait
// nor the memory grow without end.
class MailConnection {
 public:
  static constexpr std::size_t kGraceBytes = std::size_t{64} << 10;
  static constexpr std::size_t kChunk = std::size_t{64} << 10;  // the pieces of a counted read
  static constexpr std::size_t kDefaultReplyBytes = std::size_t{64} << 20;

  MailConnection(Socket& socket, const Clock& clock);
  ~MailConnection();
  MailConnection(const MailConnection&) = delete;
  MailConnection& operator=(const MailConnection&) = delete;

  int TimeOut = 120;  // seconds for a reply

  // Resolves and connects (closing an open connection first), then TLS at once when tls.
  // Names the server "host:port" in its errors.
  void Open(const std::string& host, int port, bool tls, const TlsTrust& trust);
  // Refuses, before anything is connected, an account with no server ("No PROTOCOL server
  // is set") or whose login would go over a connection that is not to be encrypted.
  static void CheckAccount(const MailboxAccount& account, const char* protocol);
  void Open(const MailboxAccount& account) {
    Open(account.host, account.port, account.security == MailboxSecurity::Tls, account.trust);
  }
  // The handshake on the open connection, against the trust Open was given; what the
  // server sent before it is dropped.
  void StartTls();
  bool Encrypted() const { return IsOpen() && socket_.encrypted(); }
  // Fails (Kind::Security) unless the connection is encrypted, where the account asks for
  // security or a login.
  void RequireEncryption(const MailboxAccount& account);
  // This connection is open (another over the same socket is not).
  bool IsOpen() const { return open_ && socket_.isOpen(); }
  bool Broken() const { return broken_; }
  // Drops the connection; never throws.
  void Close() noexcept;
  const std::string& Where() const { return where_; }
  double Now() const;  // monotonic seconds of the clock

  // The command line (CR LF added); the transcript shows shown instead ("" for nothing).
  // Its reply's clock and byte count start: it may bring at most maxReplyBytes.
  void Send(const std::string& line, const std::string& shown,
            std::size_t maxReplyBytes = kDefaultReplyBytes);
  void Send(const std::string& line) { Send(line, line); }
  // The next line of the reply, without its line end.
  std::string ReadLine(std::size_t maxLength);
  // Count bytes of the reply, in pieces of at most kChunk, each handed to sink as it comes.
  void ReadBytes(std::size_t count, const std::function<void(std::string_view)>& sink);
  // Waits at most waitMs for the first line of a reply nobody asked for (IMAP IDLE); false
  // when none came in that time. The reply's clock starts with the line.
  bool WaitLine(int waitMs, std::size_t maxLength, std::string& line);
  // The session cannot go on (the reply broke the protocol, the server leaves, or does not
  // offer what security needs): the connection is of no further use.
  [[noreturn]] void Fail(MailboxError::Kind kind, const std::string& why);
  [[noreturn]] void Garbled(const std::string& why) { Fail(MailboxError::Kind::Protocol, why); }

  // The transcript: "> " commands, "< " replies, "! " failures, "--- " the connection's
  // moments; never a password (Send's shown) nor mail (the readers note only its size).
  void Note(const std::string& line);
  std::string Transcript() const;
  std::size_t TranscriptLinesNoted() const { return noted_; }

 private:
  [[noreturn]] void Failed(const SocketError& e);
  int WaitMs();
  void BeginReply(std::size_t maxBytes = kDefaultReplyBytes);
  void Count(std::size_t bytes);

  Socket& socket_;
  const Clock& clock_;
  std::string host_;
  TlsTrust trust_;
  std::string where_;
  bool open_ = false;
  bool broken_ = false;
  double deadline_ = 0;  // monotonic seconds, before the grace
  std::size_t replyBytes_ = 0;
  std::size_t maxReplyBytes_ = kDefaultReplyBytes;
  std::deque<std::string> transcript_;  // the oldest go first beyond its cap
  std::size_t transcriptBytes_ = 0;
  std::size_t noted_ = 0;
};

}  // namespace zorvik

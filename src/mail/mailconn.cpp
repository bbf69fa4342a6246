// SPDX-License-Identifier: MIT
#include "mail/mailconn.h"

#include <algorithm>

#include "mail/endpoint.h"
#include "platform/application.h"

namespace zorvik {

namespace {

constexpr std::size_t kMaxTranscript = 1 << 20;  // older lines go first beyond this

std::string Seconds(int seconds) { return std::to_string(seconds) + " s"; }

}  // namespace

MailConnection::MailConnection(Socket& socket, const Clock& clock)
    : socket_(socket), clock_(clock) {}

MailConnection::~MailConnection() { Close(); }

double MailConnection::Now() const { return clock_.monotonicSeconds(); }

// Each line is counted with the two bytes of the CR LF that Transcript() adds, so the cap holds
// for the text as it is given out. The newest line stays even when it alone exceeds the cap.
// noted_ does not fall when old lines go, so it can exceed the number of lines held.
void MailConnection::Note(const std::string& line) {
  transcript_.push_back(PrintableText(line));
  transcriptBytes_ += transcript_.back().size() + 2;
  ++noted_;
  while (transcriptBytes_ > kMaxTranscript && transcript_.size() > 1) {
    transcriptBytes_ -= transcript_.front().size() + 2;
    transcript_.pop_front();
  }
}

std::string MailConnection::Transcript() const {
  std::string out;
  for (const auto& line : transcript_) out += line + "\r\n";
  return out;
}

// Gives the milliseconds the next socket call may take, worked out afresh before each one, so many
// short reads share one deadline. With TimeOut 120 and 10 MiB counted so far, the grace is 160 s
// and the reply may run 280 s from BeginReply.
int MailConnection::WaitMs() {
  // TimeOut is a public field: zero or a negative value counts as one second here.
  const int most = std::clamp(TimeOut, 1, kSecondsPerDay);
  const double grace = static_cast<double>(replyBytes_) / static_cast<double>(kGraceBytes);
  const double left = deadline_ + grace - clock_.monotonicSeconds();
  if (left <= 0) {
    broken_ = true;
    Note("! no answer in time");
    throw MailboxError(MailboxError::Kind::Connection,
                       "no answer from the server within " + Seconds(most));
  }
  // One wait lasts at most TimeOut, however much grace has built up. A remainder under a
  // millisecond would round down to 0, hence the floor of 1.
  return std::max(1, static_cast<int>(std::min<double>(left, most) * 1000));
}

void MailConnection::BeginReply(std::size_t maxBytes) {
  deadline_ = clock_.monotonicSeconds() + std::clamp(TimeOut, 1, kSecondsPerDay);
  replyBytes_ = 0;
  maxReplyBytes_ = maxBytes;
}

// A reply of exactly maxReplyBytes_ still passes; one byte more breaks the connection.
void MailConnection::Count(std::size_t bytes) {
  replyBytes_ += bytes;
  if (replyBytes_ > maxReplyBytes_)
    Garbled("the server's reply is larger than " + std::to_string(maxReplyBytes_) + " bytes");
}

// Marks the connection broken but leaves the socket open; Close() or the next Open() closes it.
void MailConnection::Failed(const SocketError& e) {
  broken_ = true;
  Note(std::string("! ") + e.what());
  switch (e.kind()) {
    case SocketError::Kind::TimedOut:
      throw MailboxError(
          MailboxError::Kind::Connection,
          "no answer from the server within " + Seconds(std::clamp(TimeOut, 1, kSecondsPerDay)));
    case SocketError::Kind::Closed:
      throw MailboxError(MailboxError::Kind::Connection, "the server closed the connection");
    case SocketError::Kind::Tls:
      throw MailboxError(MailboxError::Kind::Tls,
                         std::string("the secure connection failed: ") + e.what());
    default:
      throw MailboxError(MailboxError::Kind::Connection,
                         std::string("the connection failed: ") + e.what());
  }
}

void MailConnection::Fail(MailboxError::Kind kind, const std::string& why) {
  broken_ = true;
  Note("! " + why);
  throw MailboxError(kind, why);
}

void MailConnection::Open(const std::string& host, int port, bool tls, const TlsTrust& trust) {
  Close();
  // Host and trust are kept because StartTls() may run much later, after commands in plain text.
  host_ = host;
  trust_ = trust;
  where_ = ServerPlace(host, port);
  broken_ = false;
  const EncodeOptions now = DatedOptions(clock_);
  Note("--- " + RfcDate(now.date, now.utcOffsetMinutes) + " connecting to " + where_);
  BeginReply();
  try {
    socket_.connectTo(host, port, WaitMs());
  } catch (const SocketError& e) {
    broken_ = true;
    Note(std::string("! ") + e.what());
    // Close() would do nothing here, since open_ is still false, so the socket is closed directly.
    socket_.close();
    const int most = std::clamp(TimeOut, 1, kSecondsPerDay);
    switch (e.kind()) {
      case SocketError::Kind::HostNotFound:
        throw MailboxError(MailboxError::Kind::Connection, where_ + ": host not found");
      case SocketError::Kind::Refused:
        throw MailboxError(MailboxError::Kind::Connection, where_ + ": connection refused");
      case SocketError::Kind::TimedOut:
        throw MailboxError(MailboxError::Kind::Connection,
                           where_ + ": no connection within " + Seconds(most));
      default:
        throw MailboxError(MailboxError::Kind::Connection, where_ + ": " + e.what());
    }
  }
  open_ = true;
  if (tls) StartTls();
}

void MailConnection::StartTls() {
  // The handshake gets a full time limit of its own, not what connecting left over.
  BeginReply();
  try {
    socket_.startTls(host_, trust_, WaitMs());
  } catch (const SocketError& e) {
    broken_ = true;
    Note(std::string("! ") + e.what());
    // Unlike Failed(), this closes at once, so nothing can follow in plain text after a failed
    // handshake.
    Close();
    throw MailboxError(MailboxError::Kind::Tls,
                       where_ + ": the secure connection failed: " + e.what());
  }
  Note("--- TLS started");
}

// The open_ check makes repeated calls harmless and keeps the destructor from closing a socket
// that another connection has since opened.
void MailConnection::Close() noexcept {
  if (!open_) return;
  open_ = false;
  socket_.close();
  Note("--- connection closed");
}

void MailConnection::Send(const std::string& line, const std::string& shown,
                          std::size_t maxReplyBytes) {
  if (broken_) throw MailboxError(MailboxError::Kind::Connection, "the connection is broken");
  if (!shown.empty()) Note("> " + shown);
  // Started before the write, so time spent sending the command counts against its reply.
  BeginReply(maxReplyBytes);
  try {
    socket_.write(line + "\r\n", WaitMs());
  } catch (const SocketError& e) {
    Failed(e);
  }
}

std::string MailConnection::ReadLine(std::size_t maxLength) {
  std::string line;
  try {
    line = socket_.readLine(WaitMs(), maxLength);
  } catch (const SocketError& e) {
    Failed(e);
  }
  // The removed line end is counted too, so even an endless run of empty lines reaches the limit.
  Count(line.size() + 2);
  return line;
}

// A count of 150,000 is read as 65,536, 65,536 and 18,928 bytes. Counting a piece first also adds
// its grace before WaitMs() is asked.
void MailConnection::ReadBytes(std::size_t count,
                               const std::function<void(std::string_view)>& sink) {
  while (count > 0) {
    const std::size_t piece = std::min(count, kChunk);
    Count(piece);  // before the bytes are held
    std::string bytes;
    try {
      bytes = socket_.readBytes(piece, WaitMs());
    } catch (const SocketError& e) {
      Failed(e);
    }
    // The sink is given whole pieces only; a short one ends the session before it is passed on.
    if (bytes.size() != piece) Garbled("the connection gave fewer bytes than asked for");
    count -= piece;
    sink(bytes);
  }
}

bool MailConnection::WaitLine(int waitMs, std::size_t maxLength, std::string& line) {
  if (broken_) throw MailboxError(MailboxError::Kind::Connection, "the connection is broken");
  try {
    // No command's deadline applies here, so the caller's waitMs is used instead of WaitMs().
    line = socket_.readLine(std::max(1, waitMs), maxLength);
  } catch (const SocketError& e) {
    // Silence is no failure here: the connection stays usable and nothing is noted.
    if (e.kind() == SocketError::Kind::TimedOut) return false;
    Failed(e);
  }
  // Must come before Count(), as it sets the byte count back to zero.
  BeginReply();
  Count(line.size() + 2);
  return true;
}

void MailConnection::CheckAccount(const MailboxAccount& account, const char* protocol) {
  if (account.host.empty()) {
    std::string what = "No ";
    what += protocol;
    what += " server is set";
    throw MailboxSettingsError(what);
  }
  // Refused before connecting: nothing of the login may reach a server that cannot keep it.
  if (!account.user.empty() && account.security == MailboxSecurity::None)
    throw MailboxSettingsError(
        "A login needs an encrypted connection (mailbox security starttls or tls)");
}

// Looks at the socket's actual state, not at what the account asked for, so it belongs after the
// handshake and before the login. Only an account with neither security nor a user passes
// unencrypted.
void MailConnection::RequireEncryption(const MailboxAccount& account) {
  if (account.security == MailboxSecurity::None && account.user.empty()) return;
  if (!Encrypted())
    Fail(MailboxError::Kind::Security, "the connection to the server is not encrypted");
}

}  // namespace zorvik

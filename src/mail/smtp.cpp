// SPDX-License-Identifier: MIT
#include "mail/smtp.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "mail/endpoint.h"
#include "mail/message.h"
#include "platform/application.h"
#include "platform/socket.h"
#include "text/ascii.h"
#include "text/base64.h"
#include "text/fileutil.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// A 4xx reply says "not now"; any other refusal is for good.
SmtpError::Kind ReplyKind(int code) {
  return code >= 400 && code < 500 ? SmtpError::Kind::Transient : SmtpError::Kind::Permanent;
}

// Reads the SMTP settings and runs a mail session over a Socket: connect, TLS where asked for,
// greeting, login, one message, close. Command writes a line and has ReadReply fetch the answer; a
// failed read or write sets broken_, which makes Quit leave out its command. Send opens the
// connection itself unless Connect has done so, and closes it after the mail, whether that went
// out or failed. busy_ keeps event handlers from starting a second mail inside the first. Note
// records the steps in a bounded transcript, with asterisks in place of the credentials sent.
constexpr std::size_t kMaxReplyLine = 4096;
// A reply that still goes on after this many lines is an error, so a server that never ends one
// cannot keep ReadReply in its loop.
constexpr int kMaxReplyLines = 100;
constexpr std::size_t kChunk = 8192;
constexpr std::size_t kMaxTranscript = 1 << 20;  // older lines go first beyond this

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The name for HELO: the host name when it is one, else a name every server takes.
std::string HeloName(const std::string& local) {
  // IsHostName refuses an empty name, so front() has a character to look at.
  if (IsHostName(local) && local.front() != '.' && local.front() != '-') return local;
  return "localhost";
}

// Replaces one byte by one, so the length stays. Without this a line break in a server's answer
// would start a line of its own in the transcript or in an error message. Tabs and bytes from 128
// up are kept.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 32 && u != '\t') || u == 127) c = '?';
  }
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    // After the last word find_first_of gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

bool HasLineBreakOrNul(const std::string& text) {
  // The length is given because a plain literal would end at its NUL, and NUL would then not be
  // searched for.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Clears the flag however the call ends.
class BusyGuard {
 public:
  // Does not look at the flag's old value: callers must test it first, or an inner guard would
  // clear the flag while the outer call still runs.
  explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyGuard() { flag_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

SmtpServer ParseSmtpServer(const std::string& text) {
  try {
    const HostAndPort a = ParseHostAndPort(text, "SMTP server", 25);
    return {a.host, a.port};
  } catch (const MailError& e) {
    throw SmtpError(e.what());
  }
}

ServerAddress ParseServerAddress(const std::string& text) {
  ServerAddress a;
  a.text = text;
  try {
    const SmtpServer s = ParseSmtpServer(text);
    a.host = s.host;
    a.port = s.port;
  } catch (const SmtpError& e) {
    a.problem = e.what();
  }
  return a;
}

SmtpServer EndpointOf(const ServerAddress& address) {
  if (!address.named())
    throw SmtpError(address.problem.empty() ? "No SMTP server is set" : address.problem);
  return {address.host, address.port};
}

// On 465 TLS starts with the connection; on 587, the submission port, the session starts in clear
// and is upgraded. Any other port gives None.
SmtpSecurity DefaultSecurity(int port) {
  if (port == 465) return SmtpSecurity::Tls;
  if (port == 587) return SmtpSecurity::StartTls;
  return SmtpSecurity::None;
}

std::optional<SmtpSecurity> ParseSmtpSecurity(const std::string& text) {
  const std::string t = UpperCase(Trim(text));
  if (t.empty()) return std::nullopt;
  if (t == "NONE") return SmtpSecurity::None;
  if (t == "STARTTLS") return SmtpSecurity::StartTls;
  if (t == "TLS") return SmtpSecurity::Tls;
  throw SmtpError("Unknown SMTP security \"" + Printable(Trim(text)) +
                  "\" (none, starttls or tls)");
}

TlsTrust ParseSmtpTrust(const std::string& text) {
  try {
    return ParseTlsTrust(text);
  } catch (const MailError& e) {
    throw SmtpError(e.what());
  }
}

SmtpClient::SmtpClient(Socket& socket, const Clock& clock) : socket_(socket), clock_(clock) {}

// No exception may leave a destructor. The two steps are guarded apart, so a failed close does not
// stop the transcript from being written, and it is written second so that it holds the lines of
// the close.
SmtpClient::~SmtpClient() {
  try {
    if (connected_ && !busy_) CloseConnection(true);
  } catch (...) {
  }
  try {
    WriteTranscript();
  } catch (...) {
  }
}

class SmtpClient::SessionClock {
 public:
  explicit SessionClock(SmtpClient& client) : client_(client), outer_(client.sessionEnd_ != 0) {
    if (outer_) return;
    client_.sessionLimit_ = client_.SessionLimitSeconds(0);
    client_.sessionEnd_ = client_.clock_.monotonicSeconds() + client_.sessionLimit_;
  }
  ~SessionClock() {
    if (!outer_) client_.sessionEnd_ = 0;
  }
  SessionClock(const SessionClock&) = delete;
  SessionClock& operator=(const SessionClock&) = delete;
  // The text is known now: its share of the time is added.
  void addMail(std::size_t bytes) {
    if (outer_) return;
    const double more = client_.SessionLimitSeconds(bytes) - client_.SessionLimitSeconds(0);
    client_.sessionLimit_ += more;
    client_.sessionEnd_ += more;
  }

 private:
  SmtpClient& client_;
  bool outer_;
};

int SmtpClient::TimeOutSeconds() const {
  return TimeOut < 1 ? 1 : TimeOut > kSecondsPerDay ? kSecondsPerDay : TimeOut;
}

double SmtpClient::SessionLimitSeconds(std::size_t mailBytes) const {
  const std::size_t textSeconds = mailBytes / kMinBytesPerSecond;  // whole seconds
  return kSessionTimeOuts * static_cast<double>(TimeOutSeconds()) +
         static_cast<double>(textSeconds);
}

int SmtpClient::WaitMs(double waitEnd) {
  const double end = sessionEnd_ != 0 && sessionEnd_ < waitEnd ? sessionEnd_ : waitEnd;
  const double left = end - clock_.monotonicSeconds();
  if (left <= 0) {
    broken_ = true;  // a reply may still be on its way: nothing more can be said
    throw TimedOut(waitEnd, "");
  }
  const double ms = std::ceil(left * 1000);
  const int most = TimeOutSeconds() * 1000;
  return ms < most ? static_cast<int>(ms) : most;
}

int SmtpClient::WaitMs() { return WaitMs(clock_.monotonicSeconds() + TimeOutSeconds()); }

SmtpError SmtpClient::TimedOut(double waitEnd, const std::string& what) {
  if (sessionEnd_ != 0 && sessionEnd_ <= waitEnd) {
    Note("! the session ran out of time");
    return SmtpError("The SMTP server took longer than the " +
                         std::to_string(static_cast<long long>(std::ceil(sessionLimit_))) +
                         " seconds this mail is given",
                     SmtpError::Kind::Transient);
  }
  return SmtpError(what.empty() ? "No answer from the SMTP server within " +
                                      std::to_string(TimeOutSeconds()) + " seconds"
                                : what,
                   SmtpError::Kind::Transient);
}

void SmtpClient::Note(const std::string& line) {
  transcript_.push_back(Printable(line));
  // The 2 is for the CR LF that Transcript adds to each line; the same sum is taken off when a
  // line is dropped.
  transcriptBytes_ += transcript_.back().size() + 2;
  ++transcriptNoted_;
  std::size_t drop = 0;
  // The newest line stays even if it alone is over the limit.
  while (transcriptBytes_ > kMaxTranscript && drop + 1 < transcript_.size()) {
    transcriptBytes_ -= transcript_[drop].size() + 2;
    ++drop;
  }
  if (drop > 0)
    transcript_.erase(transcript_.begin(), transcript_.begin() + static_cast<long>(drop));
}

std::string SmtpClient::Transcript() const {
  std::string out;
  for (const auto& line : transcript_) out += line + "\r\n";
  return out;
}

bool SmtpClient::WriteTranscript(std::string* error) const {
  if (LogFile.empty()) return true;
  return WriteFileAtomic(LogFile, Transcript(), error);
}

void SmtpClient::Fire(const std::function<void()>& event) const {
  // Calling an empty std::function would throw. What a handler throws passes on to the caller.
  if (event) event();
}

SmtpClient::Reply SmtpClient::ReadReply() {
  Reply r;
  // The whole reply within the time-out: a line now and then must not keep it going.
  const double replyEnd = clock_.monotonicSeconds() + TimeOutSeconds();
  for (int n = 0; n < kMaxReplyLines; ++n) {
    std::string line;
    try {
      line = socket_.readLine(WaitMs(replyEnd), kMaxReplyLine);
    } catch (const SocketError& e) {
      broken_ = true;
      Note(std::string("! ") + e.what());
      if (e.kind() == SocketError::Kind::TimedOut) throw TimedOut(replyEnd, "");
      throw SmtpError(std::string("The connection to the SMTP server failed: ") + e.what(),
                      SmtpError::Kind::Transient);
    }
    Note("< " + line);
    const bool coded = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) &&
                       IsDigit(line[2]) && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!coded) {
      broken_ = true;
      throw SmtpError("The SMTP server sent a line that is no reply: \"" +
                      Printable(line.substr(0, 80)) + "\"");
    }
    r.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    r.text = line;
    r.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
    if (line.size() == 3 || line[3] == ' ') return r;
  }
  broken_ = true;
  throw SmtpError("The SMTP server's reply does not end");
}

SmtpClient::Reply SmtpClient::Command(const std::string& line, const std::string& shown) {
  Note("> " + shown);
  Write(line + "\r\n");
  return ReadReply();
}

void SmtpClient::Write(const std::string& bytes) {
  const double writeEnd = clock_.monotonicSeconds() + TimeOutSeconds();
  try {
    socket_.write(bytes, WaitMs(writeEnd));
  } catch (const SocketError& e) {
    broken_ = true;
    Note(std::string("! ") + e.what());
    const std::string failed = std::string("The connection to the SMTP server failed: ") + e.what();
    if (e.kind() == SocketError::Kind::TimedOut) throw TimedOut(writeEnd, failed);
    throw SmtpError(failed, SmtpError::Kind::Transient);
  }
}

void SmtpClient::Expect2xx(const Reply& r, const std::string& what) {
  if (r.code >= 200 && r.code < 300) return;
  throw SmtpError("The SMTP server refused " + what + ": " + Printable(r.text), ReplyKind(r.code));
}

void SmtpClient::OpenConnection() {
  Fire(OnOpen);
  // A text that names no server fails here, after the open event, as one that cannot connect.
  const SmtpServer server = EndpointOf(Server);
  // Refused before connecting: nothing of them may reach a server that cannot keep them.
  if (!User.empty() && Security == SmtpSecurity::None)
    throw SmtpError("A user name needs an encrypted connection (SMTP security starttls or tls)");
  if (HasLineBreakOrNul(User) || HasLineBreakOrNul(Password))
    throw SmtpError("The SMTP user name or password holds a line break");
  const EncodeOptions now = DatedOptions(clock_);
  const std::string where =
      (server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host) + ":" +
      std::to_string(server.port);
  Note("--- " + RfcDate(now.date, now.utcOffsetMinutes) + " connecting to " + where);
  broken_ = false;
  const double connectEnd = clock_.monotonicSeconds() + TimeOutSeconds();
  try {
    socket_.connectTo(server.host, server.port, WaitMs(connectEnd));
  } catch (const SocketError& e) {
    Note(std::string("! ") + e.what());
    socket_.close();
    switch (e.kind()) {
      case SocketError::Kind::HostNotFound:
        throw SmtpError("SMTP server " + server.host + " not found", SmtpError::Kind::Transient);
      case SocketError::Kind::TimedOut:
        throw TimedOut(connectEnd, "No connection to the SMTP server " + where + " within " +
                                       std::to_string(TimeOutSeconds()) + " seconds");
      default:
        throw SmtpError("Could not connect to the SMTP server " + where + ": " + e.what(),
                        SmtpError::Kind::Transient);
    }
  }
  try {
    if (Security == SmtpSecurity::Tls) StartTls(server.host);
    Expect2xx(ReadReply(), "the connection");
    if (Security == SmtpSecurity::None && User.empty()) {
      Expect2xx(Command("HELO " + HeloName(socket_.localHostName())), "HELO");
    } else {
      // The extensions matter only for STARTTLS and the login; without either, a server
      // that knows no EHLO is greeted the old way (inside TLS already, when Tls).
      Capabilities caps = Hello(Security != SmtpSecurity::StartTls && User.empty());
      if (Security == SmtpSecurity::StartTls) {
        if (!caps.startTls) throw SmtpError("The SMTP server does not offer STARTTLS");
        const Reply r = Command("STARTTLS");
        if (r.code != 220)
          throw SmtpError("The SMTP server refused STARTTLS: " + Printable(r.text),
                          ReplyKind(r.code));
        StartTls(server.host);
        caps = Hello(User.empty());  // what was offered in clear may have been forged
      }
      RequireEncryption();
      if (!User.empty()) Login(caps);
    }
  } catch (...) {
    Quit();
    socket_.close();
    Note("--- connection closed");
    throw;
  }
  connected_ = true;
}

SmtpClient::Capabilities SmtpClient::Hello(bool mayFallBack) {
  const std::string name = HeloName(socket_.localHostName());
  const Reply r = Command("EHLO " + name);
  Capabilities caps;
  if ((r.code == 500 || r.code == 502) && mayFallBack) {
    Expect2xx(Command("HELO " + name), "HELO");
    return caps;
  }
  Expect2xx(r, "EHLO");
  for (std::size_t i = 1; i < r.lines.size(); ++i) {  // the first line names the server
    std::vector<std::string> words = Words(UpperCase(r.lines[i]));
    if (words.empty()) continue;
    if (words[0] == "STARTTLS") caps.startTls = true;
    std::vector<std::string> mechs;
    if (words[0] == "AUTH") {
      mechs.assign(words.begin() + 1, words.end());
    } else if (words[0].rfind("AUTH=", 0) == 0) {  // the form of old servers
      words[0].erase(0, 5);
      mechs = words;
    } else {
      continue;
    }
    caps.auth = true;
    for (const auto& m : mechs) {
      if (!m.empty() && std::find(caps.mechs.begin(), caps.mechs.end(), m) == caps.mechs.end())
        caps.mechs.push_back(m);
    }
  }
  return caps;
}

void SmtpClient::StartTls(const std::string& host) {
  try {
    socket_.startTls(host, Trust, WaitMs());
  } catch (const SocketError& e) {
    broken_ = true;  // no QUIT in clear over a handshake gone wrong
    Note(std::string("! ") + e.what());
    // The socket does not tell a handshake cut short from a certificate refused; both are
    // tried again, the second at no more cost than a try every half hour.
    throw SmtpError(std::string("The secure connection to the SMTP server failed: ") + e.what(),
                    SmtpError::Kind::Transient);
  }
  Note("--- TLS started");
}

// Asks the socket rather than trusting the settings. OpenConnection, Login and Send each call it
// before going on.
void SmtpClient::RequireEncryption() const {
  if (Security == SmtpSecurity::None && User.empty()) return;
  if (socket_.encrypted()) return;
  if (!User.empty()) throw SmtpError("A user name needs an encrypted connection");
  throw SmtpError("The connection to the SMTP server is not encrypted");
}

void SmtpClient::Login(const Capabilities& caps) {
  RequireEncryption();
  const auto offers = [&](const char* mech) {
    return std::find(caps.mechs.begin(), caps.mechs.end(), mech) != caps.mechs.end();
  };
  const auto refused = [](const Reply& r) {
    return SmtpError("The login was refused: " + Printable(r.text));
  };
  if (offers("PLAIN")) {
    const Reply r =
        Command("AUTH PLAIN " + EncodeBase64(std::string(1, '\0') + User + '\0' + Password),
                "AUTH PLAIN ****");
    if (r.code != 235) throw refused(r);
    return;
  }
  if (offers("LOGIN")) {
    Reply r = Command("AUTH LOGIN");
    if (r.code != 334) throw refused(r);
    r = Command(EncodeBase64(User), "****");
    if (r.code != 334) throw refused(r);
    r = Command(EncodeBase64(Password), "****");
    if (r.code != 235) throw refused(r);
    return;
  }
  if (!caps.auth) throw SmtpError("The SMTP server offers no login (no AUTH in its EHLO reply)");
  std::string names;
  for (const auto& m : caps.mechs) names += (names.empty() ? "" : " ") + m;
  throw SmtpError("The SMTP server offers no login method this program knows (" + Printable(names) +
                  ")");
}

void SmtpClient::Quit() noexcept {
  try {
    if (broken_ || !socket_.isOpen()) {
      Note("! QUIT left out: the connection is broken");
      return;
    }
    const Reply r = Command("QUIT");
    if (r.code < 200 || r.code >= 300) Note("! QUIT refused");
  } catch (const std::exception& e) {
    Note(std::string("! QUIT failed: ") + e.what());
  } catch (...) {
    Note("! QUIT failed");
  }
}

void SmtpClient::Connect() {
  if (connected_) return;
  if (busy_) throw SmtpError("The SMTP component is busy with another mail");
  BusyGuard guard(busy_);
  SessionClock session(*this);
  OpenConnection();
}

void SmtpClient::Disconnect() {
  if (busy_) throw SmtpError("The SMTP component is busy with another mail");
  CloseConnection(false);
}

void SmtpClient::FireLogged(const std::function<void()>& event, const char* name) noexcept {
  try {
    Fire(event);
  } catch (const std::exception& e) {
    Note(std::string("! ") + name + " failed: " + e.what());
  } catch (...) {
    Note(std::string("! ") + name + " failed");
  }
}

// With loggedOnly, exceptions from the two handlers go to the transcript; without it they reach
// the caller, but only after the socket is closed. If there is no connection, no event fires.
void SmtpClient::CloseConnection(bool loggedOnly) {
  if (!connected_) {
    socket_.close();
    return;
  }
  Quit();
  // Cleared before the handlers run, so one that calls Disconnect does not send a second QUIT.
  connected_ = false;
  if (loggedOnly) {
    FireLogged(OnClosing, "OnClosing");
  } else {
    try {
      Fire(OnClosing);
    } catch (...) {
      socket_.close();
      Note("--- connection closed");
      throw;
    }
  }
  socket_.close();
  Note("--- connection closed");
  if (loggedOnly) {
    FireLogged(OnClosed, "OnClosed");
  } else {
    Fire(OnClosed);
  }
}

void SmtpClient::SendText(const std::string& text) {
  // Dot-stuffing: every line that starts with "." gets another one, so no line of the text
  // can read as the end of the data. Line ends are CR LF throughout. The text is stuffed a
  // piece at a time, so a large mail is not held twice; the end of the data goes in the
  // write of the last piece, as a write of its own would wait for the server's delayed
  // acknowledgement of that piece.
  std::string piece;
  piece.reserve(kChunk + 8);
  bool lineStart = true;
  std::size_t used = 0;  // of text
  for (bool last = false; !last;) {
    piece.clear();
    while (used < text.size() && piece.size() + 2 <= kChunk) {  // room for a stuffed dot
      const char c = text[used++];
      if (lineStart && c == '.') piece += '.';
      piece += c;
      lineStart = c == '\n';
    }
    last = used == text.size();
    if (last) {
      if (!lineStart) piece += "\r\n";
      piece += ".\r\n";
      Note("> .");
    }
    Write(piece);
    if (OnProgress) OnProgress(text.empty() ? 100 : static_cast<int>(used * 100 / text.size()));
  }
}

void SmtpClient::Send() {
  if (busy_) throw SmtpError("The SMTP component is busy with another mail");
  BusyGuard guard(busy_);
  if (Message == nullptr) throw SmtpError("No message to send");
  SessionClock session(*this);
  if (!connected_) OpenConnection();
  try {
    Fire(OnPrepare);
    EncodeOptions options = DatedOptions(clock_);
    options.localHost = socket_.localHostName();
    EncodedMessage mail;
    try {
      mail = EncodeMessage(*Message, options);
    } catch (const SmtpError&) {
      throw;
    } catch (const MailError& e) {
      Note(std::string("! ") + e.what());
      throw SmtpError(e.what());
    }
    lastMessageId_ = mail.messageId;
    session.addMail(mail.text.size());
    Fire(OnSending);
    RequireEncryption();
    // No sender, no MAIL FROM: the server then refuses the recipients, and the send fails
    // instead of mailing a request that no reply could ever reach.
    if (!mail.reversePath.empty())
      Expect2xx(Command("MAIL FROM:<" + mail.reversePath + ">"), "the sender");
    for (const auto& to : mail.forwardPaths) {
      Expect2xx(Command("RCPT TO:<" + to + ">"), "the recipient <" + to + ">");
    }
    const Reply data = Command("DATA");
    if (data.code != 354)
      throw SmtpError("The SMTP server refused DATA: " + Printable(data.text),
                      ReplyKind(data.code));
    Note("Suppressing the message body");
    SendText(mail.text);
    Expect2xx(ReadReply(), "the message");
  } catch (...) {
    CloseConnection(true);  // the first failure is the one to report
    throw;
  }
  // The server has the mail. Whatever fails from here on (an event handler, QUIT, the close)
  // goes to the transcript only: reported as failed, the mail would be queued and sent again.
  FireLogged(OnMailSent, "OnMailSent");
  CloseConnection(true);
}

}  // namespace zorvik

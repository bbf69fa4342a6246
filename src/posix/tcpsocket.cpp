// SPDX-License-Identifier: MIT
#include "posix/tcpsocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace zorvik::posix {

namespace {

// Carries a TCP connection with blocking calls over a non-blocking descriptor: reads and writes
// try the system call first and wait in Await() only when it would block. Connecting, writing and
// reading each turn their timeout into one deadline on the monotonic clock, which all their
// retries share. Received bytes collect in buffer_, from which readLine() and readBytes() both
// take, so what arrives beyond one request serves the next. Failures leave as SocketError, through
// ThrowErrno() for system errors and TimedOut() for an expired deadline.
long long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

[[noreturn]] void TimedOut(const char* what, int timeoutMs) {
  std::string text = "no ";
  text += what;
  text += " within ";
  text += std::to_string(timeoutMs);
  text += " ms";
  throw SocketError(SocketError::Kind::TimedOut, text);
}

// The texts the Qt socket gives for the same failures, so that the transcript reads alike
// whichever socket carried the session.
[[noreturn]] void ThrowErrno(int error) {
  switch (error) {
    case ECONNREFUSED:
      throw SocketError(SocketError::Kind::Refused, "Connection refused");
    case ETIMEDOUT:
      throw SocketError(SocketError::Kind::Other, "Connection timed out");
    case ENETUNREACH:
      throw SocketError(SocketError::Kind::Other, "Network unreachable");
    case EHOSTUNREACH:
      throw SocketError(SocketError::Kind::Other, "Host unreachable");
    case EACCES:
    case EPERM:
      throw SocketError(SocketError::Kind::Other, "Permission denied");
    case ECONNRESET:
    case EPIPE:
      throw SocketError(SocketError::Kind::Closed, "The remote host closed the connection");
    default:
      throw SocketError(SocketError::Kind::Other, "Unknown socket error");
  }
}

// Waits for events on fd until deadline; false on a time-out.
bool Await(int fd, short events, long long deadlineMs) {
  for (;;) {
    // Worked out again on each pass, so a wait interrupted by a signal goes on with the remaining
    // time, not the full one.
    const long long left = deadlineMs - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    // Also true for POLLERR and POLLHUP, which poll() reports unasked; the caller's next system
    // call then brings out the error.
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) ThrowErrno(errno);
  }
}

struct AddrInfoFree {
  void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};

// One attempt on one address: the connected descriptor, or -1 with the error in error.
int ConnectOne(const addrinfo& a, long long deadlineMs, int& error) {
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = errno;
      ::close(fd);
      return -1;
    }
    if (!Await(fd, POLLOUT, deadlineMs)) {
      // Zero is no errno value of a failure, so connectTo() can tell the expired deadline from an
      // address that failed.
      error = 0;  // the time ran out
      ::close(fd);
      return -1;
    }
    // Becoming writable only means that the attempt is over; SO_ERROR says whether it succeeded.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
    if (soError != 0) {
      error = soError;
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::connectTo(const std::string& host, int port, int timeoutMs) {
  close();
  // Set before the name lookup, so the time the lookup takes comes off what the connection
  // attempts get.
  const long long deadline = NowMs() + timeoutMs;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    throw SocketError(SocketError::Kind::HostNotFound, "Host not found");
  const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  int error = 0;
  // Addresses are tried in the resolver's order and the first that connects is kept. If an IPv6
  // address refuses and the IPv4 one after it answers, the refusal is forgotten; if all fail, the
  // last error is thrown.
  for (const addrinfo* a = found; a; a = a->ai_next) {
    fd_ = ConnectOne(*a, deadline, error);
    if (fd_ >= 0) break;
    // The addresses share one deadline, so once it has passed there is no time left for the next.
    if (error == 0) TimedOut("connection", timeoutMs);
  }
  if (fd_ < 0) ThrowErrno(error);
  // Each command waits for its reply; holding back a small write for the peer's delayed
  // acknowledgement costs tens of milliseconds per mail.
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void TcpSocket::write(const std::string& bytes, int timeoutMs) {
  if (!isOpen()) throw SocketError(SocketError::Kind::Closed, "the connection is closed");
  const long long deadline = NowMs() + timeoutMs;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE instead of raising
    // SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      // A send may take only part: if 4000 of 10000 bytes went, the next one starts at offset 4000
      // with 6000 left.
      done += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!Await(fd_, POLLOUT, deadline)) TimedOut("room to write", timeoutMs);
    } else if (errno != EINTR) {
      ThrowErrno(errno);
    }
  }
}

void TcpSocket::fill(long long deadlineMs, int timeoutMs, const char* what) {
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      // One chunk is enough; the callers loop until buffer_ holds what they need.
      return;
    }
    // An orderly end by the peer is reported like a reset, as Kind::Closed.
    if (n == 0) ThrowErrno(ECONNRESET);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!Await(fd_, POLLIN, deadlineMs)) TimedOut(what, timeoutMs);
    } else if (errno != EINTR) {
      ThrowErrno(errno);
    }
  }
}

std::string TcpSocket::readLine(int timeoutMs, std::size_t maxLength) {
  if (!isOpen()) throw SocketError(SocketError::Kind::Closed, "the connection is closed");
  const long long deadline = NowMs() + timeoutMs;
  std::size_t end = 0;
  while ((end = buffer_.find('\n')) == std::string::npos) {
    // Bounds the buffer while no newline comes: reading stops once it is past maxLength, by at
    // most one chunk of 16384 bytes.
    if (buffer_.size() > maxLength)
      throw SocketError(SocketError::Kind::Other, "the server sent an overlong line");
    fill(deadline, timeoutMs, "reply");
  }
  std::size_t len = end;
  // For "OK\r\n" end is 3 and len becomes 2; the erase below takes end + 1, all four bytes.
  if (len > 0 && buffer_[len - 1] == '\r') --len;
  // Needed besides the check in the loop, because the newline may come in the same chunk that
  // passes the limit.
  if (len > maxLength)
    throw SocketError(SocketError::Kind::Other, "the server sent an overlong line");
  std::string line = buffer_.substr(0, len);
  buffer_.erase(0, end + 1);
  return line;
}

std::string TcpSocket::readBytes(std::size_t count, int timeoutMs) {
  if (!isOpen()) throw SocketError(SocketError::Kind::Closed, "the connection is closed");
  // A time-out while filling leaves the bytes that did arrive in buffer_; a count of 0 returns at
  // once without reading.
  const long long deadline = NowMs() + timeoutMs;
  while (buffer_.size() < count) fill(deadline, timeoutMs, "data");
  std::string bytes = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return bytes;
}

void TcpSocket::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Leftover bytes must not be taken for replies on the next connection, since connectTo() reuses
  // the object.
  buffer_.clear();
}

void TcpSocket::startTls(const std::string&, const TlsTrust&, int) {
  // Closed before throwing, so a caller that catches the error cannot carry on unencrypted over
  // this connection.
  close();
  throw SocketError(SocketError::Kind::Tls, "this connection cannot carry TLS");
}

std::string TcpSocket::localHostName() const {
  utsname u{};
  if (::uname(&u) != 0) return {};
  return u.nodename;
}

int TcpSocket::release() noexcept {
  const int fd = fd_;
  // Forgetting the descriptor keeps close() and the destructor from closing it under its new
  // owner. It is still in non-blocking mode when handed over.
  fd_ = -1;
  buffer_.clear();
  return fd;
}

}  // namespace zorvik::posix

// SPDX-License-Identifier: MIT
#pragma once
#include <stdexcept>
#include <string>

namespace zorvik {

// A failure of the connection itself; what() says what happened, for the transcript.
class SocketError : public std::runtime_error {
 public:
  enum class Kind { HostNotFound, Refused, TimedOut, Closed, Other };
  SocketError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// One TCP connection for the SMTP session. Every call that waits lets pending window
// messages run meanwhile (the program's re-entrancy) and gives up after timeoutMs.
// The implementation only moves bytes; the protocol lives in the system.
class Socket {
 public:
  virtual ~Socket() = default;
  // Resolves host (a name, or an IPv4 or IPv6 literal without brackets) to its IPv6 and IPv4
  // addresses and connects to the first that answers. Closes an open connection first.
  // Throws SocketError.
  virtual void connectTo(const std::string& host, int port, int timeoutMs) = 0;
  // Returns when every byte has been handed to the network. Throws SocketError.
  virtual void write(const std::string& bytes, int timeoutMs) = 0;
  // The next line without its line end (LF or CR LF). Throws SocketError on time-out, on a
  // closed connection, or when a line grows past maxLength bytes.
  virtual std::string readLine(int timeoutMs, std::size_t maxLength) = 0;
  // Drops the connection at once; never throws, harmless when not connected.
  virtual void close() noexcept = 0;
  virtual bool isOpen() const = 0;
  // This machine's host name as the system knows it (may be empty).
  virtual std::string localHostName() const = 0;
};

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#pragma once
#include <stdexcept>
#include <string>

namespace zorvik {

// A failure of the connection itself; what() says what happened, for the transcript.
class SocketError : public std::runtime_error {
 public:
  // Tls: the handshake failed or the peer's certificate did not pass the check.
  enum class Kind { HostNotFound, Refused, TimedOut, Closed, Tls, Other };
  SocketError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Whom a TLS peer's certificate must prove to be. Both empty: the system's CAs, and the
// certificate must name the peer.
struct TlsTrust {
  std::string caFile;     // a PEM file of CAs trusted instead of the system's
  std::string sha256Pin;  // hex SHA-256 of the leaf certificate (DER): it alone is trusted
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
  // Exactly count bytes as they come, line ends and all (the counted data of an IMAP
  // literal). Throws SocketError on time-out or a closed connection. They are held in
  // memory: a large block is read in pieces.
  virtual std::string readBytes(std::size_t count, int timeoutMs) = 0;
  // Drops the connection at once; never throws, harmless when not connected.
  virtual void close() noexcept = 0;
  virtual bool isOpen() const = 0;
  // TLS on the open connection: the handshake, then the peer's certificate checked for
  // peerName against trust. Bytes that arrived before the handshake are dropped: they came
  // unprotected and could be anyone's. Throws SocketError (Kind::Tls when the handshake or
  // the check fails); the connection is of no further use then.
  virtual void startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) = 0;
  // The connection is open and its TLS handshake has passed.
  virtual bool encrypted() const = 0;
  // This machine's host name as the system knows it (may be empty).
  virtual std::string localHostName() const = 0;
};

}  // namespace zorvik

// SPDX-License-Identifier: MIT
#include "cli/toolports.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "cli/layouttable.h"

namespace zorvik::cli {

// The two error classes take their arguments in opposite order. Call this only after a failure:
// even Type::None ends in a throw, through the default branch.
void QtFailure::Throw() const {
  switch (type) {
    case Type::Socket:
      throw SocketError(static_cast<SocketError::Kind>(kind), what);
    case Type::Keyring:
      throw KeyringError(what, static_cast<KeyringError::Kind>(kind));
    default:
      throw std::runtime_error(what);
  }
}

// Dropping the TLS connection first sends the following calls to plain_ again, since a null tls_
// is what selects it.
void ToolSocket::connectTo(const std::string& host, int port, int timeoutMs) {
  tls_.reset();
  plain_.connectTo(host, port, timeoutMs);
}

void ToolSocket::write(const std::string& bytes, int timeoutMs) {
  if (!tls_) return plain_.write(bytes, timeoutMs);
  QtFailure failure;
  if (!tls_->write(bytes, timeoutMs, failure)) failure.Throw();
}

std::string ToolSocket::readLine(int timeoutMs, std::size_t maxLength) {
  if (!tls_) return plain_.readLine(timeoutMs, maxLength);
  std::string line;
  QtFailure failure;
  if (!tls_->readLine(timeoutMs, maxLength, line, failure)) failure.Throw();
  return line;
}

std::string ToolSocket::readBytes(std::size_t count, int timeoutMs) {
  if (!tls_) return plain_.readBytes(count, timeoutMs);
  std::string bytes;
  QtFailure failure;
  if (!tls_->readBytes(count, timeoutMs, bytes, failure)) failure.Throw();
  return bytes;
}

// tls_ is kept after closing, so isOpen() goes on asking the Qt socket until the next connectTo().
void ToolSocket::close() noexcept {
  if (tls_) tls_->close();
  plain_.close();
}

bool ToolSocket::isOpen() const { return tls_ ? tls_->isOpen() : plain_.isOpen(); }

bool ToolSocket::encrypted() const { return tls_ && tls_->encrypted(); }

void ToolSocket::startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) {
  QtFailure failure;
  if (!tls_) {
    // Checked before the module is asked for, so a closed connection does not cause a load.
    if (!plain_.isOpen()) throw SocketError(SocketError::Kind::Closed, "the connection is closed");
    QtServices* services = nullptr;
    try {
      services = &module_.services();
    } catch (const std::runtime_error& e) {
      // A module that cannot be loaded ends the connection and surfaces as a Tls socket error, so
      // callers of the port need to handle only SocketError here.
      plain_.close();
      throw SocketError(SocketError::Kind::Tls, e.what());
    }
    // release() hands the descriptor over, so plain_ no longer serves this connection; from here
    // on reads, writes and state queries go through tls_.
    tls_ = services->adoptConnection(plain_.release(), failure);
    if (!tls_) failure.Throw();
  }
  // Reached with a fresh or an existing tls_. A failed handshake leaves tls_ set, so later calls
  // do not fall back to plain text.
  if (!tls_->startTls(peerName, trust, timeoutMs, failure)) failure.Throw();
}

// The first answer is kept for the life of the clock, so later changes to the environment have no
// effect. If loading the module throws, layout_ stays empty and the next call tries again.
const DateTimeLayout& ToolClock::dateTimeLayout() const {
  if (!layout_) {
    layout_ = BuiltInLayout(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG"));
    if (!layout_) layout_ = module_.services().localeLayout();
  }
  return *layout_;
}

// Made once and reused; after a failed load keyring_ is still null, so the next call makes a new
// attempt.
QtSecrets& ToolKeyring::keyring() {
  if (!keyring_) {
    try {
      keyring_ = module_.services().keyring();
    } catch (const std::runtime_error& e) {
      throw KeyringError(e.what(), KeyringError::Kind::NoStore);
    }
  }
  return *keyring_;
}

std::optional<std::string> ToolKeyring::readSecret(const std::string& service,
                                                   const std::string& key) {
  std::optional<std::string> secret;
  QtFailure failure;
  if (!keyring().readSecret(service, key, secret, failure)) failure.Throw();
  return secret;
}

void ToolKeyring::writeSecret(const std::string& service, const std::string& key,
                              const std::string& secret) {
  QtFailure failure;
  if (!keyring().writeSecret(service, key, secret, failure)) failure.Throw();
}

void ToolKeyring::deleteSecret(const std::string& service, const std::string& key) {
  QtFailure failure;
  if (!keyring().deleteSecret(service, key, failure)) failure.Throw();
}

std::optional<DateTimeLayout> BuiltInLayout(const char* lcAll, const char* lcTime,
                                            const char* lang) {
  std::string_view name;
  for (const char* v : {lcAll, lcTime, lang}) {
    // A variable that is set but empty counts as unset: LC_ALL="" with LANG="de_DE.UTF-8" and no
    // LC_TIME picks LANG.
    if (v && *v) {
      name = v;
      break;
    }
  }
  for (std::string_view codeset : {".UTF-8", ".utf8"}) {
    // The strict comparison leaves a name that is nothing but a codeset uncut, so it is not
    // mistaken for an unset locale. "de_DE.UTF-8" becomes "de_DE".
    if (name.size() > codeset.size() && name.substr(name.size() - codeset.size()) == codeset) {
      name.remove_suffix(codeset.size());
      break;
    }
  }
  // Done after the suffix is cut, so "POSIX.UTF-8" also ends up as "C", as does an environment
  // that names no locale.
  if (name.empty() || name == "POSIX") name = "C";
  return TableLayout(name);
}

}  // namespace zorvik::cli

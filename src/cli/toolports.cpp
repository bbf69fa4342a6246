// SPDX-License-Identifier: MIT
#include "cli/toolports.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "cli/layouttable.h"

namespace zorvik::cli {

void ToolSocket::connectTo(const std::string& host, int port, int timeoutMs) {
  tls_.reset();
  plain_.connectTo(host, port, timeoutMs);
}

void ToolSocket::write(const std::string& bytes, int timeoutMs) {
  active().write(bytes, timeoutMs);
}

std::string ToolSocket::readLine(int timeoutMs, std::size_t maxLength) {
  return active().readLine(timeoutMs, maxLength);
}

std::string ToolSocket::readBytes(std::size_t count, int timeoutMs) {
  return active().readBytes(count, timeoutMs);
}

void ToolSocket::close() noexcept {
  if (tls_) tls_->close();
  plain_.close();
}

bool ToolSocket::isOpen() const { return tls_ ? tls_->isOpen() : plain_.isOpen(); }

bool ToolSocket::encrypted() const { return tls_ && tls_->encrypted(); }

void ToolSocket::startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) {
  if (!tls_) {
    if (!plain_.isOpen()) throw SocketError(SocketError::Kind::Closed, "the connection is closed");
    QtServices* services = nullptr;
    try {
      services = &module_.services();
    } catch (const std::runtime_error& e) {
      plain_.close();
      throw SocketError(SocketError::Kind::Tls, e.what());
    }
    tls_ = services->adoptConnection(plain_.release());
  }
  tls_->startTls(peerName, trust, timeoutMs);
}

const DateTimeLayout& ToolClock::dateTimeLayout() const {
  if (!layout_) {
    layout_ = BuiltInLayout(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG"));
    if (!layout_) layout_ = module_.services().localeLayout();
  }
  return *layout_;
}

Keyring& ToolKeyring::keyring() {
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
  return keyring().readSecret(service, key);
}

void ToolKeyring::writeSecret(const std::string& service, const std::string& key,
                              const std::string& secret) {
  keyring().writeSecret(service, key, secret);
}

void ToolKeyring::deleteSecret(const std::string& service, const std::string& key) {
  keyring().deleteSecret(service, key);
}

std::optional<DateTimeLayout> BuiltInLayout(const char* lcAll, const char* lcTime,
                                            const char* lang) {
  std::string_view name;
  for (const char* v : {lcAll, lcTime, lang}) {
    if (v && *v) {
      name = v;
      break;
    }
  }
  for (std::string_view codeset : {".UTF-8", ".utf8"}) {
    if (name.size() > codeset.size() && name.substr(name.size() - codeset.size()) == codeset) {
      name.remove_suffix(codeset.size());
      break;
    }
  }
  if (name.empty() || name == "POSIX") name = "C";
  return TableLayout(name);
}

}  // namespace zorvik::cli

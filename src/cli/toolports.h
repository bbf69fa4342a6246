// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "cli/qtservices.h"
#include "platform/application.h"
#include "platform/keyring.h"
#include "platform/socket.h"
#include "posix/clock.h"
#include "posix/tcpsocket.h"

namespace zorvik::cli {

// The tool's ports that load the Qt module only when it is needed: a connection is plain TCP
// until TLS starts on it, a clock takes its layouts from the built-in table of Qt's locale
// data where the environment names a locale of it, and the keyring is the module's from its
// first call.

class ToolSocket final : public Socket {
 public:
  explicit ToolSocket(QtModule& module) : module_(module) {}

  void connectTo(const std::string& host, int port, int timeoutMs) override;
  void write(const std::string& bytes, int timeoutMs) override;
  std::string readLine(int timeoutMs, std::size_t maxLength) override;
  std::string readBytes(std::size_t count, int timeoutMs) override;
  void close() noexcept override;
  bool isOpen() const override;
  // The connection goes to the module's Qt socket, which does the handshake and the check.
  void startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) override;
  bool encrypted() const override;
  std::string localHostName() const override { return plain_.localHostName(); }

 private:
  QtModule& module_;
  posix::TcpSocket plain_;
  std::unique_ptr<QtConnection> tls_;  // the connection since its TLS began
};

class ToolClock final : public Clock {
 public:
  explicit ToolClock(QtModule& module) : module_(module) {}
  double now() const override { return system_.now(); }
  const DateTimeLayout& dateTimeLayout() const override;
  int utcOffsetMinutes(double dateTime) const override {
    return system_.utcOffsetMinutes(dateTime);
  }
  double monotonicSeconds() const override { return system_.monotonicSeconds(); }

 private:
  QtModule& module_;
  posix::SystemClock system_;
  mutable std::optional<DateTimeLayout> layout_;  // read at the first date written
};

class ToolKeyring final : public Keyring {
 public:
  explicit ToolKeyring(QtModule& module) : module_(module) {}
  std::optional<std::string> readSecret(const std::string& service,
                                        const std::string& key) override;
  void writeSecret(const std::string& service, const std::string& key,
                   const std::string& secret) override;
  void deleteSecret(const std::string& service, const std::string& key) override;

 private:
  QtSecrets& keyring();

  QtModule& module_;
  std::unique_ptr<QtSecrets> keyring_;
};

// The layouts Qt gives for the locale the environment names (LC_ALL, else LC_TIME, else LANG:
// "C", "POSIX", a language and territory such as de_DE, each alone or with .UTF-8), from the
// table built from Qt's data; nullopt for any other name, for which Qt must be asked.
std::optional<DateTimeLayout> BuiltInLayout(const char* lcAll, const char* lcTime,
                                            const char* lang);

}  // namespace zorvik::cli

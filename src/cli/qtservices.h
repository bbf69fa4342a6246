// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/application.h"
#include "platform/keyring.h"
#include "platform/socket.h"

namespace zorvik::cli {

// A failure inside the module, carried back over its edge: the tool carries a C++ runtime of
// its own (so that it starts without loading the shared one), and an exception cannot pass
// from one runtime to the other. Throw() raises it again on the tool's side.
struct QtFailure {
  enum class Type { None, Socket, Keyring, Other } type = Type::None;
  int kind = 0;  // SocketError::Kind or KeyringError::Kind
  std::string what;

  explicit operator bool() const { return type != Type::None; }
  [[noreturn]] void Throw() const;
};

// The Socket port over the edge, each call giving its failure in failure (false then).
class QtConnection {
 public:
  virtual ~QtConnection() = default;
  virtual bool write(const std::string& bytes, int timeoutMs, QtFailure& failure) = 0;
  virtual bool readLine(int timeoutMs, std::size_t maxLength, std::string& line,
                        QtFailure& failure) = 0;
  virtual bool readBytes(std::size_t count, int timeoutMs, std::string& bytes,
                         QtFailure& failure) = 0;
  virtual void close() noexcept = 0;
  virtual bool isOpen() const = 0;
  virtual bool startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs,
                        QtFailure& failure) = 0;
  virtual bool encrypted() const = 0;
};

// The Keyring port over the edge.
class QtSecrets {
 public:
  virtual ~QtSecrets() = default;
  virtual bool readSecret(const std::string& service, const std::string& key,
                          std::optional<std::string>& secret, QtFailure& failure) = 0;
  virtual bool writeSecret(const std::string& service, const std::string& key,
                           const std::string& secret, QtFailure& failure) = 0;
  virtual bool deleteSecret(const std::string& service, const std::string& key,
                            QtFailure& failure) = 0;
};

// What only Qt gives the tool: TLS, the desktop's keyring over D-Bus, the tray program's
// single-instance lock and the locale data of Qt Core. It lives in a module of its own
// (zorvik-tool-qt.so), loaded only by a command that needs one of them, so that the other
// commands start as fast as a small C tool. The module makes a QCoreApplication when none
// is there; it lives as long as this object. Nothing here throws.
class QtServices {
 public:
  virtual ~QtServices() = default;
  // A Qt socket on descriptor, an open TCP connection (which it now owns), to start TLS on.
  virtual std::unique_ptr<QtConnection> adoptConnection(int descriptor, QtFailure& failure) = 0;
  virtual std::unique_ptr<QtSecrets> keyring() = 0;
  // The user's locale's layouts as the tray program reads them.
  virtual DateTimeLayout localeLayout() = 0;
  virtual void processEvents() = 0;
  virtual void quit() = 0;

  // Held while it lives.
  class ProgramLock {
   public:
    virtual ~ProgramLock() = default;
  };
  // The tray program's single-instance lock. Null when it cannot be had: problem says why, or
  // is empty when the tray program runs and holds it.
  virtual std::unique_ptr<ProgramLock> takeProgramLock(std::string& problem) = 0;
};

// The module's one entry point; the caller owns the result.
using MakeQtServicesFn = QtServices* (*)();
inline constexpr const char* kMakeQtServices = "zorvik_tool_make_qt_services";
inline constexpr const char* kQtModuleName = "zorvik-tool-qt.so";

// The module's services made in this process (the module's own code, and the tests').
std::unique_ptr<QtServices> MakeQtServices();

// The module, loaded at the first services() call, from the tool's own install location only:
// beside the binary (a build folder), else where the package puts it.
class QtModule {
 public:
  QtModule() = default;
  // Services made in this process (the tests link the module's code).
  explicit QtModule(std::unique_ptr<QtServices> services) : services_(std::move(services)) {}
  QtModule(const QtModule&) = delete;
  QtModule& operator=(const QtModule&) = delete;

  // Throws std::runtime_error when the module cannot be loaded.
  QtServices& services();
  // Null while nothing needed the module.
  QtServices* loaded() const { return services_.get(); }

 private:
  std::unique_ptr<QtServices> services_;
};

}  // namespace zorvik::cli

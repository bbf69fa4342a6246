// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

#include "platform/application.h"
#include "platform/keyring.h"
#include "platform/socket.h"

namespace zorvik::cli {

// What only Qt gives the tool: TLS, the desktop's keyring over D-Bus, the tray program's
// single-instance lock and the locale data of Qt Core. It lives in a module of its own
// (zorvik-tool-qt.so), loaded only by a command that needs one of them, so that the other
// commands start as fast as a small C tool. The module makes a QCoreApplication when none
// is there; it lives as long as this object.
class QtServices {
 public:
  virtual ~QtServices() = default;
  // A Qt socket on descriptor, an open TCP connection (which it now owns), to start TLS on.
  virtual std::unique_ptr<Socket> adoptConnection(int descriptor) = 0;
  virtual std::unique_ptr<Keyring> keyring() = 0;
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

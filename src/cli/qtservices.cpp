// SPDX-License-Identifier: MIT
// The tool's Qt module (zorvik-tool-qt.so): the Qt ports the tool's cheap commands do without.
#include "cli/qtservices.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "qt/instance.h"
#include "qt/localelayout.h"
#include "qt/qtkeyring.h"
#include "qt/qtsocket.h"

namespace zorvik::cli {

namespace {

// Runs call, turning what it throws into failure: no exception leaves the module.
template <typename Call>
bool Guarded(QtFailure& failure, Call&& call) {
  // On success failure is left untouched, so callers must go by the returned bool and not by an
  // object that an earlier call may have filled.
  try {
    call();
    return true;
  } catch (const SocketError& e) {
    // The kind crosses as a plain int because one field serves both error types;
    // QtFailure::Throw() uses type to pick the enum it casts back to, so the two must be set
    // together.
    failure = {QtFailure::Type::Socket, static_cast<int>(e.kind()), e.what()};
  } catch (const KeyringError& e) {
    failure = {QtFailure::Type::Keyring, static_cast<int>(e.kind()), e.what()};
  } catch (const std::exception& e) {
    // No kind applies here, so only the text survives, and the tool's side raises it as a
    // std::runtime_error.
    failure = {QtFailure::Type::Other, 0, e.what()};
  }
  return false;
}

// Wraps one Qt socket so that each operation that reports a failure runs inside Guarded; the state
// queries and close() go straight through.
class Connection final : public QtConnection {
 public:
  bool adopt(int descriptor, QtFailure& failure) {
    return Guarded(failure, [&] { socket_.adopt(descriptor); });
  }
  bool write(const std::string& bytes, int timeoutMs, QtFailure& failure) override {
    return Guarded(failure, [&] { socket_.write(bytes, timeoutMs); });
  }
  bool readLine(int timeoutMs, std::size_t maxLength, std::string& line,
                QtFailure& failure) override {
    // The assignment happens only after the read has returned, so when it throws, line keeps what
    // the caller had in it.
    return Guarded(failure, [&] { line = socket_.readLine(timeoutMs, maxLength); });
  }
  bool readBytes(std::size_t count, int timeoutMs, std::string& bytes,
                 QtFailure& failure) override {
    return Guarded(failure, [&] { bytes = socket_.readBytes(count, timeoutMs); });
  }
  void close() noexcept override { socket_.close(); }
  bool isOpen() const override { return socket_.isOpen(); }
  bool startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs,
                QtFailure& failure) override {
    return Guarded(failure, [&] { socket_.startTls(peerName, trust, timeoutMs); });
  }
  bool encrypted() const override { return socket_.encrypted(); }

 private:
  qt::QtSocket socket_;
};

// Keyring calls in the same form as Connection's: the result goes out by reference, the outcome by
// bool and failure.
class Secrets final : public QtSecrets {
 public:
  bool readSecret(const std::string& service, const std::string& key,
                  std::optional<std::string>& secret, QtFailure& failure) override {
    return Guarded(failure, [&] { secret = keyring_.readSecret(service, key); });
  }
  bool writeSecret(const std::string& service, const std::string& key, const std::string& secret,
                   QtFailure& failure) override {
    return Guarded(failure, [&] { keyring_.writeSecret(service, key, secret); });
  }
  bool deleteSecret(const std::string& service, const std::string& key,
                    QtFailure& failure) override {
    return Guarded(failure, [&] { keyring_.deleteSecret(service, key); });
  }

 private:
  qt::QtKeyring keyring_;
};

// Owns the instance whose take() succeeded and offers nothing else: the caller keeps this object
// for as long as it wants the lock, and destroying it destroys the instance.
class HeldLock final : public QtServices::ProgramLock {
 public:
  explicit HeldLock(std::unique_ptr<qt::SingleInstance> instance)
      : instance_(std::move(instance)) {}

 private:
  std::unique_ptr<qt::SingleInstance> instance_;
};

class Services final : public QtServices {
 public:
  // When an application object already exists, app_ stays null, so destroying this object leaves
  // that one alone.
  Services() {
    // The sockets' and the keyring's events need an application object; the tests have one.
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
  }

  std::unique_ptr<QtConnection> adoptConnection(int descriptor, QtFailure& failure) override {
    auto connection = std::make_unique<Connection>();
    // Returning null destroys the half-made connection; failure then holds the reason, which
    // ToolSocket::startTls throws.
    if (!connection->adopt(descriptor, failure)) return nullptr;
    return connection;
  }
  std::unique_ptr<QtSecrets> keyring() override { return std::make_unique<Secrets>(); }
  DateTimeLayout localeLayout() override { return qt::SystemLayout(); }
  void processEvents() override { QCoreApplication::processEvents(); }
  void quit() override { QCoreApplication::quit(); }

  std::unique_ptr<ProgramLock> takeProgramLock(std::string& problem) override {
    QString runtimeProblem;
    const QString runtime = qt::RuntimeFolder(&runtimeProblem);
    // Without a runtime folder the lock cannot be tried at all, so this null comes with a text,
    // unlike the one below.
    if (runtime.isEmpty()) {
      problem = runtimeProblem.toLocal8Bit().toStdString();
      return nullptr;
    }
    auto instance = std::make_unique<qt::SingleInstance>(QStringLiteral("zorvik"), runtime);
    // Emptied before take() so that text left over from the caller cannot pass for a reason: null
    // with an empty problem is the sign that the lock was not obtained because it is held.
    problem.clear();
    if (!instance->take()) return nullptr;
    return std::make_unique<HeldLock>(std::move(instance));
  }

 private:
  // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
  // members rather than constructor locals. They are declared before app_, which is therefore
  // destroyed first.
  int argc_ = 1;
  // Eleven characters and the closing NUL fill the array exactly; a longer name needs a larger
  // size.
  char name_[12] = "zorvik-tool";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

}  // namespace

std::unique_ptr<QtServices> MakeQtServices() { return std::make_unique<Services>(); }

}  // namespace zorvik::cli

// C linkage keeps the symbol unmangled, so its name must stay equal to kMakeQtServices, and
// default visibility exports it.
extern "C" __attribute__((visibility("default"))) zorvik::cli::QtServices*
zorvik_tool_make_qt_services() {
  // Ownership leaves as a raw pointer, and a failure during construction becomes null, since no
  // exception may cross the module's edge.
  try {
    return zorvik::cli::MakeQtServices().release();
  } catch (...) {
    return nullptr;
  }
}

// SPDX-License-Identifier: MIT
// The tool's Qt module (zorvik-tool-qt.so): the Qt ports the tool's cheap commands do without.
#include "cli/qtservices.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <memory>

#include "qt/instance.h"
#include "qt/localelayout.h"
#include "qt/qtkeyring.h"
#include "qt/qtsocket.h"

namespace zorvik::cli {

namespace {

class HeldLock final : public QtServices::ProgramLock {
 public:
  explicit HeldLock(std::unique_ptr<qt::SingleInstance> instance)
      : instance_(std::move(instance)) {}

 private:
  std::unique_ptr<qt::SingleInstance> instance_;
};

class Services final : public QtServices {
 public:
  Services() {
    // The sockets' and the keyring's events need an application object; the tests have one.
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
  }

  std::unique_ptr<Socket> adoptConnection(int descriptor) override {
    auto socket = std::make_unique<qt::QtSocket>();
    socket->adopt(descriptor);
    return socket;
  }
  std::unique_ptr<Keyring> keyring() override { return std::make_unique<qt::QtKeyring>(); }
  DateTimeLayout localeLayout() override { return qt::SystemLayout(); }
  void processEvents() override { QCoreApplication::processEvents(); }
  void quit() override { QCoreApplication::quit(); }

  std::unique_ptr<ProgramLock> takeProgramLock(std::string& problem) override {
    QString runtimeProblem;
    const QString runtime = qt::RuntimeFolder(&runtimeProblem);
    if (runtime.isEmpty()) {
      problem = runtimeProblem.toLocal8Bit().toStdString();
      return nullptr;
    }
    auto instance = std::make_unique<qt::SingleInstance>(QStringLiteral("zorvik"), runtime);
    problem.clear();
    if (!instance->take()) return nullptr;
    return std::make_unique<HeldLock>(std::move(instance));
  }

 private:
  int argc_ = 1;
  char name_[12] = "zorvik-tool";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

}  // namespace

std::unique_ptr<QtServices> MakeQtServices() { return std::make_unique<Services>(); }

}  // namespace zorvik::cli

extern "C" __attribute__((visibility("default"))) zorvik::cli::QtServices*
zorvik_tool_make_qt_services() {
  return zorvik::cli::MakeQtServices().release();
}

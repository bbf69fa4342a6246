// SPDX-License-Identifier: MIT
#include "qt/qtkeyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace zorvik::qt {

namespace {

// Starts the job and waits for its end. Throws when it did not end in time (or the program
// is leaving its loops); the job is then left to finish and delete itself.
void Run(QKeychain::Job* job, int timeoutMs) {
  if (QCoreApplication::instance() == nullptr) {
    delete job;
    throw KeyringError("no application object to wait in");
  }
  // Never the plain-file fallback: a secret goes to the secret store or nowhere.
  job->setInsecureFallback(false);
  job->setAutoDelete(false);
  bool finished = false;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  timer.start(timeoutMs);
  job->start();
  loop.exec();
  if (finished) return;
  QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
  if (timer.isActive()) throw KeyringError("interrupted: the program is closing");
  throw KeyringError("no answer from the secret store within " + std::to_string(timeoutMs / 1000) +
                     " seconds (is it locked, or waiting for a password?)");
}

[[noreturn]] void Fail(const QKeychain::Job& job, const char* what) {
  const std::string detail = " (" + job.errorString().toStdString() + ")";
  switch (job.error()) {
    case QKeychain::NoBackendAvailable:
      throw KeyringError("no secret store is running" + detail, KeyringError::Kind::NoStore);
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
      throw KeyringError(std::string("the secret store refused to ") + what + " the password" +
                         detail);
    default:
      // The Secret Service's own failures all come as this one (no D-Bus session, no
      // service to start, a store that broke off): most often no store is running.
      throw KeyringError(std::string("no secret store is running, or it could not ") + what +
                             " the password" + detail,
                         KeyringError::Kind::NoStore);
  }
}

}  // namespace

std::optional<std::string> QtKeyring::readSecret(const std::string& service,
                                                 const std::string& key) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service));
  job->setKey(QString::fromStdString(key));
  Run(job, timeoutMs_);
  const std::unique_ptr<QKeychain::ReadPasswordJob> done(job);
  if (job->error() == QKeychain::EntryNotFound) return std::nullopt;
  if (job->error() != QKeychain::NoError) Fail(*job, "read");
  return job->textData().toStdString();
}

void QtKeyring::writeSecret(const std::string& service, const std::string& key,
                            const std::string& secret) {
  auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service));
  job->setKey(QString::fromStdString(key));
  // As text, the form other programs of the desktop (secret-tool, Seahorse) show.
  job->setTextData(QString::fromStdString(secret));
  Run(job, timeoutMs_);
  const std::unique_ptr<QKeychain::WritePasswordJob> done(job);
  if (job->error() != QKeychain::NoError) Fail(*job, "store");
}

void QtKeyring::deleteSecret(const std::string& service, const std::string& key) {
  auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service));
  job->setKey(QString::fromStdString(key));
  Run(job, timeoutMs_);
  const std::unique_ptr<QKeychain::DeletePasswordJob> done(job);
  if (job->error() == QKeychain::EntryNotFound) return;
  if (job->error() != QKeychain::NoError) Fail(*job, "delete");
}

}  // namespace zorvik::qt

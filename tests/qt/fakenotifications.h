// SPDX-License-Identifier: MIT
#pragma once
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace zorvik::test {

// org.freedesktop.Notifications as a desktop runs it: records each Notify as "SUMMARY | BODY
// | ACTIONS", in calls and, when given a file, as a line appended there at once.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  explicit FakeNotifications(QString record = {}) : record_(std::move(record)) {}
  QStringList calls;

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    (void)app, (void)replaces, (void)icon, (void)hints, (void)timeout;
    const QString call = summary + " | " + body + " | " + actions.join(",");
    calls << call;
    if (!record_.isEmpty()) {
      QFile f(record_);
      if (f.open(QIODevice::Append)) f.write((call + '\n').toUtf8());
    }
    return static_cast<uint>(calls.size());
  }

 private:
  QString record_;
};

}  // namespace zorvik::test

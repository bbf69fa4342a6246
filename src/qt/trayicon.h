// SPDX-License-Identifier: MIT
#pragma once
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include "platform/application.h"

namespace zorvik::qt {

// The tray icon: bright while enabled, dim while switched off. The two images are drawn here,
// so no image file has to ship.
class TrayIcon final : public QObject, public TaskIcon {
  Q_OBJECT
 public:
  explicit TrayIcon(QObject* parent = nullptr);
  void setBright(bool bright) override;
  void setToolTip(const std::string& tip) override;
  void setActive(bool active) override;
  QSystemTrayIcon& icon() { return icon_; }

  static QIcon BrightIcon();
  static QIcon DimIcon();

 private:
  QSystemTrayIcon icon_;
};

}  // namespace zorvik::qt

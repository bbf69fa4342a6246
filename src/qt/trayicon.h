// SPDX-License-Identifier: MIT
#pragma once
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include "platform/application.h"

namespace zorvik::qt {

// The tray icon: bright while enabled, dim while switched off. The two images are compiled
// into the program (icons/*.svg), so no image file has to ship.
class TrayIcon final : public QObject, public TaskIcon {
  Q_OBJECT
 public:
  explicit TrayIcon(QObject* parent = nullptr);
  void setBright(bool bright) override;
  void setToolTip(const std::string& tip) override;
  void setActive(bool active) override;
  QSystemTrayIcon& icon() { return icon_; }

  // With a pixmap of its own for each of 16, 22, 24, 32 and 48 pixels.
  static QIcon BrightIcon();
  static QIcon DimIcon();

 private:
  QSystemTrayIcon icon_;
};

}  // namespace zorvik::qt

// SPDX-License-Identifier: MIT
#include "qt/trayicon.h"

#include <QPainter>
#include <QPixmap>

#include "qt/qttext.h"

namespace zorvik::qt {

namespace {

QIcon Draw(const QColor& body, const QColor& flap) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(flap, 2));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(2, 7, 28, 19), 3, 3);
  p.drawLine(QPointF(3, 8), QPointF(16, 18));
  p.drawLine(QPointF(29, 8), QPointF(16, 18));
  return QIcon(pm);
}

}  // namespace

QIcon TrayIcon::BrightIcon() { return Draw(QColor(255, 204, 0), QColor(40, 40, 120)); }
QIcon TrayIcon::DimIcon() { return Draw(QColor(170, 170, 170), QColor(90, 90, 90)); }

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) { icon_.setIcon(BrightIcon()); }

void TrayIcon::setBright(bool bright) { icon_.setIcon(bright ? BrightIcon() : DimIcon()); }

void TrayIcon::setToolTip(const std::string& tip) { icon_.setToolTip(ScreenText(tip)); }

void TrayIcon::setActive(bool active) { icon_.setVisible(active); }

}  // namespace zorvik::qt

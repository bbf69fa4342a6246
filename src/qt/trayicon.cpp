// SPDX-License-Identifier: MIT
#include "qt/trayicon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "qt/qttext.h"

// The images live in a static library: naming its initialiser keeps the linker from
// leaving them out. Qt's macro works outside namespaces only.
static void InitTrayImages() { Q_INIT_RESOURCE(zorvik); }

namespace zorvik::qt {

namespace {

// Every size a tray or a window asks for, drawn from the image itself rather than scaled
// from a neighbour; the art sits on a 16-unit grid, so 16, 32 and 48 land on whole pixels.
QIcon Render(const QString& resource) {
  InitTrayImages();
  QSvgRenderer svg(resource);
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, size, size));
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace

QIcon TrayIcon::BrightIcon() { return Render(QStringLiteral(":/icons/zorvik-bright.svg")); }
QIcon TrayIcon::DimIcon() { return Render(QStringLiteral(":/icons/zorvik-dim.svg")); }

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) { icon_.setIcon(BrightIcon()); }

void TrayIcon::setBright(bool bright) { icon_.setIcon(bright ? BrightIcon() : DimIcon()); }

void TrayIcon::setToolTip(const std::string& tip) { icon_.setToolTip(ScreenText(tip)); }

void TrayIcon::setActive(bool active) { icon_.setVisible(active); }

}  // namespace zorvik::qt

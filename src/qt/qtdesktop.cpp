// SPDX-License-Identifier: MIT
#include "qt/qtdesktop.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace zorvik::qt {

bool QtDesktop::openPath(const std::string& path) {
  // A local file URL: a name that looks like a scheme or an option stays a file's name.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace zorvik::qt

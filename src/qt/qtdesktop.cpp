// SPDX-License-Identifier: MIT
#include "qt/qtdesktop.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QString>
#include <QUrl>

namespace zorvik::qt {

bool QtDesktop::openPath(const std::string& path) {
  // A local file URL: a name that looks like a scheme or an option stays a file's name.
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

}  // namespace zorvik::qt

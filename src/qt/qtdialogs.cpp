// SPDX-License-Identifier: MIT
#include "qt/qtdialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/startup.h"
#include "qt/qttext.h"

namespace zorvik::qt {

namespace {

QMessageBox::Icon ToIcon(IconKind k) {
  switch (k) {
    case IconKind::Exclamation:
      return QMessageBox::Warning;
    case IconKind::Stop:
      return QMessageBox::Critical;
    case IconKind::Information:
      return QMessageBox::Information;
    case IconKind::Question:
      return QMessageBox::Question;
    case IconKind::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

int QtDialogs::messageBox(const std::string& text, const std::string& caption, IconKind icon,
                          int buttons) {
  QMessageBox box(ToIcon(icon), ScreenText(caption), ScreenText(text));
  box.setTextFormat(Qt::PlainText);  // the text may hold a copied URL: never markup
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  if (buttons == kButtonsYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int r = box.exec();
  if (r == QMessageBox::Yes) return kIdYes;
  if (r == QMessageBox::No) return kIdNo;
  if (r == QMessageBox::Ok) return kIdOk;
  return buttons == kButtonsYesNo ? kIdNo : kIdCancel;
}

int QtDialogs::messageDlg(const std::string& text, DlgType type, unsigned buttons,
                          int helpContext) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title = QCoreApplication::applicationName();
  switch (type) {
    case DlgType::Warning:
      icon = QMessageBox::Warning;
      title = QStringLiteral("Warning");
      break;
    case DlgType::Error:
      icon = QMessageBox::Critical;
      title = QStringLiteral("Error");
      break;
    case DlgType::Information:
      icon = QMessageBox::Information;
      title = QStringLiteral("Information");
      break;
    case DlgType::Confirmation:
      icon = QMessageBox::Question;
      title = QStringLiteral("Confirm");
      break;
    case DlgType::Custom:
      break;
  }
  QMessageBox box(icon, title, ScreenText(text));
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  struct Pair {
    unsigned flag;
    QMessageBox::StandardButton button;
    int result;
  };
  const Pair pairs[] = {{mbYes, QMessageBox::Yes, mrYes},
                        {mbNo, QMessageBox::No, mrNo},
                        {mbOK, QMessageBox::Ok, mrOk},
                        {mbCancel, QMessageBox::Cancel, mrCancel},
                        {mbAbort, QMessageBox::Abort, mrAbort},
                        {mbRetry, QMessageBox::Retry, mrRetry},
                        {mbIgnore, QMessageBox::Ignore, mrIgnore}};
  QMessageBox::StandardButtons set;
  for (const auto& p : pairs)
    if (buttons & p.flag) set |= p.button;
  box.setStandardButtons(set);
  QPushButton* help = nullptr;
  if (buttons & mbHelp) {
    help = box.addButton(QMessageBox::Help);
    help->disconnect();  // keep the dialog open while help shows
    QObject::connect(help, &QPushButton::clicked, [this, helpContext] { showHelp(helpContext); });
  }
  box.exec();
  const auto clicked = box.standardButton(box.clickedButton());
  for (const auto& p : pairs)
    if (clicked == p.button) return p.result;
  return mrCancel;
}

std::optional<std::string> QtDialogs::askPassword(const std::string& prompt) {
  QInputDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Password"));
  dialog.setLabelText(ScreenText(prompt));
  dialog.setTextEchoMode(QLineEdit::Password);
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toUtf8().toStdString();
}

void QtDialogs::beep() { QApplication::beep(); }

void QtDialogs::showHelp(int context) {
  // Beside the program in a program folder, else the installed copy in its data folder.
  const QByteArray dir = QFile::encodeName(QCoreApplication::applicationDirPath() + u'/');
  const QString page =
      QFile::decodeName(QByteArray::fromStdString(HelpFilePath(dir.toStdString())));
  QUrl url = QUrl::fromLocalFile(page);
  if (context != 0) url.setFragment(QString::number(context));
  QDesktopServices::openUrl(url);
}

}  // namespace zorvik::qt

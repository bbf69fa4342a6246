// SPDX-License-Identifier: MIT
#include "qt/qtdialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "app/startup.h"
#include "qt/qttext.h"

namespace zorvik::qt {

namespace {

// Shows the program's message boxes, password prompt and help page with Qt widgets, translating
// the program's icon, button and result codes to Qt's and back. The message boxes and the password
// prompt run their own event loop and return the user's answer. The help path does not wait: it
// starts a process, returns, and reports trouble later in a box of its own. A message box's Help
// button leads into that same path while the box stays open.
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

// Says where the help is when nothing could show it; modal over the box whose Help was
// pressed, and without holding up the caller.
void TellWhereTheHelpIs(const QString& page, bool missing) {
  auto* box = new QMessageBox(
      QMessageBox::Information, QCoreApplication::applicationName(),
      missing ? QStringLiteral("The help file is missing:\n\n%1").arg(page)
              : QStringLiteral("No web browser could be started to show the help. Its pages are "
                               "in the file\n\n%1\n\nOpen it with a web browser.")
                    .arg(page));
  box->setTextFormat(Qt::PlainText);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the path can be copied
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->setWindowModality(Qt::ApplicationModal);
  // The box has no parent and outlives this function, since open() returns at once; closing it is
  // what frees it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace

// Only kButtonsYesNo gives a question; every other value of buttons gives a single OK button. The
// Qt button that ended exec() is then mapped to the kId code.
int QtDialogs::messageBox(const std::string& text, const std::string& caption, IconKind icon,
                          int buttons) {
  QMessageBox box(ToIcon(icon), ScreenText(caption), ScreenText(text));
  box.setTextFormat(Qt::PlainText);  // the text may hold a copied URL: never markup
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  if (buttons == kButtonsYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the window answers No, while Enter starts on Yes.
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int r = box.exec();
  if (r == QMessageBox::Yes) return kIdYes;
  if (r == QMessageBox::No) return kIdNo;
  if (r == QMessageBox::Ok) return kIdOk;
  // Reached when the box ended without one of the three buttons; a question then counts as
  // refused.
  return buttons == kButtonsYesNo ? kIdNo : kIdCancel;
}

// buttons is a set of mb flags and the result is one mr code. With mbYes | mbNo the box gets two
// buttons, and a press on No is found in the table as QMessageBox::No and returned as mrNo.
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
    // Custom keeps the defaults from above: no icon, and the application's name as title.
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
  // Read twice: before exec() to choose the buttons, and after it to turn the clicked one into a
  // result. A new standard button needs just a row here.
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
  // Not a standard button, so it is remembered by its pointer; standardButton() could not name it,
  // which is why it is compared before the table is searched.
  QPushButton* openFolder = nullptr;
  if (buttons & mbOpenFolder)
    openFolder = box.addButton(QStringLiteral("Open &Folder"), QMessageBox::ActionRole);
  QPushButton* help = nullptr;
  if (buttons & mbHelp) {
    help = box.addButton(QMessageBox::Help);
    // This drops every connection of the button, so it has to come before our own connect, which
    // it would otherwise cut as well.
    help->disconnect();  // keep the dialog open while help shows
    QObject::connect(help, &QPushButton::clicked, [this, helpContext] { showHelp(helpContext); });
  }
  box.exec();
  if (openFolder && box.clickedButton() == openFolder) return mrOpenFolder;
  const auto clicked = box.standardButton(box.clickedButton());
  for (const auto& p : pairs)
    if (clicked == p.button) return p.result;
  // No row matched, as when the box ended without a clicked button: that counts as Cancel.
  return mrCancel;
}

// A cancelled prompt gives nullopt, an accepted empty field an empty string, so the caller can
// tell the two apart. The password is returned as UTF-8.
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
  const QString page = QFile::decodeName(
      QByteArray::fromStdString(helpFile.empty() ? HelpFilePath(dir.toStdString()) : helpFile));
  QUrl url = QUrl::fromLocalFile(page);
  // The context number becomes the page's anchor: 42 opens the page at #42, and 0 opens it at its
  // top.
  if (context != 0) url.setFragment(QString::number(context));
  if (!QFileInfo(page).isFile()) return TellWhereTheHelpIs(page, true);
  // Qt hands the page to xdg-open and does not hear that it found no browser: with xdg-open
  // there, it is run here and its status heard. A browser it starts keeps running.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  // Without xdg-open the return value of openUrl is the only sign of failure there is.
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(url)) TellWhereTheHelpIs(page, false);
    return;
  }
  // The object must live on after this function returns; the application owns it until one of the
  // two handlers below deletes it.
  auto* open = new QProcess(QCoreApplication::instance());
  open->setProgram(opener);
  // The encoded URL is pure ASCII (a space goes as %20), so Latin-1 loses nothing.
  open->setArguments({QString::fromLatin1(url.toEncoded())});
  // Nothing to read from it; a browser that outlives us must not write into a closed pipe.
  open->setStandardInputFile(QProcess::nullDevice());
  open->setStandardOutputFile(QProcess::nullDevice());
  open->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(open, &QProcess::finished, open,
                   [open, page](int status, QProcess::ExitStatus how) {
                     if (how != QProcess::NormalExit || status != 0)
                       TellWhereTheHelpIs(page, false);
                     open->deleteLater();
                   });
  // A process that failed to start never emits finished, so this case is handled here. Other
  // errors, such as a crash, do lead to finished; acting on them here too would show the message
  // twice.
  QObject::connect(open, &QProcess::errorOccurred, open, [open, page](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    TellWhereTheHelpIs(page, false);
    open->deleteLater();
  });
  // Started only once both handlers are connected, so that an early failure is not missed.
  open->start();
}

bool QtDialogs::showFolder(const std::string& folder) {
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder))));
}

}  // namespace zorvik::qt

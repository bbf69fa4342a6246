// SPDX-License-Identifier: MIT
// The pages about the program: telling a friend, and About.
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/program.h"
#include "qt/mainwindow.h"
#include "qt/mainwindow_parts.h"
#include "qt/qttext.h"
#include "qt/trayicon.h"

namespace zorvik::qt {

QWidget* MainWindow::buildFriend() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("friendPage"));
  auto* v = new QVBoxLayout(page);
  QLabel* heading = Text(QStringLiteral("Tell A Friend About Zorvik!"));
  heading->setAlignment(Qt::AlignCenter);
  QFont big = heading->font();  // the desktop's font, larger
  big.setBold(true);
  if (big.pointSizeF() > 0)
    big.setPointSizeF(big.pointSizeF() * 1.5);
  else
    big.setPixelSize(big.pixelSize() * 3 / 2);
  heading->setFont(big);
  v->addWidget(heading);
  v->addWidget(new WrappedText(QStringLiteral("We hope you like Zorvik so much you'll want to "
                                              "tell your friends about it. Fill in these details "
                                              "to send your friend details about Zorvik and where "
                                              "to get it."),
                               72));
  auto* form = new QFormLayout;
  auto field = [&](const char* name, const char* caption, EditControl& state,
                   void (SettingsWindow::*change)()) {
    QLineEdit* e = makeEdit(name, nullptr, state, [&p, &state, change](const std::string& text) {
      state.text = text;
      (p.*change)();
    });
    QLabel* label = Text(QString::fromUtf8(caption));
    label->setBuddy(e);
    form->addRow(label, e);
  };
  field("txtFName", "&Friend's name: ", p.friendNameEdit, &SettingsWindow::onFriendNameChanged);
  field("txtFemail", "Friend's e-&mail address: ", p.friendAddressEdit,
        &SettingsWindow::onFriendAddressChanged);
  field("txtMyName", "&Your Name: ", p.myNameEdit, &SettingsWindow::onMyNameChanged);
  v->addLayout(form);
  auto* send = new QHBoxLayout;
  send->addStretch(1);
  send->addWidget(makeButton("btnFSend", "&Send", nullptr, p.friendSendButton,
                             [this] { program_.onFriendSend(); }));
  v->addLayout(send);
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildAbout() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("aboutPage"));
  auto* v = new QVBoxLayout(page);
  v->addStretch(1);
  QLabel* version = Text(ScreenText(VersionText()));
  version->setObjectName(QStringLiteral("versionLabel"));
  version->setAlignment(Qt::AlignCenter);
  v->addWidget(version);
  QLabel* maker = Text(QStringLiteral("Written and looked after by the Zorvik developers"));
  maker->setAlignment(Qt::AlignCenter);
  v->addWidget(maker);
  auto* image = new QLabel;
  image->setObjectName(QStringLiteral("TrayIconImageBright"));
  image->setPixmap(TrayIcon::BrightIcon().pixmap(32, 32));
  image->setAlignment(Qt::AlignCenter);
  v->addWidget(image);
  QLabel* news = new WrappedText(
      QStringLiteral("News of Zorvik, tips and fresh server lists travel the way your pages do: "
                     "by mail. The newsletter you may ask for at the first start announces new "
                     "releases and where to request them, together with the other programs of "
                     "our software library; update files bring new servers and tips, and Zorvik "
                     "takes them in when you copy them. The tip of the day shows a new tip each "
                     "day."),
      72);
  news->setAlignment(Qt::AlignCenter);
  v->addWidget(news);
  v->addStretch(1);
  return page;
}

}  // namespace zorvik::qt

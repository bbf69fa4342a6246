// SPDX-License-Identifier: MIT
// The list pages of the main window: History, Queued Requests and the Hot List.
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/program.h"
#include "qt/mainwindow.h"
#include "qt/mainwindow_parts.h"

namespace zorvik::qt {

QWidget* MainWindow::buildHistory() {
  SettingsWindow& p = program_.props();
  RequestPages& pages = program_.pages();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("historyPage"));
  auto* v = new QVBoxLayout(page);
  QLabel* how = Text(QStringLiteral("Right click a history item to access commands"));
  v->addWidget(how);
  historyList_ = makeList("lstHistory", p.historyList, nullptr);
  // Named by its page, with the words above it as what it is for.
  historyList_->setAccessibleName(QStringLiteral("History"));
  historyList_->setAccessibleDescription(how->text());
  v->addWidget(historyList_, 1);
  historyMenu_ = makeMenu("historyMenu", historyList_,
                          {{"&Show Detail", [&pages] { pages.onShowDetail(); }},
                           {"&Delete from History", [&pages] { pages.onDeleteFromHistory(); }},
                           {"Request &Again", [&pages] { pages.onRequestAgain(); }},
                           {"&Help", [&p] { p.onHelpMenu(); }}});
  return page;
}

QWidget* MainWindow::buildQueue() {
  SettingsWindow& p = program_.props();
  RequestPages& pages = program_.pages();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("queuePage"));
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox(QStringLiteral("Add requests to queue"));
  group->setObjectName(QStringLiteral("grpAddToQueue"));
  auto* g = new QHBoxLayout(group);
  g->addWidget(makeCheck("chkOnFailure", "On &failure to send", nullptr, p.queueOnFailureBox,
                         [&p] { p.onQueueOnFailureClicked(); }));
  g->addWidget(makeCheck("chkNotEnabled", "&When Enabled is set to No", nullptr, p.queueWhenOffBox,
                         [&p] { p.onQueueWhenOffClicked(); }));
  g->addWidget(makeCheck("chkNever", "&Never", nullptr, p.neverQueueBox,
                         [&p] { p.onNeverQueueReleased(); }));
  g->addStretch(1);
  v->addWidget(group);
  QLabel* how = Text(QStringLiteral("Right click a queued item to access commands"));
  v->addWidget(how);
  queueList_ = makeList("lstQueue", p.queueList, nullptr);
  queueList_->setAccessibleName(QStringLiteral("Queued Requests"));
  queueList_->setAccessibleDescription(how->text());
  v->addWidget(queueList_, 1);
  queueMenu_ = makeMenu("queueMenu", queueList_,
                        {{"&Delete", [&pages] { pages.onDeleteQueued(); }},
                         {"Request &Now", [&pages] { pages.onRequestNow(); }},
                         {"Delete &All", [&pages] { pages.onDeleteAllQueued(); }}});
  auto* send = new QHBoxLayout;
  send->addWidget(makeCheck("chkSendByItself", "Send queued requests &by itself", nullptr,
                            p.sendByItselfBox, [&p] { p.onSendByItselfClicked(); }));
  send->addStretch(1);
  send->addWidget(makeButton("btnSend", "&Send Queue", nullptr, p.sendQueueButton,
                             [&pages] { pages.onSendQueue(); }));
  v->addLayout(send);
  return page;
}

QWidget* MainWindow::buildHotList() {
  SettingsWindow& p = program_.props();
  RequestPages& pages = program_.pages();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("hotListPage"));
  auto* v = new QVBoxLayout(page);
  auto* search = new QHBoxLayout;
  QLabel* look = Text(QStringLiteral("&Look for: "));
  look->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  search->addWidget(look);
  QLineEdit* lookFor =
      makeEdit("txtLookFor", nullptr, p.lookForEdit, [&p, &pages](const std::string& text) {
        p.lookForEdit.text = text;
        pages.onLookForChanged();
      });
  look->setBuddy(lookFor);
  search->addWidget(lookFor, 1);
  searchButton_ =
      makeButton("btnSearch", "&Search", nullptr, p.searchButton, [&pages] { pages.onSearch(); });
  search->addWidget(searchButton_);
  search->addWidget(makeButton("btnRequest", "&Request", nullptr, p.requestButton,
                               [&pages] { pages.onRequest(); }));
  v->addLayout(search);
  hotList_ = makeList("lstHot", p.hotList, [&pages] { pages.onHotListClicked(); });
  hotList_->setAccessibleName(QStringLiteral("Hot List"));
  v->addWidget(hotList_, 1);
  return page;
}

}  // namespace zorvik::qt

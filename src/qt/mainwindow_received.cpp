// SPDX-License-Identifier: MIT
// The Received page of the main window: the files the mailbox gave, and those still waiting.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "qt/mainwindow.h"
#include "qt/mainwindow_parts.h"
#include "qt/qttext.h"

namespace zorvik::qt {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// So many lines high: the lists must not make the window taller than the other pages do.
class Table final : public QTreeWidget {
 public:
  explicit Table(int lines) : lines_(lines) {}
  QSize sizeHint() const override {
    const int row = fontMetrics().lineSpacing() + 4;
    return {QTreeWidget::sizeHint().width(),
            header()->sizeHint().height() + row * lines_ + 2 * frameWidth()};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
  std::function<void()> onDeleteKey;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && onDeleteKey)
      return onDeleteKey();
    QTreeWidget::keyPressEvent(event);
  }

 private:
  int lines_;
};

Table* MakeTable(const char* name, const QStringList& headers, int lines) {
  auto* t = new Table(lines);
  t->setObjectName(QString::fromUtf8(name));
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setHeaderLabels(headers);
  t->header()->setStretchLastSection(true);
  return t;
}

// The rows into the table when they changed, and the selection onto row (-1: none).
void ShowRows(QTreeWidget* t, Rows& shown, Rows rows, int row) {
  const QSignalBlocker block(t);
  if (shown != rows) {
    t->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& columns : rows) {
      QStringList texts;
      for (const auto& c : columns) texts << ScreenText(c);
      auto* item = new QTreeWidgetItem(texts);
      // A screen reader says something for an empty cell too.
      for (int c = 0; c < texts.size(); ++c)
        if (texts[c].isEmpty())
          item->setData(c, Qt::AccessibleTextRole,
                        t->headerItem()->text(c) + QStringLiteral(" not known"));
      items << item;
    }
    t->addTopLevelItems(items);
    shown = std::move(rows);
    // Each column as wide as its longest text, the last taking what is left.
    for (int c = 0; c + 1 < t->columnCount(); ++c) t->resizeColumnToContents(c);
  }
  QTreeWidgetItem* want = row >= 0 ? t->topLevelItem(row) : nullptr;
  if (t->currentItem() != want || (want && !want->isSelected())) {
    t->setCurrentItem(want);
    if (!want) t->clearSelection();
  }
}

}  // namespace

QWidget* MainWindow::buildReceived() {
  ReceivedPage& r = program_.received();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("receivedPage"));
  auto* v = new QVBoxLayout(page);

  Table* saved = MakeTable("lstReceived",
                           {QStringLiteral("Name"), QStringLiteral("Size"),
                            QStringLiteral("Received"), QStringLiteral("Request")},
                           5);
  QLabel* savedCaption = Text(QStringLiteral("Sa&ved files"));
  savedCaption->setBuddy(saved);
  v->addWidget(savedCaption);
  v->addWidget(saved, 3);
  Table* waiting = MakeTable("lstWaiting", {QStringLiteral("Name"), QStringLiteral("Parts")}, 2);
  QLabel* waitingCaption = Text(QStringLiteral("&Waiting for parts"));
  waitingCaption->setBuddy(waiting);
  v->addWidget(waitingCaption);
  v->addWidget(waiting, 1);
  // A screen reader hears each column under its heading; the list itself by its caption.
  saved->setAccessibleName(QStringLiteral("Saved files"));
  waiting->setAccessibleName(QStringLiteral("Waiting for parts"));

  const auto rowOf = [](QTreeWidget* t) {
    QTreeWidgetItem* item = t->currentItem();
    return item && item->isSelected() ? t->indexOfTopLevelItem(item) : -1;
  };
  connect(saved, &QTreeWidget::itemSelectionChanged, this, [this, &r, saved, rowOf] {
    if (refreshing_) return;
    const int row = rowOf(saved);
    act([&r, row] { r.onSavedSelected(row); });
  });
  connect(waiting, &QTreeWidget::itemSelectionChanged, this, [this, &r, waiting, rowOf] {
    if (refreshing_) return;
    const int row = rowOf(waiting);
    act([&r, row] { r.onWaitingSelected(row); });
  });
  // Enter or a double click opens the file, as the button does; Delete in either list is
  // the Delete button.
  connect(saved, &QTreeWidget::itemActivated, this, [this, &r] { act([&r] { r.onOpen(); }); });
  for (Table* t : {saved, waiting}) t->onDeleteKey = [this, &r] { act([&r] { r.onDelete(); }); };

  shows_.push_back([&r, saved, waiting, savedRows = Rows(), waitingRows = Rows()]() mutable {
    Rows s, w;
    for (const SavedRow& row : r.saved) s.push_back(r.SavedColumns(row));
    for (const WaitingRow& row : r.waiting) w.push_back(ReceivedPage::WaitingColumns(row));
    ShowRows(saved, savedRows, std::move(s), r.savedIndex);
    ShowRows(waiting, waitingRows, std::move(w), r.waitingIndex);
  });
  controls_.emplace_back("lstReceived", saved);
  controls_.emplace_back("lstWaiting", waiting);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(makeButton("btnOpenReceived", "O&pen",
                                "Open the file with the desktop's program for it", r.openButton,
                                [&r] { r.onOpen(); }));
  buttons->addWidget(makeButton("btnOpenFolder", "Open &Folder",
                                "Show the file's folder, or the download folder",
                                r.openFolderButton, [&r] { r.onOpenFolder(); }));
  buttons->addWidget(makeButton("btnDeleteReceived", "&Delete",
                                "Delete the saved file, or the parts of a waiting one",
                                r.deleteButton, [&r] { r.onDelete(); }));
  buttons->addStretch(1);
  v->addLayout(buttons);
  return page;
}

}  // namespace zorvik::qt

// SPDX-License-Identifier: MIT
// The main window's controls: each shows its state at every refresh and hands the user's
// actions to its handler.
#include <QAbstractButton>
#include <QAbstractListModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>
#include <utility>

#include "app/program.h"
#include "qt/mainwindow.h"
#include "qt/mainwindow_parts.h"
#include "qt/qttext.h"

namespace zorvik::qt {

namespace {

const std::vector<std::string>& LinesOf(const ListView& view) {
  static const std::vector<std::string> kNone;
  return view.lines ? *view.lines : kNone;
}

// Which lines a view shows, to tell at a refresh whether they changed: by their owner's count
// of changes where it keeps one (a refresh then costs the same however long the list), else by
// a copy of them. The size is looked at too, so a list assigned anew outside its owner's
// members still shows.
class ShownLines {
 public:
  bool changed(const ListView& view) const {
    if (!taken_) return true;
    if (!view.changes) return copy_ != Copy(view);
    return source_ != Source(view) || changes_ != *view.changes || size_ != view.size();
  }
  void take(const ListView& view) {
    taken_ = true;
    source_ = Source(view);
    size_ = view.size();
    if (view.changes)
      changes_ = *view.changes;
    else
      copy_ = Copy(view);
  }

 private:
  static const void* Source(const ListView& view) {
    return view.lines ? static_cast<const void*>(view.lines) : view.packed;
  }
  static std::vector<std::string> Copy(const ListView& view) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < view.size(); ++i) out.emplace_back(view.line(i));
    return out;
  }

  bool taken_ = false;
  const void* source_ = nullptr;
  std::uint64_t changes_ = 0;
  std::size_t size_ = 0;
  std::vector<std::string> copy_;
};

// The lines of a view as a list's rows, made into screen text only when the list asks for a
// row (a few at a time, those in sight): a long list is not held twice. The rows are counted
// at each reload, so a list that shrank meanwhile is never read past its end.
class LinesModel final : public QAbstractListModel {
 public:
  LinesModel(const ListView& view, QObject* parent) : QAbstractListModel(parent), view_(view) {}

  void reload() {
    beginResetModel();
    rows_ = static_cast<int>(std::min<std::size_t>(view_.size(), INT_MAX));
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : rows_;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= view_.size()) return {};
    const std::string_view line = view_.line(row);
    // Plain text: a line holding markup shows as typed.
    return view_.shown ? ScreenText(view_.shown(std::string(line))) : ScreenText(line);
  }

 private:
  const ListView& view_;
  int rows_ = 0;
};

void ShowLabel(QLabel* l, const LabelControl& state) {
  const QString text = ScreenText(state.caption);
  if (l->text() != text) l->setText(text);
  l->setEnabled(state.enabled);
}

}  // namespace

QPushButton* MainWindow::makeButton(const char* name, const char* caption, const char* hint,
                                    ButtonControl& state, std::function<void()> handler) {
  auto* b = new QPushButton(QString::fromUtf8(caption));
  b->setObjectName(QString::fromUtf8(name));
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  connect(b, &QPushButton::clicked, this, [this, handler = std::move(handler)] { act(handler); });
  shows_.push_back([b, &state] { b->setEnabled(state.enabled); });
  buttons_.emplace_back(b, &state);
  controls_.emplace_back(name, b);
  return b;
}

QCheckBox* MainWindow::makeCheck(const char* name, const char* caption, const char* hint,
                                 CheckControl& state, std::function<void()> handler) {
  auto* c = new QCheckBox(QString::fromUtf8(caption));
  c->setObjectName(QString::fromUtf8(name));
  if (hint) c->setToolTip(QString::fromUtf8(hint));
  connect(c, &QCheckBox::clicked, this, [this, &state, handler = std::move(handler)](bool on) {
    act([&] {
      state.checked = on;
      if (handler) handler();
    });
  });
  shows_.push_back([c, &state] {
    c->setChecked(state.checked);
    c->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, c);
  return c;
}

QLineEdit* MainWindow::makeEdit(const char* name, const char* hint, EditControl& state,
                                std::function<void(const std::string&)> handler) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromUtf8(name));
  if (hint) e->setToolTip(QString::fromUtf8(hint));
  connect(e, &QLineEdit::textEdited, this,
          [this, handler = std::move(handler)](const QString& text) {
            const std::string bytes = Bytes(text);
            act([&] { handler(bytes); });
          });
  shows_.push_back([e, &state] {
    const QString text = ScreenText(state.text);
    if (e->text() != text) e->setText(text);  // an equal text keeps the cursor where it is
    e->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, e);
  return e;
}

QGroupBox* MainWindow::makeRadios(const char* name, const char* caption, const char* hint,
                                  const std::vector<const char*>& items, int columns,
                                  RadioControl& state, std::function<void()> handler) {
  auto* box = new QGroupBox(QString::fromUtf8(caption));
  box->setObjectName(QString::fromUtf8(name));
  if (hint) box->setToolTip(QString::fromUtf8(hint));
  auto* grid = new QGridLayout(box);
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(items[static_cast<std::size_t>(i)]));
    group->addButton(r, i);
    grid->addWidget(r, i / columns, i % columns);
  }
  connect(group, &QButtonGroup::idClicked, this,
          [this, &state, handler = std::move(handler)](int id) {
            act([&] {
              state.select(id);
              if (handler) handler();
            });
          });
  shows_.push_back([box, group, &state] {
    QAbstractButton* want = group->button(state.itemIndex);
    if (!want) {
      if (QAbstractButton* on = group->checkedButton()) {
        group->setExclusive(false);  // an exclusive group keeps one button on
        on->setChecked(false);
        group->setExclusive(true);
      }
    } else if (!want->isChecked()) {
      want->setChecked(true);
    }
    box->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, box);
  return box;
}

QComboBox* MainWindow::makeCombo(const char* name, ListView& state, std::function<void()> handler) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromUtf8(name));
  c->setEditable(false);
  // Server names come from a data file: their length must not decide the window's width.
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(28);
  connect(c, &QComboBox::activated, this, [this, &state, handler = std::move(handler)](int i) {
    act([&] {
      state.itemIndex = i;
      handler();
    });
  });
  shows_.push_back([c, &state, shown = std::vector<std::string>()]() mutable {
    const QSignalBlocker block(c);
    const std::vector<std::string>& items = LinesOf(state);
    if (shown != items) {
      c->clear();
      for (const auto& item : items) c->addItem(ScreenText(item));
      shown = items;
    }
    const int n = c->count();
    const int want = state.itemIndex >= 0 && state.itemIndex < n ? state.itemIndex : -1;
    if (c->currentIndex() != want) c->setCurrentIndex(want);
    c->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, c);
  return c;
}

QListView* MainWindow::makeList(const char* name, ListView& state, std::function<void()> handler) {
  auto* l = new QListView;
  l->setObjectName(QString::fromUtf8(name));
  auto* model = new LinesModel(state, l);
  l->setModel(model);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setUniformItemSizes(true);
  l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // the bar's value is the top line
  connect(l->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this, &state, handler = std::move(handler)](const QModelIndex& current) {
            if (refreshing_) return;
            act([&] {
              state.itemIndex = current.isValid() ? current.row() : -1;
              if (handler) handler();
            });
          });
  connect(l->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, &state](int top) {
    if (!refreshing_ && !dying_) state.topIndex = top;
  });
  shows_.push_back([l, model, &state, shown = ShownLines(), top = -1]() mutable {
    const QSignalBlocker block(l);
    bool rebuilt = false;
    if (shown.changed(state)) {
      model->reload();
      shown.take(state);
      rebuilt = true;
    }
    const int n = model->rowCount();
    if (n > 0 && (rebuilt || state.topIndex != top))
      l->scrollTo(model->index(std::clamp(state.topIndex, 0, n - 1)),
                  QAbstractItemView::PositionAtTop);
    top = state.topIndex;
    const int want = state.itemIndex >= 0 && state.itemIndex < n ? state.itemIndex : -1;
    QItemSelectionModel* selection = l->selectionModel();
    const QModelIndex current = l->currentIndex();
    if (want < 0) {
      if (current.isValid() || selection->hasSelection()) {
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::ClearAndSelect);
        l->clearSelection();
      }
    } else if (current.row() != want || !selection->isSelected(model->index(want))) {
      selection->setCurrentIndex(model->index(want), QItemSelectionModel::ClearAndSelect);
      l->scrollTo(model->index(want));
    }
    l->setEnabled(state.enabled);
  });
  controls_.emplace_back(name, l);
  return l;
}

QLabel* MainWindow::makeLabel(const char* name, LabelControl& state, QWidget* buddy, QLabel* l) {
  if (!l) l = new QLabel;
  l->setObjectName(QString::fromUtf8(name));
  l->setTextFormat(Qt::PlainText);
  if (buddy) l->setBuddy(buddy);
  shows_.push_back([l, &state] { ShowLabel(l, state); });
  ShowLabel(l, state);
  controls_.emplace_back(name, l);
  return l;
}

QMenu* MainWindow::makeMenu(
    const char* name, QWidget* owner,
    const std::vector<std::pair<const char*, std::function<void()>>>& items) {
  auto* m = new QMenu(owner);
  m->setObjectName(QString::fromUtf8(name));
  for (const auto& [caption, handler] : items) {
    QAction* a = m->addAction(QString::fromUtf8(caption));
    connect(a, &QAction::triggered, this, [this, handler = handler] { act(handler); });
  }
  return m;
}
}  // namespace zorvik::qt

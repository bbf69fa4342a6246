// SPDX-License-Identifier: MIT
// Pieces the main window's page builders share.
#pragma once
#include <QLabel>
#include <QString>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <string>

namespace zorvik::qt {

inline std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

// Plain text broken into lines in a box of its own size: so many average characters wide and
// as high as the text needs there (or a set number of lines). The window's size is then the
// same whatever page is on show; a label that fits its height to the width the layout gives
// it makes the fixed window jump between pages.
class WrappedText final : public QLabel {
 public:
  WrappedText(const QString& text, int chars, int lines = 0) : chars_(chars), lines_(lines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
  }
  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override {
    const int w = fontMetrics().averageCharWidth() * chars_;
    const int h = lines_ > 0 ? fontMetrics().lineSpacing() * lines_ + 2 * margin()
                             : QLabel::heightForWidth(w);
    return {w, h};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // A text the keyboard can open shows where the focus is, as a button does.
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }

 private:
  int chars_;
  int lines_;
};

// The main window's notebook. While the screen has room, it is wide enough for every tab;
// where it has not (a large scale, a small screen), the tabs scroll and each keeps its whole
// caption. A screen reader hears the page on show as its name.
class Notebook final : public QTabWidget {
 public:
  Notebook() {
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    // The scroll arrows are for the mouse: the arrow keys and Ctrl+Tab move along the tabs,
    // and Tab goes from the tabs into the page.
    for (QToolButton* arrow : tabBar()->findChildren<QToolButton*>())
      arrow->setFocusPolicy(Qt::NoFocus);
    connect(tabBar(), &QTabBar::currentChanged, this,
            [this](int index) { setAccessibleName(tabText(index)); });
  }
  // The most the notebook may take across for the window to fit on its screen.
  void setWidest(int widest) {
    if (widest == widest_) return;
    widest_ = widest;
    updateGeometry();
  }
  QSize sizeHint() const override {
    QSize hint = QTabWidget::sizeHint();  // with scroll buttons the tabs count for little here
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const int allTabs = style()
                            ->sizeFromContents(QStyle::CT_TabWidget, &option,
                                               QSize(tabBar()->sizeHint().width(), 0), this)
                            .width();
    hint.setWidth(std::max(hint.width(), std::min(allTabs, widest_)));
    return hint;
  }

 private:
  int widest_ = QWIDGETSIZE_MAX;
};

// Static text of the window's own: never markup.
inline QLabel* Text(const QString& caption) {
  auto* l = new QLabel(caption);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace zorvik::qt

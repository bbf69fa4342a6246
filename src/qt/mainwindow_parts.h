// SPDX-License-Identifier: MIT
// Pieces the main window's page builders share.
#pragma once
#include <QLabel>
#include <QString>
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

 private:
  int chars_;
  int lines_;
};

// Static text of the window's own: never markup.
inline QLabel* Text(const QString& caption) {
  auto* l = new QLabel(caption);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace zorvik::qt

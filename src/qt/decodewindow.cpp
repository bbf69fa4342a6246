// SPDX-License-Identifier: MIT
#include "qt/decodewindow.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "app/program.h"
#include "diag/error.h"
#include "qt/qttext.h"
#include "qt/qtwindows.h"
#include "tools/decode.h"

namespace zorvik::qt {

namespace {

// Esc and the close box reach reject(); here they go to the form, which closes the window.
class DecodeDialog final : public QDialog {
 public:
  DecodeDialog()
      : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {}
  std::function<void()> onReject;
  // QDialog::reject() is deliberately not called: the dialog stays open until the form has handled
  // the cancel and close() is called on the window.
  void reject() override {
    if (onReject) onReject();
  }
};

constexpr int kWidth = 400;

QLabel* Text(const char* name, bool wrap) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromUtf8(name));
  // Left to itself a QLabel guesses the format and could render a caption that looks like markup;
  // plain text shows it character for character.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

}  // namespace

QtDecodeWindow::QtDecodeWindow(Program& program, PartJoiner& form)
    : program_(program), form_(form) {
  auto dialog = std::make_unique<DecodeDialog>();
  // Goes through run() like the Cancel button, so Esc is also ignored while another handler is at
  // work.
  dialog->onReject = [this] { run([](PartJoiner& f) { f.onCancel(); }); };
  dialog->setObjectName(QStringLiteral("joinerWindow"));
  dialog->setWindowTitle(QString::fromUtf8(PartJoinerState::kCaption));
  dialog->setWindowModality(Qt::ApplicationModal);

  intro_ = Text("UseYourOwnMailer", true);
  intro_->setFixedWidth(kWidth);
  // Its size is fixed, so a new caption needs no new layout before it is painted.
  part_ = Text("lblPart", false);
  part_->setAlignment(Qt::AlignCenter);
  QFont big = part_->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 2);
  part_->setFont(big);
  // Twice the line height of the doubled font. The width does not follow the caption, so captions
  // of different lengths leave the window as it is.
  part_->setFixedSize(kWidth, QFontMetrics(big).height() * 2);
  instruct_ = Text("lblInstruct", true);
  instruct_->setFixedWidth(kWidth);

  auto button = [](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromUtf8(name));
    return b;
  };
  help_ = button("btnHelp", "&Help");
  next_ = button("btnNext", "&Next >>");
  cancel_ = button("btnCancel", "&Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help_);
  buttons->addStretch(1);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(dialog.get());
  layout->addWidget(intro_);
  layout->addWidget(part_);
  layout->addWidget(instruct_);
  layout->addLayout(buttons);
  // Holds the dialog at the size its layout asks for: the user cannot resize it, and it follows
  // the wrapped texts when they need more or fewer lines.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  QObject::connect(help_, &QPushButton::clicked,
                   [this] { run([](PartJoiner& f) { f.onHelp(); }); });
  QObject::connect(next_, &QPushButton::clicked,
                   [this] { run([](PartJoiner& f) { f.onNext(); }); });
  QObject::connect(cancel_, &QPushButton::clicked,
                   [this] { run([](PartJoiner& f) { f.onCancel(); }); });
  // The window's help topic is the Help button's.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), dialog.get());
  QObject::connect(f1, &QShortcut::activated, [this] { run([](PartJoiner& f) { f.onHelp(); }); });

  // dialog_ has to be set before stateChanged(), which asks it whether it is visible. Moving the
  // pointer leaves the dialog where it is, so the connections and child widgets made above stay
  // valid.
  dialog_ = std::move(dialog);
  stateChanged();
}

// Defined here because destroying the unique_ptr needs the complete QDialog, which the header only
// declares. The labels and buttons are children of the dialog and go with it.
QtDecodeWindow::~QtDecodeWindow() = default;

// A message box inside a handler lets events run; a second press meanwhile would join into
// the parts being decoded, so it is not taken.
template <typename Handler>
void QtDecodeWindow::run(Handler handler) {
  if (busy_) return;
  busy_ = true;
  program_.Event(kJoinerWindowPlace, [&] { handler(form_); });
  busy_ = false;
}

void QtDecodeWindow::showModal() {
  dialog_->adjustSize();
  CentreOnScreen(*dialog_);
  // With the focus on Next, Enter presses it, as push buttons in a dialog are auto-default.
  next_->setFocus();
  // Runs a nested event loop and returns only once the dialog is finished, normally through
  // close().
  dialog_->exec();
}

// done() ends exec() directly without passing through reject(), so closing from inside a handler
// does not call onCancel() again.
void QtDecodeWindow::close() { dialog_->done(QDialog::Accepted); }

void QtDecodeWindow::stateChanged() {
  intro_->setText(ScreenText(form_.introText.caption));
  part_->setText(ScreenText(form_.partLabel.caption));
  instruct_->setText(ScreenText(form_.instructionLabel.caption));
  help_->setEnabled(form_.helpButton.enabled);
  next_->setEnabled(form_.nextButton.enabled);
  cancel_->setEnabled(form_.cancelButton.enabled);
  // update() would only queue the painting for the event loop, which does not run while the joiner
  // works. During construction the dialog is still hidden, so that call only fills in the texts.
  if (dialog_->isVisible()) dialog_->repaint();
}

}  // namespace zorvik::qt

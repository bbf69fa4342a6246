// SPDX-License-Identifier: MIT
#include "qt/tipwindow.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "app/program.h"
#include "diag/error.h"
#include "qt/qttext.h"
#include "qt/qtwindows.h"
#include "qt/trayicon.h"
#include "tools/tip.h"

namespace zorvik::qt {

namespace {

// Esc and the close box reach reject(); here they go to the form instead of closing, so
// the window ends only when the form says so.
class QtTipDialog final : public QDialog {
 public:
  QtTipDialog()
      : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {}
  std::function<void()> onReject;
  void reject() override {
    if (onReject) onReject();
  }
};

}  // namespace

QtTipWindow::QtTipWindow(Program& program, TipViewer& form) : program_(program), form_(form) {
  auto dialog = std::make_unique<QtTipDialog>();
  dialog->onReject = [this] { run([](TipViewer& f) { f.onOk(); }); };
  dialog->setObjectName(QStringLiteral("tipWindow"));
  dialog->setWindowTitle(QStringLiteral("Zorvik - Tip of the Day"));
  dialog->setWindowModality(Qt::ApplicationModal);

  auto* icon = new QLabel;
  icon->setPixmap(TrayIcon::BrightIcon().pixmap(32, 32));
  auto* heading = new QLabel(QStringLiteral("Did you know?"));
  QFont big = heading->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.6);
  heading->setFont(big);
  auto* headingRow = new QHBoxLayout;
  headingRow->addWidget(icon);
  headingRow->addWidget(heading, 1);

  text_ = new QLabel;
  text_->setObjectName(QStringLiteral("tipText"));
  text_->setTextFormat(Qt::PlainText);  // a tip is text from a data file, never markup
  text_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setMargin(6);
  // The paper of the desktop's theme, as an edit box has it: black on white in a light one,
  // and still readable in a dark one.
  text_->setAutoFillBackground(true);
  text_->setBackgroundRole(QPalette::Base);
  text_->setForegroundRole(QPalette::Text);
  text_->setFixedSize(300, 110);

  showTips_ = new QCheckBox(QStringLiteral("&Show these tips"));
  showTips_->setObjectName(QStringLiteral("chkShowTips"));

  auto* left = new QVBoxLayout;
  left->addLayout(headingRow);
  left->addWidget(text_);
  left->addWidget(showTips_);

  auto button = [](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromUtf8(name));
    return b;
  };
  ok_ = button("btnOk", "&Ok");
  ok_->setDefault(true);
  next_ = button("btnNext", "&Next");
  previous_ = button("btnPrevious", "&Previous");
  help_ = button("btnHelp", "&Help");
  auto* right = new QVBoxLayout;
  for (QPushButton* b : {ok_, next_, previous_, help_}) right->addWidget(b);
  right->addStretch(1);

  auto* layout = new QHBoxLayout(dialog.get());
  layout->addLayout(left);
  layout->addLayout(right);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  QObject::connect(ok_, &QPushButton::clicked, [this] { run([](TipViewer& f) { f.onOk(); }); });
  QObject::connect(next_, &QPushButton::clicked, [this] { run([](TipViewer& f) { f.onNext(); }); });
  QObject::connect(previous_, &QPushButton::clicked,
                   [this] { run([](TipViewer& f) { f.onPrevious(); }); });
  QObject::connect(help_, &QPushButton::clicked, [this] { run([](TipViewer& f) { f.onHelp(); }); });
  // clicked, not toggled: showing the form's state must not count as the user's click.
  QObject::connect(showTips_, &QCheckBox::clicked, [this](bool checked) {
    form_.showTipsBox.checked = checked;
    run([](TipViewer& f) { f.onShowTipsClicked(); });
  });

  dialog_ = std::move(dialog);
  stateChanged();  // the form showed its first tip before this window existed
}

QtTipWindow::~QtTipWindow() = default;

template <typename Handler>
void QtTipWindow::run(Handler handler) {
  program_.Event(kTipWindowPlace, [&] { handler(form_); });
}

// Blocks in exec(), which close() ends. The size must be settled first, because CentreOnScreen
// works from the size the window has at that moment.
void QtTipWindow::showModal() {
  dialog_->adjustSize();
  CentreOnScreen(*dialog_);
  ok_->setFocus();
  dialog_->exec();
}

// done() ends exec() directly. reject() would be sent back to the form as another click on Ok by
// TipDialog's override.
void QtTipWindow::close() { dialog_->done(QDialog::Accepted); }

void QtTipWindow::stateChanged() {
  text_->setText(ScreenText(form_.tipText.caption));
  text_->setEnabled(form_.tipText.enabled);
  ok_->setEnabled(form_.okButton.enabled);
  next_->setEnabled(form_.nextButton.enabled);
  previous_->setEnabled(form_.previousButton.enabled);
  help_->setEnabled(form_.helpButton.enabled);
  showTips_->setChecked(form_.showTipsBox.checked);
  showTips_->setEnabled(form_.showTipsBox.enabled);
}

}  // namespace zorvik::qt

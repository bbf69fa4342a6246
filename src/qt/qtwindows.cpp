// SPDX-License-Identifier: MIT
#include "qt/qtwindows.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "qt/decodewindow.h"
#include "qt/qttext.h"
#include "qt/tipwindow.h"

namespace zorvik::qt {

namespace {

// A message box or any other dialog of the program's own.
bool IsBox(const QWidget& w) {
  return w.isWindow() && (qobject_cast<const QDialog*>(&w) != nullptr || w.isModal());
}

// Hears each box of the program as it opens and closes, and tells whether one is up.
class BoxWatch final : public QObject {
 public:
  BoxWatch(const QWidget& own, std::function<void()> changed)
      : own_(own), changed_(std::move(changed)) {
    qApp->installEventFilter(this);
  }

  bool boxUp() const {
    if (opening_) return true;
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (w != &own_ && w != closing_ && w->isVisible() && IsBox(*w)) return true;
    return false;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show && e->type() != QEvent::Hide) return false;
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w || w == &own_ || !IsBox(*w)) return false;
    (e->type() == QEvent::Show ? opening_ : closing_) = w;
    changed_();
    opening_ = closing_ = nullptr;
    return false;
  }

 private:
  const QWidget& own_;
  std::function<void()> changed_;
  const QWidget* opening_ = nullptr;  // the box of the event being heard
  const QWidget* closing_ = nullptr;
};

// Borderless, on top, 192 x 32: a label over a thin bar.
//
// Never focused, not even by a window manager that focuses every new window: on sway, each
// X11 window that gets the focus makes XWayland own the clipboard anew, which X11 tells as a
// new copy; a notice shown for that copy (a duplicate) would then bring the next one, without
// end. Left to itself (no window manager's frame), the window also stays where it is put.
//
// Out of the way of every box the program shows: above all windows, it would cover the OK of
// the report that follows a failed send. It hides while a box is up and comes back after the
// last one has closed.
class QtProgress final : public ProgressWindow {
 public:
  QtProgress()
      : frame_(new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::X11BypassWindowManagerHint)),
        boxes_(std::make_unique<BoxWatch>(*frame_, [this] { place(); })) {
    frame_->setObjectName(QStringLiteral("progressWindow"));
    frame_->setAttribute(Qt::WA_ShowWithoutActivating);
    frame_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame_->setLineWidth(1);
    frame_->setFixedSize(192, 32);
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(5, 2, 5, 3);
    layout->setSpacing(1);
    label_ = new QLabel(frame_);
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextFormat(Qt::PlainText);  // it shows the tail of a copied URL
    label_->setFixedSize(182, 16);
    bar_ = new QProgressBar(frame_);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    bar_->setFixedSize(182, 9);
    layout->addWidget(label_);
    layout->addWidget(bar_);
  }
  ~QtProgress() override {
    boxes_.reset();
    delete frame_;
  }

  Size size() const override { return {frame_->width(), frame_->height()}; }
  void moveTo(Point p) override { frame_->move(p.x, p.y); }
  // The tail of a URL names the page or file: what does not fit goes at the front.
  void setLabel(const std::string& text) override {
    label_->setText(
        label_->fontMetrics().elidedText(ScreenText(text), Qt::ElideLeft, label_->width()));
  }
  void setBar(int position) override { bar_->setValue(position); }
  void hideBar() override { bar_->hide(); }
  void show() override {
    wanted_ = true;
    place();
  }
  void showModalFor(int ms) override {
    frame_->setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    wanted_ = false;
    frame_->hide();
  }

 private:
  // Shown when it is wanted and no box is up.
  void place() {
    if (!wanted_ || boxes_->boxUp()) {
      frame_->hide();
      return;
    }
    frame_->show();
    frame_->raise();
  }

  QFrame* frame_;
  std::unique_ptr<BoxWatch> boxes_;
  bool wanted_ = false;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

QRect ScreenRect() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

void CentreOnScreen(QWidget& window) {
  const QRect screen = ScreenRect();
  window.move(screen.x() + (screen.width() - window.width()) / 2,
              screen.y() + (screen.height() - window.height()) / 2);
}

Size QtWindows::screenSize() const { return {ScreenRect().width(), ScreenRect().height()}; }
Point QtWindows::cursorPos() const {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}
QWidget* QtWindows::made() const {
  if (!main_ && factory_) {
    // Once: a factory that made nothing is not asked again.
    auto factory = std::move(factory_);
    factory_ = nullptr;
    QWidget* w = factory();
    if (!main_) main_ = w;
  }
  return main_;
}
Size QtWindows::mainSize() const {
  QWidget* w = made();
  return w ? Size{w->frameGeometry().width(), w->frameGeometry().height()} : Size{640, 342};
}
int QtWindows::mainLeft() const { return main_ ? main_->x() : 0; }
int QtWindows::mainTop() const { return main_ ? main_->y() : 0; }
void QtWindows::moveMain(int left, int top) {
  if (QWidget* w = made()) w->move(left, top);
}
bool QtWindows::mainVisible() const { return main_ && main_->isVisible(); }
void QtWindows::setMainVisible(bool visible) {
  QWidget* w = visible ? made() : main_.data();
  if (w) w->setVisible(visible);
}
void QtWindows::setMainTopmost(bool topmost) {
  QWidget* w = topmost ? made() : main_.data();
  if (!w) return;
  const bool shown = w->isVisible();
  w->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
  if (shown) w->show();  // changing flags hides a window
}
void QtWindows::bringMainToFront() {
  QWidget* w = made();
  if (!w) return;
  w->show();
  w->raise();
  w->activateWindow();
}
void QtWindows::mainStateChanged() {
  if (onStateChanged) onStateChanged();
}
std::unique_ptr<ProgressWindow> QtWindows::createProgress() {
  return std::make_unique<QtProgress>();
}
std::unique_ptr<TipWindow> QtWindows::createTips(TipViewer& form) {
  if (!program_) return nullptr;
  return std::make_unique<QtTipWindow>(*program_, form);
}
std::unique_ptr<DecodeWindow> QtWindows::createDecoder(PartJoiner& form) {
  if (!program_) return nullptr;
  return std::make_unique<QtDecodeWindow>(*program_, form);
}

void QtApplication::processMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
// exit, not quit: Qt 6 lets a window refuse a quit, and the main window refuses a close
// while it is shown (it hides instead), so the installer's flag or a restart would not end us.
void QtApplication::terminate() { QCoreApplication::exit(0); }

}  // namespace zorvik::qt

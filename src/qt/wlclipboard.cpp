// SPDX-License-Identifier: MIT
#include "qt/wlclipboard.h"

#include <sys/prctl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "diag/deblog.h"
#include "diag/messager.h"
#include "qt/qtclipboard.h"

namespace zorvik::qt {

namespace {

// Chooses how the clipboard of a Wayland desktop is followed, then follows it through child
// processes. ChooseClipboard checks the tools and the compositor, and falls back to xcb through
// the environment. After that the watch process only signals that something changed: watchOutput
// drops its opening report and our own clear and calls onChange, while text fetches the contents
// in separate, blocking calls. An empty environment variable counts as unset throughout.
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool PlatformChosen(int argc, char** argv) {
  if (Set("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  return false;
}

// Our children end with us, also when we end without running our destructors.
void EndWithParent(QProcess& p) {
  // Taken before the fork, so that the child can compare it with its own parent. The kernel ties
  // the death signal to the thread that forked, so a long-lived child has to be started from a
  // thread that lives as long as the program.
  const pid_t parent = ::getpid();
  p.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal will come, but the child already has
    // another parent and ends here.
    if (::getppid() != parent) ::_exit(1);
  });
}

// What a tool printed, when it ended well within timeoutMs.
std::optional<QByteArray> Run(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  EndWithParent(p);
  p.start(program, args, QIODevice::ReadOnly);
  if (!p.waitForStarted(timeoutMs)) return std::nullopt;
  // Start, run and the end after a kill each get timeoutMs of their own, so a call with 1000 can
  // block for longer than a second. The wait after the kill collects the child before p is
  // destroyed.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(timeoutMs);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return p.readAllStandardOutput();
}

}  // namespace

bool CompositorOffersDataControl() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  bool offered = false;
  static const wl_registry_listener listener = {
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        // wlroots' protocol, and the one that took its place in wayland-protocols.
        if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0 ||
            std::strcmp(interface, "ext_data_control_manager_v1") == 0)
          *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &offered);
  // The registry announces its globals before it answers the roundtrip, so the listener has seen
  // them when this returns. A negative result means the connection failed, and offered is then not
  // relied on.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && offered;
}

ClipboardChoice ChooseClipboard(int argc, char** argv) {
  ClipboardChoice choice;
  choice.wayland = Set("WAYLAND_DISPLAY");
  if (!choice.wayland) return choice;
  WaylandTools tools{QStandardPaths::findExecutable(QStringLiteral("wl-paste")),
                     QStandardPaths::findExecutable(QStringLiteral("wl-copy")),
                     QStandardPaths::findExecutable(QStringLiteral("wc"))};
  // The first obstacle found becomes the reason. The compositor is asked last, so no connection is
  // opened when a tool is absent.
  if (tools.paste.isEmpty() || tools.copy.isEmpty())
    choice.noWatch = "wl-paste and wl-copy (wl-clipboard) are not installed";
  else if (tools.counter.isEmpty())
    choice.noWatch = "wc is not installed";
  else if (!CompositorOffersDataControl())
    choice.noWatch = "the compositor offers no data control";
  if (choice.noWatch.empty()) {
    choice.watch = tools;
    return choice;
  }
  // Has to run before the Qt application object is created, which is when Qt reads the variable.
  // Overwriting is harmless to a user's choice: PlatformChosen has ruled out a non-empty value, so
  // at most an empty one is replaced.
  if (!PlatformChosen(argc, argv) && Set("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  return choice;
}

// The preferred forms are the outer loop, so their order beats the listed order: "STRING" followed
// by "text/plain" gives "text/plain". The type is returned in the spelling listed, since it is
// handed back to wl-paste.
QString PickTextType(const QByteArray& listed) {
  const QList<QByteArray> types = listed.split('\n');
  // The forms of text in the order an X11 program's clipboard is read, all of them UTF-8
  // on Wayland (wl-copy offers its text as STRING too).
  for (const char* wanted :
       {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"}) {
    for (const QByteArray& type : types) {
      const QByteArray t = type.trimmed();
      if (t.compare(wanted, Qt::CaseInsensitive) == 0) return QString::fromLatin1(t);
    }
  }
  return {};
}

void TellClipboardUnwatched(Context& ctx, const std::string& why) {
  WriteDebugLog(ctx, "Clipboard of Wayland programs not watched: " + why);
  MessageBoxByKind(ctx,
                   "This desktop does not let Zorvik watch the clipboard in the background, so "
                   "URLs copied in Wayland programs may not be seen. To request one of them, "
                   "paste it on the General page and press Go.",
                   IconKind::Information, kButtonsOk);
}

WlClipboard::WlClipboard(WaylandTools tools, QObject* parent)
    : QObject(parent), tools_(std::move(tools)) {}

WlClipboard::~WlClipboard() {
  // Set before the waits below, so that watchEnded would neither restart the watch nor report it
  // lost. The disconnect also keeps late output from reaching onChange during destruction.
  ending_ = true;
  if (!watch_) return;
  watch_->disconnect(this);
  watch_->terminate();
  if (!watch_->waitForFinished(kReadTimeoutMs)) {
    watch_->kill();
    watch_->waitForFinished(kReadTimeoutMs);
  }
}

// Does nothing while a watch exists. After a lost watch it starts a new one, but restarts_ keeps
// its count, so the next end is reported at once.
void WlClipboard::start() {
  if (!watch_) startWatch();
}

bool WlClipboard::holdsSomething() {
  const std::optional<QByteArray> types =
      Run(tools_.paste, {QStringLiteral("--list-types")}, kReadTimeoutMs);
  // A tool that fails or takes too long counts as an empty clipboard.
  return types && !types->trimmed().isEmpty();
}

void WlClipboard::startWatch() {
  // The watch begins by telling what the clipboard holds, when it holds anything.
  skipNext_ = holdsSomething();
  watch_ = std::make_unique<QProcess>();
  watch_->setStandardInputFile(QProcess::nullDevice());
  watch_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  EndWithParent(*watch_);
  connect(watch_.get(), &QProcess::readyReadStandardOutput, this, &WlClipboard::watchOutput);
  connect(watch_.get(), &QProcess::finished, this, &WlClipboard::watchEnded);
  // A process that never started emits no finished signal, so this case is led to watchEnded here.
  // Other errors are left out: a crash emits finished as well, and would otherwise be counted
  // twice.
  connect(watch_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) watchEnded();
  });
  // The counter takes in the new contents (their owner need not write into a closed pipe)
  // and prints one line of their size for each change.
  watch_->start(tools_.paste, {QStringLiteral("--watch"), tools_.counter, QStringLiteral("-c")},
                QIODevice::ReadOnly);
}

void WlClipboard::watchOutput() {
  QProcess* watch = watch_.get();
  while (watch && watch->canReadLine()) {
    const QByteArray size = watch->readLine().trimmed();
    if (skipNext_) {
      skipNext_ = false;
      continue;
    }
    // The flag outlasts the zeros: after our clear, "0" is dropped and the flag stays, then "12"
    // resets it and is reported. Without a clear of ours, "0" is reported like any other size.
    if (clearedByUs_) {
      if (size == "0") continue;  // our own clear, where the watch tells of it
      clearedByUs_ = false;
    }
    if (onChange) onChange();  // may run events, and this again
    // Read afresh because the watch may have ended during onChange; watch_ is then null or the
    // restarted process.
    watch = watch_.get();
  }
}

void WlClipboard::watchEnded() {
  if (ending_ || !watch_) return;
  // Not deleted while it is still telling of its end.
  watch_.release()->deleteLater();
  // The count is never reset, so the first end leads to a restart and the second to onWatchLost,
  // however much time lies between them. A failed start counts as an end too.
  if (restarts_ < 1) {
    ++restarts_;
    startWatch();
    return;
  }
  if (onWatchLost) onWatchLost();
}

std::string WlClipboard::text() {
  const std::optional<QByteArray> types =
      Run(tools_.paste, {QStringLiteral("--list-types")}, kReadTimeoutMs);
  if (!types) return {};
  const QString type = PickTextType(*types);
  if (type.isEmpty()) return {};
  // Asks for exactly the type that was listed; --no-newline keeps wl-paste from adding a line end
  // that was not copied.
  const std::optional<QByteArray> data =
      Run(tools_.paste, {QStringLiteral("--no-newline"), QStringLiteral("--type"), type},
          kReadTimeoutMs);
  if (!data) return {};
  return ClipboardBytes(
      std::string_view(data->constData(), static_cast<std::size_t>(data->size())));
}

void WlClipboard::clear() {
  Run(tools_.copy, {QStringLiteral("--clear")}, kReadTimeoutMs);
  // Setting this after the call is early enough: Run waits without returning to the event loop, so
  // watchOutput has not yet handled the line about this clear.
  clearedByUs_ = true;
}

}  // namespace zorvik::qt

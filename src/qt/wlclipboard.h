// SPDX-License-Identifier: MIT
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/application.h"

class QProcess;

namespace zorvik {
struct Context;
}

namespace zorvik::qt {

// The programs of wl-clipboard that watch, read and empty a Wayland clipboard, as full paths,
// and what the watch runs for each change (it takes in the new contents and prints a line).
struct WaylandTools {
  QString paste;
  QString copy;
  QString counter;
};

// How the clipboard is watched on this desktop, decided before Qt starts.
struct ClipboardChoice {
  bool wayland = false;               // WAYLAND_DISPLAY is set
  std::optional<WaylandTools> watch;  // wl-paste's watch can run here
  std::string noWatch;                // on Wayland without it: why, for the debug log
};

// A compositor tells only the focused window of clipboard changes, so a program in the tray
// sees copies in Wayland programs only through the data-control protocol, which wl-paste's
// watch uses. Without it (or without wl-clipboard) the program goes through XWayland, which
// sees what the compositor passes on to X11: the xcb platform is set for Qt unless the user
// chose a platform, or no X display is there.
ClipboardChoice ChooseClipboard(int argc, char** argv);

// Whether the compositor of WAYLAND_DISPLAY offers data control.
bool CompositorOffersDataControl();

// Of the forms that `wl-paste --list-types` lists (one a line), the one to read the text in,
// as listed; empty when none is text.
QString PickTextType(const QByteArray& listed);

// Told once a run, in a box and the debug log: copies made in Wayland programs may go unseen.
void TellClipboardUnwatched(Context& ctx, const std::string& why);

// The CLIPBOARD of a Wayland session through wl-clipboard: `wl-paste --watch` runs as our
// child for as long as we do (restarted once when it dies) and tells of each change; the text
// is read with `wl-paste --no-newline` and emptied with `wl-copy --clear`, none of them through
// a shell. PRIMARY, the text selected with the mouse, is never looked at.
class WlClipboard final : public QObject, public Clipboard {
  Q_OBJECT
 public:
  // How long each call of a tool may take; the owner of the clipboard answers within it.
  static constexpr int kReadTimeoutMs = 1000;

  explicit WlClipboard(WaylandTools tools, QObject* parent = nullptr);
  ~WlClipboard() override;

  // Starts the watch. What the clipboard holds already is no change.
  void start();

  // The text, lines ended CR LF; empty when there is none or the owner does not answer.
  std::string text() override;
  void clear() override;

  // A change of the contents that Zorvik did not make itself.
  std::function<void()> onChange;
  // The watch died after its restart too: changes are no longer seen.
  std::function<void()> onWatchLost;

 private:
  void startWatch();
  void watchOutput();
  void watchEnded();
  bool holdsSomething();

  WaylandTools tools_;
  std::unique_ptr<QProcess> watch_;
  int restarts_ = 0;
  bool skipNext_ = false;  // the watch's first line tells what it found at its start
  bool clearedByUs_ = false;
  bool ending_ = false;
};

}  // namespace zorvik::qt

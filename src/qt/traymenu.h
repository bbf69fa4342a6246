// SPDX-License-Identifier: MIT
#pragma once
#include <QMenu>

namespace zorvik {
class Program;
}

namespace zorvik::qt {

// Whether the session bus has a StatusNotifier watcher with a host behind it. Qt then shows the
// tray icon as a StatusNotifier item, and such trays draw the item's menu themselves and turn
// clicks into it (all of them on some desktops), so the icon needs a menu; an XEmbed tray
// hands the clicks to the program, whose right click opens the window: a menu there would
// pop up over it.
bool StatusNotifierTrayPresent();

// The tray icon's menu: the tray clicks and the main window's buttons, each through the
// program's door. What it shows checked or greyed is taken afresh each time it opens.
class TrayMenu final : public QMenu {
  Q_OBJECT
 public:
  explicit TrayMenu(Program& program, QWidget* parent = nullptr);

  // Enabled checked while the program is enabled; Send Queue greyed while the queue is empty.
  void refresh();

 private:
  // The handler runs after the tray's call that chose the entry has been answered: a window
  // it opens runs an event loop of its own, which must not hold that call up.
  QAction* addEntry(const QString& text, void (TrayMenu::*handler)());

  void openClicked();
  void enabledClicked();
  void sendQueueClicked();
  void checkMailClicked();
  void decoderClicked();
  void helpClicked();
  void unloadClicked();

  Program& program_;
  QAction* enabled_ = nullptr;
  QAction* sendQueue_ = nullptr;
};

}  // namespace zorvik::qt

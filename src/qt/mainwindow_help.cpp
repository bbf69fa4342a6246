// SPDX-License-Identifier: MIT
// The main window's help table: which topic F1 and the what's-this button open.
#include <QTabBar>
#include <QTabWidget>

#include "qt/mainwindow.h"
#include "qt/mainwindow_parts.h"

namespace zorvik::qt {

namespace {

// The help topics F1 asks for; a widget without one takes the first of its parents'.
struct HelpEntry {
  const char* name;
  int context;
};
constexpr HelpEntry kHelpContexts[] = {
    {"optEnabled", 2},
    {"optConfirm", 3},
    {"chkCheckHistory", 17},
    {"txtURL", 22},
    {"btnGo", 22},
    {"txtEmail", 2000},
    {"txtSMTP", 2001},
    {"cboHTTPServersPages", 4},
    {"cboHTTPServersBinary", 6},
    {"cboFTPservers", 7},
    {"lstHistory", 9},
    {"grpAddToQueue", 25},
    {"chkOnFailure", 26},
    {"chkNotEnabled", 27},
    {"chkNever", 28},
    {"btnSend", 29},
    {"optBinaryFormat", 7550},
    {"grpSplitting", 7550},
    {"chkNoSplit", 7550},
    {"lblChunkSize", 7550},
    {"medChunksize", 7550},
    {"btnUnload", 19},
    {"generalPage", 4000},
    {"serversPage", 4002},
    {"historyPage", 4003},
    {"queuePage", 4004},
};

}  // namespace

int MainWindow::helpContextOf(const QWidget* widget) const {
  if (widget == pages_ || widget == pages_->tabBar()) widget = pages_->currentWidget();
  for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
    const QString name = w->objectName();
    for (const auto& e : kHelpContexts)
      if (name == QLatin1String(e.name)) return e.context;
  }
  return 0;
}

}  // namespace zorvik::qt

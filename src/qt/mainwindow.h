// SPDX-License-Identifier: MIT
#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

namespace zorvik {
class Program;
struct ButtonControl;
struct CheckControl;
struct EditControl;
struct LabelControl;
struct ListView;
struct RadioControl;
}  // namespace zorvik

namespace zorvik::qt {

class Notebook;
class QtWindows;

// The main window: the settings notebook with the lists and tools. It shows the system's
// state (SettingsWindow and the list pages) and hands every user action to the handler of the
// same name through the Program. Every control has the object name that focus and the help
// table know it by ("txtEmail", "lstHistory", ...), the pages too ("generalPage", ...).
//
// The frame, the refresh and the window's own events are in mainwindow.cpp; the controls in
// mainwindow_controls.cpp; the pages in mainwindow_settings.cpp (General, My Details,
// Servers, Preferences), mainwindow_lists.cpp (History, Queued Requests, Hot List) and
// mainwindow_about.cpp (Friend, About); keys, clicks and focus in mainwindow_input.cpp; the
// help topics in mainwindow_help.cpp.
class MainWindow final : public QDialog {
  Q_OBJECT
 public:
  MainWindow(Program& program, QtWindows& windows);
  ~MainWindow() override;

  // Shows the system's state in the widgets, firing no change handler back.
  void refresh();

  // The help topic F1 opens on the widget: its control's, else its page's, else 0 (contents).
  int helpContextOf(const QWidget* widget) const;

  // The My Details form, for fields that belong below the SMTP server.
  QFormLayout* detailsForm() const { return detailsForm_; }

  void setVisible(bool visible) override;
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // A user action: the state is written and the handler run inside the Program's guard.
  void act(const std::function<void()>& handler);

  QWidget* buildGeneral();
  QWidget* buildMyDetails();
  QWidget* buildMailbox(
      const std::function<std::optional<std::string>(const std::string&)>& askPassword);
  QWidget* buildServers();
  QWidget* buildHistory();
  QWidget* buildQueue();
  QWidget* buildHotList();
  QWidget* buildReceived();
  QWidget* buildPreferences();
  QWidget* buildFriend();
  QWidget* buildAbout();
  QWidget* buildButtons();

  QPushButton* makeButton(const char* name, const char* caption, const char* hint,
                          ButtonControl& state, std::function<void()> handler);
  QCheckBox* makeCheck(const char* name, const char* caption, const char* hint, CheckControl& state,
                       std::function<void()> handler);
  QLineEdit* makeEdit(const char* name, const char* hint, EditControl& state,
                      std::function<void(const std::string&)> handler);
  QGroupBox* makeRadios(const char* name, const char* caption, const char* hint,
                        const std::vector<const char*>& items, int columns, RadioControl& state,
                        std::function<void()> handler);
  QComboBox* makeCombo(const char* name, ListView& state, std::function<void()> handler);
  QListView* makeList(const char* name, ListView& state, std::function<void()> handler);
  // Into the given label, or a new one.
  QLabel* makeLabel(const char* name, LabelControl& state, QWidget* buddy, QLabel* into = nullptr);
  QMenu* makeMenu(const char* name, QWidget* owner,
                  const std::vector<std::pair<const char*, std::function<void()>>>& items);

  void keyPreview(QObject* receiver, const QKeyEvent& key);
  // The keys the window itself answers wherever the focus is; true when it took the key.
  bool keyCommand(QWidget* receiver, const QKeyEvent& key);
  void listMouseDown(QListView* lst, QMenu* popup, const QPoint& pos, Qt::MouseButton pressed);
  // The menu key, or Shift+F10, in a list: its menu on the selected line.
  void listMenuKey(QListView* lst, QMenu* popup);
  // The window and its notebook within the screen the window is on.
  void fitScreen();
  void focusMoved(QWidget* now);
  void applyFocus(const std::string& name);
  void applyDefaults();
  QWidget* control(const std::string& name) const;

  Program& program_;
  QtWindows& windows_;
  QWidget* body_ = nullptr;
  Notebook* pages_ = nullptr;
  QFormLayout* detailsForm_ = nullptr;
  QListView* historyList_ = nullptr;
  QListView* queueList_ = nullptr;
  QListView* hotList_ = nullptr;
  QPushButton* searchButton_ = nullptr;
  QMenu* historyMenu_ = nullptr;
  QMenu* queueMenu_ = nullptr;
  QLabel* infoLabels_[3] = {};

  // What refresh() shows, control by control.
  std::vector<std::function<void()>> shows_;
  // The buttons and the state that says which is the default.
  std::vector<std::pair<QPointer<QPushButton>, const ButtonControl*>> buttons_;
  // The widgets of the system's controls, by name.
  std::vector<std::pair<std::string, QPointer<QWidget>>> controls_;
  bool refreshing_ = false;
  bool refreshAgain_ = false;
  bool dying_ = false;
  bool quitting_ = false;  // the application is quitting: its closes go through
};

}  // namespace zorvik::qt

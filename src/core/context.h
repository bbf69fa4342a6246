// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"

namespace zorvik {

class Application;
class Clipboard;
class Clock;
class DebugLogFile;
class Desktop;
class Dialogs;
class Keyring;
class NetworkWatch;
class Notifier;
class Process;
class TaskIcon;
class Windows;

// What the system may ask of the platform. Tests fill it with fakes.
struct Ports {
  Dialogs* dialogs = nullptr;
  Windows* windows = nullptr;
  Application* app = nullptr;
  Clipboard* clipboard = nullptr;
  TaskIcon* taskIcon = nullptr;
  Clock* clock = nullptr;
  Process* process = nullptr;
  Keyring* keyring = nullptr;       // keeps the SMTP password
  NetworkWatch* network = nullptr;  // tells when the network may be back; none: the tick alone
  Notifier* notifier = nullptr;     // files that came back, the queue's own sends; none: untold
  Desktop* desktop = nullptr;       // opens the files that came back
};

// The program-wide values, one object per run (tests make a fresh one per case).
struct Context {
  Ports ports;

  std::string ProgramDir;         // with its trailing separator
  std::string SettingsDir;        // the user's settings folder; holds ZORVIK.INI
  std::string ProgramFile;        // the executable's own path
  std::vector<std::string> Args;  // command-line arguments without the program path
  std::string ApplicationTitle = "Zorvik";
  // ProgramDir is an installed program's per-user folder, not a program folder of its own.
  bool ProgramDirPerUser = false;

  // The settings the program runs on, read from ZORVIK.INI and written back by app/settings.h;
  // a choice made in the settings window counts here at once and reaches the file with OK.
  Settings settings;

  long long StepMarker = 0;
  bool NotEnabled = false;       // settings.enabled is No: the tray shows the dim icon
  bool DetailsComplete = false;  // the reply address and the SMTP server were given
  bool SuperDebug = false;
  bool DontSend = false;
  bool SendInProgress = false;
  bool SendingQueue = false;
  bool UpdateInProgress = false;  // an update file is being taken in (or restarting the program)
  double LastHistoryTime = 0;
  double LastHistoryMonotonic = -1;  // monotonic twin of LastHistoryTime for the 3-second rule
  std::string DistributionTag;
  bool LogTrimFailureShown = false;  // a failed log trim has had its message box this run
  // When set, a debug log line that cannot be written is handed here with the reason instead
  // of failing its caller (the command-line tool: a read-only program folder costs the log,
  // not the answer).
  std::function<void(const std::string& error)> DebugLogFailed;
  // The debug log's descriptor, kept open from its first line on (diag/deblog.h).
  std::shared_ptr<DebugLogFile> DebugLog;
  // A restart hands over to a new copy: before it starts, this run's lists are saved and the
  // single-instance lock is given up; when it cannot start, this run takes them back.
  std::function<void()> BeforeRestart;
  std::function<void()> AfterFailedRestart;

  std::string settingsFile() const { return SettingsDir + "ZORVIK.INI"; }
};

}  // namespace zorvik

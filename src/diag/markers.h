// SPDX-License-Identifier: MIT
#pragma once

// The step markers: the number of the last step reached, shown in every error report
// ("Error in TfrmProps.90999 with ...") and logged as "LPS " and the number. The numbers are
// what users quote from their reports, so they never change; each says what comes next.
namespace zorvik::marker {

// Start-up: the main window's creation steps.
inline constexpr long long kCreateBegin = 90901;            // the command line and the version line
inline constexpr long long kCreateVersionLogged = 90902;    // pending events let run
inline constexpr long long kCreateEventsRun = 90903;        // the General page brought forward
inline constexpr long long kCreatePageChosen = 90904;       // the SMTP transcript file named
inline constexpr long long kCreateTranscriptNamed = 90905;  // the window made (hidden already)
inline constexpr long long kCreateWindowMade = 90906;       // the taskbar entry hidden
inline constexpr long long kCreateTaskbarHidden = 90907;    // the window hidden
inline constexpr long long kCreateWindowHidden = 90910;     // the server step next
// The server step: directory, distribution tag, role lists and their choice.
inline constexpr long long kServersBegin = 90911;          // a missing directory read (the default)
inline constexpr long long kServersDefaultRead = 90912;    // the distribution tag read
inline constexpr long long kServersTagRead = 90913;        // the server directory read
inline constexpr long long kServersDirectoryRead = 90914;  // each role's server chosen
inline constexpr long long kServersChoiceBegin = 90915;    // whether a suggestion is due
inline constexpr long long kServersSuggestionDue = 909159;        // the tray icon out meanwhile
inline constexpr long long kServersFtpBegin = 90916;              // the FTP role's suggestion read
inline constexpr long long kServersFtpSuggestionRead = 90917;     // the FTP role's current server
inline constexpr long long kServersFtpAsked = 92900;              // the FTP server selected
inline constexpr long long kServersFtpSelected = 92901;           // the first taken when none is
inline constexpr long long kServersFtpDone = 92902;               // the binary role next
inline constexpr long long kServersBinarySuggestionRead = 92903;  // its current server
inline constexpr long long kServersBinaryCurrentRead = 92904;     // the question, when due
inline constexpr long long kServersBinaryAsked = 92905;           // the binary server selected
inline constexpr long long kServersBinarySelected = 92906;        // the first taken when none is
inline constexpr long long kServersBinaryDone = 92907;            // the pages role next
inline constexpr long long kServersPagesSuggestionRead = 92908;   // its current server
inline constexpr long long kServersPagesCurrentRead = 92909;      // the question, when due
inline constexpr long long kServersPagesAsked = 92910;            // the pages server selected
inline constexpr long long kServersPagesSelected = 92911;         // the first taken when none is
inline constexpr long long kServersPagesDone = 92912;             // the suggestion marked used
inline constexpr long long kServersSuggestionUsed = 90977;        // the tray icon back
inline constexpr long long kServersTrayBack = 90978;              // accepted suggestions stored
inline constexpr long long kServersChosen = 90919;                // the choice made
inline constexpr long long kServersAcceptedStored = 90920;        // the suggested servers stored
inline constexpr long long kServerSuggestionQuestion = 93900;     // one role's question
inline constexpr long long kServersDone = 90999;                  // the step ended, well or not
// Start-up after the servers.
inline constexpr long long kListsLoadBegin = 91900;    // history, queue and hot list read
inline constexpr long long kListsLoaded = 91902;       // the settings next
inline constexpr long long kSettingsLoadBegin = 4400;  // the settings read
inline constexpr long long kSettingsLoaded = 4401;     // the tips box from TipEnabled
inline constexpr long long kTipsBoxShown = 4403;       // the distribution tag completed
inline constexpr long long kTagCompleted = 4407;       // the clipboard watch started
inline constexpr long long kClipboardWatched = 4408;   // the preferences shown next
inline constexpr long long kPreferencesBegin = 4410;   // the preferences into the window
inline constexpr long long kPreferencesShown = 4411;   // the window hidden
inline constexpr long long kWindowHidden = 4412;       // the window's state derived
inline constexpr long long kStateRefreshed = 4413;     // the required fields checked
inline constexpr long long kFieldsChecked = 4414;      // the tip of the day, when on
inline constexpr long long kTipDone = 4415;            // the newsletter question
inline constexpr long long kNewsLetterAsked = 4416;    // the newsletter state stored
inline constexpr long long kCreateDone = 4417;         // the creation steps ended

// The settings file read (ReadSettings) and written (SaveSettings).
inline constexpr long long kReadBegin = 1001;      // the file opened
inline constexpr long long kReadOpen = 1002;       // address, SMTP server and login read
inline constexpr long long kReadAccount = 1003;    // confirmation, format, count and chunks read
inline constexpr long long kReadChoices = 1004;    // Enabled read and shown in the tray
inline constexpr long long kReadEnabled = 1006;    // the history and queueing switches read
inline constexpr long long kReadSwitches = 1011;   // the tip state read
inline constexpr long long kReadTips = 1012;       // LocalRoot written, newsletter state read
inline constexpr long long kReadDone = 1013;       // all read; the window shows it
inline constexpr long long kWriteBegin = 1101;     // the file opened
inline constexpr long long kWriteOpen = 1102;      // address, SMTP server and login written
inline constexpr long long kWriteAccount = 1103;   // confirmation and format written
inline constexpr long long kWriteChoices = 1104;   // Enabled written
inline constexpr long long kWriteEnabled = 1105;   // switches, count and chunks written
inline constexpr long long kWriteSwitches = 1106;  // the three servers written
inline constexpr long long kWriteDone = 1199;      // all written

// The main window's buttons and its close.
inline constexpr long long kOkStored = 2345;          // OK's settings written; the window hides
inline constexpr long long kCancelBegin = 4410;       // Cancel reads the settings back
inline constexpr long long kCancelRead = 4411;        // read; the window hides
inline constexpr long long kCloseQueryBegin = 91000;  // a shown window is cancelled
inline constexpr long long kCloseQueryDone = 91010;   // the answer given
inline constexpr long long kUnload = 99999;           // the program ends

// Shutdown: the destruction steps.
inline constexpr long long kShutdownBegin = 90000;   // the history capped
inline constexpr long long kHistoryCapped = 90010;   // the history saved
inline constexpr long long kHistorySaved = 90020;    // the queue saved
inline constexpr long long kWatchStopBegin = 90021;  // the clipboard watch stopped
inline constexpr long long kWatchStopped = 90030;    // nothing more to release
inline constexpr long long kReleased = 90050;        // nothing more to free
inline constexpr long long kShutdownDone = 90060;    // the steps ended

}  // namespace zorvik::marker

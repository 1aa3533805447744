#pragma once
// TfrmMain: the transfer tool's main window. It shows whether the PC is on a sign's access point and
// the sign's status, and runs the sign actions: download of the log files, the parameter editor,
// restart, exit. One operation (status refresh or download) runs at a time, under the busy flag.

#include "linktool/NetworkWatcher.h"

#include "common/Translation.h"
#include "widgets/MessageBoxes.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStatusBar;
class QToolButton;
class TdmComm;
namespace logdownload {
class Clock;
}

namespace wavecart {

class CaptionPanel;
class GlowButton;
class TdmMain;

class TfrmMain;

// What the main window takes from its surroundings; every field has a production default.
struct TfrmMainOptions {
    // The command-line arguments after the program's name; default: the application's.
    std::optional<std::vector<std::string>> Arguments;
    // Source of the network events that ask for a refresh, not owned; default: the kernel's
    // rtnetlink notifications, or none when they cannot be read.
    NetworkEventSource* EventSource = nullptr;
    // Delay from the last network event of a burst to the refresh.
    int NetworkRefreshDelayMs = 1000;
    // The PC's local addresses in the system's order; default: GetLocalAddresses().
    std::function<std::vector<std::string>()> LocalAddresses;
    // The beginning of every local address on the sign's network; default: the first three
    // numbers of the command link's host, each followed by ".".
    std::optional<std::string> SignSubnetPrefix;
    // Clock and pause of the log download, not owned; default: the system's.
    logdownload::Clock* DownloadClock = nullptr;
};

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    using Options = TfrmMainOptions;

    // Builds the window and runs its creation handler (language, empty status, network events,
    // first status refresh). dm and comm must outlive the window.
    TfrmMain(TdmMain& dm, TdmComm& comm, Options options = {}, QWidget* parent = nullptr);
    // Ends the network events first (FormDestroy).
    ~TfrmMain() override;

    // Starts (Busy true) or ends an operation. Refuses (false, nothing changes) to start one while
    // another runs. Sets the wait cursor while busy, re-evaluates the actions and processes the
    // pending events once. A close asked for during the operation follows its end.
    bool SetBusy(bool Busy);
    // Runs body as one operation under the busy flag and returns true; false, and nothing runs,
    // while another operation runs. The flag is cleared on every path, also when body throws.
    template <class F> bool RunOperation(F&& body)
    {
        if (!SetBusy(true))
            return false;
        try {
            body();
        } catch (...) {
            SetBusy(false);
            throw;
        }
        SetBusy(false);
        return true;
    }
    // Asks the sign for its serial number, clock, status and health and shows them; the request to
    // connect when no sign answers. Does nothing while another operation runs.
    void RefreshStatus();
    // Empties the six value labels.
    void ClearStatus();
    // Downloads the sign's log files into an archive in DownloadsDir.
    void DownloadDataFiles();

    bool OperationRunning() const { return FOperationRunning; }
    bool APAvailable() const { return FAPAvailable; }
    // True when network events reach the window (automatic refresh).
    bool HasNetworkEvents() const { return FEventSource != nullptr; }

    TdmMain& dmMain() const { return FdmMain; }
    TdmComm& dmComm() const { return FdmComm; }
    // A text of the window's table in the active language; empty for an unknown identifier.
    QString Text(std::string_view id) const;
    // A message of the program's own: a plain box with one OK button, in the window's language.
    void ShowMessage(const QString& text);
    // Where the window's message boxes take their button texts from.
    widgets::MessageTexts MessageTexts() const;

    // Action handlers. Each runs only when the action's enabling rule allows it at that moment.
    void acnRefreshStatusExecute();
    void acnGetDataFilesExecute();
    void acnEditParametersExecute();
    void acnRestartKes40Execute();
    void acnExitExecute();

    // Components.
    QLabel* Label1;
    CaptionPanel* PanelStatus;
    QLabel* Label6;
    QLabel* lbDateTime;
    QLabel* Label2;
    QLabel* lbEspVersion;
    QLabel* Label4;
    QLabel* lbEspStatus;
    QLabel* Label3;
    QLabel* lbAtmelVersion;
    QLabel* Label5;
    QLabel* lbAtmelStatus;
    QLabel* Label7;
    QLabel* lbVBatt;
    QToolButton* SpeedButton1;
    GlowButton* AdvGlowButton1;
    GlowButton* btnEditConfig;
    GlowButton* AdvGlowButton3;
    GlowButton* AdvGlowButton2;
    CaptionPanel* PanelProgress;
    QProgressBar* ProgressBar;
    QStatusBar* StatusBar1;

    QAction* acnGetDataFiles;
    QAction* acnEditParameters;
    QAction* acnRestartKes40;
    QAction* acnExit;
    QAction* acnRefreshStatus;

    // The window's translation table: captions by component name and texts by "SID_" identifier.
    static const translation::Table siLLTable;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateComponents();
    void FormCreate();
    void FormDestroy();
    void siLLChangeLanguage(int language);
    void ApplyCaption(std::string_view key, std::string_view text);
    // The enabling rule of both action lists, run whenever one of the two flags changes.
    void ActionListUpdate();
    void SetOperationRunning(bool running);
    void SetAPAvailable(bool available);
    void SetWaitCursor(bool& held, bool on);
    void StartNetworkEvents();
    std::vector<std::string> LocalAddresses() const;

    TdmMain& FdmMain;
    TdmComm& FdmComm;
    Options FOptions;
    std::string FSignSubnetPrefix;
    std::unique_ptr<translation::Translator> siLL;

    QWidget* FPage = nullptr;        // the controls at their design places
    QScrollArea* FScroll = nullptr;  // shows the page
    bool FFittedWhenShown = false;
    bool FOperationRunning = false;
    bool FAPAvailable = false;
    bool FCloseRequested = false;
    bool FBusyCursor = false;
    bool FNetworkCursor = false;

    std::unique_ptr<RtnetlinkWatcher> FWatcher;
    NetworkEventSource* FEventSource = nullptr;
    std::unique_ptr<NetworkRefreshTimer> FRefreshTimer;
};

} // namespace wavecart

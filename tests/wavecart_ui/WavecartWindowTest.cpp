/*
 * Drives the main window, TfrmMain, against the fixture's in-process fake sign. Each test opens a
 * window and may give the sign faults or change the local address list. It then triggers actions
 * and checks the labels, the enabled actions, the recorded message boxes and the request frames
 * the sign received. shown and expectValues compare the six status labels, and enabled lists the
 * action states in a fixed order. The cases cover the first refresh at construction and later
 * refreshes, failing commands, restart and the parameter editor. They also cover the busy flag,
 * debounced network events, closing during an operation, language arguments and error boxes.
 */
#include "WavecartTestSupport.h"

#include "linktool/FormWidgets.h"
#include "sign/editor/EditParamsDlg.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>

#include <filesystem>
#include <optional>

namespace {

using namespace wavecart;
using namespace wavecart_test;
using fakesign::Fault;
using fakesign::FaultSpec;

// onlyCommand left empty makes every command fail. The tests use the default -1 where the fault
// must last until clearFault, and 1 for a single failure.
FaultSpec fault(Fault kind, std::optional<std::uint8_t> onlyCommand = std::nullopt, int times = -1)
{
    FaultSpec f;
    f.kind = kind;
    f.onlyCommand = onlyCommand;
    f.times = times;
    return f;
}

// Shown in Label1, with its line breaks, whenever no sign was found.
const QString RequestEnglish = "Please connect to a \nKES40K WiFi Access point \nto continue";
const QString RequestFrench = "Veuillez vous connecter \nà un point d'accès Kes40K \npour continuer";

struct Values {
    QString dateTime, espVersion, espStatus, atmelVersion, atmelStatus, battery;
};

// The order follows the fields of Values.
Values shown(const TfrmMain& w)
{
    return {w.lbDateTime->text(),     w.lbEspVersion->text(),  w.lbEspStatus->text(),
            w.lbAtmelVersion->text(), w.lbAtmelStatus->text(), w.lbVBatt->text()};
}

// Field by field, so a failure names the label that differs.
void expectValues(const TfrmMain& w, const Values& v)
{
    const Values s = shown(w);
    EXPECT_EQ(s.dateTime, v.dateTime);
    EXPECT_EQ(s.espVersion, v.espVersion);
    EXPECT_EQ(s.espStatus, v.espStatus);
    EXPECT_EQ(s.atmelVersion, v.atmelVersion);
    EXPECT_EQ(s.atmelStatus, v.atmelStatus);
    EXPECT_EQ(s.battery, v.battery);
}

// The fixture state through the rules: 0x00AF gives "00AF", 12345 mV gives "12.35V", and the
// revisions are in decimal.
const Values FixtureValues{"2024-12-12 10:40:00", "4294967295", "00AF", "27", "FFFF", "12.35V"};
const Values Empty{};

// Download, parameters, restart, exit, refresh.
std::vector<bool> enabled(const TfrmMain& w)
{
    return {w.acnGetDataFiles->isEnabled(), w.acnEditParameters->isEnabled(), w.acnRestartKes40->isEnabled(),
            w.acnExit->isEnabled(), w.acnRefreshStatus->isEnabled()};
}
const std::vector<bool> AllEnabled{true, true, true, true, true};
// Without a sign or after a restart, exit and refresh stay usable while the sign actions are
// disabled.
const std::vector<bool> SignActionsDisabled{false, false, false, true, true};
// While an operation runs, every action is disabled.
const std::vector<bool> AllDisabled{false, false, false, false, false};

class WavecartWindow : public WindowFixture {};

TEST_F(WavecartWindow, StartFindsTheSignAndFillsEveryLabel)
{
    // The constructor already runs the first refresh, so the labels are checked right after open
    // returns.
    const auto w = open();
    EXPECT_EQ(w->Label1->text(), "Connected to: KESABC123");
    expectValues(*w, FixtureValues);
    EXPECT_EQ(enabled(*w), AllEnabled);
    EXPECT_TRUE(w->APAvailable());
    EXPECT_FALSE(w->OperationRunning());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w->PanelProgress->isHidden());
    EXPECT_EQ(w->windowTitle(), "Kes40K Wavecart");
    EXPECT_EQ(w->PanelStatus->caption(), "Status");
    EXPECT_EQ(w->Label6->text(), "Date & Time:");
    // The window's design size.
    EXPECT_EQ(w->size(), QSize(341, 588));
    EXPECT_TRUE(boxes.empty());
    // One exchange of each kind, to the address of the link.
    for (std::uint8_t cmd : {CMD_GET_SERIAL_NUMBER, CMD_GET_ESP_TIME_T, CMD_GET_DISPLAY_STATUS, CMD_GET_LAST_AT_HEALTH})
        EXPECT_EQ(sent(cmd), 1) << "command " << int(cmd);
}

TEST_F(WavecartWindow, TextsFromTheSignAreShownAsPlainText)
{
    sign.modify([](fakesign::State& s) { s.SerialNumber = "<b>X</b>&amp;"; });
    const auto w = open();
    EXPECT_EQ(w->Label1->text(), "Connected to: KES<b>X</b>&amp;");
    // Plain text keeps markup from the sign from being interpreted, so the serial number shows
    // exactly as received.
    for (const QLabel* label :
         {w->Label1, w->lbDateTime, w->lbEspVersion, w->lbEspStatus, w->lbAtmelVersion, w->lbAtmelStatus, w->lbVBatt})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(WavecartWindow, WhetherTheSignIsAskedDependsOnTheLocalAddresses)
{
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        FaultSpec fault;
        bool found;
        int serialRequests;
    };
    const FaultSpec wrongSerial = fault(Fault::WrongByte, CMD_GET_SERIAL_NUMBER);
    // serialRequests counts serial-number requests, one for each address on the sign's loopback
    // prefix. A refused connection gets no request through. A single wrong answer on the first
    // address still finds the sign through the second, with two requests.
    const Case cases[] = {
        {"no address on the sign's network", {"10.1.2.3", "192.168.4.2"}, FaultSpec{}, false, 0},
        {"the prefix only further inside an address", {"10.127.0.0.1"}, FaultSpec{}, false, 0},
        {"no address at all", {}, FaultSpec{}, false, 0},
        {"the sign's port is closed", {"127.0.0.1"}, fault(Fault::Refuse), false, 0},
        {"two matching addresses, the sign answers wrongly", {"127.0.0.1", "127.0.0.7"}, wrongSerial, false, 2},
        {"the second address is on the sign's network", {"10.0.0.5", "127.0.0.1"}, FaultSpec{}, true, 1},
        {"the first matching address fails, the second gets the sign",
         {"127.0.0.1", "127.0.0.7"},
         fault(Fault::WrongByte, CMD_GET_SERIAL_NUMBER, 1),
         true,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window that shows a sign, then a refresh in the case's circumstances.
        addresses = {"127.0.0.1"};
        sign.clearFault();
        const auto w = open();
        ASSERT_TRUE(w->APAvailable());
        addresses = c.addresses;
        sign.setFault(c.fault);
        // Only the refresh's frames and boxes count; a failed search must show no box.
        sign.clearFrames();
        boxes.clear();

        w->acnRefreshStatus->trigger();

        EXPECT_EQ(sent(CMD_GET_SERIAL_NUMBER), c.serialRequests);
        EXPECT_EQ(w->APAvailable(), c.found);
        EXPECT_FALSE(w->OperationRunning());
        EXPECT_TRUE(boxes.empty());
        if (c.found) {
            EXPECT_EQ(w->Label1->text(), "Connected to: KESABC123");
            expectValues(*w, FixtureValues);
            EXPECT_EQ(enabled(*w), AllEnabled);
        } else {
            EXPECT_EQ(w->Label1->text(), RequestEnglish);
            expectValues(*w, Empty);
            EXPECT_EQ(enabled(*w), SignActionsDisabled);
        }
    }
}

TEST_F(WavecartWindow, WithNoSignAtStartTheRequestToConnectShows)
{
    sign.setFault(fault(Fault::Refuse));
    const auto w = open();
    EXPECT_EQ(w->Label1->text(), RequestEnglish);
    expectValues(*w, Empty);
    EXPECT_EQ(enabled(*w), SignActionsDisabled);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WavecartWindow, AFailedCommandKeepsItsLabels)
{
    struct Case {
        std::uint8_t failing;
        Values afterStart;   // the failed command's labels empty, the others filled
        Values afterRefresh; // the failed command's labels as before, the others new
    };
    // afterStart holds the labels from a window opened while the command fails: that command's
    // labels are empty. afterRefresh holds the labels after a refresh that fails the same command:
    // those labels keep the fixture values while the others show the new state. The display status
    // fills the four version and status labels.
    const Case cases[] = {
        {CMD_GET_ESP_TIME_T,
         {"", "4294967295", "00AF", "27", "FFFF", "12.35V"},
         {"2024-12-12 10:40:00", "105", "0001", "28", "0002", "0.95V"}},
        {CMD_GET_DISPLAY_STATUS,
         {"2024-12-12 10:40:00", "", "", "", "", "12.35V"},
         {"2024-12-12 10:40:05", "4294967295", "00AF", "27", "FFFF", "0.95V"}},
        {CMD_GET_LAST_AT_HEALTH,
         {"2024-12-12 10:40:00", "4294967295", "00AF", "27", "FFFF", ""},
         {"2024-12-12 10:40:05", "105", "0001", "28", "0002", "12.35V"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("failing command " + std::to_string(c.failing));
        // Restores the fixture state, since the previous case changed it.
        sign.modify([](fakesign::State& s) {
            s.SerialNumber = "ABC123";
            s.TimeT = 1734000000;
            s.Status.EspStatus.Status = 0x00AF;
            s.Status.EspRevision = 4294967295u;
            s.Status.AtmelStatus.Status = 0xFFFF;
            s.Status.AtmelStatus.AtmelRevision = 27;
            s.Health.SensorData.adc_vbatt = 12345;
        });
        const FaultSpec failing = fault(Fault::WrongByte, c.failing);
        sign.setFault(failing);
        const auto failingAtStart = open();
        expectValues(*failingAtStart, c.afterStart);
        // The serial number still answers, so the sign counts as found despite the failing
        // command.
        EXPECT_TRUE(failingAtStart->APAvailable());

        sign.clearFault();
        // A window opened without the fault, so every label is filled before the failing refresh.
        const auto w = open();
        expectValues(*w, FixtureValues);
        sign.modify([](fakesign::State& s) {
            s.SerialNumber = "DEF456";
            s.TimeT = 1734000005;
            s.Status.EspStatus.Status = 0x0001;
            s.Status.EspRevision = 105;
            s.Status.AtmelStatus.Status = 0x0002;
            s.Status.AtmelStatus.AtmelRevision = 28;
            s.Health.SensorData.adc_vbatt = 950;
        });
        sign.setFault(failing);
        w->acnRefreshStatus->trigger();
        // The serial number is refreshed even though another command fails.
        EXPECT_EQ(w->Label1->text(), "Connected to: KESDEF456");
        expectValues(*w, c.afterRefresh);
        EXPECT_EQ(enabled(*w), AllEnabled);
        EXPECT_TRUE(boxes.empty());
        sign.clearFault();
    }
}

TEST_F(WavecartWindow, BatteryUsesTheLocaleDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const auto w = open();
    // The French locale is set only around open, because the label is built during construction;
    // the C locale is restored for later tests.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(w->lbVBatt->text(), "12,35V");
}

TEST_F(WavecartWindow, RestartEmptiesTheStatusAndDisablesTheSignActions)
{
    const auto w = open();
    w->acnRestartKes40->trigger();

    // The sign records one restart. The labels empty, Label1 keeps its connected text and the sign
    // actions stay off until the next refresh.
    EXPECT_EQ(sign.state().Restarts, 1);
    expectValues(*w, Empty);
    EXPECT_EQ(w->Label1->text(), "Connected to: KESABC123");
    EXPECT_EQ(enabled(*w), SignActionsDisabled);
    ASSERT_EQ(boxes.size(), 1u);
    // A message of the program's own: a plain box captioned with the program's name.
    EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Message);
    EXPECT_EQ(boxes[0].caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(boxes[0].text, "The device is restarting, please wait for the device and reconnect if required");
    EXPECT_EQ(boxes[0].okText, "OK");

    // A later refresh finds the sign again.
    w->acnRefreshStatus->trigger();
    EXPECT_EQ(enabled(*w), AllEnabled);
    expectValues(*w, FixtureValues);
}

TEST_F(WavecartWindow, AFailedRestartChangesNothing)
{
    const auto w = open();
    // With the connection refused, no restart reaches the sign, and the window keeps its state and
    // shows no box.
    sign.setFault(fault(Fault::Refuse));
    w->acnRestartKes40->trigger();
    EXPECT_EQ(sign.state().Restarts, 0);
    expectValues(*w, FixtureValues);
    EXPECT_EQ(enabled(*w), AllEnabled);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WavecartWindow, TheParametersActionOpensTheEditorOnTheSign)
{
    const auto w = open();
    sign.clearFrames();
    bool opened = false;
    bool signMode = false;
    // The editor runs modally inside trigger. A 10 ms timer therefore looks for the active modal
    // dialog, records its mode and rejects it, so trigger can return.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<TdlgEditParams*>(QApplication::activeModalWidget())) {
            opened = true;
            signMode = dlg->SignMode();
            dlg->reject();
        }
    });
    closer.start();
    w->acnEditParameters->trigger();
    closer.stop();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(signMode);
    // Opening the editor reads the display configuration once.
    EXPECT_EQ(sent(CMD_GET_DISPLAY_CONFIG), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(w->OperationRunning()) << "the editor does not use the busy flag";

    // The sign cannot be read: the editor's message in the program's plain box, no dialog.
    sign.setFault(fault(Fault::WrongByte, CMD_GET_DISPLAY_CONFIG));
    opened = false;
    closer.start();
    w->acnEditParameters->trigger();
    closer.stop();
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Message);
    EXPECT_EQ(boxes[0].text.toStdString(),
              TdlgEditParams::TranslationTable().text("SID_ERROR_READ_PARAMETERS", translation::English));
}

TEST_F(WavecartWindow, AnActionRunsOnlyWhenItsRuleAllowsIt)
{
    addresses = {"10.0.0.1"};
    const auto w = open();
    ASSERT_FALSE(w->APAvailable());
    sign.clearFrames();
    // The execute methods check the rule themselves, not only through the action's enabled state.
    w->acnRestartKes40Execute(); // no sign found: refused
    EXPECT_EQ(sign.state().Restarts, 0);

    addresses = {"127.0.0.1"};
    w->show();
    // SetBusy(true) returns true only when it takes a free flag.
    ASSERT_TRUE(w->SetBusy(true));
    w->acnRefreshStatusExecute(); // an operation runs: refused
    // Exit is refused while busy, so the window stays visible.
    w->acnExitExecute();
    EXPECT_TRUE(sign.frames().empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->SetBusy(false));
}

TEST_F(WavecartWindow, TheBusyFlagAllowsOneOperationAtATime)
{
    const auto w = open();
    ASSERT_TRUE(w->SetBusy(true));
    EXPECT_TRUE(w->OperationRunning());
    EXPECT_EQ(enabled(*w), AllDisabled);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // A second claim fails, RunOperation does not call its function, and RefreshStatus sends
    // nothing.
    EXPECT_FALSE(w->SetBusy(true));
    EXPECT_FALSE(w->RunOperation([] { ADD_FAILURE() << "ran during another operation"; }));
    sign.clearFrames();
    w->RefreshStatus();
    EXPECT_TRUE(sign.frames().empty());

    EXPECT_TRUE(w->SetBusy(false));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(enabled(*w), AllEnabled);

    // An operation that fails still ends.
    EXPECT_THROW(w->RunOperation([] { throw std::runtime_error("broken"); }), std::runtime_error);
    EXPECT_FALSE(w->OperationRunning());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WavecartWindow, ABurstOfNetworkEventsGivesOneRefreshAfterTheDelay)
{
    addresses = {"10.0.0.1"};
    const auto w = open();
    ASSERT_FALSE(w->APAvailable());
    addresses = {"127.0.0.1"};
    sign.clearFrames();

    // Five events in a row, well within DelayMs.
    for (NetworkEvent e : {NetworkEvent::Disconnected, NetworkEvent::Connected, NetworkEvent::Connected,
                           NetworkEvent::Disconnected, NetworkEvent::Connected})
        emit events.networkEvent(e);
    EXPECT_TRUE(sign.frames().empty()) << "the refresh waits for the delay";
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor shows while the delay runs";

    // The one refresh may take up to five seconds on a slow machine.
    ASSERT_TRUE(waitUntil([&] { return sent(CMD_GET_SERIAL_NUMBER) == 1; }, 5000));
    // Four delays more, to show that the burst caused no second refresh.
    spin(4 * DelayMs);
    EXPECT_EQ(sent(CMD_GET_SERIAL_NUMBER), 1);
    EXPECT_EQ(w->Label1->text(), "Connected to: KESABC123");
    EXPECT_EQ(enabled(*w), AllEnabled);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WavecartWindow, ANetworkEventDuringAnOperationIsDropped)
{
    const auto w = open();
    sign.clearFrames();
    ASSERT_TRUE(w->SetBusy(true));
    // An event while busy.
    emit events.networkEvent(NetworkEvent::Connected);
    spin(4 * DelayMs);
    EXPECT_TRUE(w->SetBusy(false));
    spin(4 * DelayMs);
    // After the busy flag is released, still no frames: the event was discarded, not deferred.
    EXPECT_TRUE(sign.frames().empty()) << "the refresh was made or postponed";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WavecartWindow, AWindowWithoutNetworkEventsWorks)
{
    // No EventSource is given, so the window relies on whatever watching it can set up itself.
    wavecart::TfrmMain::Options o;
    o.Arguments = std::vector<std::string>{};
    o.LocalAddresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
    // The kernel's notifications may or may not be readable here; either way the window works.
    TfrmMain w(dm, comm, o);
    EXPECT_TRUE(w.APAvailable());
    w.acnRefreshStatus->trigger();
    // One serial request at construction and one from the trigger.
    EXPECT_EQ(sent(CMD_GET_SERIAL_NUMBER), 2);
}

TEST_F(WavecartWindow, AClosingRequestDuringAnOperationFollowsItsEnd)
{
    const auto w = open();
    w->show();
    ASSERT_TRUE(w->SetBusy(true));
    // The close is refused while busy. After SetBusy(false) the window closes on its own, within
    // ten seconds.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->SetBusy(false));
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }, 10000));

    const auto idle = open();
    idle->show();
    idle->acnExit->trigger();
    // When idle, exit closes at once.
    EXPECT_FALSE(idle->isVisible());
}

TEST_F(WavecartWindow, FrenchFromTheCommandLine)
{
    // "/L:2" selects French.
    const auto w = open({"/L:2"});
    EXPECT_EQ(w->windowTitle(), "Wavecart Kes40K");
    EXPECT_EQ(w->Label1->text(), "Connecté au: KESABC123");
    EXPECT_EQ(w->PanelStatus->caption(), "Statut");
    EXPECT_EQ(w->acnGetDataFiles->text(), "Télécharger les données");
    EXPECT_EQ(w->acnEditParameters->text(), "Paramètres de l'afficheur de vitesse...");
    EXPECT_EQ(w->acnExit->text(), "Quitter");
    EXPECT_EQ(w->Label6->text(), "Date & Heure");
    EXPECT_EQ(w->Label2->text(), "Version CPU1:");
    EXPECT_EQ(w->Label3->text(), "Version CPU2:");
    EXPECT_EQ(w->Label7->text(), "Tension batterie:");
    // Entries without a French text keep the English one.
    EXPECT_EQ(w->Label4->text(), "Info:");
    EXPECT_EQ(w->Label5->text(), "Info:");
    EXPECT_EQ(w->acnRestartKes40->text(), "Restart Kes40");
    // An unknown identifier yields an empty string.
    EXPECT_EQ(w->Text("SID_UNKNOWN"), "");

    w->acnRestartKes40->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "L'afficheur redemarre, veuillez patentier et vous reconnecter si requis,");

    addresses = {"10.0.0.1"};
    w->acnRefreshStatus->trigger();
    // The request to connect is also translated.
    EXPECT_EQ(w->Label1->text(), RequestFrench);
}

TEST_F(WavecartWindow, LanguageArgumentsAreAppliedInTurn)
{
    struct Case {
        std::vector<std::string> args;
        const char* title;
    };
    const Case cases[] = {
        {{}, "Kes40K Wavecart"},
        {{"/L:1"}, "Kes40K Wavecart"},
        {{"/L:2", "/L:1"}, "Kes40K Wavecart"},
        {{"/l:2"}, "Kes40K Wavecart"},
        {{"/L:1", "/L:02"}, "Wavecart Kes40K"},
    };
    for (const Case& c : cases) {
        // A fresh data module per case, so no language chosen before carries over.
        TdmMain freshDm;
        TfrmMain::Options o;
        o.Arguments = c.args;
        o.EventSource = &events;
        // No addresses, so construction sends no requests and only the title is checked.
        o.LocalAddresses = [] { return std::vector<std::string>{}; };
        TfrmMain w(freshDm, comm, o);
        // The same rules as chooseLanguage: the last effective number wins, "/l:" is ignored and
        // "02" counts as 2.
        EXPECT_EQ(w.windowTitle(), c.title) << (c.args.empty() ? "" : c.args.back());
    }
}

TEST_F(WavecartWindow, AnErrorInTheRefreshIsShownAndEndsTheOperation)
{
    // The default error handler's box: error icon, the program's name as caption, in either language.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"/L:2"}}) {
        boxes.clear();
        // The address list throws during the first refresh. The exception's message becomes the
        // error box text in both languages, and the operation ends.
        addressesFail = true;
        const auto w = open(args);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Error);
        EXPECT_EQ(boxes[0].caption, QGuiApplication::applicationDisplayName());
        EXPECT_EQ(boxes[0].text, "no address list");
        EXPECT_FALSE(w->OperationRunning());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // After the failed refresh no sign is known, but exit and refresh stay enabled.
        EXPECT_EQ(enabled(*w), SignActionsDisabled);

        addressesFail = false;
        // Once the address list works again, a refresh finds the sign.
        w->acnRefreshStatus->trigger();
        EXPECT_TRUE(w->APAvailable());
    }
}

} // namespace

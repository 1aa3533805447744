/*
 * Drives the parameter editor dialog TdlgEditParams against a FakeSign, checking both the widgets
 * it shows and the frames the sign receives. Editor builds a dialog from a dispatcher for its
 * texts and a temporary parameters folder, plus, in sign mode, a TdmComm linked to the fake sign.
 * Its hooks record message boxes and file-dialog requests instead of showing them, and nextFile
 * supplies the file dialog's answer. run queues the test body with a zero timer so it executes
 * inside the modal loop of DoEditParameters. The last tests call EditParameterFile and
 * EditSignParameters, which create the dialog themselves, and find it through activeModalWidget.
 */
#include "sign/CommData.h"
#include "sign/editor/EditParamsDlg.h"
#include "tests/common/TestSupport.h"
#include "tests/fakesign/FakeSign.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fakesign::Bytes;
using fakesign::FakeSign;
using fakesign::Fault;
using fakesign::FaultSpec;

TdmComm::Options optionsFor(const FakeSign& sign) { return fakesign::linkOptions(sign); }

Bytes bytesOf(const TDisplayConfig& dc)
{
    const auto b = dc.bytes();
    return Bytes(b.begin(), b.end());
}

// The bytes 0x02 and 0x64, then the whole record, then 0x03: the write frame the sign must receive
// after OK.
Bytes setFrame(const TDisplayConfig& dc)
{
    Bytes f{0x02, 0x64};
    const Bytes payload = bytesOf(dc);
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x03);
    return f;
}

// The first frame in every sign-mode session below, sent before the dialog shows anything.
const Bytes getFrame{0x02, 0x65, 0x00, 0x03};

TDisplayConfig factoryDefaults()
{
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);
    return dc;
}

// A configuration that differs from the form settings in every control.
TDisplayConfig signConfig()
{
    TDisplayConfig dc = factoryDefaults();
    dc.RadCfg.MinTargetSpeed = 20;
    dc.RadCfg.MaxTargetDistance = 150;
    dc.RadCfg.Bidirectional = 1;
    // Shown as 13.1 in EditEnaMsgAbove.
    dc.RadCfg.byVBattDmsStart = 131;
    dc.RadCfg.byDemoMode = 1;
    dc.StdMsg.SpeedLimit = 70;
    // Logging, spy hours and the alternate schedule are all on, so the hours group shows and the
    // alternate group is enabled.
    dc.StdMsg.DisplayOptions = DISPOPT_SPEED_LOG | DISPOPT_SPY_HOURS | DISPOPT_ALT_SCHEDULE;
    // Bits 8 to 11, so hours 8 to 11 are checked.
    dc.StdMsg.SpyHours = 0x00000F00;
    // Bits 0 and 1; clicking cgMonth_4 later adds bit 4, giving 0x0013.
    dc.AltMsg.AltMonthMask = 0x0003;
    // Bits 0 and 6, hence cgDow_6 is checked.
    dc.AltMsg.AltDowMask = 0x41;
    dc.AltMsg.AltHourMask = 0x00C00000;
    dc.AltMsg.SpeedLimit = 40;
    return dc;
}

class TempDir : public testsupport::TempDir {
public:
    std::string file(const std::string& name) const { return *this / name; }
    std::string str() const { return path().string(); }
};

void writeBytes(const std::string& file, const Bytes& b)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes readBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Finds a named descendant of type W; a missing one is reported as a failure that names it.
template <class W> W* child(QWidget& dlg, const char* name)
{
    W* w = dlg.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            ++shows;
        // Returns false so the event still reaches the widget; the filter only counts.
        return false;
    }
};

// One dialog with its messages and file dialogs recorded instead of shown.
struct Editor {
    // Declared first so it outlives the dialog, because members are destroyed in reverse order.
    translation::Dispatcher dispatcher;
    TempDir dir;
    // Stays null in file-only mode, and the dialog then gets a null link.
    std::unique_ptr<TdmComm> comm;
    std::unique_ptr<TdlgEditParams> dlg;
    std::vector<QString> messages;
    std::vector<TdlgEditParams::FileDialogRequest> requests;
    QString nextFile; // the file dialog's answer

    explicit Editor(const FakeSign* sign = nullptr, int language = translation::English)
    {
        dispatcher.setLanguage(language);
        if (sign)
            comm = std::make_unique<TdmComm>(optionsFor(*sign));
        dlg = std::make_unique<TdlgEditParams>(dispatcher, dir.str(), comm.get());
        dlg->setSignMode(sign != nullptr);
        dlg->MessageHook = [this](QWidget* parent, const QString& text) {
            // Messages are parented to the dialog while it is shown, and to nothing when a failed
            // first read ends the call before it opens.
            EXPECT_EQ(parent, dlg->isVisible() ? dlg.get() : nullptr);
            messages.push_back(text);
        };
        dlg->FileDialogHook = [this](const TdlgEditParams::FileDialogRequest& r) {
            requests.push_back(r);
            // An empty answer acts as a cancelled file dialog in these tests.
            return nextFile;
        };
    }

    // Runs DoEditParameters; `whileOpen` acts on the shown dialog, which is cancelled afterwards if still open.
    int run(const std::function<void()>& whileOpen)
    {
        // The zero timer fires once the modal loop is running, so whileOpen sees the shown dialog;
        // with the dialog as context, the call is dropped if the dialog is gone.
        QTimer::singleShot(0, dlg.get(), [this, whileOpen] {
            whileOpen();
            if (dlg->isVisible())
                dlg->reject();
        });
        // The dialog's result code; mrOk, mrCancel or mrAbort in these tests.
        return dlg->DoEditParameters();
    }

    template <class W> W* get(const char* name) { return child<W>(*dlg, name); }
    // Works for push, check, radio and tool buttons alike through QAbstractButton.
    void click(const char* name) { get<QAbstractButton>(name)->click(); }
    void open(const std::string& file)
    {
        // Set before the click, because the hook reads nextFile during it.
        nextFile = QString::fromStdString(file);
        click("btnOpen");
    }
    void saveAs(const std::string& file)
    {
        nextFile = QString::fromStdString(file);
        click("btnSaveAs");
    }
};

TEST(EditParamsDlg, SignModeReadsShowsAndSendsTheEditedConfigurationOnOk)
{
    FakeSign sign;
    const TDisplayConfig onSign = signConfig();
    sign.modify([&](fakesign::State& s) { s.Config = onSign; });
    Editor e(&sign);

    // run blocks until the dialog closes; the lambda's checks run inside its modal loop.
    const int result = e.run([&] {
        EXPECT_EQ(e.get<QSpinBox>("editSpeedLimit")->value(), 70);
        EXPECT_EQ(e.get<QSpinBox>("editMinSpeed")->value(), 20);
        EXPECT_EQ(e.get<QSpinBox>("editMaxDistance")->value(), 150);
        EXPECT_DOUBLE_EQ(e.get<QDoubleSpinBox>("EditEnaMsgAbove")->value(), 13.1);
        EXPECT_TRUE(e.get<QCheckBox>("cbRadarBidirectional")->isChecked());
        EXPECT_TRUE(e.get<QRadioButton>("rgSpyModeOptions_2")->isChecked());
        EXPECT_TRUE(e.get<QGroupBox>("cgSpyModeHours")->isVisible());
        EXPECT_TRUE(e.get<QCheckBox>("cgSpyModeHours_8")->isChecked());
        EXPECT_TRUE(e.get<QGroupBox>("gbAlternateDisplay")->isEnabled());
        EXPECT_TRUE(e.get<QCheckBox>("cgDow_6")->isChecked());
        EXPECT_EQ(e.get<QSpinBox>("editAltSpeedLimit")->value(), 40);

        e.get<QSpinBox>("editSpeedLimit")->setValue(45);
        e.click("cgMonth_4");
        e.click("rgLanguage_1");
        e.get<QDoubleSpinBox>("EditDisSpeedBelow")->setValue(12.4);
        e.click("btnOk");
    });

    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(e.messages.empty());
    TDisplayConfig expected = onSign;
    expected.StdMsg.SpeedLimit = 45;
    // 0x0003 plus bit 4 from clicking cgMonth_4.
    expected.AltMsg.AltMonthMask = 0x0013;
    // rgLanguage_1 leaves only the English bit set.
    expected.RadCfg.DevOptions = DEVOPT_ENGLISH;
    // 12.4 typed into EditDisSpeedBelow is stored as 124 tenths.
    expected.RadCfg.byVBattDisplayStop = 124;
    // One read when the dialog opens and one write on OK, nothing else.
    EXPECT_EQ(sign.frames(), (std::vector<Bytes>{getFrame, setFrame(expected)}));
    EXPECT_EQ(sign.state().Config, expected);
}

TEST(EditParamsDlg, UnreachableSignGivesOneMessageAndNoDialog)
{
    FakeSign sign;
    FaultSpec refuse;
    refuse.kind = Fault::Refuse;
    sign.setFault(refuse);
    Editor e(&sign);
    ShowCounter counter;
    // Counts show events to prove the dialog never appears when the first read fails.
    e.dlg->installEventFilter(&counter);

    // Called directly rather than through run, since no dialog is ever shown.
    EXPECT_EQ(e.dlg->DoEditParameters(), mrAbort);
    EXPECT_EQ(e.messages, std::vector<QString>{"Error occured reading the parametes"});
    EXPECT_EQ(counter.shows, 0);
}

TEST(EditParamsDlg, RefusedWriteKeepsTheDialogOpenWithTheUsersValuesAndASecondOkSucceeds)
{
    FakeSign sign;
    FaultSpec wrongAck;
    wrongAck.kind = Fault::WrongByte;
    // The fault touches only the set-configuration exchange and only once, so the first write
    // fails and the second succeeds.
    wrongAck.offset = 2;
    wrongAck.onlyCommand = CMD_SET_DISPLAY_CONFIG;
    wrongAck.times = 1;
    sign.setFault(wrongAck);
    Editor e(&sign);

    const int result = e.run([&] {
        e.get<QSpinBox>("editSpeedLimit")->setValue(60);
        // Unchecks logging, which the defaults have on.
        e.click("cbEnableLog");
        e.click("btnOk");
        EXPECT_EQ(e.messages, std::vector<QString>{"Configuration upload error"});
        EXPECT_TRUE(e.dlg->isVisible());
        EXPECT_EQ(e.get<QSpinBox>("editSpeedLimit")->value(), 60);
        EXPECT_FALSE(e.get<QCheckBox>("cbEnableLog")->isChecked());
        // The sign still holds the defaults, while the dialog keeps the user's edits.
        EXPECT_EQ(sign.state().Config, factoryDefaults());
        e.click("btnOk");
    });

    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(e.messages.size(), 1u);
    TDisplayConfig expected = factoryDefaults();
    expected.StdMsg.SpeedLimit = 60;
    // Unchecking logging leaves no option bit, since the speed-log bit was the only one the
    // defaults set.
    expected.StdMsg.DisplayOptions = 0;
    // Both write frames are identical: the second OK resends the same record.
    EXPECT_EQ(sign.frames(), (std::vector<Bytes>{getFrame, setFrame(expected), setFrame(expected)}));
    EXPECT_EQ(sign.state().Config, expected);
}

TEST(EditParamsDlg, CancelSendsNothing)
{
    FakeSign sign;
    Editor e(&sign);
    const int result = e.run([&] {
        e.get<QSpinBox>("editSpeedLimit")->setValue(25);
        e.click("btnCancel");
    });
    EXPECT_EQ(result, mrCancel);
    // Cancel adds no frame after the initial read.
    EXPECT_EQ(sign.frames(), std::vector<Bytes>{getFrame});
}

TEST(EditParamsDlg, FileOnlyStartSavesTheFactoryDefaultsInTheParametersFolder)
{
    // Without a sign, the dialog starts from the factory defaults.
    Editor e;
    e.run([&] {
        EXPECT_EQ(e.get<QSpinBox>("editMinSpeed")->value(), 10);
        EXPECT_FALSE(e.get<QGroupBox>("gbAlternateDisplay")->isEnabled());
        e.saveAs(e.dir.file("defaults.kpar40"));
    });
    ASSERT_EQ(e.requests.size(), 1u);
    const auto& r = e.requests[0];
    EXPECT_TRUE(r.save);
    // The file dialog opens in the folder given to the dialog.
    EXPECT_EQ(r.directory.toStdString(), e.dir.str());
    EXPECT_EQ(r.nameFilter, "KES40 Parameters files (*.kpar40)");
    EXPECT_EQ(r.defaultSuffix, "kpar40");
    // The file holds exactly the record bytes, with no frame around them.
    EXPECT_EQ(readBytes(e.dir.file("defaults.kpar40")), bytesOf(factoryDefaults()));
    EXPECT_TRUE(e.messages.empty());
}

TEST(EditParamsDlg, OpenShowsAFileAndAShortFileChangesNothing)
{
    Editor e;
    // The sign configuration followed by 13 filler bytes the reader must ignore.
    Bytes longFile = bytesOf(signConfig());
    longFile.resize(40, 0xEE);
    writeBytes(e.dir.file("long.kpar40"), longFile);
    // 26 bytes, one short of a record.
    writeBytes(e.dir.file("short.kpar40"), Bytes(26, 0x00));

    e.run([&] {
        e.open(e.dir.file("long.kpar40"));
        EXPECT_EQ(e.get<QSpinBox>("editSpeedLimit")->value(), 70);
        EXPECT_TRUE(e.get<QCheckBox>("cgMonth_1")->isChecked());
        EXPECT_TRUE(e.messages.empty());

        e.open(e.dir.file("short.kpar40"));
        EXPECT_EQ(e.messages, std::vector<QString>{"Error occured reading the parametes"});
        // The refused file leaves the controls as they were.
        EXPECT_EQ(e.get<QSpinBox>("editSpeedLimit")->value(), 70);

        e.open(e.dir.file("missing.kpar40"));
        // A missing file gives a second message.
        EXPECT_EQ(e.messages.size(), 2u);

        // The working copy kept the demo mode of the file that was read.
        e.saveAs(e.dir.file("again.kpar40"));
    });
    // The first request is the open dialog, with save false, in the same folder.
    EXPECT_FALSE(e.requests.front().save);
    EXPECT_EQ(e.requests.front().directory.toStdString(), e.dir.str());
    // Equal to the long file's record, with the filler dropped.
    EXPECT_EQ(readBytes(e.dir.file("again.kpar40")), bytesOf(signConfig()));
}

TEST(EditParamsDlg, FailedSaveIsReportedAndCancelledFileDialogsDoNothing)
{
    Editor e;
    // The missing folder makes this save fail.
    const std::string target = e.dir.file("no-such-folder/x.kpar40");
    e.run([&] {
        e.saveAs(target);
        // Empty answers act as cancelled dialogs: no message or file follows, though each still
        // counts as a request.
        e.saveAs("");
        e.open("");
    });
    ASSERT_EQ(e.messages.size(), 1u);
    // The single message names the target path.
    EXPECT_TRUE(e.messages[0].contains(QString::fromStdString(target)));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(e.requests.size(), 3u);
}

// Types into a spin edit as a user does, key by key over an emptied field, then leaves it.
void typeAndLeave(QAbstractSpinBox* spin, const QString& typed)
{
    // Clears the inner line edit so the typed characters replace the old text.
    spin->findChild<QLineEdit*>()->clear();
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(spin, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(spin, &release);
    }
    // Losing focus makes the spin box take the typed text, and that is when an out-of-range value
    // becomes the bound.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(spin, &leave);
}

TEST(EditParamsDlg, TypedValueBeyondABoundBecomesThatBoundWhenTheEditIsLeft)
{
    struct Case {
        const char* control;
        const char* typed;
        double expected;
    };
    // For example, 200 becomes the distance maximum 180 and 20 its minimum 50; 15 becomes 14.0
    // volts and 9 becomes 10.0.
    const Case cases[] = {
        {"editMaxDistance", "200", 180}, {"editMaxDistance", "20", 50},  {"editMaxDistance", "120", 120},
        {"editSpeedLimit", "130", 100},  {"editSpeedLimit", "3", 5},     {"editMinSpeed", "75", 50},
        {"editAltSpeedLimit", "125", 120}, {"EditDisMsgBelow", "15", 14.0}, {"EditEnaMsgAbove", "9", 10.0},
        {"EditOnlyOverspeedBelow", "11.3", 11.3},
    };
    Editor e;
    e.run([&] {
        // The alternate group starts disabled, as the file-only test shows, so the schedule is
        // checked before editAltSpeedLimit is typed into.
        e.click("cbEnableAltMsg");
        for (const Case& c : cases) {
            auto* spin = e.get<QAbstractSpinBox>(c.control);
            // Uses the spin box's own decimal point so 11.3 parses in any locale.
            typeAndLeave(spin, QString(c.typed).replace(u'.', spin->locale().decimalPoint()));
            const double value = qobject_cast<QSpinBox*>(spin) ? qobject_cast<QSpinBox*>(spin)->value()
                                                               : qobject_cast<QDoubleSpinBox*>(spin)->value();
            EXPECT_DOUBLE_EQ(value, c.expected) << c.control << " typed " << c.typed;
        }
    });
}

TEST(EditParamsDlg, EnablingFollowsTheCheckBoxesAndTheSpyMode)
{
    Editor e;
    e.run([&] {
        auto* alt = e.get<QGroupBox>("gbAlternateDisplay");
        auto* saving = e.get<QGroupBox>("gbPowerSavingOptions");
        auto* hours = e.get<QGroupBox>("cgSpyModeHours");
        // Power saving is on in the defaults, so its group starts enabled.
        EXPECT_TRUE(saving->isEnabled());
        e.click("cbEnableAltMsg");
        EXPECT_TRUE(alt->isEnabled());
        e.click("cbEnablePowerSaving");
        EXPECT_FALSE(saving->isEnabled());
        // The disabled group still shows the 12.0 default.
        EXPECT_DOUBLE_EQ(e.get<QDoubleSpinBox>("EditDisMsgBelow")->value(), 12.0);
        e.click("rgSpyModeOptions_2");
        EXPECT_TRUE(hours->isVisible());
        e.click("cgSpyModeHours_3");
        // Leaving hours mode hides the group, but hour 3 stays checked.
        e.click("rgSpyModeOptions_1");
        EXPECT_FALSE(hours->isVisible());
        EXPECT_TRUE(e.get<QCheckBox>("cgSpyModeHours_3")->isChecked());
    });
}

TEST(EditParamsDlg, FrenchTextsAndLanguageSwitchWhileOpen)
{
    FakeSign sign;
    Editor e(&sign, translation::French);
    e.run([&] {
        EXPECT_EQ(e.dlg->windowTitle(), "Paramètres de l'afficheur");
        EXPECT_EQ(e.get<QPushButton>("btnCancel")->text(), "Annuler");
        EXPECT_EQ(e.get<QCheckBox>("cgMonth_4")->text(), "Mai");
        EXPECT_EQ(e.get<QGroupBox>("gbGeneralSettings")->title(), "Paramêtres généraux");
        EXPECT_EQ(e.get<QLabel>("lblEditDisSpeedBelow")->text(), "Affichage de la vitesse inactive sous");
        EXPECT_EQ(e.get<QToolButton>("btnPowerSavingDefaults")->toolTip(), "Options d'éconimie d'énergie par defaut");
        // Switching the dispatcher's language retranslates the open dialog at once.
        e.dispatcher.setLanguage(translation::English);
        EXPECT_EQ(e.dlg->windowTitle(), "Speed Sign Parameters");
        EXPECT_EQ(e.get<QCheckBox>("cgMonth_4")->text(), "May");
        EXPECT_EQ(e.get<QRadioButton>("rgSpyModeOptions_2")->text(), "At the following hours");
        e.dispatcher.setLanguage(translation::French);
        FaultSpec silent;
        // Set after the dialog opened, so the initial read succeeded and only the upload on OK
        // fails.
        silent.kind = Fault::Refuse;
        sign.setFault(silent);
        e.click("btnOk");
    });
    // The message comes in the language active when the upload fails.
    EXPECT_EQ(e.messages, std::vector<QString>{"Erreur de téléchargement des paramètres"});
}

TEST(EditParamsDlg, WorkstationHostHidesOkAndCentresClose)
{
    translation::Dispatcher dispatcher;
    TempDir dir;
    // The timer's context; if it is destroyed first, the queued call is dropped.
    QObject guard;
    bool seen = false;
    QTimer::singleShot(0, &guard, [&] {
        auto* dlg = qobject_cast<TdlgEditParams*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seen = true;
        EXPECT_FALSE(dlg->SignMode());
        EXPECT_FALSE(dlg->okButton()->isVisible());
        QPushButton* close = dlg->cancelButton();
        EXPECT_EQ(close->text(), "Close");
        // Close is centred in a bottom panel as wide as the 1027-wide dialog.
        EXPECT_EQ(close->x(), dlg->bottomPanel()->width() / 2 - close->width() / 2);
        EXPECT_EQ(dlg->bottomPanel()->width(), 1027);
        EXPECT_EQ(dlg->size(), QSize(1027, 591));
        close->click();
    });
    // The last argument becomes the cancel button's text.
    EXPECT_EQ(EditParameterFile(nullptr, dispatcher, dir.str(), "Close"), mrCancel);
    EXPECT_TRUE(seen);
}

TEST(EditParamsDlg, TransferToolHostRunsTheSignMode)
{
    FakeSign sign;
    TdmComm comm(optionsFor(sign));
    translation::Dispatcher dispatcher;
    TempDir dir;
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        auto* dlg = qobject_cast<TdlgEditParams*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->SignMode());
        EXPECT_TRUE(dlg->okButton()->isVisible());
        dlg->okButton()->click();
    });
    EXPECT_EQ(EditSignParameters(nullptr, dispatcher, comm, dir.str()), mrOk);
    // OK with no edits sends back the default record read from the sign.
    EXPECT_EQ(sign.frames(), (std::vector<Bytes>{getFrame, setFrame(factoryDefaults())}));
}

TEST(EditParamsDlg, HostsPassTheProgramsMessageBoxesOn)
{
    FakeSign sign;
    FaultSpec refuse;
    refuse.kind = Fault::Refuse;
    sign.setFault(refuse);
    TdmComm comm(optionsFor(sign));
    translation::Dispatcher dispatcher;
    dispatcher.setLanguage(translation::French);
    TempDir dir;
    QWidget mainWindow;
    std::vector<std::pair<QWidget*, QString>> shown;
    const auto record = [&](QWidget* parent, const QString& text) { shown.emplace_back(parent, text); };

    EXPECT_EQ(EditSignParameters(&mainWindow, dispatcher, comm, dir.str(), record), mrAbort);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, &mainWindow);
    // The failed read reaches the caller's function, parented to mainWindow and in French.
    EXPECT_EQ(shown[0].second, "Use erreur est survenue lors de la lecture des paramètres");
}

} // namespace

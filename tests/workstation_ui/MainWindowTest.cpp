/*
 * Drives the main window (TfrmMain) through WindowFixture and checks what it shows. Each test
 * seeds signs, settings or files, opens the window, then acts on its actions, grid, map, tabs and
 * timers. The small fixture subclass adds helpers for showing a report, picking a grid row and
 * finding a tab's index. The window, the modules (radar, dm), the home folder and boxes, where the
 * message boxes the window asks for are collected, all come from the fixture. Signs and settings
 * must be written before openWindow, since the window reads them when it is made.
 */
#include "WindowFixture.h"

#include "sign/editor/EditParamsDlg.h"
#include "workstation/ui/AboutForm.h"
#include "workstation/ui/data/DataTab.h"
#include "workstation/ui/health/HealthTab.h"
#include "workstation/ui/report/ReportTab.h"
#include "workstation/ui/DeviceListModel.h"
#include "workstation/ui/EditMapAPI.h"
#include "workstation/ui/map/MapWidget.h"
#include "workstation/ui/map/SignMarkers.h"

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QToolButton>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QKeyEvent>
#include <QTabBar>
#include <QThread>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <filesystem>

using namespace velomet;

namespace {

namespace fs = std::filesystem;

// Sign fixtures. The map centre is checked with EXPECT_DOUBLE_EQ against these floats widened to
// double, so the tests cast the same constants instead of writing decimal literals that would not
// match exactly.
const TestSign kMontreal{"Sherbrooke Est", 45.5503f, -73.5512f,
                         "4500 Rue Sherbrooke E, Montréal, QC H1X 2B2, Canada", 0, "A41C07"};
const TestSign kQuebec{"Grande Allée", 46.8061f, -71.2208f, "600 Grande Allée E, Québec, QC G1R 2K5, Canada", 0, "A41C12"};
// Latitude exactly 0. For such a sign the window leaves the map centre where it was, as the
// change-of-sign test checks.
const TestSign kEquator{"Bench test", 0.0f, 12.5f, ""};

// Adds helpers on top of WindowFixture. Each one works on the window that openWindow created, so
// call them only after it.
class MainWindowTest : public WindowFixture {
protected:
    // "Show" for the current sign: a report and its raw list, kept until the next change of sign.
    void showReport()
    {
        // The report action builds a report for the current sign. The ASSERT only ends this helper
        // on failure, not the calling test.
        window->acnCreateReport->trigger();
        ASSERT_TRUE(window->TabChart->Report());
    }
    // A non-null Report means the working data survived. Each change of current sign is expected
    // to reset it to null.
    bool reportKept() const { return window->TabChart->Report() != nullptr; }
    // Moves the grid's current index, which the window treats as a change of sign just like a
    // click on the row.
    void selectGridRow(int row)
    {
        // ClearAndSelect with Rows replaces the old selection with the whole new row. Any valid
        // column of the row serves to name it.
        window->DBAdvGrid1->selectionModel()->setCurrentIndex(
            window->Devices()->index(row, DeviceListModel::ColName),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // QTabWidget::indexOf gives -1 for a widget that is not one of its pages.
    int tabIndex(QWidget* page) const { return window->PageControl->indexOf(page); }
};

TEST_F(MainWindowTest, EmptyDatabaseOpensOnTheDevicesTabWithAnEmptyList)
{
    openWindow();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window->windowTitle(), "Velomet 40K");
    // Five pages counting Log, which is present but hidden, as the next check shows.
    EXPECT_EQ(window->PageControl->count(), 5);
    EXPECT_EQ(window->PageControl->currentWidget(), window->TabDevices);
    EXPECT_FALSE(window->PageControl->isTabVisible(tabIndex(window->TabLog)));
    EXPECT_EQ(window->MemoLog->parentWidget(), window->TabLog);
    EXPECT_TRUE(window->Devices()->IsOpen());
    EXPECT_EQ(window->Devices()->RecordCount(), 0);
    EXPECT_EQ(window->FCurRadarID(), 0); // the open empty list reads ID 0
    EXPECT_TRUE(window->Map()->Markers().empty());
    EXPECT_EQ(window->Map()->Zoom(), 12);
    EXPECT_EQ(window->TimerDeferedInit->interval(), 1600); // running since creation, unless already fired

    // Visits every tab and ends back on the first, so each tab's activation runs against an empty
    // list without raising a box.
    for (int page : {1, 2, 3, 0})
        window->PageControl->setCurrentIndex(page);
    // Runs the deferred-init slot by hand instead of waiting 1600 ms. Afterwards the timer must be
    // stopped, so it runs only once.
    window->TimerDeferedInitTimer();
    EXPECT_FALSE(window->TimerDeferedInit->isActive());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, SignsAreListedWithTheFirstOneCurrent)
{
    startModules();
    const int first = addSign(kMontreal);
    addSign(kQuebec);
    // Name and location carry HTML, so a label that rendered rich text would show something other
    // than the raw string.
    addSign({"<b>Markup</b> & co", 45.0f, -72.0f, "<a href='x'>1 Rue</a>", 1});
    openWindow();

    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(window->Devices()->RecordCount(), 3);
    EXPECT_EQ(window->FCurRadarID(), first);
    EXPECT_EQ(window->DBAdvGrid1->selectionModel()->currentIndex().row(), 0);
    EXPECT_EQ(window->dbtLocation->text(), QString::fromStdString(kMontreal.location));
    // The float 45.5503f widened to double prints as 45.550301 at six decimals, which is why the
    // expected text is not 45.550300.
    EXPECT_EQ(window->dbtLatitude->text(), "45.550301");
    EXPECT_EQ(window->dbtLongitude->text(), "-73.551201");
    EXPECT_EQ(window->dbtUpdated->text(), "2024-09-30 12:34:56");

    // Texts from outside are shown as they stand, never as markup.
    for (QLabel* label : {window->dbtLocation, window->dbtLatitude, window->dbtLongitude, window->dbtUpdated,
                          window->Label1, window->Label3})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    // Row 2 is the markup sign: its location must come back character for character, tags
    // included.
    selectGridRow(2);
    EXPECT_EQ(window->dbtLocation->text(), "<a href='x'>1 Rue</a>");
}

TEST_F(MainWindowTest, ChangeOfCurrentSignCentresTheMapAndDiscardsTheWorkingData)
{
    startModules();
    const int montreal = addSign(kMontreal);
    const int quebec = addSign(kQuebec);
    const int equator = addSign(kEquator);
    openWindow();
    // After the deferred init the map is centred on the current sign, here the first one.
    window->TimerDeferedInitTimer();
    EXPECT_DOUBLE_EQ(window->Map()->CenterLatitude(), static_cast<double>(kMontreal.latitude.value()));

    // Markers stand in for those of the geocoded signs.
    MapMarker* mMontreal = window->Map()->AddMarker(45.5503, -73.5512);
    // DataInteger holds the sign's ID. That is how the window links a clicked marker back to a row
    // of the list.
    mMontreal->DataInteger = montreal;
    MapMarker* mQuebec = window->Map()->AddMarker(46.8061, -71.2208);
    mQuebec->DataInteger = quebec;

    // Choosing a row in the grid.
    showReport();
    selectGridRow(1);
    EXPECT_EQ(window->FCurRadarID(), quebec);
    EXPECT_DOUBLE_EQ(window->Map()->CenterLatitude(), static_cast<double>(kQuebec.latitude.value()));
    EXPECT_DOUBLE_EQ(window->Map()->CenterLongitude(), static_cast<double>(kQuebec.longitude.value()));
    // The current sign's marker is filled red (255,0,0) and every other known marker purple
    // (128,0,128).
    EXPECT_EQ(mQuebec->Fill, QColor(255, 0, 0));
    EXPECT_EQ(mMontreal->Fill, QColor(128, 0, 128));
    EXPECT_FALSE(reportKept());

    // A sign at latitude 0: the centre stays, the rest is done.
    showReport();
    // The equator sign has no marker. Its latitude of 0 keeps the centre on Québec, yet the
    // recolouring and the report reset still happen.
    selectGridRow(2);
    EXPECT_EQ(window->FCurRadarID(), equator);
    EXPECT_DOUBLE_EQ(window->Map()->CenterLatitude(), static_cast<double>(kQuebec.latitude.value()));
    EXPECT_EQ(mQuebec->Fill, QColor(128, 0, 128));
    EXPECT_FALSE(reportKept());

    // Clicking a marker selects its row; the current sign's own marker or an unknown one changes nothing.
    emit window->Map()->MarkerClick(mMontreal);
    EXPECT_EQ(window->FCurRadarID(), montreal);
    EXPECT_EQ(window->DBAdvGrid1->selectionModel()->currentIndex().row(), 0);
    EXPECT_EQ(mMontreal->Fill, QColor(255, 0, 0));
    showReport();
    // A second click on the current sign's marker is no change of sign, so the report made just
    // before survives.
    emit window->Map()->MarkerClick(mMontreal);
    MapMarker* stray = window->Map()->AddMarker(1, 1);
    // An ID that matches no sign in the list. The click is ignored and the current sign and the
    // report stay.
    stray->DataInteger = 987654321;
    emit window->Map()->MarkerClick(stray);
    EXPECT_EQ(window->FCurRadarID(), montreal);
    EXPECT_TRUE(reportKept());

    // Re-reading the list on the same sign is no change.
    window->Devices()->Refresh();
    EXPECT_TRUE(reportKept());

    // The import's choice of a sign is a change of sign like any other.
    window->SelectDevice(quebec);
    EXPECT_EQ(window->Devices()->CurrentID(), quebec);
    EXPECT_EQ(window->FCurRadarID(), quebec);
    EXPECT_EQ(window->DBAdvGrid1->selectionModel()->currentIndex().row(), 1);
    EXPECT_DOUBLE_EQ(window->Map()->CenterLatitude(), static_cast<double>(kQuebec.latitude.value()));
    EXPECT_EQ(mQuebec->Fill, QColor(255, 0, 0));
    EXPECT_EQ(mMontreal->Fill, QColor(128, 0, 128));
    EXPECT_FALSE(reportKept());
    // Also for a sign stored since the list was read.
    const int added = addSign({"Boulevard Laurier", 46.7778f, -71.2760f, "", 0, "A41D03"});
    // This sign was stored after the list was read. Selecting it re-reads the list, so the count
    // grows to 4 and its row can become current.
    window->SelectDevice(added);
    EXPECT_EQ(window->FCurRadarID(), added);
    EXPECT_EQ(window->Devices()->RecordCount(), 4);
    EXPECT_DOUBLE_EQ(window->Map()->CenterLatitude(), static_cast<double>(46.7778f));
    EXPECT_EQ(mQuebec->Fill, QColor(128, 0, 128));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, KeyboardAndWheelNeverReachTheHiddenLogTab)
{
    openWindow();
    window->show();
    QTabWidget* tabs = window->PageControl;
    QTabBar* bar = tabs->tabBar();
    // Sends the given key combination to the current page the given number of times and records
    // the page shown after each press, joined by spaces.
    const auto pages = [&](QKeyCombination key, int presses) {
        QStringList shown;
        for (int i = 0; i < presses; ++i) {
            QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            QApplication::sendEvent(tabs->currentWidget(), &press);
            shown << tabs->currentWidget()->objectName();
        }
        return shown.join(' ').toStdString();
    };
    // From TabDevices, five Ctrl+Tab presses go round the four visible tabs and wrap, never
    // landing on TabLog.
    EXPECT_EQ(pages(Qt::ControlModifier | Qt::Key_Tab, 5), "TabChart TabHealth TabData TabDevices TabChart");
    // Starting from TabChart, where the previous run ended, Ctrl+Shift+Backtab goes the other way
    // round, again skipping Log.
    EXPECT_EQ(pages(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Backtab, 5),
              "TabDevices TabData TabHealth TabChart TabDevices");

    // The wheel over the tab bar moves between the tabs and stops at the last visible one.
    const auto wheel = [bar](int delta) {
        // A wheel event at (10,5) in the tab bar's own coordinates, with a vertical angle delta.
        // -120 is one notch toward the next tab, +120 one notch back.
        QWheelEvent e(QPointF(10, 5), bar->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &e);
    };
    tabs->setCurrentWidget(window->TabHealth);
    wheel(-120);
    EXPECT_EQ(tabs->currentWidget(), window->TabData);
    // TabData is the last visible tab because Log is hidden, so further notches forward leave it
    // current.
    for (int i = 0; i < 3; ++i) {
        wheel(-120);
        EXPECT_EQ(tabs->currentWidget(), window->TabData);
    }
    wheel(120);
    EXPECT_EQ(tabs->currentWidget(), window->TabHealth);
    // The import's lines still reach the Log tab's memo.
    window->MemoLog->appendPlainText("Processing: x");
    EXPECT_EQ(window->MemoLog->toPlainText(), "Processing: x");
}

TEST_F(MainWindowTest, CtrlTabChangesTabFromAnyFocusedControl)
{
    startModules();
    addSign(kMontreal);
    openWindow();
    window->show();
    window->activateWindow();
    // Focus and key clicks only take effect in the active window, hence the wait of up to 10 s
    // after activation.
    ASSERT_TRUE(faketest::WaitUntil([&] { return QApplication::activeWindow() == window.get(); }, 10000));
    QTabWidget* tabs = window->PageControl;
    // On each tab a control that takes Tab keys for itself when it has the focus.
    const std::vector<std::pair<QWidget*, QWidget*>> pages = {
        {window->TabDevices, window->DBAdvGrid1},
        {window->TabChart, window->TabChart->PeriodTypeButtons->button(2)},
        {window->TabHealth, window->TabHealth->Grid()},
        {window->TabData, window->TabData->DBAdvGridRawData},
    };
    // Checks that the expected page is current, focuses its control, waits for the focus to
    // arrive, presses the key there, and returns the name of the page then shown.
    const auto pressFrom = [&](std::size_t page, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* control = pages[page].second;
        EXPECT_EQ(tabs->currentWidget(), pages[page].first);
        control->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(faketest::WaitUntil([&] { return QApplication::focusWidget() == control; }, 10000))
            << control->objectName().toStdString();
        QTest::keyClick(control, key, modifiers);
        return tabs->currentWidget()->objectName().toStdString();
    };
    // Forward round the four tabs and back again; X11 gives Shift+Tab as Backtab, other systems as Tab.
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pressFrom(i, Qt::Key_Tab, Qt::ControlModifier),
                  pages[(i + 1) % pages.size()].first->objectName().toStdString());
    // Backward round: from is 0, 3, 2, 1. The expected page is from-1, wrapped by adding the size
    // before the modulo so the unsigned value cannot underflow. For example, i=0 gives from 0,
    // which expects pages[3], TabData.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::size_t from = (pages.size() - i) % pages.size();
        // The key alternates between Backtab and Tab with Shift, so both ways a system may report
        // Shift+Tab are covered.
        const Qt::Key key = i % 2 == 0 ? Qt::Key_Backtab : Qt::Key_Tab;
        EXPECT_EQ(pressFrom(from, key, Qt::ControlModifier | Qt::ShiftModifier),
                  pages[(from + pages.size() - 1) % pages.size()].first->objectName().toStdString());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, OneSampleShowsTheInterfaceLanguagesDecimalSeparatorOnTheHealthAndDataTabs)
{
    startModules();
    const int sign = addSign(kMontreal);
    {
        db::Transaction tra(radar->Connection());
        // One health row stored directly, with ADC_VBATT 11.824, so both the rounded grid value
        // and the raw list value can be checked.
        db::Statement st(tra, "insert into HEALTHS (EX_DEVICE_ID, HEALTH_DATE, DISPLAY_COUNT, ADC_VBATT, ADC_LDR, "
                              "ADC_TEMP) values (?, ?, 3, 11.824, 1200, 21.5)");
        // The statement's parameters are zero-based: 0 is the sign's ID, 1 the health date.
        st.setInt(0u, sign).setDateTime(1u, DateTime{2024, 9, 2, 5, 0, 0}).execute(tra);
        tra.commit();
    }
    openWindow();
    window->show();
    // The desktop's locale (the program runs with LANG=en_US.UTF-8) against the language chosen in the
    // program: the program's language decides.
    struct Case {
        QLocale desktop;
        void (TfrmMain::*language)();
        const char* grid;
        const char* list;
        const char* latitude;
    };
    // Each case pairs a desktop locale with the other language in the program, so the separator
    // shown proves that the program's choice wins.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), &TfrmMain::menuFrenchClick, "11,82", "11,824", "45,550301"},
        {QLocale(QLocale::French, QLocale::France), &TfrmMain::menuEnglishClick, "11.82", "11.824", "45.550301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        QLocale::setDefault(c.desktop);
        (window.get()->*c.language)();
        window->PageControl->setCurrentWidget(window->TabHealth);
        // Lets the events queued by the tab change run before the tab's model is read.
        QCoreApplication::processEvents();
        const QAbstractItemModel* grid = window->TabHealth->Grid()->model();
        ASSERT_EQ(grid->rowCount(), 1);
        // Column 2 of the health grid shows the battery value at two decimals: 11.824 becomes
        // 11,82 or 11.82.
        EXPECT_EQ(grid->data(grid->index(0, 2)).toString(), c.grid);
        window->PageControl->setCurrentWidget(window->TabData);
        QCoreApplication::processEvents();
        const QAbstractItemModel* list = window->TabData->DBAdvGridHealhtData->model();
        ASSERT_EQ(list->rowCount(), 1);
        // The data list uses raw column names as headers, so column 4 is ADC_VBATT and shows the
        // full 11.824.
        EXPECT_EQ(list->headerData(4, Qt::Horizontal).toString(), "ADC_VBATT");
        EXPECT_EQ(list->data(list->index(0, 4)).toString(), c.list);
        EXPECT_EQ(window->dbtLatitude->text(), c.latitude);
    }
    // Restores the C locale so the default set here does not leak into later tests.
    QLocale::setDefault(QLocale::c());
    EXPECT_TRUE(boxes.empty());
}

// One caption: a name for the failure message, a getter that reads the text from the window, and
// the English and French texts expected.
struct Caption {
    const char* name;
    std::function<QString(const TfrmMain&)> shown;
    QString english;
    QString french;
};

std::vector<Caption> frameCaptions()
{
    // Factories that turn a tab index or a member pointer into a getter, so each row of the table
    // below stays one line.
    const auto tab = [](int i) { return [i](const TfrmMain& w) { return w.PageControl->tabText(i); }; };
    const auto action = [](QAction* TfrmMain::*a) { return [a](const TfrmMain& w) { return (w.*a)->text(); }; };
    const auto menu = [](QMenu* TfrmMain::*m) { return [m](const TfrmMain& w) { return (w.*m)->title(); }; };
    const auto label = [](QLabel* TfrmMain::*l) { return [l](const TfrmMain& w) { return (w.*l)->text(); }; };
    return {
        {"caption", [](const TfrmMain& w) { return w.windowTitle(); }, "Velomet 40K", "Velomet 40K"},
        {"TabDevices", tab(0), "Devices", "Appareils"},
        {"TabChart", tab(1), "Report", "Rapport"},
        {"TabHealth", tab(2), "Health", "Santé"},
        {"TabData", tab(3), "Data", "Données"},
        {"TabLog", tab(4), "Log", "Log"},
        {"menuFile", menu(&TfrmMain::menuFile), "File", "Fichier"},
        {"Speeddisplay1", menu(&TfrmMain::Speeddisplay1), "Radar", "Afficheur"},
        {"Options1", menu(&TfrmMain::Options1), "Options", "Options"},
        {"menuLanguage", menu(&TfrmMain::menuLanguage), "Language", "Langue"},
        {"Help1", menu(&TfrmMain::Help1), "Help", "Aide"},
        {"menuEnglish", action(&TfrmMain::menuEnglish), "English", "English"},
        {"menuFrench", action(&TfrmMain::menuFrench), "Français", "Français"},
        {"Label1", label(&TfrmMain::Label1), "Latitude:", "Latitude:"},
        {"Label2", label(&TfrmMain::Label2), "Longitude:", "Longitude:"},
        {"Label3", label(&TfrmMain::Label3), "Location:", "Emplacement:"},
        {"Label4", label(&TfrmMain::Label4), "Updated:", "Mis à jour"},
        {"acnFileExit", action(&TfrmMain::acnFileExit), "Exit", "Quitter"},
        {"acnCreateEditParameters", action(&TfrmMain::acnCreateEditParameters), "Create/Edit Parameter File...",
         "Éditeur de paramètres..."},
        {"acnImportSpeedSignData", action(&TfrmMain::acnImportSpeedSignData), "Import Speed Sign Data File...",
         "Importer un fichier de données..."},
        {"acnOpenSpeedSignWavecart", action(&TfrmMain::acnOpenSpeedSignWavecart),
         "Open Speed Sign Data Wavecart...", "Ouvrir le wavecart de donnée..."},
        {"acnAbout", action(&TfrmMain::acnAbout), "About...", "A propos de..."},
        {"acnSetManualPosition", action(&TfrmMain::acnSetManualPosition), "Set Display Position Manually...",
         "Localiser l'appareil manuellement"},
        {"acnSetMapService", action(&TfrmMain::acnSetMapService), "Select Map Service...", "Select Map Service..."},
        {"grid", [](const TfrmMain& w) { return w.Devices()->headerData(1, Qt::Horizontal).toString(); },
         "Device name", "Nom de l'appareil"},
        // The tabs' own captions follow the same switch.
        {"rgSelectReportPeriodType", [](const TfrmMain& w) { return w.TabChart->rgSelectReportPeriodType->title(); },
         "Period", "Période"},
        {"rgReportDirection", [](const TfrmMain& w) { return w.TabChart->rgReportDirection->title(); }, "Direction",
         "Direction"},
        {"AdvGlowButton1", [](const TfrmMain& w) { return w.TabChart->AdvGlowButton1->text(); }, "Show", "Afficher"},
        {"btnPrintReport", [](const TfrmMain& w) { return w.TabChart->btnPrintReport->text(); }, "Print", "Impression"},
        {"asgHealth", [](const TfrmMain& w) { return w.TabHealth->Grid()->model()->headerData(0, Qt::Horizontal).toString(); },
         "Day", "Jour"},
        {"LabelRawDataDescr", [](const TfrmMain& w) { return w.TabData->LabelRawDataDescr->text(); },
         "No report have been generated", "Aucun rapport de généré"},
        {"LabelHealthDataDescr", [](const TfrmMain& w) { return w.TabData->LabelHealthDataDescr->text(); },
         "No health period has been selected", "Aucune période sélectionnée"},
    };
}

// Compares every caption with the expected language's text, tagging each failure with its name and
// language.
void expectCaptions(const TfrmMain& w, bool french)
{
    for (const Caption& c : frameCaptions())
        EXPECT_EQ(c.shown(w), french ? c.french : c.english) << c.name << (french ? " in French" : " in English");
}

TEST_F(MainWindowTest, FrenchAtStartWhenTheStoredLanguageIs2)
{
    // Written before openWindow, so the window finds language 2 (French, as the checks below show)
    // when it starts.
    writeSettings("[Options]\nLanguage=2\n");
    openWindow();
    EXPECT_EQ(window->Language(), 2);
    expectCaptions(*window, true);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, LanguageSwitchRetranslatesTheWindow)
{
    openWindow();
    expectCaptions(*window, false);
    int changes = 0;
    // Counts the language-change notifications. The subscription stays active as long as the
    // variable lives, to the end of the test.
    translation::Subscription counter = dm->siLangDispatcher.subscribe([&changes](int) { ++changes; });

    window->menuFrench->trigger();
    expectCaptions(*window, true);
    window->menuFrench->trigger(); // already active: nothing happens
    EXPECT_EQ(changes, 1);
    window->menuEnglish->trigger();
    expectCaptions(*window, false);
    EXPECT_EQ(changes, 2);

    // The language active at exit is stored.
    window->menuFrench->trigger();
    // The language is stored at exit, so the settings file is read only after the window and the
    // modules are gone.
    window.reset();
    radar.reset();
    dm.reset();
    EXPECT_NE(testsupport::readFile(home / "velomet.ini").find("Language=2"), std::string::npos);
}

// A stand-in for the transfer tool that writes its argument count and arguments to a file.
void writeFakeWavecart(const fs::path& folder)
{
    // A shell script stands in for the tool. It writes the argument count and then each argument,
    // each followed by '|'. For the single argument /L:1 the file reads "1|/L:1|".
    const fs::path program = folder / "Wavecart";
    // The output goes to a temporary file that is then moved into place, so a poller never reads a
    // half-written file.
    testsupport::writeFile(program, "#!/bin/sh\n"
                                    "out=\"$(dirname \"$0\")/arguments\"\n"
                                    "printf '%s|' \"$#\" \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    // owner_all sets the execute bit that running the script needs.
    fs::permissions(program, fs::perms::owner_all);
}

// Polls every 20 ms for up to 10 s. On timeout it returns a marker text, so the EXPECT shows what
// went wrong instead of an empty string.
std::string waitForFile(const fs::path& path)
{
    QElapsedTimer t;
    t.start();
    while (!fs::exists(path) && t.elapsed() < 10000)
        QThread::msleep(20);
    return fs::exists(path) ? testsupport::readFile(path) : std::string("(not started)");
}

TEST_F(MainWindowTest, TransferToolStartsFromTheProgramFolderWithTheActiveLanguage)
{
    openWindow();
    const fs::path bin = home / "bin";
    writeFakeWavecart(bin);

    struct Case {
        QAction* language;
        std::string arguments;
    };
    for (const Case& c : {Case{window->menuEnglish, "1|/L:1|"}, Case{window->menuFrench, "1|/L:2|"}}) {
        // Removes the previous run's file, so the wait below sees only this trigger's output.
        fs::remove(bin / "arguments");
        c.language->trigger();
        window->acnOpenSpeedSignWavecart->trigger();
        EXPECT_EQ(waitForFile(bin / "arguments"), c.arguments);
    }

    // Missing from the program's folder: nothing visible happens.
    fs::remove(bin / "Wavecart");
    window->acnOpenSpeedSignWavecart->trigger();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, DatabaseThatCannotBeOpenedGivesOneMessageAndAWindowWithoutList)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string inMessage;
    };
    const Case cases[] = {
        {"missing template", [this] { options.TemplateFile = home / "no-template.fdb"; },
         "no-template.fdb"},
        {"damaged file",
         [this] {
             // 40000 bytes of 'x' at the database's path, which cannot be opened as a database.
             testsupport::writeFile(home / "Documents/Tavrik Services/Velomet2024/velomet2024.fdb",
                                    std::string(40000, 'x'));
         },
         "velomet2024.fdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture by hand for each case. Removing Documents clears a database file
        // left by the previous case.
        TearDown();
        boxes.clear();
        fs::remove_all(home / "Documents");
        SetUp();
        c.prepare();
        openWindow();

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Error);
        EXPECT_TRUE(boxes[0].text.startsWith("The database could not be opened")) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(c.inMessage))) << boxes[0].text.toStdString();
        EXPECT_FALSE(window->Devices()->IsOpen());
        // -1 with no open list, unlike the 0 an open but empty list gives.
        EXPECT_EQ(window->FCurRadarID(), -1);
        EXPECT_EQ(window->Markers(), nullptr);

        // What needs the database does nothing harmful; the rest works.
        for (int i = 0; i < window->PageControl->count(); ++i)
            window->PageControl->setCurrentIndex(i);
        window->TimerDeferedInitTimer();
        window->menuFrench->trigger();
        window->menuEnglish->trigger();
        EXPECT_EQ(boxes.size(), 1u);
        // Importing needs the database, so it reports the same failure as a second box.
        window->acnImportSpeedSignData->trigger();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_TRUE(boxes[1].text.startsWith("The database could not be opened"));
    }
}

TEST_F(MainWindowTest, ParameterEditorOpensFileOnlyWithACloseButton)
{
    writeSettings("[Options]\nLanguage=2\n");
    openWindow();
    bool seen = false;
    // The callback runs while the dialog is open modally. seen being true after the trigger shows
    // the dialog opened and closed inside that call.
    whenModalOpens<TdlgEditParams>([&seen](TdlgEditParams& dlg) {
        seen = true;
        EXPECT_FALSE(dlg.SignMode());
        EXPECT_TRUE(dlg.okButton()->isHidden());
        // Language 2 from the settings is French, so the close button reads in French.
        EXPECT_EQ(dlg.cancelButton()->text(), "Fermer");
    });
    window->acnCreateEditParameters->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, AboutBoxAndMapServiceDialog)
{
    openWindow();
    bool about = false;
    whenModalOpens<TfrmAbout>([&](TfrmAbout& box) {
        about = true;
        EXPECT_EQ(box.windowTitle(), "About");
        // The About box shows the same version text that the data module provides.
        EXPECT_EQ(box.Label1->text(), QString::fromStdString(dm->AppVersionText()));
        EXPECT_EQ(box.btnClose->text(), "Close");
    });
    window->acnAbout->trigger();
    EXPECT_TRUE(about);

    bool mapApi = false;
    whenModalOpens<TfrmEditMapAPI>([&mapApi](TfrmEditMapAPI& dlg) {
        mapApi = true;
        // The key field is enabled only while the Google Maps choice is checked, and it follows
        // each click of the radio buttons.
        EXPECT_TRUE(dlg.rbOpenLayers->isChecked());
        EXPECT_FALSE(dlg.EditAPIKey->isEnabled());
        EXPECT_TRUE(dlg.EditAPIKey->text().isEmpty());
        dlg.rbGoogleMaps->click();
        EXPECT_TRUE(dlg.EditAPIKey->isEnabled());
        dlg.rbOpenLayers->click();
        EXPECT_FALSE(dlg.EditAPIKey->isEnabled());
    });
    window->acnSetMapService->trigger();
    EXPECT_TRUE(mapApi);
}

TEST_F(MainWindowTest, ScreenshotsInEnglishAndFrench)
{
    startModules();
    addSign(kMontreal);
    addSign(kQuebec);
    addSign({"Boulevard Laurier", 46.7778f, -71.2760f, "2700 Boulevard Laurier, Québec, QC G1V 2L8, Canada", 0, "A41D03"});
    openWindow();
    window->show();
    QApplication::processEvents();
    // The folder comes from the build through the VELOMET_SCREENSHOT_DIR macro and is created if
    // needed.
    const QString folder = QStringLiteral(VELOMET_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [language, name] : {std::pair{window->menuEnglish, "main-english.png"},
                                         std::pair{window->menuFrench, "main-french.png"}}) {
        language->trigger();
        QApplication::processEvents();
        const QPixmap shot = window->grab();
        // The grabbed window must be at least 1547 pixels wide for the screenshot to be accepted.
        EXPECT_GE(shot.width(), 1547);
        EXPECT_TRUE(shot.save(folder + "/" + name));
    }
    window->menuEnglish->trigger();
}

} // namespace

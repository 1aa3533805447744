// The Data tab on a real embedded database: captions, the two lists, the export buttons.

#include "tests/common/TestSupport.h"
#include "tests/export/XlsxReadBack.h"
#include "tests/store/RadarDatabase.h"
#include "widgets/MessageBoxes.h"
#include "workstation/rules/DataLists.h"
#include "workstation/ui/data/DataModels.h"
#include "workstation/ui/data/DataTab.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace velomet;

namespace {

namespace fs = std::filesystem;
using namespace xlsxreadback;

// Records the error boxes instead of showing them.
class ErrorBoxes {
public:
    // Installs a handler for the duration of the object and keeps the one it replaced; as a
    // fixture member it is built before each test body, so every box a DataTab raises lands in
    // texts.
    ErrorBoxes()
    {
        // The lambda captures this, so the object must outlive any box raised while it is
        // installed; the destructor puts the previous handler back to guarantee that.
        previous_ = widgets::setMessageBoxHandler(
            [this](QWidget*, widgets::MessageKind kind, const QString&, const QString& text, const QString&) {
                // A box of any other kind fails the test with its text as the message, yet is
                // still recorded below because EXPECT does not stop the lambda.
                EXPECT_EQ(kind, widgets::MessageKind::Error) << text.toStdString();
                texts.push_back(text.toStdString());
            });
    }
    ~ErrorBoxes() { widgets::setMessageBoxHandler(std::move(previous_)); }
    // Texts in the order the boxes were raised; tests check both the count and the exact wording.
    std::vector<std::string> texts;

private:
    widgets::MessageBoxHandler previous_;
};

// Saves a picture only when VELOMET_SCREENSHOT_DIR is set, as <dir>/<name>.png; without the
// variable it does nothing and checks nothing.
void saveScreenshot(QWidget& w, const char* name)
{
    if (const char* dir = std::getenv("VELOMET_SCREENSHOT_DIR")) {
        EXPECT_TRUE(w.grab().save(QString("%1/%2.png").arg(dir, name))) << name;
    }
}

// Display-role text of one cell, read through the model's own index, so the test sees what the
// view would show.
QString cellText(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

// RadarDatabaseTest supplies the embedded database as radar; this fixture adds a list of readings,
// the language dispatcher and the error recorder shared by every DataTab a test builds.
class DataTabTest : public RadarDatabaseTest {
protected:
    void TearDown() override
    {
        // The list holds a working connection on the database, so it is released before the base
        // fixture tears the database down.
        list.reset();
        RadarDatabaseTest::TearDown();
    }

    // A new raw list (a report of no reading) whose working table holds n readings, one a second
    // from 2024-09-01 00:00:00; SPEED_AVG is the reading's number modulo 100, the direction
    // alternates A and R.
    void fillWorkingTable(int n)
    {
        // emptyList gives a fresh report whose working table is then filled by a single execute
        // block statement, one round trip for any n.
        list = emptyList();
        // For n = 3 the rows are at 00:00:00, 00:00:01 and 00:00:02 with SPEED_AVG 0, 1, 2 and
        // directions A, R, A; the fixed 50, 60, 40 fill the three columns between the time and
        // SPEED_AVG.
        list->WorkingConnection().executeAutoCommit(
            "execute block as declare i integer = 0; begin while (i < " + std::to_string(n) +
            ") do begin insert into TEMP_RPT_DATA values (dateadd(:i second to timestamp '2024-09-01 00:00:00'), "
            "50, 60, 40, mod(:i, 100), iif(mod(:i, 2) = 0, 'A', 'R')); i = i + 1; end end");
    }

    std::shared_ptr<ReportResult> list;
    translation::Dispatcher dispatcher;
    // Declared last, so it is destroyed first, restoring the previous handler before the list and
    // dispatcher go.
    ErrorBoxes boxes;
};

TEST_F(DataTabTest, CaptionsStartEmptyFollowTheReportAndReturnAfterASignOrLanguageChange)
{
    DataTab tab(dispatcher);
    EXPECT_EQ(tab.LabelRawDataDescr->text(), "No report have been generated");
    EXPECT_EQ(tab.LabelHealthDataDescr->text(), "No health period has been selected");

    tab.SetRawDataCaption("North Road - 2024-09-01 to 2024-09-30");
    tab.SetHealthDataCaption("North Road - 2024-09");
    HealthRow h;
    h.HEALTH_DATE = DateTime{2024, 9, 2, 5, 0, 0, 0};
    // Two rows, so the row count checked after the language change shows the list kept them.
    tab.SetHealthRows({h, h});
    EXPECT_EQ(tab.LabelRawDataDescr->text(), "North Road - 2024-09-01 to 2024-09-30");
    EXPECT_EQ(tab.LabelHealthDataDescr->text(), "North Road - 2024-09");

    // A change of language brings the initial texts back in the new language; the lists keep their rows.
    dispatcher.setLanguage(translation::French);
    EXPECT_EQ(tab.LabelRawDataDescr->text(), "Aucun rapport de généré");
    EXPECT_EQ(tab.LabelHealthDataDescr->text(), "Aucune période sélectionnée");
    EXPECT_EQ(tab.HealthData().rowCount(), 2);

    // The selection change: the initial texts in the active language.
    tab.SetRawDataCaption("Nord - 2024-09-01 à 2024-09-30");
    // ResetCaptions puts back the initial texts in whichever language is active at that moment.
    tab.ResetCaptions();
    EXPECT_EQ(tab.LabelRawDataDescr->text(), "Aucun rapport de généré");
    dispatcher.setLanguage(translation::English);
    tab.SetHealthDataCaption("North Road - 2024-09");
    tab.ResetCaptions();
    EXPECT_EQ(tab.LabelHealthDataDescr->text(), "No health period has been selected");

    // A tab made while French is active starts in French.
    dispatcher.setLanguage(translation::French);
    DataTab french(dispatcher);
    EXPECT_EQ(french.LabelRawDataDescr->text(), "Aucun rapport de généré");
}

TEST_F(DataTabTest, TheRawListReadsTheLastReportsListEachTimeTheTabIsShown)
{
    DataTab tab(dispatcher);
    // The same model serves every later activation, so this reference stays valid across each
    // Deactivated and Activated below.
    QAbstractItemModel& raw = *tab.DBAdvGridRawData->model();
    ASSERT_EQ(raw.columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(raw.headerData(c, Qt::Horizontal).toString(), kRawDataColumns[c].field);
        // The design width, widened where the header needs more.
        EXPECT_EQ(tab.DBAdvGridRawData->columnWidth(c),
                  std::max(kRawDataColumns[c].width, tab.DBAdvGridRawData->horizontalHeader()->sectionSizeHint(c)));
    }
    EXPECT_EQ(tab.DBAdvGridRawData->verticalHeader()->width(), 20); // the fixed first column, no field
    EXPECT_FALSE(raw.headerData(0, Qt::Vertical).isValid());

    // Shown before any "Show": no rows.
    tab.Activated();
    EXPECT_EQ(raw.rowCount(), 0);

    fillWorkingTable(1000);
    tab.SetReport(list);
    // SetReport alone does not read; rows load on the next Activated, hence the Deactivated and
    // Activated pair.
    EXPECT_EQ(raw.rowCount(), 0); // not read again until the tab is shown again
    tab.Deactivated();
    tab.Activated();
    ASSERT_EQ(raw.rowCount(), 1000);
    const std::vector<RawDataRow> rows = list->RawData();
    // The sampled rows take both ends and the pair 255, 256; each cell must equal RawDataText for
    // the row the report itself returns.
    for (const int r : {0, 1, 255, 256, 999}) {
        SCOPED_TRACE(r);
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(cellText(raw, r, c).toStdString(), RawDataText(rows[std::size_t(r)], std::size_t(c)));
    }
    // Row 1 is one second after the start, from dateadd with i = 1.
    EXPECT_EQ(cellText(raw, 1, 0), "2024-09-01 00:00:01");
    // Only the horizontal bits are compared: SPEED_AVG (column 4) is right aligned, the direction
    // (column 5) left aligned.
    EXPECT_EQ(raw.data(raw.index(0, 4), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(raw.data(raw.index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_EQ(raw.flags(raw.index(0, 1)) & Qt::ItemIsEditable, Qt::NoItemFlags);

    // Leaving the tab closes the list; a new "Show" is listed when the tab is shown again.
    tab.Deactivated();
    EXPECT_EQ(raw.rowCount(), 0);
    EXPECT_FALSE(tab.RawData().IsOpen());
    fillWorkingTable(5);
    tab.SetReport(list);
    tab.Activated();
    EXPECT_EQ(raw.rowCount(), 5);
    // A change of sign: no report, no rows.
    tab.Deactivated();
    // A null report is accepted and leaves the list empty on the next activation.
    tab.SetReport(nullptr);
    tab.Activated();
    EXPECT_EQ(raw.rowCount(), 0);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(DataTabTest, ALongRawListOpensAtOnceAndHoldsOnlyTheRowsInView)
{
    constexpr int kRows = 200'000;
    fillWorkingTable(kRows);
    DataTab tab(dispatcher);
    tab.SetReport(list);
    tab.resize(1400, 600);
    tab.show();
    tab.Activated();
    // Lets the view lay itself out and fetch the rows in view before the cache is measured.
    QApplication::processEvents();
    QAbstractItemModel& raw = *tab.DBAdvGridRawData->model();
    ASSERT_EQ(raw.rowCount(), kRows);
    // The model keeps at most kCachedBlocks blocks of kBlockRows rows; CachedRows must be positive
    // once rows are shown and never above this product, whatever the list's length.
    const std::size_t bound = RawDataModel::kBlockRows * RawDataModel::kCachedBlocks;
    EXPECT_GT(tab.RawData().CachedRows(), 0u);
    EXPECT_LE(tab.RawData().CachedRows(), bound);

    // Scrolling through the list: to the end, back to the start, to the middle.
    QScrollBar* bar = tab.DBAdvGridRawData->verticalScrollBar();
    // Jumping to the end, the start, the middle and the end again makes the model drop old blocks;
    // the grab after each jump paints, and so fetches, the rows in view.
    for (const int value : {bar->maximum(), 0, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(value);
        QApplication::processEvents();
        tab.DBAdvGridRawData->viewport()->grab(); // paints the rows in view
        EXPECT_LE(tab.RawData().CachedRows(), bound);
    }
    // The row two pixels above the viewport's bottom is the last one once scrolled to the end.
    const int last = tab.DBAdvGridRawData->rowAt(tab.DBAdvGridRawData->viewport()->height() - 2);
    EXPECT_EQ(last, kRows - 1);
    // 199,999 s = 2 days (172,800 s) + 27,199 s, and 27,199 s = 7 h 33 min 19 s, hence 3 September
    // 07:33:19.
    EXPECT_EQ(cellText(raw, kRows - 1, 0), "2024-09-03 07:33:19"); // 199,999 seconds after the start
    saveScreenshot(tab, "datatab-end-of-long-list");
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(DataTabTest, AFailingCopyIsShownInTheErrorBoxTheListStaysEmptyAndTheNextShowingTriesAgain)
{
    // One vehicle in the week of the report, so creating it has a row to copy into the working
    // table.
    radar->Connection().executeAutoCommit("insert into VEHICLES (EX_DEVICE_ID, CAPTURED_TIME, SPEED_LIMIT, "
                                          "SPEED_MIN, SPEED_MAX, SPEED_AVG, SPEED_TREND, DIRECTION) values "
                                          "(1, '2024-09-02 08:00:00', 50, 30, 40, 35, 0, 'A')");
    // Every insert into TEMP_RPT_DATA now raises this exception, so the copy fails with the text
    // "copy refused".
    radar->Connection().executeAutoCommit("create exception COPY_REFUSED 'copy refused'");
    radar->Connection().executeAutoCommit("create trigger COPY_LIMIT for TEMP_RPT_DATA before insert as begin "
                                          "exception COPY_REFUSED; end");
    const std::shared_ptr<ReportResult> report =
        radar->CreateReport({1, {2024, 9, 1}, {2024, 9, 8}, 'B', RPT_VEHICLES_BY_DAY, REPORT_DIR_BOTH});
    DataTab tab(dispatcher);
    tab.SetReport(report);
    tab.Activated();
    // The failure surfaces on activation as exactly one error box carrying the database's message.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("copy refused"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(tab.DBAdvGridRawData->model()->rowCount(), 0);

    // With the trigger dropped, a new Deactivated and Activated retries the copy: no further box,
    // one row.
    radar->Connection().executeAutoCommit("drop trigger COPY_LIMIT");
    tab.Deactivated();
    tab.Activated();
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(tab.DBAdvGridRawData->model()->rowCount(), 1);
}

TEST_F(DataTabTest, ExportButtonsWriteTheListsUnderTheChosenNameWithTheSheetNameOfTheLanguage)
{
    testsupport::TempDir out;
    fillWorkingTable(300);
    DataTab tab(dispatcher);
    tab.SetReport(list);
    tab.SetExportFolder(QString::fromStdString(out.path().string()));
    HealthRow h;
    h.HEALTH_DATE = DateTime{2024, 9, 2, 5, 0, 0, 0};
    h.HEALTH_DAY = 2;
    h.HEALTH_HOUR = 5;
    h.ADC_VBATT = 12.3f;
    tab.SetHealthRows({h});

    struct Asked {
        QString folder, filter;
    };
    std::vector<Asked> asked;
    QString answer;
    // The dialog is replaced: it records the start folder and filter and returns answer, an empty
    // answer meaning cancel.
    tab.SetSaveDialog([&](QWidget*, const QString& folder, const QString& filter) {
        asked.push_back({folder, filter});
        return answer;
    });

    // The raw list before the tab was shown holds nothing: the header row alone.
    answer = QString::fromStdString(out / "before");
    // Before activation the raw list is empty, so the file holds the header row alone.
    tab.SpeedButton1->click();
    // onlySheet reads the workbook back and expects exactly one sheet in it.
    SheetView v = onlySheet(out / "before.xlsx"); // a name without extension gets ".xlsx"
    EXPECT_EQ(v.name, "Data");
    EXPECT_EQ(v.rows.size(), 1u);
    EXPECT_EQ(v.rows.at(0).at(0)["value"], "CAPTURED_TIME");

    // Every record of the open list, not only those in view.
    tab.Activated();
    answer = QString::fromStdString(out / "raw.xlsx");
    tab.acnExportRawData->trigger();
    v = onlySheet(out / "raw.xlsx");
    EXPECT_EQ(v.rows.size(), 301u);
    // Row 300 holds reading 299, 4 min 59 s after the start; the sheet writes milliseconds where
    // the grid shows whole seconds.
    EXPECT_EQ(v.rows.at(300).at(0)["value"], "2024-09-01 00:04:59.000");

    // In French the sheet is "Données"; an existing file is replaced.
    dispatcher.setLanguage(translation::French);
    answer = QString::fromStdString(out / "raw.xlsx");
    // SpeedButton2 exports the health list over the earlier file; column 4 is ADC_VBATT, read back
    // as a number, not text.
    tab.SpeedButton2->click();
    v = onlySheet(out / "raw.xlsx");
    EXPECT_EQ(v.name, "Données");
    ASSERT_EQ(v.rows.size(), 2u);
    EXPECT_EQ(v.rows[0][0]["value"], "HEALTH_DATE");
    EXPECT_EQ(v.rows[1][4]["value"].get<double>(), 12.3);

    // Cancelled: nothing written, nothing shown.
    answer.clear();
    tab.SpeedButton1->click();
    // Four dialogs so far, one per click including the cancelled one; the first and third show the
    // filter in the language active then.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].folder.toStdString(), out.path().string());
    EXPECT_EQ(asked[0].filter, "Excel File (*.xlsx)");
    EXPECT_EQ(asked[2].filter, "Fichier Excel (*.xlsx)");
    EXPECT_EQ(fs::directory_iterator(out.path()) == fs::directory_iterator(), false);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"before.xlsx", "raw.xlsx"}));
    EXPECT_TRUE(boxes.texts.empty());

    // A folder that does not exist: the error box with the error's own message, in the language (French).
    answer = QString::fromStdString(out / "no-such-folder/raw.xlsx");
    tab.SpeedButton1->click();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              "Impossible d'écrire \"" + (out / "no-such-folder/raw.xlsx") + "\" : Aucun fichier ou dossier de ce nom");
}

TEST_F(DataTabTest, ARawListLongerThanASheetIsRefusedInTheActiveLanguage)
{
    testsupport::TempDir out;
    // 1,048,576 records plus the header row would need one row more than a sheet's 1,048,576,
    // hence the limit of 1,048,575 in the message.
    fillWorkingTable(1'048'576);
    DataTab tab(dispatcher);
    tab.SetReport(list);
    tab.Activated();
    const std::string file = out / "big.xlsx";
    tab.SetSaveDialog([&](QWidget*, const QString&, const QString&) { return QString::fromStdString(file); });
    // Clicked once in English and once in French; each refusal raises a box and neither writes the
    // file.
    tab.SpeedButton1->click();
    dispatcher.setLanguage(translation::French);
    tab.SpeedButton1->click();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "The list holds 1,048,576 records, more than a sheet holds (1,048,575): nothing was "
                              "exported.");
    // The French figures may use a narrow no-break or a no-break space as thousands separator;
    // both become plain spaces before comparing.
    EXPECT_EQ(QString::fromStdString(boxes.texts[1]).replace(QChar(0x202F), ' ').replace(QChar(0xA0), ' '),
              "La liste compte 1 048 576 enregistrements, plus qu'une feuille n'en contient (1 048 575) : rien "
              "n'a été exporté.");
    EXPECT_FALSE(fs::exists(file));
}

// Both lists write their numbers with the interface language's decimal separator, as the Health grid
// does, and follow a change of language.
TEST_F(DataTabTest, NumbersAreWrittenInTheInterfaceLanguage)
{
    DataTab tab(dispatcher);
    HealthRow h;
    h.HEALTH_DATE = DateTime{2024, 9, 2, 5, 0, 0, 0};
    h.HEALTH_DAY = 2;
    h.HEALTH_HOUR = 5;
    h.DISPLAY_COUNT = 1200;
    h.ADC_VBATT = 12.35f;
    h.ADC_LDR = 512;
    h.ADC_TEMP = -3.5f;
    tab.SetHealthRows({h});
    struct Case {
        int language;
        std::vector<std::string> cells; // HEALTH_DATE .. ADC_TEMP
    };
    // French, English, then French again, so the switch back is checked as well as the switch
    // away.
    const Case cases[] = {
        {translation::French, {"2024-09-02 05:00", "2", "5", "1200", "12,35", "512", "-3,5"}},
        {translation::English, {"2024-09-02 05:00", "2", "5", "1200", "12.35", "512", "-3.5"}},
        {translation::French, {"2024-09-02 05:00", "2", "5", "1200", "12,35", "512", "-3,5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        dispatcher.setLanguage(c.language);
        std::vector<std::string> shown;
        for (int column = 0; column < tab.HealthData().columnCount(); ++column)
            shown.push_back(cellText(tab.HealthData(), 0, column).toStdString());
        EXPECT_EQ(shown, c.cells);
    }
    // A tab made while French is active writes French numbers from the start.
    DataTab french(dispatcher);
    // A tab made in French formats French numbers from its construction, with no language change
    // after it.
    french.SetHealthRows({h});
    EXPECT_EQ(cellText(french.HealthData(), 0, 4), "12,35");
}

TEST_F(DataTabTest, LooksRightInBothLanguages)
{
    fillWorkingTable(40);
    for (const int language : {translation::English, translation::French}) {
        dispatcher.setLanguage(language);
        // A new tab per language, made after setLanguage, so it starts in that language.
        DataTab tab(dispatcher);
        tab.SetReport(list);
        std::vector<HealthRow> rows;
        for (int hour = 0; hour < 30; ++hour) {
            HealthRow h;
            // The 30 hours cross midnight: hour 25 gives day 1 + 25 / 24 = 2 and hour 25 % 24 = 1.
            h.HEALTH_DATE = DateTime{2024, 9, 1 + hour / 24, hour % 24, 0, 0, 0};
            h.HEALTH_DAY = h.HEALTH_DATE.day;
            h.HEALTH_HOUR = h.HEALTH_DATE.hour;
            h.DISPLAY_COUNT = 360 + hour;
            h.ADC_VBATT = 12.5f + hour / 100.0f;
            h.ADC_LDR = 512;
            h.ADC_TEMP = 21.5f;
            rows.push_back(h);
        }
        tab.SetHealthRows(rows);
        if (language == translation::English)
            tab.SetRawDataCaption("North Road - 2024-09-01 to 2024-09-30");
        tab.resize(1400, 500);
        tab.show();
        tab.Activated();
        QApplication::processEvents();
        // Both lists show every column in full: the widths add up within each list.
        for (QTableView* grid : {tab.DBAdvGridRawData, tab.DBAdvGridHealhtData}) {
            // Needed width = vertical header + frame on both sides + every column; it must fit the
            // view with one pixel of slack.
            int width = grid->verticalHeader()->width() + 2 * grid->frameWidth();
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                width += grid->columnWidth(c);
            EXPECT_LE(width, grid->width() + 1) << grid->objectName().toStdString();
        }
        // The export button is 33 by 33 pixels, and its right edge, mapped into the tab's
        // coordinates, must lie at x 601 or less.
        EXPECT_EQ(tab.SpeedButton1->size(), QSize(33, 33));
        EXPECT_LE(tab.SpeedButton1->geometry().right() + tab.SpeedButton1->parentWidget()->mapTo(&tab, QPoint()).x(),
                  601);
        saveScreenshot(tab, language == translation::English ? "datatab-en" : "datatab-fr");
    }
}

} // namespace

// The import command from the main window's menu: a small archive of a new sign goes into the
// database, the progress window shows during the passes and goes, the sign list is read again and
// the new sign has its marker.

#include "FakeGeocoder.h"
#include "WindowFixture.h"

#include "tests/import/ImportFixture.h"
#include "workstation/ui/report/ChartView.h"
#include "workstation/ui/data/DataTab.h"
#include "workstation/ui/DeviceListModel.h"
#include "workstation/ui/health/HealthTab.h"
#include "workstation/ui/report/ReportTab.h"
#include "workstation/ui/SignSelection.h"
#include "workstation/ui/ImportCommand.h"
#include "workstation/ui/map/MapWidget.h"
#include "workstation/ui/ProgressForm.h"

#include "tests/export/XlsxReadBack.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>

#include <cmath>

using namespace velomet;

namespace {

using namespace importtest;

const std::string kHealthName = "ABC123_2024-09-05_134501_health.log";
const std::string kSpeedName = "ABC123_2024-09-06_080000_speed.log";
const std::string kFirstAddress = "1 Rue Saint-Louis, Québec, QC G1R 3Z2, Canada";
const std::string kMovedAddress = "600 Grande Allée E, Québec, QC G1R 2K5, Canada";
const std::string kKnownAddress = "4500 Rue Sherbrooke E, Montréal, QC H1X 2B2, Canada";

std::vector<TfrmProgress*> progressWindows()
{
    std::vector<TfrmProgress*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TfrmProgress*>(w))
            found.push_back(p);
    return found;
}

class ImportWindowTest : public WindowFixture {
protected:
    // The health log places the new sign at its first position; the later speed log moves it.
    ImportWindowTest()
        : service({{46.8120f, -71.2050f, kFirstAddress},
                   {46.8061f, -71.2208f, kMovedAddress},
                   {45.5503f, -73.5512f, kKnownAddress}})
    {
    }

    FakeGeocoder service;
};

TEST_F(ImportWindowTest, MenuActionImportsAnArchiveOfANewSign)
{
    geocodingUrl = service.Url();
    writeSettings();
    startModules();
    const int known = addSign({"Sherbrooke Est", 45.5503f, -73.5512f, "", 0, "A41C07"});
    openWindow();
    window->show();
    ASSERT_EQ(window->Map()->Markers().size(), 1u);

    const std::string archive = dm->DownloadsDir() + "ABC123_2024-09-06_080000.ziplogs";
    writeArchive(archive, {{kHealthName, healthLog(46.8120f, -71.2050f, {importtest::health(stamp(2024, 9, 5, 14))})},
                           {kSpeedName, speedLog(46.8061f, -71.2208f, speedRecords(20, stamp(2024, 9, 6, 8)))}});
    int dialogs = 0;
    window->Import()->SetFileDialog([&](QWidget* parent, const QString&, const QString&, const QString&) {
        ++dialogs;
        EXPECT_EQ(parent, window.get());
        return QString::fromStdString(archive);
    });
    // What is on screen while the service answers the new sign's two requests.
    std::vector<std::string> shownProgress;
    service.whileAnswering = [&] {
        for (TfrmProgress* p : progressWindows())
            if (p->isVisible())
                shownProgress.push_back(p->windowTitle().toStdString() + " " + p->LabelFilename->text().toStdString());
    };

    window->acnImportSpeedSignData->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text.toStdString());
    EXPECT_EQ(shownProgress, (std::vector<std::string>{"Health " + kHealthName, "Vehicles " + kSpeedName}));
    EXPECT_TRUE(progressWindows().empty());
    EXPECT_FALSE(window->Import()->Running());

    // The list was read again: the new sign is in the grid, with its stored address, and current.
    ASSERT_EQ(window->Devices()->RecordCount(), 2);
    const DeviceListModel& grid = *window->Devices();
    const int newRow = grid.Rows()[0].ID == known ? 1 : 0;
    const int created = grid.Rows()[newRow].ID;
    EXPECT_EQ(grid.data(grid.index(newRow, DeviceListModel::ColName)).toString(), "KESABC123");
    EXPECT_EQ(grid.data(grid.index(newRow, DeviceListModel::ColIdent)).toString(), "ABC123");
    EXPECT_EQ(grid.data(grid.index(newRow, DeviceListModel::ColLocation)).toString(), QString::fromStdString(kMovedAddress));
    EXPECT_EQ(window->FCurRadarID(), created);
    EXPECT_EQ(window->Devices()->CurrentIndex(), newRow);

    // Its marker was made at the first position and moved with the later file.
    ASSERT_EQ(window->Map()->Markers().size(), 2u);
    const MapMarker& marker = *window->Map()->Markers()[1];
    EXPECT_EQ(marker.DataInteger, created);
    EXPECT_EQ(marker.Title, QString::fromStdString("KESABC123\r" + kMovedAddress));
    EXPECT_DOUBLE_EQ(marker.Latitude, static_cast<double>(46.8061f));
    EXPECT_DOUBLE_EQ(marker.Longitude, static_cast<double>(-71.2208f));

    // The log lines are in the hidden Log tab's memo.
    EXPECT_EQ(window->MemoLog->toPlainText().toStdString(), "Processing: " + kHealthName + "\nProcessing: " + kSpeedName);
    EXPECT_FALSE(window->PageControl->isTabVisible(window->PageControl->indexOf(window->TabLog)));
    EXPECT_TRUE(fs::exists(archive)); // the archive stays where it is
}

// Two signs, each in an archive of its own; what every view shows after each import.
struct ImportedSign {
    std::string ident;
    float latitude, longitude;
    std::string address;
    std::vector<THealthLogRecord> samples;
    std::vector<TSpeedLogRecord> readings;
    QString from, to;       // the Report tab's initial period
    QStringList months;     // the Health tab's month list, newest first
};

class ImportedSignsTest : public WindowFixture {
protected:
    ImportedSignsTest()
        : signs{{"AAA111", 46.8120f, -71.2050f, kFirstAddress,
                 {importtest::health(stamp(2024, 8, 20, 10)), importtest::health(stamp(2024, 9, 2, 11))},
                 {speed(stamp(2024, 9, 1, 8)), speed(stamp(2024, 9, 6, 17), 30, 70, 'R')},
                 "2024-09-01", "2024-09-06", {"2024-09", "2024-08"}},
                {"BBB222", 45.5503f, -73.5512f, kKnownAddress,
                 {importtest::health(stamp(2024, 10, 11, 9))},
                 {speed(stamp(2024, 10, 2, 7)), speed(stamp(2024, 10, 12, 18))},
                 "2024-10-05", "2024-10-12", {"2024-10"}}},
          service({{46.8120f, -71.2050f, kFirstAddress}, {45.5503f, -73.5512f, kKnownAddress}})
    {
    }

    // Imports the sign's archive through the menu, as a user would; its logs are named after logDay.
    void importThroughTheMenu(const ImportedSign& sign, const std::string& logDay = "2024-08-01")
    {
        const std::string archive = dm->DownloadsDir() + sign.ident + "_2024-10-31_080000.ziplogs";
        writeArchive(archive, {{sign.ident + "_" + logDay + "_000000_health.log",
                                healthLog(sign.latitude, sign.longitude, sign.samples)},
                               {sign.ident + "_" + logDay + "_000001_speed.log",
                                speedLog(sign.latitude, sign.longitude, sign.readings)}});
        window->Import()->SetFileDialog(
            [archive](QWidget*, const QString&, const QString&, const QString&) { return QString::fromStdString(archive); });
        window->acnImportSpeedSignData->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    int idOf(const ImportedSign& sign) const
    {
        for (const DeviceRow& row : window->Devices()->Rows())
            if (row.DEV_IDENT == sign.ident)
                return row.ID;
        return -1;
    }
    static QString name(const ImportedSign& sign) { return QString::fromStdString("KES" + sign.ident); }

    void show(QWidget* tab)
    {
        window->PageControl->setCurrentWidget(tab);
        QCoreApplication::processEvents();
    }
    void expectReportPeriod(const ImportedSign& sign)
    {
        EXPECT_EQ(window->TabChart->editReportDataFrom->date().toString(Qt::ISODate), sign.from);
        EXPECT_EQ(window->TabChart->editReportDataTo->date().toString(Qt::ISODate), sign.to);
    }
    // "Show" names the sign in the chart's title and in the Data tab's caption.
    void expectShowNames(const ImportedSign& sign)
    {
        window->acnCreateReport->trigger();
        const std::vector<std::string>& title = window->TabChart->Chart()->Model().Title;
        ASSERT_EQ(title.size(), 3u);
        EXPECT_EQ(title[1], (sign.from + " - " + sign.to).toStdString());
        EXPECT_EQ(title[2], "KES" + sign.ident + " - " + sign.address);
        EXPECT_EQ(window->TabData->LabelRawDataDescr->text(), name(sign) + " - " + sign.from + " to " + sign.to);
    }
    // The Health tab lists the sign's months and loads the newest; the health caption names it.
    void expectHealth(const ImportedSign& sign)
    {
        QStringList months;
        for (int i = 0; i < window->TabHealth->MonthList()->count(); ++i)
            months << window->TabHealth->MonthList()->itemText(i);
        EXPECT_EQ(months, sign.months);
        EXPECT_EQ(window->TabHealth->MonthList()->currentIndex(), 0);
        const QString caption = name(sign) + " - " + sign.months.value(0);
        EXPECT_EQ(window->TabHealth->HealthDataCaption(), caption);
        EXPECT_EQ(window->TabData->LabelHealthDataDescr->text(), caption);
        EXPECT_EQ(window->TabHealth->Rows().size(), 1u);
    }
    void expectMapOn(const ImportedSign& sign)
    {
        EXPECT_DOUBLE_EQ(window->Map()->CenterLatitude(), static_cast<double>(sign.latitude));
        EXPECT_DOUBLE_EQ(window->Map()->CenterLongitude(), static_cast<double>(sign.longitude));
        for (const auto& marker : window->Map()->Markers())
            EXPECT_EQ(marker->Fill, marker->DataInteger == idOf(sign) ? QColor(255, 0, 0) : QColor(128, 0, 128))
                << marker->DataString.toStdString();
    }

    ImportedSign signs[2];
    FakeGeocoder service;
};

TEST_F(ImportedSignsTest, EveryViewFollowsTheSignAnImportSelects)
{
    geocodingUrl = service.Url();
    writeSettings();
    openWindow(); // a fresh database: no sign
    window->show();
    const ImportedSign& first = signs[0];
    const ImportedSign& second = signs[1];

    importThroughTheMenu(first);
    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    ASSERT_NE(idOf(first), -1);
    EXPECT_EQ(window->FCurRadarID(), idOf(first));
    EXPECT_EQ(window->Selection().CurrentID(), idOf(first));
    show(window->TabChart);
    expectReportPeriod(first);
    expectShowNames(first);
    show(window->TabHealth);
    expectHealth(first);
    expectMapOn(first);

    // The second sign arrives while the first one's chart is on screen.
    show(window->TabChart);
    ASSERT_FALSE(window->TabChart->Chart()->Model().Title.empty());
    importThroughTheMenu(second);
    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    EXPECT_EQ(window->FCurRadarID(), idOf(second));
    EXPECT_EQ(window->Devices()->CurrentID(), idOf(second));
    EXPECT_EQ(window->dbtLocation->text(), QString::fromStdString(second.address));
    // The first sign's chart and captions are gone; the tab on screen took the new sign's period.
    EXPECT_TRUE(window->TabChart->Chart()->Model().Title.empty());
    EXPECT_EQ(window->TabData->LabelRawDataDescr->text(), "No report have been generated");
    EXPECT_EQ(window->TabData->LabelHealthDataDescr->text(), "No health period has been selected");
    expectReportPeriod(second);
    expectShowNames(second);
    expectMapOn(second);
    show(window->TabHealth);
    expectHealth(second);

    // What the user sees after the second import.
    show(window->TabDevices);
    const QString folder = QStringLiteral(VELOMET_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(window->grab().save(folder + "/after-second-import.png"));
    show(window->TabChart);
    expectShowNames(second);
    EXPECT_TRUE(window->grab().save(folder + "/report-after-second-import.png"));
    EXPECT_TRUE(boxes.empty());
}

// A geocoding service that never answers: each import of a sign whose files set 12 positions asks it
// once, says so once in the status bar, and stores every reading; the sign keeps no address.
TEST_F(ImportWindowTest, ADeadServiceIsAskedOncePerImport)
{
    faketest::FakeHttpServer dead([](const faketest::Request&) { return faketest::NoAnswer(); });
    geocodingUrl = dead.url(QStringLiteral("/geocode/json")).toStdString();
    geocodingTimeoutMs = "300"; // no answer ever comes: the limit decides only how long the test waits
    writeSettings();
    openWindow(); // no sign: the start asks nothing
    window->show();
    ASSERT_EQ(dead.count(), 0u);

    const auto importDay = [&](int month) {
        Members members;
        for (int day = 1; day <= 12; ++day) {
            char name[64];
            std::snprintf(name, sizeof name, "ABC123_2024-%02d-%02d_080000_speed.log", month, day);
            const float step = 0.01f * static_cast<float>(month * 12 + day);
            members.push_back({name, speedLog(46.8f + step, -71.2f - step, speedRecords(3, stamp(2024, month, day, 8)))});
        }
        const std::string archive = dm->DownloadsDir() + "ABC123_2024-" + std::to_string(month) + "-28_080000.ziplogs";
        writeArchive(archive, members);
        window->Import()->SetFileDialog(
            [archive](QWidget*, const QString&, const QString&, const QString&) { return QString::fromStdString(archive); });
        window->acnImportSpeedSignData->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const QString notice =
        QStringLiteral("The address service does not answer: no more addresses are asked for during this import.");

    importDay(9);
    EXPECT_EQ(dead.count(), 1u);
    EXPECT_EQ(window->StatusText->text(), notice);
    EXPECT_EQ(radar->Devices().size(), 1u);
    EXPECT_EQ(radar->Devices().at(0).RADARLOCATION, "");
    EXPECT_TRUE(window->Map()->Markers().empty());
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text.toStdString());

    // The next import asks again, once; the notice stays as it was.
    importDay(10);
    EXPECT_EQ(dead.count(), 2u);
    EXPECT_EQ(window->StatusText->text(), notice);
    EXPECT_TRUE(filesIn(dm->WorkDir()).empty());
    const std::vector<DeviceRow> devices = radar->Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(radar->CreateReport({devices[0].ID, DateTime{2024, 9, 1}, DateTime{2024, 11, 1}, 'B', -1, REPORT_DIR_BOTH})
                  ->RawDataCount(),
              2u * 12u * 3u);
    EXPECT_TRUE(boxes.empty());
}

// "Show" of a week, then an import of more readings of that week for the same sign: the Data tab lists,
// and its export writes, the readings the chart counts, not those imported since.
TEST_F(ImportedSignsTest, TheDataTabListsAndExportsTheReadingsTheChartCountsAfterAnotherImport)
{
    geocodingUrl = service.Url();
    writeSettings();
    openWindow();
    window->show();
    ImportedSign sign = signs[0];
    sign.readings.clear();
    std::set<std::string> charted; // times of the readings of ISO week 2024-36
    for (int i = 0; i < 19; ++i) {
        sign.readings.push_back(speed(stamp(2024, 9, 3 + i % 4, 6 + i % 12, i), 40, 60, i % 3 ? 'A' : 'R'));
        charted.insert((QStringLiteral("2024-09-0%1 %2:%3:00").arg(3 + i % 4).arg(6 + i % 12, 2, 10, QLatin1Char('0'))
                            .arg(i, 2, 10, QLatin1Char('0')))
                           .toStdString());
    }
    sign.readings.push_back(speed(stamp(2024, 9, 10, 8))); // the next week
    importThroughTheMenu(sign);
    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();

    show(window->TabChart);
    ReportTab& report = *window->TabChart;
    report.PeriodTypeButtons->button(PERIOD_WEEKS)->click();
    const int week = report.cbReportQuickSelectPeriod->findText(QStringLiteral("2024-36"));
    ASSERT_GE(week, 0);
    report.cbReportQuickSelectPeriod->setCurrentIndex(week);
    emit report.cbReportQuickSelectPeriod->activated(week);
    report.cbSelectGraphicReport->setCurrentIndex(RPT_VEHICLES_BY_DAY);
    report.DirectionButtons->button(REPORT_DIR_BOTH)->setChecked(true);
    window->acnCreateReport->trigger();
    double counted = 0;
    for (const ChartSeries& series : report.Chart()->Model().Series)
        for (const ChartPoint& point : series.Points)
            counted += std::isfinite(point.Y) ? point.Y : 0;
    ASSERT_EQ(counted, 19);

    // Seven more readings of that week, in another archive of the same sign.
    ImportedSign more = sign;
    more.samples = {importtest::health(stamp(2024, 9, 4, 12))};
    more.readings.clear();
    for (int i = 0; i < 7; ++i)
        more.readings.push_back(speed(stamp(2024, 9, 4, 20, i), 40, 60, 'A'));
    importThroughTheMenu(more, "2024-09-04");
    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    ASSERT_EQ(window->FCurRadarID(), idOf(sign));

    show(window->TabData);
    QAbstractItemModel& list = *window->TabData->DBAdvGridRawData->model();
    std::set<std::string> listed;
    for (int row = 0; row < list.rowCount(); ++row)
        listed.insert(list.data(list.index(row, 0)).toString().toStdString());
    EXPECT_EQ(list.rowCount(), 19);
    EXPECT_EQ(listed, charted);

    testsupport::TempDir out;
    const std::string file = out / "raw.xlsx";
    window->TabData->SetSaveDialog([&](QWidget*, const QString&, const QString&) { return QString::fromStdString(file); });
    window->TabData->SpeedButton1->click();
    const xlsxreadback::SheetView sheet = xlsxreadback::onlySheet(file);
    ASSERT_EQ(sheet.rows.size(), 20u); // the header row and the 19 readings
    std::set<std::string> exported;
    for (std::size_t row = 1; row < sheet.rows.size(); ++row)
        exported.insert(sheet.rows[row].at(0)["value"].get<std::string>().substr(0, 19));
    EXPECT_EQ(exported, charted);

    // A new "Show" counts and lists the week's 26 readings.
    show(window->TabChart);
    window->acnCreateReport->trigger();
    show(window->TabData);
    EXPECT_EQ(list.rowCount(), 26);
    EXPECT_TRUE(boxes.empty());
}

} // namespace

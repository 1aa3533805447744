// The import command from the main window's menu: a small archive of a new sign goes into the
// database, the progress window shows during the passes and goes, the sign list is read again and
// the new sign has its marker.

#include "FakeGeocoder.h"
#include "WindowFixture.h"

#include "tests/import/ImportFixture.h"
#include "workstation/ui/DeviceListModel.h"
#include "workstation/ui/ImportCommand.h"
#include "workstation/ui/MapWidget.h"
#include "workstation/ui/ProgressForm.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>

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
    writeArchive(archive, {{kHealthName, healthLog(46.8120f, -71.2050f, {health(stamp(2024, 9, 5, 14))})},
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

    // The list was read again: the new sign is in the grid, with its stored address; the first row is current.
    ASSERT_EQ(window->Devices()->RecordCount(), 2);
    const DeviceListModel& grid = *window->Devices();
    const int newRow = grid.Rows()[0].ID == known ? 1 : 0;
    const int created = grid.Rows()[newRow].ID;
    EXPECT_EQ(grid.data(grid.index(newRow, DeviceListModel::ColName)).toString(), "KESABC123");
    EXPECT_EQ(grid.data(grid.index(newRow, DeviceListModel::ColIdent)).toString(), "ABC123");
    EXPECT_EQ(grid.data(grid.index(newRow, DeviceListModel::ColLocation)).toString(), QString::fromStdString(kMovedAddress));
    EXPECT_EQ(window->FCurRadarID(), grid.Rows()[0].ID);
    EXPECT_EQ(window->Devices()->CurrentIndex(), 0);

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

} // namespace

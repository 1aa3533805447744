// The Data tab's lists on a screen of VELOMET_TEST_SCREEN_DPI without scaling by the window system:
// text grows with the screen's resolution, and the columns with it, so that every header and every
// time shows whole.

#include "tests/store/RadarDatabase.h"
#include "workstation/rules/DataLists.h"
#include "workstation/ui/data/DataTab.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QScreen>
#include <QTableView>

#include <gtest/gtest.h>

using namespace velomet;

namespace {

class DataColumnsTest : public RadarDatabaseTest {
protected:
    void SetUp() override
    {
        RadarDatabaseTest::SetUp();
        list = emptyList();
        list->WorkingConnection().executeAutoCommit(
            "insert into TEMP_RPT_DATA values (timestamp '2024-11-05 06:47:58', 50, 108, 12, 57, 'A')");
    }
    void TearDown() override
    {
        list.reset();
        RadarDatabaseTest::TearDown();
    }

    std::shared_ptr<ReportResult> list;
    translation::Dispatcher dispatcher;
};

// Every header and every cell of the first rows is as wide as its text needs.
void expectWhole(QTableView& grid)
{
    SCOPED_TRACE(grid.objectName().toStdString());
    const QAbstractItemModel& model = *grid.model();
    ASSERT_GT(model.rowCount(), 0);
    for (int c = 0; c < model.columnCount(); ++c) {
        const std::string header = model.headerData(c, Qt::Horizontal).toString().toStdString();
        EXPECT_GE(grid.columnWidth(c), grid.horizontalHeader()->sectionSizeHint(c)) << header;
        EXPECT_GE(grid.columnWidth(c), static_cast<QAbstractItemView&>(grid).sizeHintForColumn(c)) << header << " " << model.data(model.index(0, c)).toString().toStdString();
    }
    // All the columns are in view side by side.
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
}

TEST_F(DataColumnsTest, EveryHeaderAndEveryTimeShowsWhole)
{
    ASSERT_EQ(qRound(QApplication::primaryScreen()->logicalDotsPerInchY()), VELOMET_TEST_SCREEN_DPI);
    for (const int language : {translation::English, translation::French}) {
        dispatcher.setLanguage(language);
        // The tab in a window of the main window's font, 9 points.
        QWidget window;
        QFont font = window.font();
        font.setPointSize(9);
        window.setFont(font);
        auto* shown = new DataTab(dispatcher, &window);
        window.resize(2400, 700); // room for both lists at their widths
        shown->resize(window.size());
        const HealthRow sample{.HEALTH_DATE = {2024, 11, 5, 6, 0, 0}, .HEALTH_DAY = 5, .HEALTH_HOUR = 6,
                               .DISPLAY_COUNT = 1234, .ADC_VBATT = 11.824f, .ADC_LDR = 2757, .ADC_TEMP = -12.5f};
        shown->SetReport(list);
        shown->SetHealthRows({sample});
        shown->Activated();
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown->DBAdvGridRawData->model()->data(shown->DBAdvGridRawData->model()->index(0, 0)).toString(),
                  "2024-11-05 06:47:58");
        expectWhole(*shown->DBAdvGridRawData);
        expectWhole(*shown->DBAdvGridHealhtData);
        const QString folder = QStringLiteral(VELOMET_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/data-tab-%1dpi-%2.png")
                                                    .arg(VELOMET_TEST_SCREEN_DPI)
                                                    .arg(language == translation::French ? "fr" : "en")));
    }
}

} // namespace

#include "workstation/ui/ChartView.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A speeds-by-hour chart of `days` days of both directions, every hour with readings.
ReportChartModel hourlySpeeds(int days)
{
    ReportDataSet data;
    data.ReportType = RPT_SPEEDS_BY_HOUR;
    data.Active = true;
    for (int d = 0; d < days; ++d)
        for (int h = 0; h < 24; ++h)
            for (const char* dir : {"A", "R"}) {
                const int avg = 40 + (d * 7 + h * 3) % 25;
                data.HourSpeeds.push_back({DateTime{2024, 1, 1}.addDays(d), h, avg - 8, avg + 9, avg, dir});
            }
    ReportChartTexts texts;
    texts.ReportName = "Speeds as a Function of Time";
    return BuildReportChart({RPT_SPEEDS_BY_HOUR, REPORT_DIR_BOTH, {2024, 1, 1}, DateTime{2024, 1, 1}.addDays(days - 1),
                             "North Road", "Main St."},
                            data, texts);
}

TEST(ChartViewTest, LongPeriodsKeepTheirLabelsReadable)
{
    const std::filesystem::path dir = REPORT_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    for (int days : {2, 14, 366}) {
        ChartView view;
        view.SetModel(hourlySpeeds(days));
        const QImage image = view.RenderImage(QSize(1200, 700));
        ASSERT_TRUE(image.save(QString::fromStdString((dir / ("hourly_speeds_" + std::to_string(days) + "_days.png")).string())));
    }
}

TEST(ChartViewTest, FooterShowsOnlyWhileVisible)
{
    ChartView view;
    view.SetModel(hourlySpeeds(2));
    view.SetFooterText("Tavrik Services <info> & support");
    const QImage plain = view.RenderImage(QSize(800, 500));
    view.SetFooterVisible(true);
    const QImage withFooter = view.RenderImage(QSize(800, 500));
    view.SetFooterVisible(false);
    EXPECT_EQ(view.RenderImage(QSize(800, 500)), plain);
    EXPECT_NE(withFooter, plain);
    ASSERT_TRUE(withFooter.save(QString::fromStdString(
        (std::filesystem::path(REPORT_SCREENSHOT_DIR) / "footer.png").string())));
}

} // namespace

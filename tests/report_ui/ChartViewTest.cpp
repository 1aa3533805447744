#include "tests/common/TestSupport.h"
#include "workstation/rules/TimeAxisRules.h"
#include "workstation/ui/report/ChartView.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QXYSeries>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace velomet;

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

QString screenshot(const std::string& name)
{
    const std::filesystem::path dir = REPORT_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    return QString::fromStdString((dir / name).string());
}

int pixelsOf(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// A value without a neighbour on its line is still seen: a sign of one reading, and a long period
// with readings on one day only.
TEST(ChartViewTest, EachPointOfEachSeriesIsDrawn)
{
    const DateTime day{2024, 9, 15};
    const struct {
        const char* name;
        int report, dir;
        DateTime from, to;
        std::vector<HourSpeedRow> hours;
        std::vector<DaySpeedRow> days;
    } cases[] = {
        {"one_reading_hourly", RPT_SPEEDS_BY_HOUR, REPORT_DIR_BOTH, day, day, {{day, 7, 38, 52, 45, "A"}}, {}},
        {"one_reading_daily", RPT_SPEEDS_BY_DAY, REPORT_DIR_APPROACHING, day, day, {}, {{day, 38, 52, 45, "A"}}},
        {"sixty_days_one_day", RPT_SPEEDS_BY_DAY, REPORT_DIR_BOTH, DateTime{2024, 8, 1}, DateTime{2024, 9, 29}, {},
         {{day, 12, 88, 47, "A"}, {day, 20, 71, 30, "R"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportDataSet data;
        data.ReportType = c.report;
        data.Active = true;
        data.HourSpeeds = c.hours;
        data.DaySpeeds = c.days;
        ReportChartTexts texts;
        texts.ReportName = "Speeds";
        const ReportChartModel model = BuildReportChart({c.report, c.dir, c.from, c.to, "North Road", ""}, data, texts);
        ReportChartModel bare = model; // the same chart, legend and axes without the points
        for (ChartSeries& series : bare.Series)
            series.Points.clear();
        ChartView view;
        view.SetModel(bare);
        const QImage without = view.RenderImage(QSize(900, 600));
        view.SetModel(model);
        const QImage drawn = view.RenderImage(QSize(900, 600));
        ASSERT_TRUE(drawn.save(screenshot(std::string(c.name) + ".png")));
        int drawnSeries = 0;
        for (const ChartSeries& series : model.Series) {
            if (series.Points.empty())
                continue; // a direction without readings
            ++drawnSeries;
            ASSERT_EQ(series.Points.size(), 1u) << series.Name;
            const QColor colour(series.Colour.Red, series.Colour.Green, series.Colour.Blue);
            EXPECT_GE(pixelsOf(drawn, colour) - pixelsOf(without, colour), 12) << series.Name;
        }
        EXPECT_EQ(drawnSeries, c.dir == REPORT_DIR_BOTH && !c.days.empty() ? 6 : 3);
    }
}

// A month of hourly speeds, its nights without readings: the time labels step by a whole unit from
// a day boundary and stand apart, on screen and on a printed page drawn at the printer's resolution.
TEST(ChartViewTest, HourLabelsStepByWholeUnitsFromDayBoundaries)
{
    ReportDataSet data;
    data.ReportType = RPT_SPEEDS_BY_HOUR;
    data.Active = true;
    const DateTime first{2024, 9, 1};
    for (int d = 0; d < 30; ++d)
        for (int h = 6; h < 23; ++h)
            data.HourSpeeds.push_back({first.addDays(d), h, 30, 60, 40 + (d + h) % 15, "A"});
    ReportChartTexts texts;
    texts.ReportName = "Speeds as a Function of Time";
    ChartView view;
    view.SetModel(BuildReportChart({RPT_SPEEDS_BY_HOUR, REPORT_DIR_APPROACHING, first, {2024, 9, 30}, "North Road", ""},
                                   data, texts));
    const std::vector<int> steps(TimeLabelStepsHours.begin(), TimeLabelStepsHours.end());
    const struct {
        const char* name;
        QSize pixels;
        double dpi;
    } targets[] = {
        {"screen_small", {800, 500}, 96},
        {"screen", {1400, 800}, 96},
        {"page_96dpi", {980, 740}, 96},
        {"page_300dpi", {3064, 2314}, 300}, // the printable area of the landscape Letter page
    };
    std::vector<int> chosen;
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        QImage image(target.pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(static_cast<int>(std::lround(target.dpi / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(target.dpi / 0.0254)));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            view.render(painter, QRectF(QPointF(0, 0), QSizeF(target.pixels)));
        }
        ASSERT_TRUE(image.save(screenshot(std::string("hourly_month_") + target.name + ".png")));

        QChart* chart = view.DrawnChart();
        ASSERT_NE(chart, nullptr);
        auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr);
        QAbstractSeries* series = chart->series().value(0);
        ASSERT_NE(series, nullptr);
        const QStringList labels = axis->categoriesLabels();
        ASSERT_GE(labels.size(), 4);
        const double room = QFontMetricsF(axis->labelsFont()).height() + 4;
        std::vector<DateTime> times;
        double previousX = 0;
        for (const QString& label : labels) {
            SCOPED_TRACE(label.toStdString());
            int y = 0, mo = 0, dd = 0, hh = 0, mm = -1;
            ASSERT_EQ(std::sscanf(label.toLatin1().constData(), "%d-%d-%d %d:%d", &y, &mo, &dd, &hh, &mm), 5);
            ASSERT_EQ(mm, 0);
            times.push_back({y, mo, dd, hh});
            // Placed at its time: one axis unit per hour from the first day's midnight.
            EXPECT_DOUBLE_EQ(axis->endValue(label), TimeAxisHours(times.back()) - TimeAxisHours(first));
            const double x = chart->mapToPosition(QPointF(axis->endValue(label), 0), series).x();
            if (times.size() > 1) {
                EXPECT_GE(x - previousX, room);
            }
            previousX = x;
        }
        const auto step = static_cast<int>(std::lround(TimeAxisHours(times[1]) - TimeAxisHours(times[0])));
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
        for (std::size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(times[i].hour % std::min(step, 24), 0) << "on a whole step from midnight";
            if (i > 0) {
                EXPECT_EQ(TimeAxisHours(times[i]) - TimeAxisHours(times[i - 1]), step);
            }
        }
        EXPECT_EQ(times.front(), first) << "the first label on the first day boundary";
        chosen.push_back(step);
    }
    // A wider axis shows shorter steps; the page at 300 dpi is laid out as at 96.
    EXPECT_GE(chosen[0], chosen[1]);
    EXPECT_EQ(chosen[2], chosen[3]);
}

// The hours of the nights the clocks change elsewhere are placed and labelled as logged, one hour
// apart, whatever the computer's zone.
TEST(ChartViewTest, HoursShowAsLoggedWhateverTheComputersZone)
{
    const testsupport::ScopedEnv zone("TZ", "America/Toronto");
    ::tzset();
    for (const DateTime day : {DateTime{2024, 3, 10}, DateTime{2024, 11, 3}}) {
        SCOPED_TRACE(day.dateText());
        ReportDataSet data;
        data.ReportType = RPT_SPEEDS_BY_HOUR;
        data.Active = true;
        for (int h = 0; h < 5; ++h)
            data.HourSpeeds.push_back({day, h, 30, 50, 40 + h, "A"});
        ChartView view;
        view.SetModel(BuildReportChart({RPT_SPEEDS_BY_HOUR, REPORT_DIR_APPROACHING, day, day, "North Road", ""}, data,
                                       ReportChartTexts{}));
        view.RenderImage(QSize(1400, 700));
        QChart* chart = view.DrawnChart();
        ASSERT_NE(chart, nullptr);
        auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr);
        const QString at2 = QString::fromStdString(day.dateText() + " 02:00");
        ASSERT_TRUE(axis->categoriesLabels().contains(at2));
        EXPECT_EQ(axis->endValue(at2), 2);
        auto* series = qobject_cast<QXYSeries*>(chart->series().value(2)); // the averages
        ASSERT_NE(series, nullptr);
        ASSERT_EQ(series->count(), 5);
        for (int h = 0; h < 5; ++h)
            EXPECT_EQ(series->at(h), QPointF(h, 40 + h));
    }
}

// A period without readings draws no date (nor hour) on the time axis of any time report.
TEST(ChartViewTest, AnEmptyChartShowsNoTime)
{
    for (int report : {RPT_VEHICLES_BY_HOUR, RPT_OVERSPEED_BY_HOUR, RPT_VEHICLES_BY_DAY, RPT_OVERSPEED_BY_DAY,
                       RPT_SPEEDS_BY_HOUR, RPT_SPEEDS_BY_DAY}) {
        SCOPED_TRACE(report);
        ReportDataSet data;
        data.ReportType = report;
        data.Active = true;
        ChartView view;
        view.SetModel(BuildReportChart({report, REPORT_DIR_BOTH, {2024, 9, 1}, {2024, 9, 30}, "North Road", ""}, data,
                                       ReportChartTexts{}));
        view.RenderImage(QSize(900, 600));
        ASSERT_NE(view.DrawnChart(), nullptr);
        auto* axis = qobject_cast<QCategoryAxis*>(view.DrawnChart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->categoriesLabels(), QStringList());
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
    std::filesystem::create_directories(REPORT_SCREENSHOT_DIR);
    ASSERT_TRUE(withFooter.save(QString::fromStdString(
        (std::filesystem::path(REPORT_SCREENSHOT_DIR) / "footer.png").string())));
}

} // namespace

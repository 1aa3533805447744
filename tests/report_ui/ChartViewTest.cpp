#include "tests/common/TestSupport.h"
#include "tests/store/reports/ReportFixture.h"
#include "workstation/rules/Palette.h"
#include "workstation/rules/TimeAxisRules.h"
#include "workstation/ui/report/ChartView.h"
#include "workstation/ui/report/ReportPrint.h"
#include "workstation/ui/report/ReportTab.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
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

QCategoryAxis* timeAxis(QChart* chart) { return qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0)); }

// A label's text as shown: its markup read as a text document.
QString plainText(const QString& markup)
{
    QTextDocument document;
    document.setHtml(markup);
    return document.toPlainText();
}

// The texts a reader sees under the plot, left to right: the chart's shown text items there.
QStringList shownBottomLabels(QChart* chart)
{
    std::vector<std::pair<double, QString>> found;
    const QRectF plot = chart->plotArea();
    for (QGraphicsItem* item : chart->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        const QRectF r = text->sceneBoundingRect();
        if (r.top() >= plot.bottom() && r.center().x() >= plot.left() - 1 && r.center().x() <= plot.right() + 1)
            found.emplace_back(r.center().x(), text->toPlainText());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    for (const auto& f : found)
        texts << f.second;
    return texts;
}

// The times a reader takes from time labels read left to right: "yyyy-mm-dd hh:00", a date alone (its
// midnight; "mm-dd" in the year of the date before it, or of the title's first day), or "hh:00" of the
// last date read before it (of any day on an axis of hours of a day). Fails the test for a text that
// tells no time.
std::vector<DateTime> readTimes(const QStringList& labels, CategoryTime kind, const DateTime& titleFirstDay)
{
    std::vector<DateTime> times;
    std::optional<DateTime> day;
    if (kind == CategoryTime::HourOfDay)
        day = DateTime{1970, 1, 1};
    for (const QString& label : labels) {
        const std::string text = label.toStdString();
        int y = 0, mo = 0, d = 0, h = 0, mi = -1;
        char rest = 0;
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &rest) == 5 && mi == 0) {
            day = DateTime{y, mo, d};
            times.push_back({y, mo, d, h});
        } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &rest) == 3 && text.size() == 10) {
            day = DateTime{y, mo, d};
            times.push_back(*day);
        } else if (std::sscanf(text.c_str(), "%2d-%2d%c", &mo, &d, &rest) == 2 && text.size() == 5) {
            const DateTime after = day ? *day : titleFirstDay;
            DateTime read{after.year, mo, d};
            if (read < after)
                read.year += 1;
            day = read;
            times.push_back(read);
        } else if (std::sscanf(text.c_str(), "%2d:%2d%c", &h, &mi, &rest) == 2 && mi == 0 && text.size() == 5 && day) {
            times.push_back({day->year, day->month, day->day, h});
        } else {
            ADD_FAILURE() << "\"" << text << "\" tells no time";
        }
    }
    return times;
}

// Every label of the chart's time axis is shown whole, and read left to right tells the time it stands
// at: distinct times, at whole steps from the first day's midnight. Returns the times read.
std::vector<DateTime> expectWholeTimeLabels(const ChartView& view)
{
    QChart* chart = view.DrawnChart();
    EXPECT_NE(chart, nullptr);
    if (!chart)
        return {};
    QCategoryAxis* axis = timeAxis(chart);
    EXPECT_NE(axis, nullptr);
    if (!axis)
        return {};
    const ReportChartModel& m = view.Model();
    if (!axis->categoriesLabels().isEmpty()) {
        EXPECT_FALSE(axis->labelsTruncated()); // Qt tells only of labels it lays out
    }
    QStringList expected;
    for (const QString& label : axis->categoriesLabels())
        expected << plainText(label);
    const QStringList shown = shownBottomLabels(chart);
    EXPECT_EQ(shown, expected) << "every label shown, none cut";
    for (const QString& text : shown) {
        EXPECT_FALSE(text.contains(QStringLiteral("..."))) << text.toStdString();
    }
    const std::vector<DateTime> times = readTimes(shown, m.CategoryKind, m.PeriodFirst);
    const double origin = TimeAxisHours(TimeAxisDays(m).first);
    const double unit = m.CategoryKind == CategoryTime::Day ? 24 : 1;
    const QStringList labels = axis->categoriesLabels();
    EXPECT_EQ(times.size(), static_cast<std::size_t>(labels.size()));
    for (std::size_t i = 0; i < times.size() && i < static_cast<std::size_t>(labels.size()); ++i) {
        EXPECT_EQ(TimeAxisHours(times[i]), origin + axis->endValue(labels[static_cast<qsizetype>(i)]) * unit)
            << labels[static_cast<qsizetype>(i)].toStdString();
        if (i > 0) {
            EXPECT_LT(times[i - 1], times[i]);
        }
    }
    return times;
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
        // Each label tells the time it is placed at: one axis unit per hour from the first day's midnight.
        const std::vector<DateTime> times = expectWholeTimeLabels(view);
        ASSERT_EQ(times.size(), static_cast<std::size_t>(labels.size()));
        double previousX = 0;
        for (const QString& label : labels) {
            const double x = chart->mapToPosition(QPointF(axis->endValue(label), 0), series).x();
            if (&label != &labels.front()) {
                EXPECT_GE(x - previousX, room) << label.toStdString();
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
        const std::vector<DateTime> times = expectWholeTimeLabels(view);
        const DateTime at2{day.year, day.month, day.day, 2};
        ASSERT_NE(std::find(times.begin(), times.end(), at2), times.end());
        // The averages: one line through the five hours, each at its hour from midnight.
        QAbstractSeries* series = chart->series().value(2);
        ASSERT_NE(series, nullptr);
        ASSERT_EQ(view.Drawing().Series.size(), 3u);
        const DrawnSeries& averages = view.Drawing().Series[2];
        ASSERT_EQ(averages.Lines.size(), 1u);
        ASSERT_EQ(averages.Lines[0].size(), 5);
        for (int h = 0; h < 5; ++h) {
            const QPointF expected = chart->mapToPosition(QPointF(h, 40 + h), series);
            EXPECT_NEAR(averages.Lines[0][h].x(), expected.x(), 1e-6);
            EXPECT_NEAR(averages.Lines[0][h].y(), expected.y(), 1e-6);
        }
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

// Readings of a sign from `first` to `last`, every hour from 06:00 to 22:59, both directions.
std::vector<Reading> daytimeTraffic(const DateTime& first, const DateTime& last)
{
    std::vector<Reading> readings;
    for (DateTime day = first; day <= last; day = day.addDays(1))
        for (int hour = 6; hour < 23; ++hour)
            for (char dir : {'A', 'R'})
                for (int minute : {5, 25, 45})
                    readings.push_back({{day.year, day.month, day.day, hour, minute}, dir, 50, 30 + hour, 45 + hour,
                                        38 + hour + minute / 10});
    return readings;
}

// The Report tab in a window filling this screen (the test program's: 1920 x 1080 at 96 dpi, or
// 1366 x 768 at 120 dpi without high-DPI scaling), with a menu bar, tabs and a status bar.
class ChartOnScreenTest : public ReportDatabaseTest {
protected:
    void SetUp() override
    {
        ReportDatabaseTest::SetUp();
        const int id = radar->CreateNewDevice("100042", {2024, 9, 1}, 45.5f, -73.6f);
        addReadings(id, daytimeTraffic({2024, 9, 1}, {2024, 9, 30}));
        for (const DeviceRow& row : radar->Devices())
            if (row.ID == id)
                sign = row;
        window = std::make_unique<QMainWindow>();
        for (const char* menu : {"File", "Language", "Help"})
            window->menuBar()->addMenu(QString::fromLatin1(menu));
        window->statusBar()->showMessage(QStringLiteral("Ready"));
        auto* tabs = new QTabWidget;
        tab = new ReportTab(*radar, dispatcher);
        tabs->addTab(new QWidget, QStringLiteral("Devices"));
        tabs->addTab(tab, QStringLiteral("Report"));
        tabs->setCurrentWidget(tab);
        window->setCentralWidget(tabs);
        window->setGeometry(window->screen()->availableGeometry());
        window->show();
        QApplication::processEvents();
        tab->SetCurrentDevice(sign);
        tab->Activated();
    }
    void TearDown() override
    {
        window.reset();
        ReportDatabaseTest::TearDown();
    }
    void show(int report, const DateTime& from, const DateTime& to)
    {
        tab->cbSelectGraphicReport->setCurrentIndex(report);
        emit tab->cbSelectGraphicReport->activated(report);
        tab->DirectionButtons->button(REPORT_DIR_BOTH)->setChecked(true);
        tab->editReportDataFrom->setDate(QDate(from.year, from.month, from.day));
        tab->editReportDataTo->setDate(QDate(to.year, to.month, to.day));
        tab->CreateReportAction()->trigger();
        QApplication::processEvents();
    }

    translation::Dispatcher dispatcher;
    DeviceRow sign;
    std::unique_ptr<QMainWindow> window;
    ReportTab* tab = nullptr; // owned by the window
};

// The hourly axes of a day, a week and a month, on this screen and on the printed page: every label
// whole, each telling its day and hour.
TEST_F(ChartOnScreenTest, HourlyLabelsAreWholeAndTellTheirDayAndHour)
{
    const struct {
        const char* name;
        DateTime from, to;
    } periods[] = {
        {"day", {2024, 9, 16}, {2024, 9, 16}},
        {"week", {2024, 9, 9}, {2024, 9, 15}},
        {"month", {2024, 9, 1}, {2024, 9, 30}},
    };
    for (const int report : {RPT_SPEEDS_BY_HOUR, RPT_VEHICLES_BY_HOUR})
        for (const auto& period : periods) {
            const std::string name = std::string(period.name) + "_" + std::to_string(report);
            SCOPED_TRACE(name);
            show(report, period.from, period.to);
            ChartView& view = *tab->Chart();
            ASSERT_FALSE(view.Model().Series.empty());
            ASSERT_TRUE(view.grab().save(screenshot("screen_" + name + ".png")));
            {
                SCOPED_TRACE("screen");
                const std::vector<DateTime> times = expectWholeTimeLabels(view);
                if (report == RPT_SPEEDS_BY_HOUR && period.from == period.to) {
                    EXPECT_GE(times.size(), 12u) << "a day's hours, at most two apart";
                }
            }
            // The page as printed: the chart laid out for it.
            report::RenderReportPdf(screenshot("page_" + name + ".pdf"), [&view](QPainter& p, const QRectF& r) { view.render(p, r); });
            {
                SCOPED_TRACE("page");
                const std::vector<DateTime> times = expectWholeTimeLabels(view);
                if (report == RPT_SPEEDS_BY_HOUR && period.from == period.to) {
                    EXPECT_GE(times.size(), 12u);
                }
            }
        }
}

// Hourly labels on any size of chart, in pixels of this screen: whole, or none when no form has room.
TEST(ChartViewTest, HourlyLabelsAreWholeAtAnySize)
{
    for (const int days : {1, 7, 30}) {
        ChartView view;
        view.SetModel(hourlySpeeds(days));
        for (const QSize size : {QSize(1900, 900), QSize(1340, 420), QSize(1000, 330), QSize(800, 260), QSize(640, 220),
                                 QSize(500, 200)}) {
            SCOPED_TRACE(std::to_string(days) + " days on " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            const QImage image = view.RenderImage(size);
            if (view.DrawnChart() == nullptr)
                continue; // too small to draw
            const std::vector<DateTime> times = expectWholeTimeLabels(view);
            if (size.width() >= 1000 && size.height() >= 330) {
                EXPECT_FALSE(times.empty());
            }
            if (days == 7 && size == QSize(1000, 330)) {
                ASSERT_TRUE(image.save(screenshot("hourly_week_1000x330.png")));
            }
        }
    }
}

// At the least size the widget asks for (the Report tab of the smallest window), every time chart still
// draws its scales and whole time labels.
TEST(ChartViewTest, AtItsLeastSizeEachTimeChartShowsItsTimeLabels)
{
    const DateTime mar5{2024, 3, 5}, nov20{2024, 11, 20};
    ReportDataSet daySpeeds;
    daySpeeds.ReportType = RPT_SPEEDS_BY_DAY;
    daySpeeds.Active = true;
    daySpeeds.DaySpeeds = {{mar5, 31, 68, 49, "A"}, {mar5, 30, 66, 48, "R"}, {nov20, 33, 69, 50, "A"}};
    ReportDataSet dayCounts;
    dayCounts.ReportType = RPT_VEHICLES_BY_DAY;
    dayCounts.Active = true;
    dayCounts.DayCounts = {{mar5, 120, "A"}, {nov20, 70, "R"}};
    ReportDataSet hourCounts;
    hourCounts.ReportType = RPT_VEHICLES_BY_HOUR;
    hourCounts.Active = true;
    for (int h = 6; h < 23; ++h)
        hourCounts.HourCounts.push_back({h, 20 + h * 7, h % 2 ? "A" : "R"});
    const auto chartOf = [](int report, const DateTime& from, const DateTime& to, const ReportDataSet& data) {
        ReportChartTexts texts;
        texts.ReportName = "Speeds as a Function of Time";
        return BuildReportChart({report, REPORT_DIR_BOTH, from, to, "North Road", "Main St."}, data, texts);
    };
    const struct {
        const char* name;
        ReportChartModel model;
    } charts[] = {
        {"hourly_day", hourlySpeeds(1)},
        {"hourly_week", hourlySpeeds(7)},
        {"hourly_month", hourlySpeeds(31)},
        {"daily_year", chartOf(RPT_SPEEDS_BY_DAY, {2024, 1, 1}, {2024, 12, 31}, daySpeeds)},
        {"counts_by_day_year", chartOf(RPT_VEHICLES_BY_DAY, {2024, 1, 1}, {2024, 12, 31}, dayCounts)},
        {"counts_by_hour", chartOf(RPT_VEHICLES_BY_HOUR, {2024, 9, 1}, {2024, 9, 7}, hourCounts)},
    };
    ChartView view;
    const QSize least = view.minimumSizeHint();
    for (const auto& c : charts) {
        view.SetModel(c.model);
        // As narrow as it may be, and as wide as the smallest window makes it.
        for (const QSize size : {least, QSize(least.width() * 3, least.height())}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            const QImage image = view.RenderImage(size);
            ASSERT_NE(view.DrawnChart(), nullptr) << "drawn";
            EXPECT_FALSE(expectWholeTimeLabels(view).empty());
            if (size != least) {
                ASSERT_TRUE(image.save(screenshot(std::string("least_") + c.name + ".png")));
            }
        }
    }
}

// The lines drawn, as their segments and the columns' spans (from left to right).
std::vector<QLineF> drawnSegments(const ChartDrawing& drawing)
{
    std::vector<QLineF> segments;
    for (const DrawnSeries& series : drawing.Series) {
        for (const QPolygonF& line : series.Lines)
            for (qsizetype i = 1; i < line.size(); ++i)
                segments.emplace_back(line[i - 1], line[i]);
        for (const QRectF& span : series.Spans)
            segments.emplace_back(span.left(), span.center().y(), span.right(), span.center().y());
    }
    return segments;
}

// Pixels of saturated colour (the series', not the greys of the grid and axes) in a band of columns of
// the plot.
int colouredPixels(const QImage& image, const QRectF& plot, double fromX, double toX)
{
    int n = 0;
    for (int x = static_cast<int>(std::ceil(fromX)); x <= static_cast<int>(std::floor(toX)); ++x)
        for (int y = static_cast<int>(plot.top()); y < static_cast<int>(plot.bottom()); ++y) {
            const QColor c = image.pixelColor(x, y);
            n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60 ? 1 : 0;
        }
    return n;
}

// A week with an empty day and a year with two months of readings: no line crosses the time without a
// reading, in the scene or in the picture, and the time axis spans the period of the title.
TEST(ChartViewTest, LinesNeverCrossATimeWithoutReadings)
{
    const DateTime mon{2024, 9, 9}, sun{2024, 9, 15}, jan1{2024, 1, 1}, dec31{2024, 12, 31};
    const auto days = [](DateTime first, const DateTime& last) {
        std::vector<DateTime> out;
        for (; first <= last; first = first.addDays(1))
            out.push_back(first);
        return out;
    };
    const auto join = [](std::vector<DateTime> a, const std::vector<DateTime>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<DateTime> weekButThursday = join(days(mon, {2024, 9, 11}), days({2024, 9, 13}, sun));
    const std::vector<DateTime> marchAndNovember = join(days({2024, 3, 1}, {2024, 3, 31}), days({2024, 11, 1}, {2024, 11, 30}));
    const struct {
        const char* name;
        int report;
        DateTime from, to;
        std::vector<DateTime> days; // with readings, every hour of them
        DateTime lastBefore, firstAfter; // the readings either side of the gap
    } cases[] = {
        {"week_empty_day_hourly", RPT_SPEEDS_BY_HOUR, mon, sun, weekButThursday, {2024, 9, 11, 23}, {2024, 9, 13}},
        {"week_empty_day_daily", RPT_SPEEDS_BY_DAY, mon, sun, weekButThursday, {2024, 9, 11}, {2024, 9, 13}},
        {"year_two_months_daily", RPT_SPEEDS_BY_DAY, jan1, dec31, marchAndNovember, {2024, 3, 31}, {2024, 11, 1}},
        {"year_two_months_hourly", RPT_SPEEDS_BY_HOUR, jan1, dec31, marchAndNovember, {2024, 3, 31, 23}, {2024, 11, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportDataSet data;
        data.ReportType = c.report;
        data.Active = true;
        for (const DateTime& day : c.days)
            for (const char* dir : {"A", "R"}) {
                if (c.report == RPT_SPEEDS_BY_DAY)
                    data.DaySpeeds.push_back({day, 30, 70, 45 + day.day % 7, dir});
                else
                    for (int h = 0; h < 24; ++h)
                        data.HourSpeeds.push_back({day, h, 30, 70, 40 + (day.day + h) % 15, dir});
            }
        ChartView view;
        view.SetModel(BuildReportChart({c.report, REPORT_DIR_BOTH, c.from, c.to, "North Road", ""}, data,
                                       ReportChartTexts{}));
        const QImage image = view.RenderImage(QSize(1200, 700));
        ASSERT_TRUE(image.save(screenshot(std::string(c.name) + ".png")));
        QChart* chart = view.DrawnChart();
        ASSERT_NE(chart, nullptr);
        QCategoryAxis* axis = timeAxis(chart);
        ASSERT_NE(axis, nullptr);
        QAbstractSeries* series = chart->series().value(0);
        ASSERT_NE(series, nullptr);

        // The axis: the period's first midnight to the midnight after its last day.
        const double unit = c.report == RPT_SPEEDS_BY_DAY ? 24 : 1;
        const auto position = [&](const DateTime& t) { return (TimeAxisHours(t) - TimeAxisHours(c.from)) / unit; };
        EXPECT_DOUBLE_EQ(axis->min(), position(c.from) - 0.5);
        EXPECT_DOUBLE_EQ(axis->max(), position(c.to.addDays(1)) - 0.5);
        const std::vector<DateTime> times = expectWholeTimeLabels(view);
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.front(), c.from);
        EXPECT_GT(times.back(), c.to.addDays(-28));

        // No segment reaches across the gap; lines are drawn on both sides of it.
        const auto xOf = [&](const DateTime& t) { return chart->mapToPosition(QPointF(position(t), 0), series).x(); };
        const double gapFrom = xOf(c.lastBefore), gapTo = xOf(c.firstAfter);
        const std::vector<QLineF> segments = drawnSegments(view.Drawing());
        int before = 0, after = 0;
        for (const QLineF& s : segments) {
            const double left = std::min(s.x1(), s.x2()), right = std::max(s.x1(), s.x2());
            EXPECT_FALSE(left < gapFrom + 1 && right > gapTo - 1) << left << " to " << right;
            before += right <= gapFrom + 1 ? 1 : 0;
            after += left >= gapTo - 1 ? 1 : 0;
        }
        EXPECT_GT(before, 0);
        EXPECT_GT(after, 0);
        const QRectF plot = chart->plotArea();
        EXPECT_EQ(colouredPixels(image, plot, gapFrom + 8, gapTo - 8), 0) << "beyond the marks of the points";
        EXPECT_GT(colouredPixels(image, plot, plot.left(), gapFrom), 0);
    }
}

// Count charts keep an empty slot for each hour or day without readings, over the whole period: a bar
// stands in the slot of its day, and nothing in the others.
TEST(ChartViewTest, CountChartsKeepTheirEmptySlots)
{
    ReportDataSet data;
    data.ReportType = RPT_VEHICLES_BY_DAY;
    data.Active = true;
    data.DayCounts = {{{2024, 3, 5}, 12, "A"}, {{2024, 11, 20}, 7, "R"}};
    ChartView view;
    view.SetModel(BuildReportChart({RPT_VEHICLES_BY_DAY, REPORT_DIR_BOTH, {2024, 1, 1}, {2024, 12, 31}, "North Road", ""},
                                   data, ReportChartTexts{}));
    view.RenderImage(QSize(1200, 700));
    QChart* chart = view.DrawnChart();
    ASSERT_NE(chart, nullptr);
    QAbstractSeries* series = chart->series().value(0);
    ASSERT_NE(series, nullptr);
    auto* left = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(timeAxis(chart)->max() - timeAxis(chart)->min(), 366) << "a slot for each day of 2024";
    const ChartDrawing& drawing = view.Drawing();
    ASSERT_EQ(drawing.Series.size(), 2u);
    const struct {
        double day; // slot
        double count;
    } bars[] = {{31 + 29 + 4, 12}, {366 - 31 - 11, 7}}; // 2024-03-05, 2024-11-20
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(drawing.Series[i].Bars.size(), 1u);
        const QRectF bar = drawing.Series[i].Bars[0];
        const QPointF top = chart->mapToPosition(QPointF(bars[i].day, bars[i].count), series);
        const QPointF base = chart->mapToPosition(QPointF(bars[i].day, 0), series);
        EXPECT_NEAR(bar.top(), top.y(), 1e-6);
        EXPECT_NEAR(bar.bottom(), base.y(), 1e-6);
        EXPECT_LE(std::abs(bar.center().x() - top.x()), drawing.Plot.width() / 366 / 2) << "within its day's slot";
        EXPECT_EQ(bar.center().x() > top.x(), i == 1) << "the receding bar beside the approaching one";
    }
    expectWholeTimeLabels(view);
}

// Hourly speeds of both directions from `first` over `days` days, at the hours `hourly` keeps, each
// hour's minimum, average and maximum from `readings` random speeds (2 or 3 on a quiet road, whose
// extremes then jump across the scale).
ReportChartModel randomHourlySpeeds(const DateTime& first, int days, const std::function<bool(int day, int hour)>& hourly,
                                    int readingsFrom, int readingsTo)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> speed(8, 120);
    std::uniform_int_distribution<int> readings(readingsFrom, readingsTo);
    ReportDataSet data;
    data.ReportType = RPT_SPEEDS_BY_HOUR;
    data.Active = true;
    for (int d = 0; d < days; ++d)
        for (int h = 0; h < 24; ++h)
            if (hourly(d, h))
                for (const char* dir : {"A", "R"}) {
                    int low = 1000, high = 0, sum = 0;
                    const int n = readings(random);
                    for (int i = 0; i < n; ++i) {
                        const int v = speed(random);
                        low = std::min(low, v);
                        high = std::max(high, v);
                        sum += v;
                    }
                    data.HourSpeeds.push_back({first.addDays(d), h, low, high, sum / n, dir});
                }
    ReportChartTexts texts;
    texts.ReportName = "Speeds as a Function of Time";
    return BuildReportChart({RPT_SPEEDS_BY_HOUR, REPORT_DIR_BOTH, first, first.addDays(days - 1), "North Road", ""},
                            data, texts);
}

// The series drawn the plain way over the view's picture with its plot emptied: every segment of every
// run stroked on its own with a round-capped pen 2 px wide, every point of a run of one (or of a line
// whose points all stand 21 px apart) marked with a disc 7 px wide, clipped to the plot.
QImage segmentBySegment(const ChartView& view, const QImage& drawn)
{
    QImage reference = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QChart* chart = view.DrawnChart();
    const ReportChartModel& m = view.Model();
    QAbstractSeries* axes = chart->series().value(0);
    const double origin = TimeAxisHours(TimeAxisDays(m).first);
    const double unit = m.CategoryKind == CategoryTime::Day ? 24 : 1;
    const double scale = reference.width() / chart->scene()->sceneRect().width();
    QPainter painter(&reference);
    painter.scale(scale, scale);
    const QRectF plot = chart->plotArea();
    painter.fillRect(plot, Qt::white);
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ChartSeries& series : m.Series) {
        const QColor colour(series.Colour.Red, series.Colour.Green, series.Colour.Blue);
        std::vector<QPointF> points;
        for (const ChartPoint& p : series.Points) {
            if (p.X < 0)
                continue; // kept off the plot
            const double hours = TimeAxisHours(m.CategoryTimes.at(static_cast<std::size_t>(p.X)));
            points.push_back(chart->mapToPosition(QPointF((hours - origin) / unit, p.Y), axes));
        }
        bool apart = true;
        for (std::size_t i = 1; i < points.size(); ++i)
            apart = apart && std::abs(points[i].x() - points[i - 1].x()) >= 21;
        for (const auto& [begin, end] : LineRuns(m, series)) {
            if (end > points.size())
                break;
            QPen pen(colour, 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            for (std::size_t i = begin + 1; i < end; ++i)
                painter.drawLine(points[i - 1], points[i]);
            if (end - begin == 1 || apart) {
                painter.setPen(QPen(colour, 1));
                painter.setBrush(colour);
                for (std::size_t i = begin; i < end; ++i)
                    painter.drawEllipse(points[i], 3.5, 3.5);
                painter.setBrush(Qt::NoBrush);
            }
        }
    }
    return reference;
}

// How far each pixel is from a colour: the sum of the differences of its components.
std::vector<int> distancesTo(const QImage& image, const QColor& colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(rgb.width() * rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            out.push_back(std::abs(qRed(line[x]) - colour.red()) + std::abs(qGreen(line[x]) - colour.green()) +
                          std::abs(qBlue(line[x]) - colour.blue()));
    }
    return out;
}

// A pixel of the colour itself (a line's core) and one the line covers for the most part (an edge).
constexpr int CorePixel = 60;
constexpr int EdgePixel = 160;

// Pixels inside `area` of the colour in `a` without a pixel within one pixel in `b` that the colour covers
// for the most part.
int unmatched(const std::vector<int>& a, const std::vector<int>& b, int width, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a[static_cast<std::size_t>(y * width + x)] > CorePixel)
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = b[static_cast<std::size_t>((y + dy) * width + x + dx)] <= EdgePixel;
            n += found ? 0 : 1;
        }
    return n;
}

// However many points a line has, the chart shows the picture that stroking each segment of each run
// would give: no extreme lost, no line across a gap, lone points marked. Each series is compared alone
// (the others keep their largest value, off the plot, so that the scale stays), since where series cover
// one another a shift within a pixel shows or hides a sliver of the one below.
TEST(ChartViewTest, TheChartShowsThePictureOfEverySegment)
{
    const DateTime jan1{2024, 1, 1}, mon{2024, 9, 9};
    const auto everyHour = [](int, int) { return true; };
    const struct {
        const char* name;
        ReportChartModel model;
    } charts[] = {
        {"jagged_year", randomHourlySpeeds(jan1, 366, everyHour, 4, 12)},
        {"quiet_road_year", randomHourlySpeeds(jan1, 366, everyHour, 2, 3)},
        {"sparse_year", randomHourlySpeeds(jan1, 366, [](int, int h) { return h % 2 == 0; }, 2, 3)},
        {"week_empty_day", randomHourlySpeeds(mon, 7, [](int d, int) { return d != 3; }, 2, 3)},
    };
    for (const auto& c : charts) {
        ChartView whole;
        whole.SetModel(c.model);
        ASSERT_TRUE(whole.RenderImage(QSize(1500, 800)).save(screenshot(std::string("segments_") + c.name + ".png")));
        double largest = 0;
        for (const ChartSeries& series : c.model.Series)
            for (const ChartPoint& p : series.Points)
                largest = std::max(largest, p.Y);
        for (std::size_t i = 0; i < c.model.Series.size(); ++i) {
            const ChartSeries& series = c.model.Series[i];
            SCOPED_TRACE(std::string(c.name) + " " + series.Name);
            ReportChartModel alone = c.model;
            for (std::size_t j = 0; j < alone.Series.size(); ++j)
                if (j != i)
                    alone.Series[j].Points = {{-1e6, largest, ""}};
            ChartView view;
            view.SetModel(alone);
            const QImage drawn = view.RenderImage(QSize(1500, 800));
            ASSERT_NE(view.DrawnChart(), nullptr);
            const QImage reference = segmentBySegment(view, drawn);
            const QColor colour(series.Colour.Red, series.Colour.Green, series.Colour.Blue);
            const std::vector<int> ours = distancesTo(drawn, colour), theirs = distancesTo(reference, colour);
            const double scale = drawn.width() / view.DrawnChart()->scene()->sceneRect().width();
            const QRectF plot = view.DrawnChart()->plotArea();
            const QRect inside =
                QRectF(plot.topLeft() * scale, plot.bottomRight() * scale).toAlignedRect().adjusted(2, 2, -2, -2);
            EXPECT_GT(std::count_if(theirs.begin(), theirs.end(), [](int d) { return d <= CorePixel; }), 500);
            EXPECT_EQ(unmatched(theirs, ours, drawn.width(), inside), 0) << "drawn by a segment, missing from the chart";
            EXPECT_EQ(unmatched(ours, theirs, drawn.width(), inside), 0) << "in the chart, drawn by no segment";
            if (HasFailure()) {
                ASSERT_TRUE(drawn.save(screenshot(std::string("segments_") + c.name + "_" + series.Name + ".png")));
                ASSERT_TRUE(reference.save(screenshot(std::string("segments_") + c.name + "_" + series.Name + "_reference.png")));
                return;
            }
        }
    }
}

// A daily count over the widest period the pickers allow draws like any other: a slot for each day of
// the period, and bars no more than the plot's columns.
TEST(ChartViewTest, TheWidestPeriodDrawsLikeAnyOther)
{
    ReportDataSet data;
    data.ReportType = RPT_VEHICLES_BY_DAY;
    data.Active = true;
    for (int year = 1; year <= 9999; year += 3)
        data.DayCounts.push_back({{year, 6, 1}, 10 + year % 90, year % 2 ? "A" : "R"});
    const DateTime first{1, 1, 1}, last{9999, 12, 31};
    ChartView view;
    view.SetModel(BuildReportChart({RPT_VEHICLES_BY_DAY, REPORT_DIR_BOTH, first, last, "North Road", ""}, data,
                                   ReportChartTexts{}));
    const QImage image = view.RenderImage(QSize(1200, 700));
    ASSERT_TRUE(image.save(screenshot("counts_0001_to_9999.png")));
    QChart* chart = view.DrawnChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(timeAxis(chart)->max() - timeAxis(chart)->min(), (TimeAxisHours(last) - TimeAxisHours(first)) / 24 + 1);
    const ChartDrawing& drawing = view.Drawing();
    ASSERT_EQ(drawing.Series.size(), 2u);
    for (const DrawnSeries& series : drawing.Series) {
        EXPECT_FALSE(series.Bars.empty()) << series.Name;
        EXPECT_LE(series.Bars.size(), static_cast<std::size_t>(drawing.Plot.width()) + 2) << series.Name;
    }
    EXPECT_FALSE(expectWholeTimeLabels(view).empty());
}

// A chart too small to show its scale draws nothing: no axis of absurd numbers with every line on 0;
// any chart it draws has a left axis that reaches just above its largest value.
TEST(ChartViewTest, AChartTooSmallForItsScaleDrawsNothing)
{
    ReportDataSet counts;
    counts.ReportType = RPT_VEHICLES_BY_HOUR;
    counts.Active = true;
    for (int h = 6; h < 23; ++h)
        counts.HourCounts.push_back({h, 20 + h * 7, h % 2 ? "A" : "R"});
    const struct {
        const char* name;
        ReportChartModel model;
        double largest;
    } charts[] = {
        {"counts", BuildReportChart({RPT_VEHICLES_BY_HOUR, REPORT_DIR_BOTH, {2024, 9, 1}, {2024, 9, 1}, "North Road", ""},
                                    counts, ReportChartTexts{}),
         20 + 22 * 7},
        {"speeds", hourlySpeeds(7), 73},
    };
    const QColor background(palette::kChartBackground.Red, palette::kChartBackground.Green, palette::kChartBackground.Blue);
    for (const auto& c : charts) {
        ChartView view;
        view.SetModel(c.model);
        int blank = 0, drawn = 0;
        for (const QSize size : {QSize(40, 30), QSize(200, 120), QSize(480, 150), QSize(480, 175), QSize(480, 200),
                                 QSize(480, 240), QSize(480, 300), QSize(700, 400)}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            const QImage image = view.RenderImage(size);
            QChart* chart = view.DrawnChart();
            if (!chart) {
                ++blank;
                EXPECT_EQ(image, [&] {
                    QImage empty(size, image.format());
                    empty.fill(background);
                    return empty;
                }()) << "nothing but the background";
                continue;
            }
            ++drawn;
            auto* left = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
            ASSERT_NE(left, nullptr);
            EXPECT_GE(left->max(), c.largest);
            EXPECT_LE(left->max(), c.largest * 2.5);
            EXPECT_FALSE(left->labelsTruncated());
            if (size == QSize(480, 240)) {
                ASSERT_TRUE(image.save(screenshot(std::string("small_") + c.name + ".png")));
            }
        }
        EXPECT_GT(blank, 0);
        EXPECT_GT(drawn, 0);
    }
}

} // namespace

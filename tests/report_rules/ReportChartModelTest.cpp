/*
 * Feeds hand-built report rows into BuildReportChart and checks the chart model it returns:
 * categories and their times, series kinds, colours and points, legend, titles, axes, the
 * percentile marker, and the runs that decide where lines break. The helpers dataFor, request,
 * texts and speedChart build a ReportDataSet, a ReportChartRequest and ReportChartTexts for one
 * report type and direction index, and describe flattens each series into a string so that a whole
 * chart compares as a list. Other tests check the layout rules on their own: category label
 * thinning, value axis scales, and the steps, times, forms and texts of time axis labels. The
 * tests share only the constant row tables and helpers, never a built chart.
 */
#include "workstation/rules/ReportChartModel.h"
#include "workstation/rules/TimeAxisRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace velomet;

namespace {

// Dates with only year, month and day; they serve both as row dates and as the start of the
// requested period.
const DateTime kSep1{2024, 9, 1}, kSep2{2024, 9, 2}, kSep3{2024, 9, 3};

// The rows of the report queries over readings of three days, both directions. Sep 2 has readings of
// the receding direction only, Sep 3 of the approaching one only.
const std::vector<HourCountRow> kHourCounts = {{8, 3, "A"}, {8, 1, "R"}, {17, 1, "A"}, {17, 2, "R"}, {23, 1, "A"}};
// Sep 1 has both directions, Sep 2 only "R" and Sep 3 only "A". So one direction yields two day
// categories, and both directions yield three, with a zero wherever a direction has no row (the
// "1:0" and "2:0" of the both-directions day case).
const std::vector<DayCountRow> kDayCounts = {{kSep1, 3, "A"}, {kSep1, 1, "R"}, {kSep2, 2, "R"}, {kSep3, 1, "A"}};
// Fields run date, hour, min, max, avg, direction, as the expected lines show: the first row
// becomes APPROCHINGMIN 45, APPROCHINGMAX 47 and APPROCHINGAVG 46 at category 0.
const std::vector<HourSpeedRow> kHourSpeeds = {
    {kSep1, 8, 45, 47, 46, "A"}, {kSep1, 8, 58, 58, 58, "R"}, {kSep1, 17, 25, 25, 25, "A"}, {kSep2, 17, 30, 40, 35, "R"}};
// Fields run date, min, max, avg, direction: the first row becomes the 25, 47 and 39 of the
// approaching day lines.
const std::vector<DaySpeedRow> kDaySpeeds = {{kSep1, 25, 47, 39, "A"}, {kSep1, 58, 58, 58, "R"}, {kSep2, 30, 40, 35, "R"}};

// The percentile curve of one direction: 101 rows, speed 20 + percent / 2.
std::vector<PercentileRow> percentiles(const char* dir)
{
    std::vector<PercentileRow> rows;
    // Integer division, so percent 85 gives 20 + 42 = 62 and percent 100 gives 70; the pct string
    // in the first test recomputes the same values. The row index equals the percent, so
    // Percentiles[85] is the 86th point.
    for (int p = 0; p <= 100; ++p)
        rows.push_back({20 + p / 2, std::to_string(p), dir});
    return rows;
}

// REPORT_DIR_BOTH keeps every row, approaching keeps "A", and any other index keeps "R". The case
// tables use 0, 1 and 2 for approaching, receding and both, as their expected series show.
template <class Row>
std::vector<Row> ofDirection(const std::vector<Row>& rows, int dir)
{
    std::vector<Row> out;
    for (const Row& r : rows)
        if (dir == REPORT_DIR_BOTH || r.DIRECTION == (dir == REPORT_DIR_APPROACHING ? "A" : "R"))
            out.push_back(r);
    return out;
}

// The data set that the report query returns for a report and a direction index.
ReportDataSet dataFor(int report, int dir)
{
    ReportDataSet data;
    data.ReportType = report;
    // Marked active so that, unlike the default-constructed set in the no-rows test, this data
    // counts as a query result.
    data.Active = true;
    switch (report) {
    case RPT_VEHICLES_BY_HOUR:
    case RPT_OVERSPEED_BY_HOUR: data.HourCounts = ofDirection(kHourCounts, dir); break;
    case RPT_VEHICLES_BY_DAY:
    case RPT_OVERSPEED_BY_DAY: data.DayCounts = ofDirection(kDayCounts, dir); break;
    case RPT_SPEEDS_BY_HOUR: data.HourSpeeds = ofDirection(kHourSpeeds, dir); break;
    case RPT_SPEEDS_BY_DAY: data.DaySpeeds = ofDirection(kDaySpeeds, dir); break;
    // The default branch is the percentile report. Any direction but receding gives the "A" curve,
    // which matches the percentile case with direction 2 expecting only the approaching line.
    default: data.Percentiles = percentiles(dir == REPORT_DIR_RECEDING ? "R" : "A"); break;
    }
    return data;
}

ReportChartTexts texts(std::string name)
{
    // Only the report name is set. The other texts keep their defaults, and with those the legend
    // shows the series names, as the first test expects.
    ReportChartTexts t;
    t.ReportName = std::move(name);
    return t;
}

ReportChartRequest request(int report, int dir)
{
    // Period Sep 1 to Sep 30, then device name and location. The '&' and '<>' in the location must
    // reach the title unchanged.
    return {report, dir, kSep1, {2024, 9, 30}, "North Road", "Main St. & 3rd <Ave>"};
}

// "name kind r,g,b: x:y x:y ..." for each series; hourly series print only their points above 0.
std::vector<std::string> describe(const ReportChartModel& chart)
{
    // Any series of exactly 24 points counts as hourly and drops its zero points, so expected
    // strings list only the hours that have counts. Every other series prints each point as
    // category index:value.
    std::vector<std::string> lines;
    for (const ChartSeries& s : chart.Series) {
        std::ostringstream line;
        line << s.Name << (s.Kind == ChartSeriesKind::Bar ? " bar " : " line ") << s.Colour.Red << ','
             << s.Colour.Green << ',' << s.Colour.Blue << ':';
        for (const ChartPoint& p : s.Points)
            if (s.Points.size() != 24 || p.Y != 0)
                line << ' ' << p.X << ':' << p.Y;
        lines.push_back(line.str());
    }
    return lines;
}

// "00:00" to "23:00": the categories of the hour-of-day reports, whichever hours have rows.
const std::vector<std::string> kHours = [] {
    std::vector<std::string> hours;
    for (int h = 0; h < 24; ++h)
        hours.push_back((h < 10 ? "0" : "") + std::to_string(h) + ":00");
    return hours;
}();

// The expected categories, describe lines and legend for one report and direction index.
struct ChartCase {
    int report;
    int dir;
    std::vector<std::string> categories;
    std::vector<std::string> series;
    std::vector<std::string> legend;
};

TEST(BuildReportChartTest, SeriesAndCategoriesOfEachReportAndDirection)
{
    // Bar prefixes with the colours each direction must get; the speed lines carry their own
    // colour per series below.
    const std::string aBar = "APPROCHING bar 144,238,144:", rBar = "RECEIDING bar 173,216,230:";
    const std::vector<std::string> speedLegend = {"APPROCHINGMIN", "APPROCHINGMAX", "APPROCHINGAVG",
                                                  "RECEIDINGMIN",  "RECEIDINGMAX",  "RECEIDINGAVG"};
    const std::vector<std::string> aLegend(speedLegend.begin(), speedLegend.begin() + 3);
    const std::vector<std::string> rLegend(speedLegend.begin() + 3, speedLegend.end());
    // Builds " 0:20 1:20 2:21 ... 100:70": X is the percent and Y the speed of each curve point.
    const std::string pct = [] {
        std::string s;
        for (int p = 0; p <= 100; ++p)
            s += ' ' + std::to_string(p) + ':' + std::to_string(20 + p / 2);
        return s;
    }();
    const std::vector<std::string> sep12 = {"2024-09-01", "2024-09-02"}, sep13 = {"2024-09-01", "2024-09-03"};
    const std::vector<std::string> hourSpeedsBoth = {"2024-09-01 08:00", "2024-09-01 17:00", "2024-09-02 17:00"};
    // In the hourly speed case with direction 2, the categories are the union of both directions'
    // times. Receding points therefore sit at X 0 and 2, skipping category 1, where it has no row.
    const ChartCase cases[] = {
        {RPT_VEHICLES_BY_HOUR, 0, kHours, {aBar + " 8:3 17:1 23:1"}, {"APPROCHING"}},
        {RPT_VEHICLES_BY_HOUR, 1, kHours, {rBar + " 8:1 17:2"}, {"RECEIDING"}},
        {RPT_VEHICLES_BY_HOUR, 2, kHours, {aBar + " 8:3 17:1 23:1", rBar + " 8:1 17:2"}, {"APPROCHING", "RECEIDING"}},
        {RPT_OVERSPEED_BY_HOUR, 2, kHours, {aBar + " 8:3 17:1 23:1", rBar + " 8:1 17:2"}, {"APPROCHING", "RECEIDING"}},
        {RPT_VEHICLES_BY_DAY, 0, sep13, {aBar + " 0:3 1:1"}, {"APPROCHING"}},
        {RPT_VEHICLES_BY_DAY, 1, sep12, {rBar + " 0:1 1:2"}, {"RECEIDING"}},
        {RPT_VEHICLES_BY_DAY, 2, {"2024-09-01", "2024-09-02", "2024-09-03"},
         {aBar + " 0:3 1:0 2:1", rBar + " 0:1 1:2 2:0"}, {"APPROCHING", "RECEIDING"}},
        {RPT_OVERSPEED_BY_DAY, 1, sep12, {rBar + " 0:1 1:2"}, {"RECEIDING"}},
        {RPT_SPEEDS_BY_HOUR, 0, {"2024-09-01 08:00", "2024-09-01 17:00"},
         {"APPROCHINGMIN line 0,128,0: 0:45 1:25", "APPROCHINGMAX line 128,128,0: 0:47 1:25",
          "APPROCHINGAVG line 0,128,128: 0:46 1:25"},
         aLegend},
        {RPT_SPEEDS_BY_HOUR, 1, {"2024-09-01 08:00", "2024-09-02 17:00"},
         {"RECEIDINGMIN line 0,0,255: 0:58 1:30", "RECEIDINGMAX line 0,255,255: 0:58 1:40",
          "RECEIDINGAVG line 255,0,255: 0:58 1:35"},
         rLegend},
        {RPT_SPEEDS_BY_HOUR, 2, hourSpeedsBoth,
         {"APPROCHINGMIN line 0,128,0: 0:45 1:25", "APPROCHINGMAX line 128,128,0: 0:47 1:25",
          "APPROCHINGAVG line 0,128,128: 0:46 1:25", "RECEIDINGMIN line 0,0,255: 0:58 2:30",
          "RECEIDINGMAX line 0,255,255: 0:58 2:40", "RECEIDINGAVG line 255,0,255: 0:58 2:35"},
         speedLegend},
        {RPT_SPEEDS_BY_DAY, 0, {"2024-09-01"},
         {"APPROCHINGMIN line 0,128,0: 0:25", "APPROCHINGMAX line 128,128,0: 0:47",
          "APPROCHINGAVG line 0,128,128: 0:39"},
         aLegend},
        {RPT_SPEEDS_BY_DAY, 1, sep12,
         {"RECEIDINGMIN line 0,0,255: 0:58 1:30", "RECEIDINGMAX line 0,255,255: 0:58 1:40",
          "RECEIDINGAVG line 255,0,255: 0:58 1:35"},
         rLegend},
        {RPT_SPEEDS_BY_DAY, 2, sep12,
         {"APPROCHINGMIN line 0,128,0: 0:25", "APPROCHINGMAX line 128,128,0: 0:47",
          "APPROCHINGAVG line 0,128,128: 0:39", "RECEIDINGMIN line 0,0,255: 0:58 1:30",
          "RECEIDINGMAX line 0,255,255: 0:58 1:40", "RECEIDINGAVG line 255,0,255: 0:58 1:35"},
         speedLegend},
        {RPT_SPEED_PERCENTILES, 0, {}, {"APPROCHING line 0,128,0:" + pct}, {"APPROCHING"}},
        {RPT_SPEED_PERCENTILES, 1, {}, {"RECEIDING line 0,0,255:" + pct}, {"RECEIDING"}},
        {RPT_SPEED_PERCENTILES, 2, {}, {"APPROCHING line 0,128,0:" + pct}, {"APPROCHING"}},
    };
    for (const ChartCase& c : cases) {
        SCOPED_TRACE("report " + std::to_string(c.report) + ", direction " + std::to_string(c.dir));
        // The report name "R" becomes the first title line checked at the end of the loop.
        const ReportChartModel chart = BuildReportChart(request(c.report, c.dir), dataFor(c.report, c.dir), texts("R"));
        EXPECT_EQ(chart.Categories, c.categories);
        // Each category carries its time, written as the category: the view places it by time.
        ASSERT_EQ(chart.CategoryTimes.size(), chart.Categories.size());
        // Each category text must be what CategoryTimeLabel writes for its time, so the view can
        // place categories by time and still show the same text.
        for (std::size_t i = 0; i < chart.Categories.size(); ++i)
            EXPECT_EQ(CategoryTimeLabel(chart.CategoryKind, chart.CategoryTimes[i]), chart.Categories[i]);
        // Indexed by the report value, so this table assumes the report constants run 0 to 6 in
        // the order of the cases in AxesOfEachReport.
        const CategoryTime kinds[] = {CategoryTime::HourOfDay, CategoryTime::HourOfDay, CategoryTime::Day,
                                      CategoryTime::Day, CategoryTime::DayHour, CategoryTime::Day,
                                      CategoryTime::None};
        EXPECT_EQ(chart.CategoryKind, kinds[c.report]);
        EXPECT_EQ(describe(chart), c.series);
        EXPECT_EQ(chart.Legend(), c.legend);
        // For every non-percentile point, X is a category index, so its label is that category's
        // text.
        for (const ChartSeries& s : chart.Series)
            for (const ChartPoint& p : s.Points) {
                if (c.report != RPT_SPEED_PERCENTILES) {
                    EXPECT_EQ(PointLabel(chart, p), chart.Categories.at(std::size_t(p.X))) << s.Name;
                }
            }
        // Three title lines: the report name, "from - to" of the request, and "device - location".
        EXPECT_EQ(chart.Title, (std::vector<std::string>{"R", "2024-09-01 - 2024-09-30",
                                                         "North Road - Main St. & 3rd <Ave>"}));
    }
}

TEST(BuildReportChartTest, AxesOfEachReport)
{
    // Distinct label texts so that each axis title shows which text it was taken from.
    ReportChartTexts t = texts("R");
    t.LabelCount = "count";
    t.LabelHours = "hours";
    t.LabelDays = "days";
    t.LabelSpeed = "speed";
    t.LabelVehPercent = "percent";
    const struct {
        int report;
        const char* left;
        const char* bottom;
        // Counts step by 50 and speeds by 10 on the left axis.
        double leftIncrement;
    } cases[] = {
        {RPT_VEHICLES_BY_HOUR, "count", "hours", 50}, {RPT_OVERSPEED_BY_HOUR, "count", "hours", 50},
        {RPT_VEHICLES_BY_DAY, "count", "days", 50},   {RPT_OVERSPEED_BY_DAY, "count", "days", 50},
        {RPT_SPEEDS_BY_HOUR, "speed", "hours", 10},   {RPT_SPEEDS_BY_DAY, "speed", "days", 10},
        {RPT_SPEED_PERCENTILES, "speed", "percent", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const ReportChartModel chart = BuildReportChart(request(c.report, 0), dataFor(c.report, 0), t);
        EXPECT_EQ(chart.LeftAxis.Title, c.left);
        EXPECT_EQ(chart.BottomAxis.Title, c.bottom);
        EXPECT_EQ(chart.LeftAxis.Increment, c.leftIncrement);
        // Only the percentile chart fixes its bottom axis (0 to 100, step 5, grid every 10),
        // labels it by value and shows a marker. The others let the axis follow the categories, as
        // text.
        const bool percentiles = c.report == RPT_SPEED_PERCENTILES;
        EXPECT_EQ(chart.BottomAxis.Automatic, !percentiles);
        EXPECT_EQ(chart.BottomAxis.LabelStyle, percentiles ? AxisLabelStyle::Value : AxisLabelStyle::Text);
        EXPECT_EQ(chart.BottomAxis.GridVisible, percentiles);
        EXPECT_EQ(chart.Marker.Active, percentiles);
        if (percentiles) {
            EXPECT_EQ(chart.BottomAxis.Minimum, 0);
            EXPECT_EQ(chart.BottomAxis.Maximum, 100);
            EXPECT_EQ(chart.BottomAxis.Increment, 5);
            EXPECT_EQ(chart.BottomAxis.GridDrawEvery, 10);
        }
    }
}

TEST(BuildReportChartTest, PercentileMarkerTellsTheSpeedOfThe86thPoint)
{
    // Row 85 is percent 85; its speed becomes 71 here, against the 62 of the fixture curve, so the
    // marker text must come from this row.
    ReportDataSet data = dataFor(RPT_SPEED_PERCENTILES, REPORT_DIR_RECEDING);
    data.Percentiles[85].VALSPEED = 71;
    const ReportChartModel chart =
        BuildReportChart(request(RPT_SPEED_PERCENTILES, REPORT_DIR_RECEDING), data, texts("R"));
    EXPECT_TRUE(chart.Marker.Active);
    EXPECT_EQ(chart.Marker.Value, 85);
    EXPECT_EQ(chart.Marker.Text, "71");
    EXPECT_EQ(PointLabel(chart, chart.Series.at(0).Points.at(85)), "85");

    // A curve without an 86th point: the marker stands, with nothing to tell.
    data.Percentiles.resize(85);
    const ReportChartModel shortCurve =
        BuildReportChart(request(RPT_SPEED_PERCENTILES, REPORT_DIR_RECEDING), data, texts("R"));
    EXPECT_TRUE(shortCurve.Marker.Active);
    EXPECT_EQ(shortCurve.Marker.Text, "");
}

TEST(BuildReportChartTest, WithoutRowsTheChartKeepsTitlesAndAxesAndHasNoSeries)
{
    // Default-constructed, with no rows and Active left at its default.
    ReportDataSet closed; // the percentile report with 100 readings or fewer
    closed.ReportType = RPT_SPEED_PERCENTILES;
    // Rows cleared: the period had no readings.
    ReportDataSet empty = dataFor(RPT_VEHICLES_BY_DAY, 2); // a period without readings
    empty.DayCounts.clear();
    // Rows of the hourly report, while the request below asks for days, so the day row list stays
    // empty.
    ReportDataSet stale = dataFor(RPT_VEHICLES_BY_HOUR, 2); // rows of another report
    const struct {
        int report;
        const ReportDataSet* data;
    } cases[] = {{RPT_SPEED_PERCENTILES, &closed}, {RPT_VEHICLES_BY_DAY, &empty}, {RPT_VEHICLES_BY_DAY, &stale}};
    for (const auto& c : cases) {
        ReportChartRequest r = request(c.report, 2);
        // An empty name and location still leave the separator, giving the third title line " - ".
        r.DeviceName.clear(); // an empty sign list
        r.DeviceLocation.clear();
        const ReportChartModel chart = BuildReportChart(r, *c.data, texts("Report"));
        EXPECT_TRUE(chart.Series.empty());
        EXPECT_TRUE(chart.Categories.empty());
        EXPECT_FALSE(chart.Marker.Active);
        EXPECT_EQ(chart.Title, (std::vector<std::string>{"Report", "2024-09-01 - 2024-09-30", " - "}));
        // With no rows, the bottom axis stays automatic for every report but the percentile one,
        // as it does with rows.
        EXPECT_EQ(chart.BottomAxis.Automatic, c.report != RPT_SPEED_PERCENTILES);
    }
}

TEST(BuildReportChartTest, SeriesTitlesShowInTheLegendWhenNotBlank)
{
    ReportChartTexts t = texts("R");
    // Receding is left at its default text, and SpeedMax is blank.
    t.Approaching = "Approaching";
    t.SpeedMin = "min";
    t.SpeedMax = "";
    t.SpeedAvg = "avg";
    const ReportChartModel speeds = BuildReportChart(request(RPT_SPEEDS_BY_DAY, 2), dataFor(RPT_SPEEDS_BY_DAY, 2), t);
    // Series order is approaching min, max, avg, then receding min, max, avg. Series 4 is receding
    // max: an empty direction text, a space, and an empty max text give " ". The legend falls back
    // to RECEIDINGMAX for that blank title, yet keeps "Approaching " and " min", which are not
    // blank.
    EXPECT_EQ(speeds.Series.at(4).Title, " ");
    EXPECT_EQ(speeds.Legend(), (std::vector<std::string>{"Approaching min", "Approaching ", "Approaching avg",
                                                         " min", "RECEIDINGMAX", " avg"}));
}

TEST(ReportChoiceRulesTest, DirectionLetterAndPercentileClickRule)
{
    const struct {
        int report, dir;
        char letter;
        int dirAfterChoice;
    } cases[] = {
        {RPT_VEHICLES_BY_HOUR, 0, 'A', 0},  {RPT_VEHICLES_BY_HOUR, 1, 'R', 1},  {RPT_VEHICLES_BY_HOUR, 2, 'B', 2},
        {RPT_SPEEDS_BY_DAY, 2, 'B', 2},     {RPT_SPEED_PERCENTILES, 0, 'A', 0}, {RPT_SPEED_PERCENTILES, 1, 'R', 1},
        {RPT_SPEED_PERCENTILES, 2, 'A', 0},
    };
    // Direction letters are A, R or B. The percentile report has no both-directions curve, so
    // direction 2 gives 'A' and reverts to index 0 once the report is chosen.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.report) + "/" + std::to_string(c.dir));
        EXPECT_EQ(ReportDirectionLetter(c.report, c.dir), c.letter);
        EXPECT_EQ(DirectionAfterReportChoice(c.report, c.dir), c.dirAfterChoice);
    }
}

TEST(ReportChoiceRulesTest, RawDataCaption)
{
    // Name, " - ", from, the given joining word, to. An empty name still leaves the leading " - ".
    EXPECT_EQ(RawDataCaption("North Road", kSep1, {2024, 9, 30}, "to"), "North Road - 2024-09-01 to 2024-09-30");
    EXPECT_EQ(RawDataCaption("", kSep1, {2024, 9, 30}, "à"), " - 2024-09-01 à 2024-09-30");
}

TEST(ChartLayoutRulesTest, CategoryLabelsThinOutWhenTheyDoNotFit)
{
    const struct {
        std::size_t count;
        double length, extent;
        int step;
    } cases[] = {
        {24, 1000, 16, 1}, {62, 1000, 16, 1}, {63, 1000, 16, 2}, {365, 1000, 16, 6},
        {8760, 1000, 16, 142}, {0, 1000, 16, 1}, {10, 0, 16, 1}, {10, 5, 16, 10},
    };
    // Labels with an extent of 16 fit 62 times into 1000 (992), so 63 labels need step 2. The
    // other expected steps match ceil(count / 62): 365 gives 6 and 8760 gives 142. A length of 0
    // gives step 1, while a length of 5, shorter than one label, gives the whole count of 10.
    for (const auto& c : cases)
        EXPECT_EQ(CategoryLabelStep(c.count, c.length, c.extent), c.step) << c.count << " in " << c.length;
}

TEST(ChartLayoutRulesTest, ValueAxisStepsAreMultiplesOfTheIncrementThatFit)
{
    const struct {
        double largest, increment, length, extent;
        ValueAxisScale scale;
    } cases[] = {
        {3, 50, 400, 16, {50, 50}},        {120, 50, 400, 16, {150, 50}},   {5000, 50, 400, 16, {5000, 500}},
        {0, 10, 400, 16, {10, 10}},        {86, 10, 300, 16, {100, 20}},    {86, 10, 0, 16, {90, 10}},
        // A short axis: 0 and one step, however large the step must be.
        {86, 10, 64, 16, {100, 100}},      {180, 50, 70, 16, {250, 250}},   {1e6, 50, 64, 16, {1e6, 1e6}},
    };
    // Each scale pairs an axis maximum with a step that is a multiple of the increment. The
    // maximum is the first multiple of the step at or above the largest value: 120 with step 50
    // gives 150, and 0 still gives one step. A zero length gives the increment itself as step, so
    // 86 becomes 90 by 10.
    for (const auto& c : cases)
        EXPECT_EQ(ValueAxisScaleFor(c.largest, c.increment, c.length, c.extent), c.scale) << c.largest;
}

// An axis too short for two labels has no scale, rather than a step as large as the numbers go.
TEST(ChartLayoutRulesTest, AnAxisTooShortForTwoLabelsHasNoScale)
{
    // With an extent of 16, the tests put the boundary between 63, which has no scale, and 64,
    // which keeps one, for every largest value and even for negative lengths.
    for (const double length : {63.0, 20.0, 1.0, -40.0})
        for (const double largest : {0.0, 86.0, 180.0, 1e6}) {
            EXPECT_EQ(ValueAxisScaleFor(largest, 50, length, 16), std::nullopt) << largest << " on " << length;
        }
}

// Label steps of a time axis: the shortest whole unit whose labels stand at least their extent apart.
TEST(TimeAxisRulesTest, LabelStepIsTheShortestWholeUnitThatFits)
{
    // Hours of a 30-day month. On 1100 pixels a 30-pixel label needs 30 * 720 / 1100, about 19.6
    // hours, so the step is a whole day, 24. On 3000 it needs 7.2 hours and gets 12. On 300 it
    // needs 72 and gets a week, 168. A year on 300 needs about 878 hours and gets six weeks, 1008.
    const double month = 30 * 24;
    const struct {
        double span, length, hourExtent, dayExtent;
        int shortest, step;
    } cases[] = {
        {24, 1000, 30, 30, 1, 1},        // a day of hours: every hour
        {24, 500, 30, 30, 1, 2},         {24, 200, 30, 30, 1, 6},
        {month, 1100, 30, 30, 1, 24},    // a month on screen: a label a day
        {month, 700, 30, 30, 1, 48},     {month, 300, 30, 30, 1, 168},
        {month, 3000, 30, 30, 1, 12},    {month, 1100, 90, 30, 1, 24}, // hour labels longer than dates
        {month, 6000, 30, 30, 24, 24},   // a daily chart never steps by hours
        {366 * 24, 300, 30, 30, 24, 1008}, {3 * 366 * 24, 300, 30, 30, 24, 2688}, // whole weeks beyond one
        {month, 0, 30, 30, 1, 1},        {0, 1000, 30, 30, 24, 24},   // nothing known of the axis
    };
    for (const auto& c : cases) {
        // The hour extent applies to steps under a day and the day extent from 24 on. A zero
        // length or span returns the shortest step allowed.
        const int step = TimeLabelStepHours(c.span, c.length, c.hourExtent, c.dayExtent, c.shortest);
        EXPECT_EQ(step, c.step) << c.span << " h on " << c.length;
        if (c.length > 0 && c.span > 0) {
            // The chosen step must leave each label at least its extent of pixels from the next.
            EXPECT_GE(step * c.length / c.span, step >= 24 ? c.dayExtent : c.hourExtent);
        }
    }
}

TEST(TimeAxisRulesTest, LabelTimesStartOnADayBoundary)
{
    const auto texts = [](const std::vector<DateTime>& times) {
        std::vector<std::string> out;
        for (const DateTime& t : times)
            out.push_back(t.toString().substr(0, 16));
        return out;
    };
    const DateTime from{2024, 3, 9, 22, 30}, to{2024, 3, 10, 9, 0};
    // From 22:30 with step 3 the first label is midnight, and the last is 09:00, because the end
    // time counts.
    EXPECT_EQ(texts(TimeLabelTimes(from, to, 3)),
              (std::vector<std::string>{"2024-03-10 00:00", "2024-03-10 03:00", "2024-03-10 06:00", "2024-03-10 09:00"}));
    // The night the clocks go forward elsewhere: every hour is there, once.
    EXPECT_EQ(TimeLabelTimes(from, to, 1).size(), 11u);
    EXPECT_EQ(texts(TimeLabelTimes({2024, 8, 31, 12}, {2024, 9, 5, 12}, 48)),
              (std::vector<std::string>{"2024-09-01 00:00", "2024-09-03 00:00", "2024-09-05 00:00"}));
    EXPECT_EQ(texts(TimeLabelTimes({2024, 9, 1}, {2024, 9, 30}, 168)),
              (std::vector<std::string>{"2024-09-01 00:00", "2024-09-08 00:00", "2024-09-15 00:00",
                                        "2024-09-22 00:00", "2024-09-29 00:00"}));
    // Starting any amount after midnight skips that midnight, so the only label up to 23:00 with
    // step 12 is noon. An end before the start yields none.
    EXPECT_EQ(texts(TimeLabelTimes({2024, 9, 1, 0, 0, 0, 1}, {2024, 9, 1, 23}, 12)),
              (std::vector<std::string>{"2024-09-01 12:00"}));
    EXPECT_TRUE(TimeLabelTimes({2024, 9, 2}, {2024, 9, 1}, 1).empty());
    // Axis positions count calendar hours: no zone, no daylight saving.
    EXPECT_EQ(TimeAxisHours({2024, 3, 10, 3}) - TimeAxisHours({2024, 3, 10, 1}), 2);
    EXPECT_EQ(TimeOfAxisHours(TimeAxisHours({2024, 11, 3, 1, 0, 30})), (DateTime{2024, 11, 3, 1, 0, 30}));
}

// The form of time labels: the longest whose texts fit beside the axis, whatever the step.
TEST(TimeAxisRulesTest, LabelFormIsTheLongestThatHasRoom)
{
    // Lengths in the order the cases imply: date with hour 130, date 80, month-day 42, hour 45.
    // MonthDayOrHour needs 45, the longer of its two texts, so it fits at 45 but not at 44.
    const TimeLabelLengths lengths{130, 80, 42, 45};
    ASSERT_EQ(TimeLabelForms(CategoryTime::DayHour), (std::vector<TimeLabelForm>{TimeLabelForm::DateAndHour,
                                                                                TimeLabelForm::DateOrHour,
                                                                                TimeLabelForm::MonthDayOrHour}));
    const struct {
        CategoryTime kind;
        double room;
        TimeLabelForm form;
    } cases[] = {
        {CategoryTime::DayHour, 400, TimeLabelForm::DateAndHour},  {CategoryTime::DayHour, 130, TimeLabelForm::DateAndHour},
        {CategoryTime::DayHour, 129, TimeLabelForm::DateOrHour},   {CategoryTime::DayHour, 80, TimeLabelForm::DateOrHour},
        {CategoryTime::DayHour, 79, TimeLabelForm::MonthDayOrHour}, {CategoryTime::DayHour, 45, TimeLabelForm::MonthDayOrHour},
        {CategoryTime::DayHour, 44, TimeLabelForm::None},          {CategoryTime::Day, 80, TimeLabelForm::Date},
        {CategoryTime::Day, 79, TimeLabelForm::MonthDay},          {CategoryTime::Day, 41, TimeLabelForm::None},
        {CategoryTime::HourOfDay, 45, TimeLabelForm::Hour},
        {CategoryTime::HourOfDay, 44, TimeLabelForm::None},        {CategoryTime::None, 400, TimeLabelForm::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        // Daily charts never step by less than a day, so their shortest step is 24.
        const int shortest = c.kind == CategoryTime::Day ? 24 : 1;
        const TimeAxisLabelling labelling = ChooseTimeLabels(24 * 7, 1000, 30, c.room, TimeLabelForms(c.kind), lengths, shortest);
        EXPECT_EQ(labelling.Form, c.form);
        // The room beside the axis picks only the form; the step comes from the span, the length
        // and the hour extent alone.
        EXPECT_EQ(labelling.StepHours, TimeLabelStepHours(24 * 7, 1000, 30, 30, shortest));
    }
    // Labels a day or more apart stand at midnights: the date alone, when it has room.
    const TimeAxisLabelling days = ChooseTimeLabels(24 * 30, 500, 30, 400, TimeLabelForms(CategoryTime::DayHour), lengths);
    EXPECT_EQ(days, (TimeAxisLabelling{48, TimeLabelForm::DateOrHour}));
    EXPECT_EQ(ChooseTimeLabels(24 * 30, 500, 30, 50, TimeLabelForms(CategoryTime::DayHour), lengths).Form,
              TimeLabelForm::MonthDayOrHour);
}

// Each form tells the day and hour of a label: the date once a day and the hours between, read after
// the date before them, name the hours of one day apart.
TEST(TimeAxisRulesTest, LabelTextsOfEachForm)
{
    const DateTime t{2024, 11, 5, 6};
    // The "or" forms print the date at midnight and the hour at any other time; the other forms
    // ignore the time of day or the date.
    EXPECT_EQ(TimeLabelText(TimeLabelForm::DateAndHour, t), "2024-11-05 06:00");
    EXPECT_EQ(TimeLabelText(TimeLabelForm::DateOrHour, t), "06:00");
    EXPECT_EQ(TimeLabelText(TimeLabelForm::DateOrHour, t.dateOnly()), "2024-11-05");
    EXPECT_EQ(TimeLabelText(TimeLabelForm::MonthDayOrHour, t), "06:00");
    EXPECT_EQ(TimeLabelText(TimeLabelForm::MonthDayOrHour, t.dateOnly()), "11-05");
    EXPECT_EQ(TimeLabelText(TimeLabelForm::Date, t), "2024-11-05");
    EXPECT_EQ(TimeLabelText(TimeLabelForm::MonthDay, t), "11-05");
    EXPECT_EQ(TimeLabelText(TimeLabelForm::Hour, t), "06:00");
    EXPECT_EQ(TimeLabelText(TimeLabelForm::None, t), "");
    std::vector<std::string> day;
    // A day of hourly labels opens with its date and continues with hours, so all 24 texts differ.
    for (const DateTime& hour : TimeLabelTimes({2024, 11, 5}, {2024, 11, 5, 23}, 1))
        day.push_back(TimeLabelText(TimeLabelForm::DateOrHour, hour));
    ASSERT_EQ(day.size(), 24u);
    EXPECT_EQ(day.front(), "2024-11-05");
    EXPECT_EQ(day.at(1), "01:00");
    EXPECT_EQ(day.back(), "23:00");
    EXPECT_EQ(std::set<std::string>(day.begin(), day.end()).size(), 24u);
}

ReportChartModel speedChart(int report, int dir, const DateTime& from, const DateTime& to,
                            const std::vector<DateTime>& times)
{
    // Each time gives one row per direction with min 30, max 60 and avg 45. The period passed in
    // is independent of these times, so readings can fall outside it.
    ReportDataSet data;
    data.ReportType = report;
    data.Active = true;
    for (const DateTime& t : times)
        for (const char* letter : {"A", "R"}) {
            // Hourly rows split the time into its date and its hour; daily rows keep the time
            // whole.
            if (report == RPT_SPEEDS_BY_HOUR)
                data.HourSpeeds.push_back({t.dateOnly(), t.hour, 30, 60, 45, letter});
            else
                data.DaySpeeds.push_back({t, 30, 60, 45, letter});
        }
    return BuildReportChart({report, dir, from, to, "North Road", ""}, data, texts("Speeds"));
}

// Days and hours both inclusive: from 6 to 22 gives 17 hours a day.
std::vector<DateTime> everyHour(const DateTime& first, const DateTime& last, int from = 0, int to = 23)
{
    std::vector<DateTime> hours;
    for (DateTime day = first; day <= last; day = day.addDays(1))
        for (int h = from; h <= to; ++h)
            hours.push_back({day.year, day.month, day.day, h});
    return hours;
}

// Every date from first to last, both included.
std::vector<DateTime> everyDay(const DateTime& first, const DateTime& last)
{
    std::vector<DateTime> days;
    for (DateTime day = first; day <= last; day = day.addDays(1))
        days.push_back(day);
    return days;
}

template <class T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The time axis covers the period of the title, from its first day to its last, wherever the readings
// fall; the hours of a day cover that day.
TEST(BuildReportChartTest, TheTimeAxisCoversThePeriodOfTheTitle)
{
    using Days = std::pair<DateTime, DateTime>;
    // TimeAxisDays gives the first and last day of the axis: the whole requested year, even when
    // readings fall only in March and November.
    const DateTime jan1{2024, 1, 1}, dec31{2024, 12, 31};
    const std::vector<DateTime> marchAndNovember =
        joined(everyDay({2024, 3, 1}, {2024, 3, 31}), everyDay({2024, 11, 1}, {2024, 11, 30}));
    EXPECT_EQ(TimeAxisDays(speedChart(RPT_SPEEDS_BY_DAY, REPORT_DIR_BOTH, jan1, dec31, marchAndNovember)),
              Days(jan1, dec31));
    EXPECT_EQ(TimeAxisDays(speedChart(RPT_SPEEDS_BY_HOUR, REPORT_DIR_APPROACHING, jan1, dec31,
                                      {{2024, 3, 5, 7}, {2024, 11, 20, 18}})),
              Days(jan1, dec31));
    ReportChartRequest year{RPT_VEHICLES_BY_DAY, REPORT_DIR_BOTH, jan1, dec31, "North Road", ""};
    EXPECT_EQ(TimeAxisDays(BuildReportChart(year, dataFor(RPT_VEHICLES_BY_DAY, REPORT_DIR_BOTH), texts("Counts"))),
              Days(jan1, dec31));
    // Readings outside the period (rows of another) widen it; a period backwards is none.
    EXPECT_EQ(TimeAxisDays(speedChart(RPT_SPEEDS_BY_DAY, REPORT_DIR_BOTH, {2024, 9, 2}, {2024, 9, 2}, {kSep1, kSep3})),
              Days(kSep1, kSep3));
    // A backwards period, Sep 30 to Sep 1, adds nothing, so the axis spans only the one reading
    // day, Sep 2.
    EXPECT_EQ(TimeAxisDays(speedChart(RPT_SPEEDS_BY_DAY, REPORT_DIR_BOTH, {2024, 9, 30}, kSep1, {kSep2})),
              Days(kSep2, kSep2));
    // The hours of any day.
    EXPECT_EQ(TimeAxisDays(BuildReportChart(request(RPT_VEHICLES_BY_HOUR, REPORT_DIR_BOTH),
                                            dataFor(RPT_VEHICLES_BY_HOUR, REPORT_DIR_BOTH), texts("Counts"))),
              Days(DateTime{1970, 1, 1}, DateTime{1970, 1, 1}));
}

// A line breaks where an hour (hourly charts) or a day (daily charts) has no reading, and only there.
TEST(BuildReportChartTest, LinesBreakWhereAnHourOrDayHasNoReading)
{
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    // Sep 9 2024 to Sep 15 2024. Leaving out Thursday Sep 12 splits the week into 72 hours before
    // it and 72 after, or three days and three days.
    const DateTime mon{2024, 9, 9}, sun{2024, 9, 15};
    const std::vector<DateTime> weekButThursday =
        joined(everyHour(mon, {2024, 9, 11}), everyHour({2024, 9, 13}, sun));
    const std::vector<DateTime> daysButThursday = joined(everyDay(mon, {2024, 9, 11}), everyDay({2024, 9, 13}, sun));
    const std::vector<DateTime> marchAndNovember =
        joined(everyDay({2024, 3, 1}, {2024, 3, 31}), everyDay({2024, 11, 1}, {2024, 11, 30}));
    // Each case holds its chart built up front and the runs every one of its series must have, as
    // half-open point index ranges.
    const struct {
        const char* name;
        ReportChartModel chart;
        Runs runs; // of each series
    } cases[] = {
        {"hours of a week but a day", speedChart(RPT_SPEEDS_BY_HOUR, REPORT_DIR_BOTH, mon, sun, weekButThursday),
         {{0, 72}, {72, 144}}},
        {"days of a week but one", speedChart(RPT_SPEEDS_BY_DAY, REPORT_DIR_BOTH, mon, sun, daysButThursday),
         {{0, 3}, {3, 6}}},
        {"days of two months of a year",
         speedChart(RPT_SPEEDS_BY_DAY, REPORT_DIR_APPROACHING, {2024, 1, 1}, {2024, 12, 31}, marchAndNovember),
         {{0, 31}, {31, 61}}},
        {"nights without readings", speedChart(RPT_SPEEDS_BY_HOUR, REPORT_DIR_RECEDING, mon, {2024, 9, 10}, everyHour(mon, {2024, 9, 10}, 6, 22)),
         {{0, 17}, {17, 34}}},
        {"one hour", speedChart(RPT_SPEEDS_BY_HOUR, REPORT_DIR_BOTH, mon, mon, {{2024, 9, 9, 7}}), {{0, 1}}},
        {"an hour apart, over midnight",
         speedChart(RPT_SPEEDS_BY_HOUR, REPORT_DIR_BOTH, mon, {2024, 9, 10}, {{2024, 9, 9, 23}, {2024, 9, 10, 0}}),
         {{0, 2}}},
        {"the percentile curve", BuildReportChart(request(RPT_SPEED_PERCENTILES, REPORT_DIR_APPROACHING),
                                                  dataFor(RPT_SPEED_PERCENTILES, REPORT_DIR_APPROACHING), texts("P")),
         {{0, 101}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.chart.Series.empty());
        for (const ChartSeries& series : c.chart.Series)
            EXPECT_EQ(LineRuns(c.chart, series), c.runs) << series.Name;
        EXPECT_EQ(LineRunsOfEachSeries(c.chart), std::vector<LineRunList>(c.chart.Series.size(), c.runs));
    }
    // Bars have no runs.
    const ReportChartModel bars = BuildReportChart(request(RPT_VEHICLES_BY_DAY, REPORT_DIR_BOTH),
                                                   dataFor(RPT_VEHICLES_BY_DAY, REPORT_DIR_BOTH), texts("B"));
    // Both bar series, one per direction, get an empty run list.
    EXPECT_EQ(LineRunsOfEachSeries(bars), std::vector<LineRunList>(2));

    // Both directions share their categories: each line breaks where its own direction has no reading.
    ReportDataSet data = dataFor(RPT_SPEEDS_BY_DAY, REPORT_DIR_BOTH); // Sep 1: both; Sep 2: receding only
    // Adds an approaching Sep 3, so the three day categories are shared by both directions.
    data.DaySpeeds.push_back({kSep3, 20, 30, 25, "A"});
    const ReportChartModel both = BuildReportChart(request(RPT_SPEEDS_BY_DAY, REPORT_DIR_BOTH), data, texts("S"));
    // Runs index the series' own points, not categories. Approaching has points for Sep 1 and Sep
    // 3 only, so the missing Sep 2 splits them into two runs of one point each. Receding has Sep 1
    // and Sep 2 next to each other, one run of two.
    EXPECT_EQ(LineRuns(both, both.Series.at(0)), (Runs{{0, 1}, {1, 2}})); // approaching: Sep 1, Sep 3
    EXPECT_EQ(LineRuns(both, both.Series.at(3)), (Runs{{0, 2}}));         // receding: Sep 1, Sep 2
    // A series with no points has no runs.
    EXPECT_EQ(LineRuns(both, ChartSeries{}), Runs{});
}

} // namespace

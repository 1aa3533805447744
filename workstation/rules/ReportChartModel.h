#pragma once
// The report chart as plain data: title lines, the two axes, the series with their points, the
// vertical marker of the percentile chart and the legend, built from the rows of one report query.
// A chart view draws it; nothing here depends on a chart component.

#include "common/DateTime.h"
#include "workstation/rules/Colour.h"
#include "workstation/rules/TimeAxisRules.h"
#include "workstation/store/RadarReports.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velomet {

enum class ChartSeriesKind { Bar, Line };

struct ChartPoint {
    double X = 0; // category index, or for the percentile chart the point's index in its series
    double Y = 0;
    std::string Label; // its own text; empty for a point of a category, whose label is the category's (PointLabel)
    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

struct ChartSeries {
    std::string Name;  // the component name: APPROCHING, RECEIDINGMAX, ...
    std::string Title; // shown in the legend when it holds a non-blank character
    ChartSeriesKind Kind = ChartSeriesKind::Bar;
    velomet::Colour Colour;
    std::vector<ChartPoint> Points; // ascending X; bars of several series stand side by side
};

// Left axis: minimum 0, maximum following the largest plotted value.
struct ChartLeftAxis {
    std::string Title;
    double Increment = 100; // smallest step between two labels
};

enum class AxisLabelStyle {
    Text,  // the categories' texts
    Value, // the axis values
};

struct ChartBottomAxis {
    std::string Title;
    bool Automatic = true; // range from the data; otherwise Minimum..Maximum
    double Minimum = 0;
    double Maximum = 100;
    AxisLabelStyle LabelStyle = AxisLabelStyle::Text;
    double Increment = 10; // step between value labels
    bool GridVisible = false;
    int GridDrawEvery = 1; // one grid line at every Nth label
};

// Vertical line at a bottom-axis value with an annotation at the lower right.
struct ChartMarker {
    bool Active = false;
    double Value = 0;
    std::string Text = "Value";
};

// What the categories of a text-labelled axis stand for: times of the hourly, daily and
// date-and-hour charts, which the view places by time.
enum class CategoryTime {
    None,      // plain texts, one after another
    HourOfDay, // "hh:00"
    Day,       // "yyyy-mm-dd"
    DayHour,   // "yyyy-mm-dd hh:00"
};

struct ReportChartModel {
    std::vector<std::string> Title; // one entry a line, plain text
    ChartLeftAxis LeftAxis;
    ChartBottomAxis BottomAxis;
    std::vector<std::string> Categories; // bottom labels of a text-labelled axis, in order
    CategoryTime CategoryKind = CategoryTime::None;
    // With a CategoryKind other than None: the wall-clock time of each category (for hours of a
    // day, those hours of 1970-01-01), as logged, without a zone.
    std::vector<DateTime> CategoryTimes;
    // With the kinds Day and DayHour: the first and last day of the chart's period (the title's), which
    // the time axis covers whether readings fall on them or not.
    DateTime PeriodFirst;
    DateTime PeriodLast;
    std::vector<ChartSeries> Series;     // creation order: legend order, drawing order
    ChartMarker Marker;

    // One legend entry per series: its title when it holds a non-blank character, else its name.
    std::vector<std::string> Legend() const;
};

// The texts a report chart takes from the window's translation table, in the active language.
struct ReportChartTexts {
    std::string ReportName; // the report list's item text: the first title line
    std::string LabelCount;
    std::string LabelHours;
    std::string LabelDays;
    std::string LabelSpeed;
    std::string LabelVehPercent;
    std::string Approaching;
    std::string Receding;
    // Second part of the titles of the MIN, MAX and AVG series.
    std::string SpeedMin;
    std::string SpeedMax;
    std::string SpeedAvg;
};

// What "Show" charts: the report, the direction index of the direction choice, the period's days
// and the selected sign's name and location (empty without a sign).
struct ReportChartRequest {
    int ReportType = RPT_VEHICLES_BY_HOUR;
    int Direction = REPORT_DIR_APPROACHING;
    DateTime From;
    DateTime To;
    std::string DeviceName;
    std::string DeviceLocation;
};

// The chart of one report: the report's axes, the series of its builder over the rows of data
// (none when the data set holds no row), and the three title lines: the report name, the period
// "yyyy-mm-dd - yyyy-mm-dd" and "name - location". With both directions the daily and speed charts
// share one category list, the union of both directions' labels in order; a count missing in one
// direction is 0, a speed missing there has no point.
ReportChartModel BuildReportChart(const ReportChartRequest& request, const ReportDataSet& data,
                                  const ReportChartTexts& texts);

// The direction letter handed to the working table: 'A' approaching, 'R' receding, 'B' both, except
// that the percentile report loads the approaching readings for both.
char ReportDirectionLetter(int reportType, int direction);

// The direction index after the report choice changed: the percentile report turns Both into
// Approaching; anything else keeps the direction.
int DirectionAfterReportChoice(int reportType, int direction);

// The raw-data caption after "Show": name + " - " + from + " " + toWord + " " + to, dates "yyyy-mm-dd".
std::string RawDataCaption(const std::string& deviceName, const DateTime& from, const DateTime& to,
                           const std::string& toWord);

// A point's text label: its own, or the label of its category.
const std::string& PointLabel(const ReportChartModel& chart, const ChartPoint& point);

// The label of a time of a time-category axis, written like the categories of that kind.
std::string CategoryTimeLabel(CategoryTime kind, const DateTime& t);

// The first and last day a time axis covers: the chart's period, widened to every category's day (for
// the hours of a day, the day of those hours). Without categories, the period alone.
std::pair<DateTime, DateTime> TimeAxisDays(const ReportChartModel& chart);

// The unbroken runs of a line series, as [begin, end) ranges of its points: a run ends where the next
// point is more than one hour (categories of hours) or one day (categories of days) later, so that a
// line never crosses an hour or day without a reading. Plain categories make one run.
using LineRunList = std::vector<std::pair<std::size_t, std::size_t>>;
LineRunList LineRuns(const ReportChartModel& chart, const ChartSeries& series);
// LineRuns of each series of the chart, in its order; none for a bar series.
std::vector<LineRunList> LineRunsOfEachSeries(const ReportChartModel& chart);

// The label forms a time axis of that kind may take, longest first: a time axis of dates and hours
// shows the date once a day and the hours between when the whole date and hour has no room, and the
// month and day for the date when the whole date has none (the year is in the title); dates alone
// shorten the same way.
std::vector<TimeLabelForm> TimeLabelForms(CategoryTime kind);

// Layout rules of the chart view.

// Show every step-th category label so that `count` labels, each taking `labelExtent` along an
// axis of `axisLength`, do not overlap; 1 when all fit (or nothing is known of the axis).
int CategoryLabelStep(std::size_t count, double axisLength, double labelExtent);

struct ValueAxisScale {
    double Maximum = 0;
    double Step = 0;
    friend bool operator==(const ValueAxisScale&, const ValueAxisScale&) = default;
};

// The scale of an axis from 0 that must show `largest`: a step that is the increment times 1, 2, 5,
// 10, 20, 50, ... , the smallest whose labels (each `labelExtent` long, with room between them) fit
// in `axisLength`, and the maximum rounded up to a whole step (one step for an empty chart). With
// nothing known of the axis (a length of 0), the increment. A step of at least `largest` shows the fewest labels
// (0 and one step): when even those two do not fit, the axis is too short to show the scale and the
// scale is nullopt.
std::optional<ValueAxisScale> ValueAxisScaleFor(double largest, double increment, double axisLength,
                                                double labelExtent);

} // namespace velomet

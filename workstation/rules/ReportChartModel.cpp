/*
 * Builds the report chart model from query rows and answers what the chart drawing asks of it.
 * BuildReportChart sets titles and axes by report type and, only when the data set is active, of
 * the requested type and not empty, passes the rows to one builder. Builders add series per
 * direction and, through a shared Categories index, append each new time's label and time to the
 * chart in first-seen order, so a point's X is its category index. PointLabel, TimeAxisDays and
 * LineRuns read that model back; the rest size axis labels and map direction choices to letters.
 */
#include "workstation/rules/ReportChartModel.h"

#include "workstation/rules/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>

namespace velomet {

namespace {

// Series names per direction; speed series append their type's name to these.
constexpr const char* ApproachingName = "APPROCHING";
constexpr const char* RecedingName = "RECEIDING";

// One speed type of the speed charts: the suffix of its series' names, the second part of their
// titles, their colours, and the field of a speed row that holds it.
struct SpeedType {
    const char* Name;
    // Pointers to members let one table pick a text field and a row field for each speed type.
    std::string ReportChartTexts::*Title;
    DirectionColours Colours;
    int HourSpeedRow::*ByHour;
    int DaySpeedRow::*ByDay;
};

// In series order.
constexpr SpeedType kSpeedTypes[] = {
    {"MIN", &ReportChartTexts::SpeedMin, palette::kSpeedMinLine, &HourSpeedRow::SPEED_MIN, &DaySpeedRow::SPEED_MIN},
    {"MAX", &ReportChartTexts::SpeedMax, palette::kSpeedMaxLine, &HourSpeedRow::SPEED_MAX, &DaySpeedRow::SPEED_MAX},
    {"AVG", &ReportChartTexts::SpeedAvg, palette::kSpeedAvgLine, &HourSpeedRow::SPEED_AVG, &DaySpeedRow::SPEED_AVG},
};

int speedOf(const HourSpeedRow& row, const SpeedType& type) { return row.*type.ByHour; }
int speedOf(const DaySpeedRow& row, const SpeedType& type) { return row.*type.ByDay; }

std::string hourLabel(int hour) { return TimeLabelText(TimeLabelForm::Hour, DateTime{1970, 1, 1, hour}); }

// The directions whose series a builder creates, approaching first.
std::vector<char> seriesDirections(int direction)
{
    // Any direction other than receding adds approaching and any other than approaching adds
    // receding, so both, or an unknown value, gives both series.
    std::vector<char> letters;
    if (direction != REPORT_DIR_RECEDING)
        letters.push_back('A');
    if (direction != REPORT_DIR_APPROACHING)
        letters.push_back('R');
    return letters;
}

// A direction field matches only when it holds exactly that one character.
bool isLetter(const std::string& text, char letter) { return text.size() == 1 && text[0] == letter; }

// The category list shared by the series of one chart: in order of first appearance, one a time, each
// with its label.
class Categories {
public:
    Categories(ReportChartModel& chart, CategoryTime kind) : chart_(chart), kind_(kind) {}

    std::size_t indexOf(const DateTime& time)
    {
        // Keyed by time in milliseconds: a new time takes the next index and appends its label and
        // time; a repeated time returns its first index.
        const auto [it, added] = index_.try_emplace(time.toMsecs(), chart_.Categories.size());
        if (added) {
            chart_.Categories.push_back(CategoryTimeLabel(kind_, time));
            chart_.CategoryTimes.push_back(time);
        }
        return it->second;
    }

private:
    ReportChartModel& chart_;
    CategoryTime kind_;
    std::unordered_map<std::int64_t, std::size_t> index_;
};

// An empty series of direction `letter`, named, titled and coloured for that direction.
ChartSeries directionSeries(char letter, const ReportChartTexts& texts, ChartSeriesKind kind,
                            const DirectionColours& colours)
{
    // Any letter other than 'A' is treated as receding.
    const bool approaching = letter == 'A';
    ChartSeries s;
    s.Name = approaching ? ApproachingName : RecedingName;
    s.Title = approaching ? texts.Approaching : texts.Receding;
    s.Kind = kind;
    s.Colour = approaching ? colours.Approaching : colours.Receding;
    return s;
}

ChartSeries countSeries(char letter, const ReportChartTexts& texts)
{
    return directionSeries(letter, texts, ChartSeriesKind::Bar, palette::kCountBars);
}

void BuildHourlyCountChart(ReportChartModel& chart, int direction, const std::vector<HourCountRow>& rows,
                           const ReportChartTexts& texts)
{
    chart.CategoryKind = CategoryTime::HourOfDay;
    // Always 24 categories, so hours without rows still appear.
    for (int h = 0; h < 24; ++h) {
        chart.Categories.push_back(hourLabel(h));
        chart.CategoryTimes.push_back(DateTime{1970, 1, 1, h});
    }
    for (char letter : seriesDirections(direction)) {
        ChartSeries s = countSeries(letter, texts);
        for (int h = 0; h < 24; ++h) {
            // The first row of that hour and direction wins; an hour without one counts 0.
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const HourCountRow& r) {
                return r.rHour == h && isLetter(r.DIRECTION, letter);
            });
            s.Points.push_back({double(h), row == rows.end() ? 0.0 : double(row->rCount), {}});
        }
        chart.Series.push_back(std::move(s));
    }
}

void BuildDailyCountChart(ReportChartModel& chart, int direction, const std::vector<DayCountRow>& rows,
                          const ReportChartTexts& texts)
{
    const std::vector<char> letters = seriesDirections(direction);
    chart.CategoryKind = CategoryTime::Day;
    Categories categories(chart, CategoryTime::Day);
    // Counts by series and category; a category without a row of a direction counts 0 there.
    std::vector<std::vector<double>> counts(letters.size());
    for (const DayCountRow& row : rows)
        for (std::size_t i = 0; i < letters.size(); ++i)
            if (isLetter(row.DIRECTION, letters[i])) {
                // Only days met in rows of a created direction become categories, each reduced to
                // its date.
                const std::size_t c = categories.indexOf(row.rDate.dateOnly());
                // A series' counts grow as categories appear and repeated days add up; the resize
                // below pads with 0 the days first met in the other direction.
                counts[i].resize(std::max(counts[i].size(), c + 1));
                counts[i][c] += double(row.rCount);
            }
    for (std::size_t i = 0; i < letters.size(); ++i) {
        ChartSeries s = countSeries(letters[i], texts);
        counts[i].resize(chart.Categories.size());
        for (std::size_t c = 0; c < chart.Categories.size(); ++c)
            s.Points.push_back({double(c), counts[i][c], {}});
        chart.Series.push_back(std::move(s));
    }
}

// Three line series per created direction, MIN, MAX, AVG; one point per row at its label's category.
template <class Row, class TimeOf>
void BuildSpeedChart(ReportChartModel& chart, int direction, const std::vector<Row>& rows,
                     const ReportChartTexts& texts, CategoryTime kind, TimeOf timeOf)
{
    // Series go letter by letter, three types each, so series i * 3 + t is direction i, type t;
    // this indexing holds only while the chart has no earlier series, as in BuildReportChart.
    const std::vector<char> letters = seriesDirections(direction);
    for (char letter : letters)
        for (const SpeedType& type : kSpeedTypes) {
            ChartSeries s = directionSeries(letter, texts, ChartSeriesKind::Line, type.Colours);
            s.Name += type.Name;
            s.Title += " " + texts.*type.Title;
            chart.Series.push_back(std::move(s));
        }
    chart.CategoryKind = kind;
    Categories categories(chart, kind);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const auto count = static_cast<std::size_t>(
            std::count_if(rows.begin(), rows.end(), [&](const Row& row) { return isLetter(row.DIRECTION, letters[i]); }));
        for (std::size_t t = 0; t < std::size(kSpeedTypes); ++t)
            chart.Series[i * std::size(kSpeedTypes) + t].Points.reserve(count);
    }
    for (const Row& row : rows)
        for (std::size_t i = 0; i < letters.size(); ++i)
            if (isLetter(row.DIRECTION, letters[i])) {
                // X is the row's category index; rows of one time share it across directions.
                const double x = double(categories.indexOf(timeOf(row)));
                for (std::size_t t = 0; t < std::size(kSpeedTypes); ++t)
                    chart.Series[i * std::size(kSpeedTypes) + t].Points.push_back(
                        {x, double(speedOf(row, kSpeedTypes[t])), {}});
            }
}

void BuildPercentileChart(ReportChartModel& chart, int direction, const std::vector<PercentileRow>& rows,
                          const ReportChartTexts& texts)
{
    // One curve only: any direction other than receding shows approaching.
    const char letter = direction == REPORT_DIR_RECEDING ? 'R' : 'A';
    ChartSeries s = directionSeries(letter, texts, ChartSeriesKind::Line, palette::kPercentileLine);
    for (const PercentileRow& row : rows)
        if (isLetter(row.VALDIR, letter))
            s.Points.push_back({double(s.Points.size()), double(row.VALSPEED), row.VALPCT});
    chart.Marker.Active = true;
    // Point 85 is the curve's 86th point; with Y 47.6 there the marker reads 48.
    chart.Marker.Value = 85;
    // A curve without an 86th point has no speed to tell.
    chart.Marker.Text = s.Points.size() > 85 ? std::to_string(std::lround(s.Points[85].Y)) : std::string();
    chart.Series.push_back(std::move(s));
}

bool hasNonBlank(const std::string& text)
{
    // Any byte above space counts, so the bytes of non-ASCII UTF-8 text count too.
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c > ' '; });
}

} // namespace

std::vector<std::string> ReportChartModel::Legend() const
{
    std::vector<std::string> entries;
    for (const ChartSeries& s : Series)
        entries.push_back(hasNonBlank(s.Title) ? s.Title : s.Name);
    return entries;
}

ReportChartModel BuildReportChart(const ReportChartRequest& request, const ReportDataSet& data,
                                  const ReportChartTexts& texts)
{
    ReportChartModel chart;
    chart.Title.push_back(texts.ReportName);
    // Kept for report types the switch does not know, which get no axis titles and no series.
    chart.LeftAxis.Increment = 50;
    const auto axes = [&chart](const std::string& left, const std::string& bottom, double leftIncrement) {
        chart.LeftAxis.Title = left;
        chart.LeftAxis.Increment = leftIncrement;
        chart.BottomAxis.Title = bottom;
    };
    const int dir = request.Direction;
    // Otherwise the chart keeps its titles and axes but has no series or categories.
    const bool hasRows = data.Active && data.ReportType == request.ReportType && data.RecordCount() > 0;
    switch (request.ReportType) {
    case RPT_VEHICLES_BY_HOUR:
    case RPT_OVERSPEED_BY_HOUR:
        axes(texts.LabelCount, texts.LabelHours, 50);
        if (hasRows)
            BuildHourlyCountChart(chart, dir, data.HourCounts, texts);
        break;
    case RPT_VEHICLES_BY_DAY:
    case RPT_OVERSPEED_BY_DAY:
        axes(texts.LabelCount, texts.LabelDays, 50);
        if (hasRows)
            BuildDailyCountChart(chart, dir, data.DayCounts, texts);
        break;
    case RPT_SPEEDS_BY_HOUR:
        axes(texts.LabelSpeed, texts.LabelHours, 10);
        if (hasRows)
            BuildSpeedChart(chart, dir, data.HourSpeeds, texts, CategoryTime::DayHour, [](const HourSpeedRow& r) {
                DateTime t = r.rDate.dateOnly();
                t.hour = r.rHour;
                return t;
            });
        break;
    case RPT_SPEEDS_BY_DAY:
        axes(texts.LabelSpeed, texts.LabelDays, 10);
        if (hasRows)
            BuildSpeedChart(chart, dir, data.DaySpeeds, texts, CategoryTime::Day,
                            [](const DaySpeedRow& r) { return r.rDate.dateOnly(); });
        break;
    case RPT_SPEED_PERCENTILES:
        axes(texts.LabelSpeed, texts.LabelVehPercent, 10);
        // The percentile axis is fixed at 0 to 100 instead of following the data.
        chart.BottomAxis.Automatic = false;
        chart.BottomAxis.Minimum = 0;
        chart.BottomAxis.Maximum = 100;
        chart.BottomAxis.LabelStyle = AxisLabelStyle::Value;
        chart.BottomAxis.Increment = 5;
        chart.BottomAxis.GridVisible = true;
        chart.BottomAxis.GridDrawEvery = 10;
        if (hasRows)
            BuildPercentileChart(chart, dir, data.Percentiles, texts);
        break;
    default:
        break;
    }
    // The period dates feed TimeAxisDays; the title's period line comes before the device line.
    chart.PeriodFirst = request.From.dateOnly();
    chart.PeriodLast = request.To.dateOnly();
    chart.Title.push_back(request.From.dateText() + " - " + request.To.dateText());
    chart.Title.push_back(request.DeviceName + " - " + request.DeviceLocation);
    return chart;
}

const std::string& PointLabel(const ReportChartModel& chart, const ChartPoint& point)
{
    // A point's own label comes first; otherwise X, truncated, picks the category, and a negative,
    // NaN or out-of-range X gives back the empty own label. The reference points into the chart or
    // the point, so it lives only as long as they do.
    if (!point.Label.empty() || !(point.X >= 0) || point.X >= double(chart.Categories.size()))
        return point.Label;
    return chart.Categories[static_cast<std::size_t>(point.X)];
}

std::string CategoryTimeLabel(CategoryTime kind, const DateTime& t)
{
    const std::vector<TimeLabelForm> forms = TimeLabelForms(kind);
    // The first form names the category; a kind without forms gives an empty label.
    return forms.empty() ? std::string() : TimeLabelText(forms.front(), t);
}

std::vector<TimeLabelForm> TimeLabelForms(CategoryTime kind)
{
    switch (kind) {
    case CategoryTime::HourOfDay:
        return {TimeLabelForm::Hour};
    case CategoryTime::Day:
        return {TimeLabelForm::Date, TimeLabelForm::MonthDay};
    case CategoryTime::DayHour:
        return {TimeLabelForm::DateAndHour, TimeLabelForm::DateOrHour, TimeLabelForm::MonthDayOrHour};
    case CategoryTime::None:
        break;
    }
    return {};
}

std::pair<DateTime, DateTime> TimeAxisDays(const ReportChartModel& chart)
{
    // Hour-of-day charts and reversed periods ignore the requested period. Example: period days 3
    // to 5 with categories on days 2 and 4 gives days 2 to 5.
    const bool period = chart.CategoryKind != CategoryTime::HourOfDay && chart.PeriodFirst <= chart.PeriodLast;
    std::optional<DateTime> first, last;
    if (period) {
        first = chart.PeriodFirst.dateOnly();
        last = chart.PeriodLast.dateOnly();
    }
    for (const DateTime& t : chart.CategoryTimes) {
        const DateTime day = t.dateOnly();
        first = first ? std::min(*first, day) : day;
        last = last ? std::max(*last, day) : day;
    }
    // With nothing to go by the period is returned, even when reversed.
    if (!first)
        return {chart.PeriodFirst.dateOnly(), chart.PeriodLast.dateOnly()};
    return {*first, *last};
}

namespace {

// The times of the categories of a chart that places its categories by time, in milliseconds; empty for
// plain categories.
std::vector<std::int64_t> categoryMsecs(const ReportChartModel& chart)
{
    std::vector<std::int64_t> times;
    // Times are used only when each category has one.
    if (chart.CategoryKind == CategoryTime::None || chart.CategoryTimes.size() != chart.Categories.size())
        return times;
    times.reserve(chart.CategoryTimes.size());
    for (const DateTime& t : chart.CategoryTimes)
        times.push_back(t.toMsecs());
    return times;
}

LineRunList lineRuns(const ReportChartModel& chart, const ChartSeries& series, const std::vector<std::int64_t>& times)
{
    LineRunList runs;
    const std::vector<ChartPoint>& points = series.Points;
    const bool byTime = chart.CategoryKind != CategoryTime::None && chart.CategoryTimes.size() == chart.Categories.size();
    // A point continues the run when its category lies at most one unit, a day or an hour, after
    // the previous one's: daily categories on days 1, 2 and 4 give runs [0, 2) and [2, 3). A point
    // without a category time breaks the run on both sides.
    const std::int64_t unit = (chart.CategoryKind == CategoryTime::Day ? 24 : 1) * MsecsPerHour;
    // The time of a point's category; nullopt for a point without one.
    const auto timeOf = [&](const ChartPoint& p) -> std::optional<std::int64_t> {
        if (!(p.X >= 0) || p.X >= double(times.size()))
            return std::nullopt;
        return times[static_cast<std::size_t>(p.X)];
    };
    const auto follows = [&](const ChartPoint& before, const ChartPoint& p) {
        if (!byTime)
            return true;
        const auto a = timeOf(before), b = timeOf(p);
        return a && b && *b - *a <= unit;
    };
    std::size_t begin = 0;
    // Running to points.size() closes the last run; an empty series gives no runs.
    for (std::size_t i = 1; i <= points.size(); ++i)
        if (i == points.size() || !follows(points[i - 1], points[i])) {
            runs.emplace_back(begin, i);
            begin = i;
        }
    return runs;
}

} // namespace

LineRunList LineRuns(const ReportChartModel& chart, const ChartSeries& series)
{
    return lineRuns(chart, series, categoryMsecs(chart));
}

std::vector<LineRunList> LineRunsOfEachSeries(const ReportChartModel& chart)
{
    // Category times are worked out once for all series.
    const std::vector<std::int64_t> times = categoryMsecs(chart);
    std::vector<LineRunList> runs;
    for (const ChartSeries& series : chart.Series)
        runs.push_back(series.Kind == ChartSeriesKind::Line ? lineRuns(chart, series, times) : LineRunList{});
    return runs;
}

char ReportDirectionLetter(int reportType, int direction)
{
    if (direction == REPORT_DIR_APPROACHING)
        return 'A';
    if (direction == REPORT_DIR_RECEDING)
        return 'R';
    // Both directions, or any other value, give 'B', except for percentiles, whose single curve
    // shows approaching.
    return reportType == RPT_SPEED_PERCENTILES ? 'A' : 'B';
}

int DirectionAfterReportChoice(int reportType, int direction)
{
    // A percentile report shows one direction, so both becomes approaching.
    return reportType == RPT_SPEED_PERCENTILES && direction == REPORT_DIR_BOTH ? REPORT_DIR_APPROACHING : direction;
}

std::string RawDataCaption(const std::string& deviceName, const DateTime& from, const DateTime& to,
                           const std::string& toWord)
{
    return deviceName + " - " + from.dateText() + " " + toWord + " " + to.dateText();
}

int CategoryLabelStep(std::size_t count, double axisLength, double labelExtent)
{
    if (count == 0 || !(axisLength > 0) || !(labelExtent > 0))
        return 1;
    // At least one label fits. Example: 30 categories on an axis of 300 with labels 40 long fit 7,
    // so every 5th label is shown.
    const double fitting = std::max(1.0, std::floor(axisLength / labelExtent));
    return std::max(1, static_cast<int>(std::ceil(double(count) / fitting)));
}

std::optional<ValueAxisScale> ValueAxisScaleFor(double largest, double increment, double axisLength,
                                                double labelExtent)
{
    if (!(increment > 0))
        increment = 1;
    const double top = std::max(0.0, largest);
    // A negative length has no scale; a zero or NaN length takes the first step unchecked.
    if (axisLength < 0)
        return std::nullopt;
    const bool unknown = !(axisLength > 0);
    static constexpr double factors[] = {1, 2, 5};
    // Steps go increment times 1, 2, 5, 10, 20, 50 and so on. Example: largest 230, increment 50,
    // axis 200, label 20: step 50 needs 5 steps and (5 + 1) * 40 = 240 > 200; step 100 needs 3 and
    // 4 * 40 = 160 fits, giving a top of 300.
    for (double decade = 1;; decade *= 10)
        for (double f : factors) {
            const double step = increment * f * decade;
            const double steps = std::max(1.0, std::ceil(top / step));
            // Each label needs its own extent and as much again between it and the next.
            if (unknown || (steps + 1) * labelExtent * 2 <= axisLength)
                return ValueAxisScale{steps * step, step};
            // Once a single step fails to fit, or the step overflows, larger steps cannot help.
            if (steps <= 1 || !std::isfinite(step))
                return std::nullopt; // 0 and one step are the fewest labels an axis shows
        }
}

} // namespace velomet

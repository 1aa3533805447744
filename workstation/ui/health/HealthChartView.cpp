/*
 * Draws a month of health samples on one time axis: battery voltage and temperature as point
 * series on their own value axes, and display brightness as bars on a level axis. SetSamples
 * builds all three point lists and stores the padded time span in FFirstMsecs and FLastMsecs, and
 * Clear resets it. fitTimeAxis turns that span into whole days and labelTimeAxis lays out category
 * labels from it. Changes of the axis range from zooming, panning or resizing relabel the axis
 * through rangeChanged, and FLabelling keeps labelTimeAxis from re-entering itself. Right drag
 * pans, the rubber band zooms, and a left double-click restores the whole span.
 */
#include "workstation/ui/health/HealthChartView.h"

#include "workstation/rules/HealthRules.h"
#include "workstation/rules/Palette.h"
#include "workstation/rules/TimeAxisRules.h"
#include "workstation/ui/QtColour.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace velomet {

namespace {

// Colours come from the shared palette, so the points, the bars and the axis label colours match.
constexpr QColor kVBattColour = ToQColor(palette::kHealthVBatt);
constexpr QColor kTempColour = ToQColor(palette::kHealthTemperature);
constexpr QColor kLdrColour = ToQColor(palette::kHealthBrightness);

// Half the width of one brightness bar: bars of 40 minutes leave a gap between hourly samples.
constexpr qreal kHalfBarMsecs = 20 * 60 * 1000;
// The level axis runs from 0 at the bottom of the plot to 16 at its top, so levels 1 to 4 take the
// lowest quarter.
constexpr qreal kLevelAxisTop = 16;

// Room between two time labels.
constexpr qreal kLabelGap = 16;
// One day of chart time: the range of the empty axis.
constexpr qint64 kMsecsPerDay = 24 * MsecsPerHour;

// Chart x values are milliseconds from DateTime's toMsecs, and timeOf rounds back to the nearest
// millisecond.
qreal chartTime(const DateTime& t) { return static_cast<qreal>(t.toMsecs()); }

DateTime timeOf(qreal msecs) { return DateTime::fromMsecs(static_cast<std::int64_t>(std::llround(msecs))); }

// A label time: the date for steps of a day or more, else month, day and time.
QString timeLabel(const DateTime& t, int stepHours)
{
    const std::string date = t.dateText();
    if (stepHours >= 24)
        return QString::fromStdString(date);
    // A step under a day gets month, day and time, for example "03-14 07:00", matching the "00-00
    // 00:00" width measured in labelTimeAxis.
    return QString::asprintf("%s %02d:%02d", date.substr(5).c_str(), t.hour, t.minute);
}

// Markers of 7 pixels with the border in the fill colour, with no point labels.
QScatterSeries* pointSeries(QScatterSeries::MarkerShape shape, const QColor& colour)
{
    auto* series = new QScatterSeries;
    series->setMarkerShape(shape);
    series->setMarkerSize(7);
    series->setColor(colour);
    series->setBorderColor(colour);
    series->setPointLabelsVisible(false);
    return series;
}

} // namespace

HealthChartView::HealthChartView(QWidget* parent) : QChartView(parent)
{
    setObjectName("Chart2");
    FChart = new QChart;
    FChart->setObjectName("Chart2Chart");
    FChart->legend()->setAlignment(Qt::AlignBottom);
    FChart->setMargins(QMargins(4, 4, 4, 4));
    setChart(FChart); // the view owns the chart
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::HorizontalRubberBand);

    // The brightness area is bounded by FLdrOutline alone: with no lower series, it fills down to
    // 0.
    FSeriesVBatt = pointSeries(QScatterSeries::MarkerShapeRotatedRectangle, kVBattColour);
    FSeriesTemp = pointSeries(QScatterSeries::MarkerShapeCircle, kTempColour);
    FLdrOutline = new QLineSeries;
    FSeriesLDR = new QAreaSeries(FLdrOutline);
    FLdrOutline->setParent(FSeriesLDR); // an area series does not own its lines
    FSeriesLDR->setColor(kLdrColour);
    FSeriesLDR->setBorderColor(kLdrColour);
    FSeriesLDR->setPen(Qt::NoPen);
    FSeriesLDR->setPointLabelsVisible(false);
    FChart->addSeries(FSeriesVBatt);
    FChart->addSeries(FSeriesTemp);
    FChart->addSeries(FSeriesLDR);

    // A category axis, so labels can be placed at chosen times; labels stand on their values
    // rather than between them.
    FAxisTime = new QCategoryAxis;
    FAxisTime->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    FAxisTime->setMinorTickCount(0);
    FChart->addAxis(FAxisTime, Qt::AlignBottom);

    FAxisVBatt = new QValueAxis;
    // Whole volts from 0 to 17, with a tick each volt until stepValueAxes widens the step.
    FAxisVBatt->setRange(0, 17);
    FAxisVBatt->setTickType(QValueAxis::TicksDynamic);
    FAxisVBatt->setTickAnchor(0);
    FAxisVBatt->setTickInterval(1);
    FAxisVBatt->setMinorTickCount(0);
    FAxisVBatt->setLabelFormat("%.0f");
    FChart->addAxis(FAxisVBatt, Qt::AlignLeft);

    FAxisLDR = new QCategoryAxis;
    // The level labels 1 to 4 stand at their own values on the 0 to 16 range, so the bars fill the
    // lowest quarter at most.
    FAxisLDR->setRange(0, kLevelAxisTop);
    FAxisLDR->setStartValue(0);
    for (int level = 1; level <= 4; ++level)
        FAxisLDR->append(QString::number(level), level);
    FAxisLDR->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    FAxisLDR->setGridLineVisible(false);
    FAxisLDR->setLabelsColor(kLdrColour.darker(130));
    FChart->addAxis(FAxisLDR, Qt::AlignRight);

    FAxisTemp = new QValueAxis;
    // −40 to 45 °C, ticks every 5 degrees from −40.
    FAxisTemp->setRange(-40, 45);
    FAxisTemp->setTickType(QValueAxis::TicksDynamic);
    FAxisTemp->setTickAnchor(-40);
    FAxisTemp->setTickInterval(5);
    FAxisTemp->setMinorTickCount(0);
    FAxisTemp->setLabelFormat("%.0f");
    FAxisTemp->setGridLineVisible(false);
    FAxisTemp->setLabelsColor(kTempColour);
    FChart->addAxis(FAxisTemp, Qt::AlignRight);

    // The series are added before this loop, so every series shares the time axis; each then gets
    // its own value axis below.
    for (QAbstractSeries* s : FChart->series())
        s->attachAxis(FAxisTime);
    FSeriesVBatt->attachAxis(FAxisVBatt);
    FSeriesTemp->attachAxis(FAxisTemp);
    FSeriesLDR->attachAxis(FAxisLDR);

    // Design texts, until the language handler sets those of the translation table.
    SetVBattAxisTitle("Battery Voltage (V)");
    SetBrightnessAxisTitle("Display Brightness");
    SetTemperatureAxisTitle(QString::fromUtf8("Temperature (°C)"));
    SetSeriesNames("V Batt", "Temp", "LDR");

    // FAxisTime is a QCategoryAxis, which derives from QValueAxis, so zoom and scroll changes of
    // the range reach labelTimeAxis.
    connect(FAxisTime, &QValueAxis::rangeChanged, this, &HealthChartView::labelTimeAxis);
    // With no samples yet, the axis spans one day with no labels.
    fitTimeAxis();
}

// The span is zeroed before fitTimeAxis, so the axis falls back to one unlabelled day.
void HealthChartView::Clear()
{
    FChart->setTitle(QString());
    FSeriesVBatt->clear();
    FSeriesTemp->clear();
    FLdrOutline->clear();
    FFirstMsecs = FLastMsecs = 0;
    FChart->zoomReset();
    fitTimeAxis();
}

// samples are read in index order, and each bar's width depends on its neighbours' times.
void HealthChartView::SetSamples(const std::vector<HealthRow>& samples)
{
    QList<QPointF> vbatt;
    QList<QPointF> temp;
    QList<QPointF> bars;
    vbatt.reserve(static_cast<qsizetype>(samples.size()));
    temp.reserve(static_cast<qsizetype>(samples.size()));
    // Four outline points per sample: one bar each.
    bars.reserve(static_cast<qsizetype>(samples.size() * 4));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const HealthRow& s = samples[i];
        const qreal x = chartTime(s.HEALTH_DATE);
        vbatt.append(QPointF(x, s.ADC_VBATT));
        temp.append(QPointF(x, s.ADC_TEMP));
        // A bar reaches at most halfway to its neighbours', so that samples close in time keep
        // bars of their own.
        const qreal left = i > 0 ? std::min(kHalfBarMsecs, (x - chartTime(samples[i - 1].HEALTH_DATE)) / 2) : kHalfBarMsecs;
        const qreal right =
            i + 1 < samples.size() ? std::min(kHalfBarMsecs, (chartTime(samples[i + 1].HEALTH_DATE) - x) / 2) : kHalfBarMsecs;
        const qreal level = health::BrightnessLevel(health::WholeNumber(s.ADC_LDR));
        // Bottom-left, top-left, top-right, bottom-right: the outline returns to 0 between bars,
        // so the area draws separate rectangles.
        bars.append(QPointF(x - left, 0));
        bars.append(QPointF(x - left, level));
        bars.append(QPointF(x + right, level));
        bars.append(QPointF(x + right, 0));
    }
    FSeriesVBatt->replace(vbatt);
    FSeriesTemp->replace(temp);
    FLdrOutline->replace(bars);
    if (samples.empty()) {
        FFirstMsecs = FLastMsecs = 0;
    } else {
        // The span is padded by half a bar so that the outer bars fit; fitTimeAxis removes this
        // padding again before rounding to days.
        FFirstMsecs = chartTime(samples.front().HEALTH_DATE) - kHalfBarMsecs;
        FLastMsecs = chartTime(samples.back().HEALTH_DATE) + kHalfBarMsecs;
    }
    // zoomReset comes before fitTimeAxis so that the fitted range is not taken from an earlier
    // zoom.
    FChart->zoomReset();
    fitTimeAxis();
}

// The whole days of the samples; without samples an axis without labels.
void HealthChartView::fitTimeAxis()
{
    // A single sample still gives a span of 40 minutes, so it is labelled. For example, samples
    // from the 3rd at 01:00 to the 5th at 23:00 give an axis from the 3rd at 00:00 to the 6th at
    // 00:00.
    if (FLastMsecs > FFirstMsecs) {
        const DateTime first = timeOf(FFirstMsecs + kHalfBarMsecs).dateOnly();
        const DateTime last = timeOf(FLastMsecs - kHalfBarMsecs).dateOnly().addDays(1);
        FAxisTime->setRange(chartTime(first), chartTime(last));
    } else {
        FAxisTime->setRange(0, static_cast<qreal>(kMsecsPerDay));
    }
    labelTimeAxis();
}

void HealthChartView::labelTimeAxis()
{
    // Removing and adding categories or setting the start value can change the range and emit
    // rangeChanged; this flag makes that nested call return.
    if (FLabelling)
        return;
    FLabelling = true;
    // Every earlier label is removed first, since labels from a wider or narrower range would not
    // fit this one.
    for (const QString& label : FAxisTime->categoriesLabels())
        FAxisTime->remove(label);
    const qreal min = FAxisTime->min();
    const qreal max = FAxisTime->max();
    FAxisTime->setStartValue(min);
    if (FLastMsecs > FFirstMsecs && max > min) {
        const QFontMetricsF metrics(FAxisTime->labelsFont());
        // The widest label of each kind plus the gap decides how many labels fit on the plot's
        // width.
        const qreal hourExtent = metrics.horizontalAdvance(QStringLiteral("00-00 00:00")) + kLabelGap;
        const qreal dayExtent = metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + kLabelGap;
        qreal length = FChart->plotArea().width();
        // Before the first layout the plot area has no width, so 80 % of the viewport stands in
        // for it.
        if (!(length > 0))
            length = viewport()->width() * 0.8;
        // The step is chosen from the visible span in hours, the room available and both label
        // widths; it then also selects the label format in timeLabel.
        const int step = TimeLabelStepHours((max - min) / MsecsPerHour, length, hourExtent, dayExtent);
        for (const DateTime& t : TimeLabelTimes(timeOf(min), timeOf(max), step))
            FAxisTime->append(timeLabel(t, step), chartTime(t));
    }
    FLabelling = false;
}

// The layout is activated first so that plotArea has the new size before ticks and labels are
// computed from it.
void HealthChartView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    if (FChart->layout())
        FChart->layout()->activate();
    stepValueAxes();
    labelTimeAxis();
}

// The ticks follow the plot's height and the time labels follow its width.
void HealthChartView::stepValueAxes()
{
    // The least step, among the design's and its multiples, whose labels each have a line and a half.
    const qreal room = FChart->plotArea().height();
    const auto step = [room](const QValueAxis& axis, std::initializer_list<qreal> steps) {
        const qreal line = QFontMetricsF(axis.labelsFont()).height() * 1.5;
        const qreal range = axis.max() - axis.min();
        for (const qreal s : steps)
            if ((std::floor(range / s) + 1) * line <= room)
                return s;
        // When no step fits, the largest one is used.
        return *std::prev(steps.end());
    };
    FAxisVBatt->setTickInterval(step(*FAxisVBatt, {1, 2, 5, 10}));
    FAxisTemp->setTickInterval(step(*FAxisTemp, {5, 10, 20, 40}));
}

void HealthChartView::SetTitle(const QString& title) { FChart->setTitle(title); }
QString HealthChartView::Title() const { return FChart->title(); }
void HealthChartView::SetVBattAxisTitle(const QString& title) { FAxisVBatt->setTitleText(title); }
void HealthChartView::SetBrightnessAxisTitle(const QString& title) { FAxisLDR->setTitleText(title); }
void HealthChartView::SetTemperatureAxisTitle(const QString& title) { FAxisTemp->setTitleText(title); }

void HealthChartView::SetSeriesNames(const QString& vbatt, const QString& temp, const QString& ldr)
{
    FSeriesVBatt->setName(vbatt);
    FSeriesTemp->setName(temp);
    FSeriesLDR->setName(ldr);
}

// Renders what the viewport shows, at its current zoom, into target.
void HealthChartView::paint(QPainter& painter, const QRectF& target)
{
    render(&painter, target, viewport()->rect());
}

// Right drag pans the time axis; the rubber band (left drag) zooms it.
void HealthChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        FPanning = true;
        FPanFrom = event->position();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void HealthChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (FPanning) {
        const qreal dx = event->position().x() - FPanFrom.x();
        FPanFrom = event->position();
        // The chart is scrolled by the negative of the pointer's movement, so the plot follows the
        // pointer; the new range relabels the axis through rangeChanged.
        FChart->scroll(-dx, 0);
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void HealthChartView::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the right button ends panning; other releases pass on to the rubber band.
    if (event->button() == Qt::RightButton) {
        FPanning = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void HealthChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Undoes every zoom and pan and fits the axis to the whole days of the samples again.
        FChart->zoomReset();
        fitTimeAxis();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}

} // namespace velomet

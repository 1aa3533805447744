#include "workstation/ui/report/ChartView.h"

#include "common/QtText.h"
#include "widgets/DesignPixels.h"
#include "workstation/rules/Palette.h"
#include "workstation/rules/PlotColumns.h"
#include "workstation/rules/TimeAxisRules.h"
#include "workstation/ui/QtColour.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QPaintEngine>
#include <QPixmap>
#include <QPolygonF>
#include <QPen>
#include <QScreen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace velomet {

namespace {

constexpr double ScreenDpi = 96;
// Room Qt's axis keeps between its line and its labels, and the margins of a label's text item.
constexpr double AxisLabelPadding = 4;
constexpr double LabelTextMargins = 8;
constexpr QColor Background = ToQColor(palette::kChartBackground);
constexpr QColor MarkerColour = ToQColor(palette::kChartMarker);
constexpr QColor MarkerBoxColour = ToQColor(palette::kChartMarkerBox);
constexpr QColor GridColour = ToQColor(palette::kChartGrid);
// Behind the series, above the plot area's background; the series; above the series.
constexpr qreal BehindSeriesZ = 2;
constexpr qreal SeriesZ = 50;
constexpr qreal AboveSeriesZ = 100;
// A line point is marked when its series has no line to draw, or when its points stand at least
// this far apart, so that few values stay visible and many do not clutter.
constexpr qreal PointMarkSize = 7;
constexpr qreal MarkedPointSpacing = 3 * PointMarkSize;
constexpr qreal LineWidth = 2;
// The column width, in layout pixels, of a vector device: a quarter of the line.
constexpr double VectorColumnWidth = LineWidth / 4;

// Chart texts are read as markup: every text of ours is plain.
QString plain(const std::string& s) { return qs(s).toHtmlEscaped(); }

QFont boldFont(QFont f, qreal growBy = 0)
{
    f.setBold(true);
    if (growBy > 0)
        f.setPointSizeF(f.pointSizeF() + growBy);
    return f;
}

// Where the categories of a text-labelled axis stand: one after another, or for times one unit (an
// hour, or a day for dates) per hour or day from the midnight of the axis's first day, so that the
// axis shows time evenly over its whole days and its labels can fall on day boundaries.
struct CategoryPlaces {
    std::vector<double> positions;
    bool byTime = false;
    double unitHours = 1;
    double originHours = 0; // axis position 0, in TimeAxisHours
    double endPosition = 0; // the position of the midnight after the axis's last day
};

CategoryPlaces categoryPlaces(const ReportChartModel& m)
{
    CategoryPlaces places;
    const std::size_t n = m.Categories.size();
    places.byTime = m.CategoryKind != CategoryTime::None && n > 0 && m.CategoryTimes.size() == n;
    if (!places.byTime) {
        for (std::size_t i = 0; i < n; ++i)
            places.positions.push_back(static_cast<double>(i));
        return places;
    }
    places.unitHours = m.CategoryKind == CategoryTime::Day ? 24 : 1;
    const auto [first, last] = TimeAxisDays(m);
    places.originHours = TimeAxisHours(first);
    places.endPosition = (TimeAxisHours(last.addDays(1)) - places.originHours) / places.unitHours;
    for (const DateTime& t : m.CategoryTimes)
        places.positions.push_back(std::round((TimeAxisHours(t) - places.originHours) / places.unitHours));
    return places;
}

// Room the footer line takes under the chart: none when it is not shown.
int footerHeight(const QFont& font, bool shown)
{
    return shown ? static_cast<int>(std::ceil(QFontMetricsF(font).height())) + 6 : 0;
}

// The chart's frame: font, white background without shadow or animation, margins and title lines.
// The page has margins of its own, so a chart laid out for a page reaches the edges of the area it
// is given; on screen it keeps a little space.
void setUpChart(QChart& chart, const ReportChartModel& m, const QFont& font, int footerRoom, bool page)
{
    chart.setFont(font);
    chart.setBackgroundRoundness(0);
    chart.setBackgroundBrush(Background);
    chart.setDropShadowEnabled(false);
    chart.setAnimationOptions(QChart::NoAnimation);
    if (page) {
        chart.setMargins(QMargins(0, 0, 0, footerRoom));
        chart.layout()->setContentsMargins(0, 0, 0, 0);
    } else {
        chart.setMargins(QMargins(8, 4, 12, 4 + footerRoom));
    }
    chart.setTitleFont(boldFont(font, 2));
    QStringList titleLines;
    for (const std::string& line : m.Title)
        titleLines << plain(line);
    chart.setTitle(titleLines.join(QStringLiteral("<br>")));
}

// Left axis: from 0; maximum and step decided once the plot's height is known.
QValueAxis* addLeftAxis(QChart& chart, const ReportChartModel& m, const QFont& labelFont, const QFont& titleFont)
{
    auto* left = new QValueAxis;
    left->setLabelFormat(QStringLiteral("%.0f"));
    left->setTickType(QValueAxis::TicksDynamic);
    left->setTickAnchor(0);
    left->setTitleText(plain(m.LeftAxis.Title));
    left->setTitleFont(titleFont);
    left->setLabelsFont(labelFont);
    left->setMinorTickCount(0);
    chart.addAxis(left, Qt::AlignLeft);
    return left;
}

// The bottom axis as built: text labels at the categories (a QCategoryAxis) or the axis values, and
// its range.
struct BottomAxis {
    QValueAxis* axis = nullptr;
    bool textLabels = false;
    const CategoryPlaces* placesOf = nullptr;
    double minimum = 0;
    double maximum = 0;

    const CategoryPlaces& places() const { return *placesOf; }
};

BottomAxis addBottomAxis(QChart& chart, const ReportChartModel& m, const CategoryPlaces& places, double largestX,
                         const QFont& labelFont, const QFont& titleFont)
{
    BottomAxis bottom;
    bottom.textLabels = m.BottomAxis.LabelStyle == AxisLabelStyle::Text;
    bottom.axis = bottom.textLabels ? new QCategoryAxis : new QValueAxis;
    QValueAxis* axis = bottom.axis;
    axis->setLabelsAngle(-90);
    axis->setTitleText(plain(m.BottomAxis.Title));
    axis->setTitleFont(titleFont);
    axis->setLabelsFont(labelFont);
    axis->setGridLineVisible(false);
    axis->setMinorTickCount(0);
    bottom.minimum = m.BottomAxis.Minimum;
    bottom.maximum = m.BottomAxis.Maximum;
    bottom.placesOf = &places;
    const std::vector<double>& positions = places.positions;
    if (bottom.textLabels) {
        bottom.minimum = -0.5;
        bottom.maximum = 0.5;
        if (places.byTime) {
            // The whole days of the axis, each hour or day a slot.
            bottom.maximum = places.endPosition - 0.5;
        } else if (!positions.empty()) {
            const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
            bottom.minimum = *low - 0.5;
            bottom.maximum = *high + 0.5;
        }
    } else if (m.BottomAxis.Automatic) {
        bottom.minimum = 0;
        bottom.maximum = std::max(0.0, largestX);
    }
    axis->setRange(bottom.minimum, bottom.maximum);
    if (!bottom.textLabels) {
        axis->setLabelFormat(QStringLiteral("%.0f"));
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(bottom.minimum);
        axis->setTickInterval(m.BottomAxis.Increment > 0 ? m.BottomAxis.Increment : 10);
    }
    chart.addAxis(axis, Qt::AlignBottom);
    return bottom;
}

QPen linePen(const QColor& colour)
{
    QPen pen(colour, LineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The series in the chart: empty, for the legend's entries and the axes only; the view draws the points.
void addSeries(QChart& chart, const ReportChartModel& m, QValueAxis* left, const BottomAxis& bottom)
{
    QBarSeries* bars = nullptr;
    std::vector<QAbstractSeries*> added;
    for (const ChartSeries& series : m.Series) {
        const QColor colour = ToQColor(series.Colour);
        if (series.Kind == ChartSeriesKind::Bar) {
            if (!bars) {
                bars = new QBarSeries;
                chart.addSeries(bars);
                added.push_back(bars);
            }
            auto* set = new QBarSet(qs(series.Name));
            set->setColor(colour);
            set->setBorderColor(colour.darker(130));
            bars->append(set);
        } else {
            auto* line = new QLineSeries;
            line->setName(qs(series.Name));
            line->setPen(linePen(colour));
            chart.addSeries(line);
            added.push_back(line);
        }
    }
    for (QAbstractSeries* series : added) {
        series->attachAxis(bottom.axis);
        series->attachAxis(left);
    }
    bottom.axis->setRange(bottom.minimum, bottom.maximum);
}

// Legend: one entry per series, in creation order.
void setUpLegend(QChart& chart, const ReportChartModel& m, const QFont& labelFont)
{
    QLegend* legend = chart.legend();
    legend->setVisible(!m.Series.empty());
    legend->setAlignment(Qt::AlignTop);
    legend->setFont(labelFont);
    const std::vector<std::string> entries = m.Legend();
    const QList<QLegendMarker*> markers = legend->markers();
    for (qsizetype i = 0; i < markers.size() && i < static_cast<qsizetype>(entries.size()); ++i)
        markers[i]->setLabel(plain(entries[static_cast<std::size_t>(i)]));
}

// The room beside the bottom axis's line for its labels' texts: from the plot's bottom to the chart's
// contents, less the axis's padding.
double bottomLabelRoom(QChart& chart)
{
    qreal left = 0, top = 0, right = 0, bottom = 0;
    chart.layout()->getContentsMargins(&left, &top, &right, &bottom);
    const double contentsBottom = chart.size().height() - bottom - chart.margins().bottom();
    return contentsBottom - chart.plotArea().bottom() - AxisLabelPadding;
}

void relayout(QChart& chart)
{
    chart.layout()->invalidate();
    chart.layout()->activate();
}

// Labels of a time axis at whole steps of time from a day boundary, wherever the data has them or
// not, in the longest form whose texts have room beside the axis; none when no form has. Qt lists
// each label text once, so a text shown again (an hour of another day) carries its time in a comment.
void labelTimeAxis(QChart& chart, const ReportChartModel& m, const BottomAxis& bottom, const QFont& labelFont,
                   double labelSpacing)
{
    auto* axis = static_cast<QCategoryAxis*>(bottom.axis);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(bottom.minimum);
    const CategoryPlaces& places = bottom.places();
    const auto hoursAt = [&](double position) { return places.originHours + position * places.unitHours; };
    const std::vector<TimeLabelForm> forms = TimeLabelForms(m.CategoryKind);
    const QFontMetricsF metrics(labelFont);
    const auto length = [&](const char* text) { return metrics.horizontalAdvance(QLatin1String(text)) + LabelTextMargins; };
    const TimeLabelLengths lengths{length("0000-00-00 00:00"), length("0000-00-00"), length("00-00"), length("00:00")};
    const double span = (bottom.maximum - bottom.minimum) * places.unitHours;
    // The labelling for a room, of the forms from the firstForm-th on.
    const auto choose = [&](double room, std::size_t firstForm) {
        const std::vector<TimeLabelForm> tried(forms.begin() + static_cast<std::ptrdiff_t>(std::min(firstForm, forms.size())),
                                               forms.end());
        return ChooseTimeLabels(span, chart.plotArea().width(), labelSpacing, room, tried, lengths,
                                static_cast<int>(places.unitHours));
    };
    const auto label = [&](const TimeAxisLabelling& labelling) {
        for (const QString& text : axis->categoriesLabels())
            axis->remove(text);
        if (labelling.Form != TimeLabelForm::None)
            for (const DateTime& t : TimeLabelTimes(TimeOfAxisHours(hoursAt(bottom.minimum)),
                                                    TimeOfAxisHours(hoursAt(bottom.maximum)), labelling.StepHours)) {
                QString text = plain(TimeLabelText(labelling.Form, t));
                if (axis->categoriesLabels().contains(text))
                    text += QStringLiteral("<!--%1-->").arg(qs(t.toString()));
                axis->append(text, (TimeAxisHours(t) - places.originHours) / places.unitHours);
            }
        relayout(chart);
    };
    // Laid out first in the longest form, the axis takes the room its labels want, or when Qt cuts them
    // all the room the chart gives it: then the form that room holds. Should Qt still cut a text, the
    // next form.
    TimeAxisLabelling labelling = choose(std::numeric_limits<double>::infinity(), 0);
    label(labelling);
    while (labelling.Form != TimeLabelForm::None && axis->labelsTruncated()) {
        const auto cut = static_cast<std::size_t>(std::find(forms.begin(), forms.end(), labelling.Form) - forms.begin());
        const double room = bottomLabelRoom(chart);
        TimeAxisLabelling next = choose(room, cut);
        if (next.Form == labelling.Form)
            next = choose(room, cut + 1);
        labelling = next;
        label(labelling);
    }
}

// Axis scales once the plot area is known: the bottom labels, then the left axis's maximum and step.
// Returns the step between two shown labels of a value-labelled bottom axis or of plain categories,
// or nullopt when the plot is too small to show a scale.
std::optional<int> scaleAxes(QChart& chart, const ReportChartModel& m, QValueAxis* left, const BottomAxis& bottom,
                             double largest, const QFont& labelFont)
{
    const QFontMetricsF metrics(labelFont);
    // Qt cuts a label that is wider than its share of the axis; a text item adds margins around the
    // text, so a turned label takes its line height and those margins along the axis.
    const double labelSpacing = metrics.height() + LabelTextMargins + 2 * AxisLabelPadding;
    if (chart.plotArea().width() < labelSpacing || !(chart.plotArea().height() > 0))
        return std::nullopt;
    const CategoryPlaces& places = bottom.places();
    int labelStep = 1;
    if (bottom.textLabels && places.byTime) {
        labelTimeAxis(chart, m, bottom, labelFont, labelSpacing);
    } else if (bottom.textLabels) {
        auto* categories = static_cast<QCategoryAxis*>(bottom.axis);
        categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        categories->setStartValue(bottom.minimum);
        labelStep = CategoryLabelStep(m.Categories.size() + 1, chart.plotArea().width(), labelSpacing);
        for (std::size_t i = 0; i < m.Categories.size(); i += static_cast<std::size_t>(labelStep))
            categories->append(plain(m.Categories[i]), static_cast<qreal>(i));
        relayout(chart);
    } else {
        const double interval = bottom.axis->tickInterval();
        const auto labels = static_cast<std::size_t>(std::floor((bottom.maximum - bottom.minimum) / interval)) + 1;
        labelStep = CategoryLabelStep(labels, chart.plotArea().width(), labelSpacing);
        bottom.axis->setTickInterval(interval * labelStep);
    }
    const std::optional<ValueAxisScale> scale =
        ValueAxisScaleFor(largest, m.LeftAxis.Increment, chart.plotArea().height(), metrics.height());
    if (!scale || !(chart.plotArea().height() > 0))
        return std::nullopt;
    left->setRange(0, scale->Maximum);
    left->setTickInterval(scale->Step);
    return labelStep;
}

// The laid-out plot area and where a bottom-axis value stands across it.
struct Plot {
    QRectF area;
    double minimum = 0;
    double maximum = 0;

    double xOf(double value) const { return area.left() + (value - minimum) / (maximum - minimum) * area.width(); }
};

// A model series placed on the bottom axis, whatever the chart's size: each point's axis position and value
// (packed, to be read at each size) and, for a line, its runs.
struct PlacedSeries {
    const ChartSeries* model = nullptr;
    std::vector<PlotPoint> points;
    LineRunList runs;
};

// A mark of a point, drawn once into a small image at the device's scale and stamped at each point.
QImage markStamp(const QColor& colour, double scale)
{
    const int side = static_cast<int>(std::ceil((PointMarkSize + 1) * scale)) + 2;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, scale));
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(side / 2.0, side / 2.0), PointMarkSize / 2 * scale, PointMarkSize / 2 * scale);
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}

// The same pixels as the spans (ascending, neighbours that touch sharing their edge), in fewer rows of a
// raster fill: a run of touching spans gives the band they all cover as one rect, and each span its parts above
// and below that band. A run grows while that saves rows.
std::vector<QRectF> inBands(const std::vector<QRectF>& spans)
{
    std::vector<QRectF> out;
    out.reserve(spans.size());
    for (std::size_t first = 0; first < spans.size();) {
        double top = spans[first].top(), bottom = spans[first].bottom();
        std::size_t end = first + 1;
        for (; end < spans.size() && spans[end].left() == spans[end - 1].right(); ++end) {
            const double t = std::max(top, spans[end].top()), b = std::min(bottom, spans[end].bottom());
            const auto n = static_cast<double>(end - first);
            if (!(b - t > 0) || n * (b - t) <= (n - 1) * (bottom - top))
                break;
            top = t;
            bottom = b;
        }
        if (end - first == 1) {
            out.push_back(spans[first]);
        } else {
            out.emplace_back(QPointF(spans[first].left(), top), QPointF(spans[end - 1].right(), bottom));
            for (std::size_t i = first; i < end; ++i) {
                const QRectF& r = spans[i];
                if (r.top() < top)
                    out.emplace_back(QPointF(r.left(), r.top()), QPointF(r.right(), top));
                if (r.bottom() > bottom)
                    out.emplace_back(QPointF(r.left(), bottom), QPointF(r.right(), r.bottom()));
            }
        }
        first = end;
    }
    return out;
}

// The bars, lines and marks of the series, drawn as they stand on the device's pixel columns (see
// PlotColumns): each line through its runs only, so that it never crosses a time without a reading; a
// run of one point, or every point of a line whose points stand apart, marked. Clipped to the plot. What
// it draws at a device's scale is worked out once and kept in the record.
class SeriesItem : public QGraphicsItem {
public:
    SeriesItem(const std::vector<PlacedSeries>& series, const Plot& plot, double top, ChartDrawing& record,
               QGraphicsItem* parent)
        : QGraphicsItem(parent), FSeries(series), FPlot(plot), FTop(top), FRecord(record)
    {
    }

    QRectF boundingRect() const override { return FPlot.area; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QTransform device = painter->deviceTransform();
        const double scale = std::sqrt(std::abs(device.determinant()));
        const bool raster = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
        // A vector device (a PDF, a printer) has no pixels of its own to merge points on: its columns are a
        // fraction of the line's width, finer than the pen draws, whatever resolution the device states.
        double column = scale > 0 ? 1 / scale : 1;
        if (!raster)
            column = std::max(column, VectorColumnWidth);
        // The record starts with no column width; a column is always wider than none.
        if (FRecord.ColumnWidth != column)
            reduce(column);
        painter->save();
        // The plot's edges on whole device pixels: a clip of parts of pixels makes every fill slow.
        const QRectF onDevice = device.mapRect(FPlot.area);
        const QRectF whole(QPointF(std::round(onDevice.left()), std::round(onDevice.top())),
                           QPointF(std::round(onDevice.right()), std::round(onDevice.bottom())));
        painter->setClipRect(device.isInvertible() ? device.inverted().mapRect(whole) : FPlot.area, Qt::IntersectClip);
        painter->setRenderHint(QPainter::Antialiasing);
        for (const DrawnSeries& drawn : FRecord.Series) {
            if (drawn.Kind == ChartSeriesKind::Bar) {
                // A bar too narrow to show its fill beside its border is its border's colour, in whole
                // pixels.
                const QColor border = drawn.Colour.darker(130);
                painter->setPen(QPen(border, 1));
                painter->setBrush(drawn.Colour);
                for (const QRectF& bar : drawn.Bars)
                    if (bar.width() * scale >= 3)
                        painter->drawRect(bar);
                painter->setRenderHint(QPainter::Antialiasing, false);
                for (const QRectF& bar : drawn.Bars)
                    if (bar.width() * scale < 3)
                        painter->fillRect(bar, border);
                painter->setRenderHint(QPainter::Antialiasing);
                continue;
            }
            // A column's span is what the pen draws over its points: as wide again as the pen. Whole
            // pixels: its edges are those of a pixel column, and filled at once.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(Qt::NoPen);
            painter->setBrush(drawn.Colour);
            // Neighbouring spans meet halfway between their points rather than overlap, so that each
            // pixel is filled once.
            std::vector<QRectF> spans;
            spans.reserve(drawn.Spans.size());
            double previousRight = 0;
            for (const QRectF& span : drawn.Spans) {
                QRectF r = span.adjusted(-LineWidth / 2, -LineWidth / 2, LineWidth / 2, LineWidth / 2);
                if (!spans.empty() && r.left() < spans.back().right() && span.left() >= previousRight) {
                    const double cut = (previousRight + span.left()) / 2;
                    spans.back().setRight(cut);
                    r.setLeft(cut);
                }
                previousRight = span.right();
                spans.push_back(r);
            }
            // A raster device fills row by row: in bands. A vector device records each rect.
            if (raster)
                spans = inBands(spans);
            painter->drawRects(spans.data(), static_cast<int>(spans.size()));
            painter->setRenderHint(QPainter::Antialiasing);
            if (raster) {
                // Each segment on its own with flat ends and a disc at each point: a wide pen's round ends,
                // and a long polyline, are stroked as slow outlines.
                QPen pen = linePen(drawn.Colour);
                pen.setCapStyle(Qt::FlatCap);
                painter->setPen(pen);
                painter->setBrush(Qt::NoBrush);
                std::vector<QLineF> segments;
                for (const QPolygonF& line : drawn.Lines)
                    for (qsizetype i = 1; i < line.size(); ++i)
                        segments.emplace_back(line[i - 1], line[i]);
                painter->drawLines(segments.data(), static_cast<int>(segments.size()));
                painter->setPen(Qt::NoPen);
                painter->setBrush(drawn.Colour);
                for (const QPolygonF& line : drawn.Lines)
                    for (const QPointF& p : line)
                        painter->drawEllipse(p, LineWidth / 2, LineWidth / 2);
            } else {
                painter->setPen(linePen(drawn.Colour));
                painter->setBrush(Qt::NoBrush);
                for (const QPolygonF& line : drawn.Lines)
                    painter->drawPolyline(line);
            }
            if (drawn.Marks.empty())
                continue;
            if (raster) {
                const QImage stamp = markStamp(drawn.Colour, scale);
                const bool invertible = device.isInvertible();
                const QTransform back = device.inverted();
                for (const QPointF& mark : drawn.Marks) {
                    const QPointF at = device.map(mark) - QPointF(stamp.width(), stamp.height()) / 2;
                    const QPointF corner(std::round(at.x()), std::round(at.y()));
                    painter->drawImage(invertible ? back.map(corner) : mark, stamp);
                }
            } else {
                // A disc and its pen's edge, as the round end of a line of no length: one short record each.
                QPen dot(drawn.Colour, PointMarkSize + 1);
                dot.setCapStyle(Qt::RoundCap);
                painter->setPen(dot);
                painter->drawPoints(drawn.Marks.data(), static_cast<int>(drawn.Marks.size()));
            }
        }
        painter->restore();
    }

private:
    void reduce(double column)
    {
        FRecord.Plot = FPlot.area;
        FRecord.ColumnWidth = column;
        FRecord.Series.clear();
        const QRectF& area = FPlot.area;
        const double yScale = FTop > 0 ? area.height() / FTop : 0;
        const double slot = area.width() / (FPlot.maximum - FPlot.minimum);
        const auto bars = static_cast<int>(std::count_if(FSeries.begin(), FSeries.end(), [](const PlacedSeries& s) {
            return s.model->Kind == ChartSeriesKind::Bar;
        }));
        // Bars of several series stand side by side over 0.8 of their slot.
        const double barWidth = bars > 0 ? 0.8 * slot / bars : 0;
        int barSet = 0;
        std::vector<PlotPoint> points;
        std::vector<PlotBar> setBars;
        for (const PlacedSeries& placed : FSeries) {
            const std::vector<PlotPoint>& values = placed.points;
            DrawnSeries drawn{placed.model->Name, placed.model->Kind, ToQColor(placed.model->Colour), {}, {}, {}, {}};
            if (placed.model->Kind == ChartSeriesKind::Bar) {
                setBars.clear();
                for (std::size_t i = 0; i < values.size(); ++i) {
                    const double left = FPlot.xOf(values[i].X) - 0.4 * slot + barSet * barWidth;
                    setBars.push_back({left, left + barWidth, values[i].Y * yScale});
                }
                for (const PlotBar& bar : BarColumns(setBars, column))
                    drawn.Bars.emplace_back(QPointF(bar.Left, area.bottom() - bar.Value), QPointF(bar.Right, area.bottom()));
                ++barSet;
            } else {
                points.resize(values.size());
                for (std::size_t i = 0; i < values.size(); ++i)
                    points[i] = {FPlot.xOf(values[i].X), area.bottom() - values[i].Y * yScale};
                const LineOnColumns line = LineColumns(points, placed.runs, column, MarkedPointSpacing);
                for (const std::vector<PlotPoint>& path : line.Paths) {
                    QPolygonF polyline;
                    polyline.reserve(static_cast<qsizetype>(path.size()));
                    for (const PlotPoint& p : path)
                        polyline.append(QPointF(p.X, p.Y));
                    drawn.Lines.push_back(std::move(polyline));
                }
                for (const PlotSpan& span : line.Spans)
                    drawn.Spans.emplace_back(QPointF(span.Left, span.Low), QPointF(span.Right, span.High));
                for (const PlotPoint& p : line.Marks)
                    drawn.Marks.emplace_back(p.X, p.Y);
            }
            FRecord.Series.push_back(std::move(drawn));
        }
    }

    const std::vector<PlacedSeries>& FSeries;
    Plot FPlot;
    double FTop = 0; // the left axis's maximum
    ChartDrawing& FRecord;
};

// Grid of the value-labelled axis: one line at every Nth label.
void addGrid(QChart& chart, const ReportChartModel& m, const BottomAxis& bottom, int labelStep, const Plot& plot)
{
    if (!m.BottomAxis.GridVisible || bottom.textLabels)
        return;
    const double every = bottom.axis->tickInterval() / labelStep * std::max(1, m.BottomAxis.GridDrawEvery);
    for (double v = bottom.minimum; v <= bottom.maximum + every * 1e-9; v += every) {
        const double x = plot.xOf(v);
        auto* grid = new QGraphicsLineItem(QLineF(x, plot.area.top(), x, plot.area.bottom()), &chart);
        grid->setPen(QPen(GridColour, 1, Qt::DotLine));
        grid->setZValue(BehindSeriesZ);
    }
}

// The marker: a vertical line behind the series, its annotation at the lower right.
void addMarker(QChart& chart, const ChartMarker& marker, const Plot& plot, const QFont& labelFont)
{
    if (!marker.Active || marker.Value < plot.minimum || marker.Value > plot.maximum)
        return;
    QPen pen(MarkerColour, 2);
    pen.setCapStyle(Qt::RoundCap);
    const double x = plot.xOf(marker.Value);
    auto* line = new QGraphicsLineItem(QLineF(x, plot.area.top(), x, plot.area.bottom()), &chart);
    line->setPen(pen);
    line->setZValue(BehindSeriesZ);
    if (marker.Text.empty())
        return;
    auto* text = new QGraphicsSimpleTextItem(qs(marker.Text));
    text->setFont(boldFont(labelFont));
    const QRectF textRect = text->boundingRect();
    const QRectF box(plot.area.right() - textRect.width() - 24, plot.area.bottom() - textRect.height() - 18,
                     textRect.width() + 16, textRect.height() + 10);
    auto* frame = new QGraphicsRectItem(box, &chart);
    frame->setBrush(MarkerBoxColour);
    frame->setPen(QPen(MarkerColour, 1));
    frame->setZValue(AboveSeriesZ);
    text->setParentItem(frame);
    text->setPos(box.center() - textRect.center());
}

// The footer line, centred at the bottom.
void addFooter(QChart& chart, const QString& footer, const QFont& font, const QSizeF& size, bool page)
{
    auto* text = new QGraphicsSimpleTextItem(footer, &chart);
    text->setFont(font);
    const QRectF r = text->boundingRect();
    text->setPos((size.width() - r.width()) / 2, size.height() - r.height() - (page ? 0 : 6));
    text->setZValue(AboveSeriesZ);
}

// The dpi at which the scene's texts are laid out: that of fonts without a paint device.
double SceneFontDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchX();
    return ScreenDpi;
}

} // namespace

// The model placed on the bottom axis: what does not depend on the chart's size.
struct ChartView::Placed {
    CategoryPlaces places;
    double largest = 0;  // the largest value
    double largestX = 0; // the largest x of the points
    std::vector<PlacedSeries> series;
};

struct ChartView::Scene {
    QSizeF size;
    bool page = false;
    QGraphicsScene scene;
    QChart* chart = nullptr; // owned by the scene
    ChartDrawing drawing;
};

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ChartView::~ChartView() = default;

void ChartView::SetModel(ReportChartModel model)
{
    FModel = std::move(model);
    modelChanged();
}

void ChartView::ClearSeries()
{
    FModel.Series.clear();
    FModel.Title.clear();
    FModel.Categories.clear();
    FModel.CategoryTimes.clear();
    FModel.Marker.Active = false;
    modelChanged();
}

void ChartView::modelChanged()
{
    FPlaced.reset();
    pictureChanged();
}

void ChartView::pictureChanged()
{
    FScene.reset();
    FPicture = QPixmap();
    update();
}

void ChartView::SetFooterText(const QString& text)
{
    FFooterText = text;
    pictureChanged();
}

void ChartView::SetFooterVisible(bool visible)
{
    FFooterVisible = visible;
    pictureChanged();
}

void ChartView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        pictureChanged();
    QWidget::changeEvent(event);
}

void ChartView::paintEvent(QPaintEvent*)
{
    // The picture is kept until the model, the footer, the size or the screen's pixel ratio changes.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    if (FPicture.isNull() || FPicture.size() != pixels || FPicture.devicePixelRatio() != ratio) {
        QPixmap picture(pixels);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Background);
        QPainter painter(&picture);
        paintChart(painter, QRectF(rect()), logicalDpiX(), false);
        painter.end();
        FPicture = picture;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, FPicture);
}

QImage ChartView::RenderImage(const QSize& size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Background);
    QPainter painter(&image);
    render(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QSize ChartView::minimumSizeHint() const
{
    // Three title lines, the legend, turned time labels in their shortest form and a plot tall enough
    // for two labels of the left axis.
    return {widgets::designPixels(*this, 300), widgets::designPixels(*this, 260)};
}

QChart* ChartView::DrawnChart() const { return FScene ? FScene->chart : nullptr; }

const ChartDrawing& ChartView::Drawing() const
{
    static const ChartDrawing none;
    return FScene ? FScene->drawing : none;
}

void ChartView::render(QPainter& painter, const QRectF& target) const
{
    const QPaintDevice* device = painter.device();
    paintChart(painter, target, device ? device->logicalDpiX() : SceneFontDpi(),
               dynamic_cast<const QPagedPaintDevice*>(device) != nullptr);
}

void ChartView::paintChart(QPainter& painter, const QRectF& target, double dpi, bool page) const
{
    if (target.isEmpty())
        return;
    // The scene's texts take their pixel sizes from the screen's dpi: a device of another dpi (a printer)
    // gets the same layout scaled, so that fonts keep their size in points.
    const double scale = dpi > 0 ? dpi / SceneFontDpi() : 1.0;
    const QSizeF layoutSize(std::round(target.width() / scale), std::round(target.height() / scale));
    const Scene& s = SceneFor(layoutSize, page);
    painter.fillRect(target, Background);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const_cast<QGraphicsScene&>(s.scene).render(&painter, target, QRectF(QPointF(0, 0), layoutSize),
                                                Qt::IgnoreAspectRatio);
    painter.restore();
}

const ChartView::Placed& ChartView::PlacedModel() const
{
    if (FPlaced)
        return *FPlaced;
    auto placed = std::make_unique<Placed>();
    const ReportChartModel& m = FModel;
    placed->places = categoryPlaces(m);
    const bool textLabels = m.BottomAxis.LabelStyle == AxisLabelStyle::Text;
    const std::vector<double>& positions = placed->places.positions;
    std::vector<LineRunList> runs = LineRunsOfEachSeries(m);
    for (std::size_t index = 0; index < m.Series.size(); ++index) {
        const ChartSeries& series = m.Series[index];
        PlacedSeries s;
        s.model = &series;
        s.points.reserve(series.Points.size());
        for (const ChartPoint& p : series.Points) {
            // On text labels, a point stands at its category's place; an index without a category as it is.
            const bool ofCategory = textLabels && p.X >= 0 && p.X < double(positions.size());
            s.points.push_back({ofCategory ? positions[static_cast<std::size_t>(p.X)] : p.X, p.Y});
            placed->largest = std::max(placed->largest, p.Y);
            placed->largestX = std::max(placed->largestX, p.X);
        }
        s.runs = std::move(runs[index]);
        placed->series.push_back(std::move(s));
    }
    FPlaced = std::move(placed);
    return *FPlaced;
}

const ChartView::Scene& ChartView::SceneFor(const QSizeF& size, bool page) const
{
    if (FScene && FScene->size == size && FScene->page == page)
        return *FScene;
    const Placed& placed = PlacedModel();
    auto built = std::make_unique<Scene>();
    built->size = size;
    built->page = page;
    built->scene.setSceneRect(QRectF(QPointF(0, 0), size));
    auto* chart = new QChart;
    built->chart = chart;
    built->scene.addItem(chart);
    const ReportChartModel& m = FModel;

    const bool footer = FFooterVisible && !FFooterText.isEmpty();
    setUpChart(*chart, m, font(), footerHeight(font(), footer), page);
    const QFont labelFont = font();
    const QFont axisTitleFont = boldFont(font());
    QValueAxis* left = addLeftAxis(*chart, m, labelFont, axisTitleFont);
    const BottomAxis bottom = addBottomAxis(*chart, m, placed.places, placed.largestX, labelFont, axisTitleFont);
    addSeries(*chart, m, left, bottom);
    setUpLegend(*chart, m, labelFont);

    chart->setGeometry(QRectF(QPointF(0, 0), size));
    chart->layout()->activate();
    const std::optional<int> labelStep = scaleAxes(*chart, m, left, bottom, placed.largest, labelFont);
    if (!labelStep) {
        // Too small to show a scale: nothing rather than a wrong one.
        built->scene.removeItem(chart);
        delete chart;
        built->chart = nullptr;
        FScene = std::move(built);
        return *FScene;
    }
    relayout(*chart);
    const Plot plot{chart->plotArea(), bottom.minimum, bottom.maximum};

    auto* series = new SeriesItem(placed.series, plot, left->max(), built->drawing, chart);
    series->setZValue(SeriesZ);
    addGrid(*chart, m, bottom, *labelStep, plot);
    addMarker(*chart, m.Marker, plot, labelFont);
    if (footer)
        addFooter(*chart, FFooterText, font(), size, page);
    FScene = std::move(built);
    return *FScene;
}

} // namespace velomet

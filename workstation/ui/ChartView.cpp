/*
 * Draws a report chart model as a Qt Charts chart inside a widget, either on screen or into an
 * image. The model and footer setters store their input, drop the cached scene and ask for a
 * repaint. Painting and RenderImage both go through render, which asks SceneFor for a scene laid
 * out at the target's size in 96-dpi units, then scales it onto the painter. SceneFor builds the
 * whole chart once per layout size: first axes, series and legend, then the axis scales and labels
 * that need the plot area, then the grid, marker and footer items placed in plot coordinates. A
 * font or style change also drops the cache, since every font of the scene comes from the widget's
 * font.
 */
#include "workstation/ui/ChartView.h"

#include "common/QtText.h"
#include "workstation/rules/Palette.h"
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
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// At this logical dpi, one layout unit is one device pixel. Devices with a higher dpi get the
// scene scaled up, and a painter without a device is treated as this dpi.
constexpr double ScreenDpi = 96;
constexpr QColor Background = ToQColor(palette::kChartBackground);
constexpr QColor MarkerColour = ToQColor(palette::kChartMarker);
constexpr QColor MarkerBoxColour = ToQColor(palette::kChartMarkerBox);
constexpr QColor GridColour = ToQColor(palette::kChartGrid);
// Behind the series, above the plot area's background.
constexpr qreal BehindSeriesZ = 2;
// Items that must cover the series use this z value: the marker's annotation box and the footer.
constexpr qreal AboveSeriesZ = 100;
// A line point is marked when its series has no line to draw, or when its points stand at least
// this far apart, so that few values stay visible and many do not clutter.
constexpr qreal PointMarkSize = 7;
// With marks of size 7, this spacing is 21 pixels between neighbouring points along the plot.
constexpr qreal MarkedPointSpacing = 3 * PointMarkSize;

// Chart texts are read as markup: every text of ours is plain.
QString plain(const std::string& s) { return qs(s).toHtmlEscaped(); }

// Takes the font by value and returns a bold copy. growBy adds points; the chart title uses 2.
QFont boldFont(QFont f, qreal growBy = 0)
{
    f.setBold(true);
    if (growBy > 0)
        f.setPointSizeF(f.pointSizeF() + growBy);
    return f;
}

// Where the categories of a text-labelled axis stand: one after another, or for times one unit (an
// hour, or a day for dates) per hour or day from the midnight of the first, so that the axis shows
// time evenly and its labels can fall on day boundaries.
struct CategoryPlaces {
    // The axis position of each category, in the order of Categories. placeOf in SceneFor looks
    // them up by category index.
    std::vector<double> positions;
    bool byTime = false;
    // Hours per axis unit: 24 for day categories and 1 for every other kind.
    double unitHours = 1;
    double originHours = 0; // axis position 0, in TimeAxisHours
};

// Time positions are used only when a time kind is set and each category has a time; otherwise
// category i stands at i. Day categories on 2 March and 5 March get the first midnight as origin
// and stand at 0 and 3. Hour categories at 10:00 and 14:00 of one day stand at 10 and 14.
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
    // The origin is the midnight of the earliest time, not of the first one listed, so no position
    // comes out negative.
    places.originHours = TimeAxisHours(std::min_element(m.CategoryTimes.begin(), m.CategoryTimes.end())->dateOnly());
    for (const DateTime& t : m.CategoryTimes)
        places.positions.push_back(std::round((TimeAxisHours(t) - places.originHours) / places.unitHours));
    return places;
}

// Starts from 0, so an empty model, or one with only negative values, gives 0 as the largest value
// for scaling the left axis.
double largestValue(const ReportChartModel& model)
{
    double largest = 0;
    for (const ChartSeries& s : model.Series)
        for (const ChartPoint& p : s.Points)
            largest = std::max(largest, p.Y);
    return largest;
}

} // namespace

// Holds a built chart and the layout size it was built for. SceneFor reuses it only while that
// size stays the same.
struct ChartView::Scene {
    QSizeF size;
    QGraphicsScene scene;
    QChart* chart = nullptr; // owned by the scene
};

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    // render fills the whole target with the background first, so Qt need not clear the widget
    // before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ChartView::~ChartView() = default;

void ChartView::SetModel(ReportChartModel model)
{
    // Each setter drops the cached scene, so the next paint rebuilds the chart from the new state.
    FModel = std::move(model);
    FScene.reset();
    update();
}

// Empties what the chart shows but keeps the rest of the model, such as the axis settings.
void ChartView::ClearSeries()
{
    FModel.Series.clear();
    FModel.Title.clear();
    FModel.Categories.clear();
    FModel.Marker.Active = false;
    FScene.reset();
    update();
}

void ChartView::SetFooterText(const QString& text)
{
    FFooterText = text;
    FScene.reset();
    update();
}

void ChartView::SetFooterVisible(bool visible)
{
    FFooterVisible = visible;
    FScene.reset();
    update();
}

void ChartView::changeEvent(QEvent* event)
{
    // Every font in the scene is taken from font() when the scene is built, so a font or style
    // change must rebuild it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FScene.reset();
    QWidget::changeEvent(event);
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    render(painter, QRectF(rect()));
}

QImage ChartView::RenderImage(const QSize& size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Background);
    QPainter painter(&image);
    render(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Null until a paint or RenderImage has built a scene, and null again after any setter until the
// next build.
QChart* ChartView::DrawnChart() const { return FScene ? FScene->chart : nullptr; }

// Layout is scaled by the painter's dpi. An image of 1600 x 1000 pixels at 192 dpi gets a scene
// laid out at 800 x 500 and drawn at twice that size, so texts and lines keep their proportions.
// Below 96 dpi the scale stays 1.
void ChartView::render(QPainter& painter, const QRectF& target) const
{
    if (target.isEmpty())
        return;
    const QPaintDevice* device = painter.device();
    const double dpi = device ? device->logicalDpiX() : ScreenDpi;
    const double scale = std::max(1.0, dpi / ScreenDpi);
    const QSizeF layoutSize(std::round(target.width() / scale), std::round(target.height() / scale));
    const Scene& s = SceneFor(layoutSize);
    painter.fillRect(target, Background);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // QGraphicsScene::render is not const, while the cached scene is reached here through a const
    // method.
    const_cast<QGraphicsScene&>(s.scene).render(&painter, target, QRectF(QPointF(0, 0), layoutSize),
                                                Qt::IgnoreAspectRatio);
    painter.restore();
}

// Everything is built in one pass because several steps need the plot area, which only the
// laid-out chart can give. The order must hold: axes, series, layout, scales and labels, a second
// layout, then the overlay items.
const ChartView::Scene& ChartView::SceneFor(const QSizeF& size) const
{
    if (FScene && FScene->size == size)
        return *FScene;
    auto built = std::make_unique<Scene>();
    built->size = size;
    built->scene.setSceneRect(QRectF(QPointF(0, 0), size));
    auto* chart = new QChart;
    built->chart = chart;
    built->scene.addItem(chart);
    const ReportChartModel& m = FModel;

    chart->setFont(font());
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Background);
    chart->setDropShadowEnabled(false);
    chart->setAnimationOptions(QChart::NoAnimation);
    const bool footer = FFooterVisible && !FFooterText.isEmpty();
    const QFontMetricsF footerMetrics(font());
    // The footer's room is one line of the widget font plus 6 pixels. It is added to the bottom
    // margin so the plot does not reach under the footer text.
    const int footerHeight = footer ? static_cast<int>(std::ceil(footerMetrics.height())) + 6 : 0;
    chart->setMargins(QMargins(8, 4, 12, 4 + footerHeight));
    chart->setTitleFont(boldFont(font(), 2));
    QStringList titleLines;
    for (const std::string& line : m.Title)
        titleLines << plain(line);
    // Each title line is escaped on its own, and the lines are joined with a markup line break.
    chart->setTitle(titleLines.join(QStringLiteral("<br>")));

    QFont labelFont = font();
    QFont axisTitleFont = boldFont(font());

    // Left axis: from 0; maximum and step decided once the plot's height is known.
    auto* left = new QValueAxis;
    left->setLabelFormat(QStringLiteral("%.0f"));
    left->setTickType(QValueAxis::TicksDynamic);
    // Ticks start at 0, at an interval set later from ValueAxisScaleFor.
    left->setTickAnchor(0);
    left->setTitleText(plain(m.LeftAxis.Title));
    left->setTitleFont(axisTitleFont);
    left->setLabelsFont(labelFont);
    left->setMinorTickCount(0);
    chart->addAxis(left, Qt::AlignLeft);

    // Bottom axis: text labels at the categories, or the axis values.
    const bool textLabels = m.BottomAxis.LabelStyle == AxisLabelStyle::Text;
    // QCategoryAxis derives from QValueAxis, so both kinds are set up through one pointer until
    // the labels are added.
    QValueAxis* bottom = textLabels ? new QCategoryAxis : new QValueAxis;
    bottom->setLabelsAngle(-90);
    bottom->setTitleText(plain(m.BottomAxis.Title));
    bottom->setTitleFont(axisTitleFont);
    bottom->setLabelsFont(labelFont);
    bottom->setGridLineVisible(false);
    bottom->setMinorTickCount(0);
    double bottomMin = m.BottomAxis.Minimum, bottomMax = m.BottomAxis.Maximum;
    const CategoryPlaces places = categoryPlaces(m);
    // Maps a category index to its axis position. A value that is no index, being negative or past
    // the end, passes through unchanged.
    auto placeOf = [&places](double category) {
        const auto i = static_cast<std::size_t>(category);
        return category >= 0 && i < places.positions.size() ? places.positions[i] : category;
    };
    if (textLabels) {
        // Half a unit on each side keeps the first and last bar or point off the ends of the axis.
        // With no categories, the range is -0.5 to 0.5.
        bottomMin = -0.5;
        bottomMax = 0.5;
        if (!places.positions.empty()) {
            const auto [low, high] = std::minmax_element(places.positions.begin(), places.positions.end());
            bottomMin = *low - 0.5;
            bottomMax = *high + 0.5;
            // Hours of dates show their whole days.
            if (m.CategoryKind == CategoryTime::DayHour) {
                // If the last position is 30, the range ends at floor(30 / 24) * 24 + 23.5 = 47.5,
                // the last hour of the second day.
                bottomMin = -0.5;
                bottomMax = std::floor(*high / 24) * 24 + 23.5;
            }
        }
    } else if (m.BottomAxis.Automatic) {
        // An automatic value axis runs from 0 to the largest X of any point, or to 0 when there
        // are no points.
        bottomMin = 0;
        bottomMax = 0;
        for (const ChartSeries& series : m.Series)
            for (const ChartPoint& p : series.Points)
                bottomMax = std::max(bottomMax, p.X);
    }
    bottom->setRange(bottomMin, bottomMax);
    if (!textLabels) {
        bottom->setLabelFormat(QStringLiteral("%.0f"));
        bottom->setTickType(QValueAxis::TicksDynamic);
        bottom->setTickAnchor(bottomMin);
        // A missing or non-positive increment falls back to 10 units.
        bottom->setTickInterval(m.BottomAxis.Increment > 0 ? m.BottomAxis.Increment : 10);
    }
    chart->addAxis(bottom, Qt::AlignBottom);

    // Bars of all bar series side by side, one set per series; lines one series each.
    QBarSeries* bars = nullptr;
    std::vector<QAbstractSeries*> added;
    std::vector<QLineSeries*> lines;
    for (const ChartSeries& series : m.Series) {
        const QColor colour = ToQColor(series.Colour);
        if (series.Kind == ChartSeriesKind::Bar) {
            if (!bars) {
                // Created at the first bar series, so every bar set joins this one series and the
                // sets stand side by side at each position.
                bars = new QBarSeries;
                bars->setBarWidth(0.8);
                chart->addSeries(bars);
                added.push_back(bars);
            }
            auto* set = new QBarSet(qs(series.Name));
            // One bar per whole unit of the axis: bar i stands at axis position i.
            QList<qreal> values(static_cast<qsizetype>(std::max(0L, std::lround(bottomMax + 0.5))), 0.0);
            for (const ChartPoint& p : series.Points) {
                const auto i = static_cast<qsizetype>(std::lround(placeOf(p.X)));
                if (i >= 0 && i < values.size())
                    values[i] = p.Y;
            }
            set->append(values);
            set->setColor(colour);
            set->setBorderColor(colour.darker(130));
            bars->append(set);
        } else {
            auto* line = new QLineSeries;
            line->setName(qs(series.Name));
            QPen pen(colour, 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            line->setPen(pen);
            QList<QPointF> points;
            points.reserve(static_cast<qsizetype>(series.Points.size()));
            for (const ChartPoint& p : series.Points)
                points.append(QPointF(textLabels ? placeOf(p.X) : p.X, p.Y));
            line->replace(points);
            line->setMarkerSize(PointMarkSize);
            lines.push_back(line);
            chart->addSeries(line);
            added.push_back(line);
        }
    }
    for (QAbstractSeries* series : added) {
        series->attachAxis(bottom);
        series->attachAxis(left);
    }
    // The range is set again after every series is attached, so the chosen range is the one that
    // stays.
    bottom->setRange(bottomMin, bottomMax);

    // Legend: one entry per series, in creation order.
    QLegend* legend = chart->legend();
    legend->setVisible(!m.Series.empty());
    legend->setAlignment(Qt::AlignTop);
    legend->setFont(labelFont);
    const std::vector<std::string> entries = m.Legend();
    // Markers and legend entries are paired by index, up to the shorter of the two lists. Any
    // extra marker keeps the name given to its series.
    const QList<QLegendMarker*> markers = legend->markers();
    for (qsizetype i = 0; i < markers.size() && i < static_cast<qsizetype>(entries.size()); ++i)
        markers[i]->setLabel(plain(entries[static_cast<std::size_t>(i)]));

    // Axis scales once the plot area is known.
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    // Laying out at the final size gives the plot area that the scales and label steps below
    // depend on.
    chart->layout()->activate();
    const QFontMetricsF metrics(labelFont);
    // Qt cuts a label that is wider than its share of the axis; a text item adds margins around the
    // text, so a turned label takes its line height and those margins along the axis.
    const double labelExtent = metrics.height() + 16;
    // The left maximum and step come from the largest value, the model's increment, the plot
    // height and the height of a label line.
    const ValueAxisScale scale = ValueAxisScaleFor(largestValue(m), m.LeftAxis.Increment, chart->plotArea().height(),
                                                   metrics.height());
    left->setRange(0, scale.Maximum);
    left->setTickInterval(scale.Step);
    int labelStep = 1;
    if (textLabels && places.byTime) {
        // Labels at whole steps of time from a day boundary, wherever the data has them or not.
        auto* categories = static_cast<QCategoryAxis*>(bottom);
        categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        categories->setStartValue(bottomMin);
        // span is the axis range in hours: a range of -0.5 to 47.5 with hour units spans 48 hours.
        const double span = (bottomMax - bottomMin) * places.unitHours;
        const int step = TimeLabelStepHours(span, chart->plotArea().width(), labelExtent, labelExtent,
                                            static_cast<int>(places.unitHours));
        const auto hoursAt = [&](double position) { return places.originHours + position * places.unitHours; };
        // Each label time is turned back into an axis position, so labels fall on whole steps from
        // a day boundary whether or not a category stands there.
        for (const DateTime& t : TimeLabelTimes(TimeOfAxisHours(hoursAt(bottomMin)), TimeOfAxisHours(hoursAt(bottomMax)), step))
            categories->append(plain(CategoryTimeLabel(m.CategoryKind, t)),
                               (TimeAxisHours(t) - places.originHours) / places.unitHours);
    } else if (textLabels) {
        auto* categories = static_cast<QCategoryAxis*>(bottom);
        categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        categories->setStartValue(bottomMin);
        // Only every labelStep-th category gets a label, starting with the first.
        labelStep = CategoryLabelStep(m.Categories.size() + 1, chart->plotArea().width(), labelExtent);
        for (std::size_t i = 0; i < m.Categories.size(); i += static_cast<std::size_t>(labelStep))
            categories->append(plain(m.Categories[i]), static_cast<qreal>(i));
    } else {
        const double interval = bottom->tickInterval();
        // From 0 to 100 with an interval of 10 there are 11 labels, and a label step of 2 then
        // makes the tick interval 20.
        const auto labels = static_cast<std::size_t>(std::floor((bottomMax - bottomMin) / interval)) + 1;
        labelStep = CategoryLabelStep(labels, chart->plotArea().width(), labelExtent);
        bottom->setTickInterval(interval * labelStep);
    }
    // The new labels change the axis sizes, so the layout runs again before the plot area is read
    // for the overlay items.
    chart->layout()->invalidate();
    chart->layout()->activate();
    const QRectF plot = chart->plotArea();
    // Maps an axis value to a scene x in the final plot area. The overlay items below are placed
    // with it.
    auto xOf = [&](double value) { return plot.left() + (value - bottomMin) / (bottomMax - bottomMin) * plot.width(); };

    // A single point draws no line: mark it; mark every point of a series whose points stand apart.
    for (QLineSeries* line : lines) {
        const QList<QPointF> points = line->points();
        // A series with no point or one point keeps apart true and is marked. On a 700-pixel plot
        // spanning 0 to 100, neighbours 3 units apart lie 21 pixels apart and are marked;
        // neighbours 2 units apart are not.
        bool apart = true;
        for (qsizetype i = 1; i < points.size() && apart; ++i)
            apart = std::abs(xOf(points[i].x()) - xOf(points[i - 1].x())) >= MarkedPointSpacing;
        line->setPointsVisible(apart);
    }

    // Grid of the value-labelled axis: one line at every Nth label.
    if (m.BottomAxis.GridVisible && !textLabels) {
        // tickInterval was multiplied by labelStep above, and dividing restores the unscaled
        // interval: with an interval of 10 and GridDrawEvery 3, a line stands every 30 units. A
        // GridDrawEvery below 1 counts as 1.
        const double every = bottom->tickInterval() / labelStep * std::max(1, m.BottomAxis.GridDrawEvery);
        // The small tolerance keeps the line at bottomMax when repeated additions land just past
        // it.
        for (double v = bottomMin; v <= bottomMax + every * 1e-9; v += every) {
            auto* grid = new QGraphicsLineItem(QLineF(xOf(v), plot.top(), xOf(v), plot.bottom()), chart);
            grid->setPen(QPen(GridColour, 1, Qt::DotLine));
            grid->setZValue(BehindSeriesZ);
        }
    }

    // The marker: a vertical line behind the series, its annotation at the lower right.
    if (m.Marker.Active && m.Marker.Value >= bottomMin && m.Marker.Value <= bottomMax) {
        QPen pen(MarkerColour, 2);
        pen.setCapStyle(Qt::RoundCap);
        const double x = xOf(m.Marker.Value);
        auto* line = new QGraphicsLineItem(QLineF(x, plot.top(), x, plot.bottom()), chart);
        line->setPen(pen);
        line->setZValue(BehindSeriesZ);
        if (!m.Marker.Text.empty()) {
            // A simple text item draws its text as it is, so the marker text is not escaped.
            auto* text = new QGraphicsSimpleTextItem(qs(m.Marker.Text));
            text->setFont(boldFont(labelFont));
            const QRectF textRect = text->boundingRect();
            // The box is 16 pixels wider and 10 pixels taller than the text, and its right and
            // bottom edges stand 8 pixels inside the plot area.
            const QRectF box(plot.right() - textRect.width() - 24, plot.bottom() - textRect.height() - 18,
                             textRect.width() + 16, textRect.height() + 10);
            auto* frame = new QGraphicsRectItem(box, chart);
            frame->setBrush(MarkerBoxColour);
            frame->setPen(QPen(MarkerColour, 1));
            frame->setZValue(AboveSeriesZ);
            // As a child of the frame, the text takes the frame's z value and is centred in the
            // box.
            text->setParentItem(frame);
            text->setPos(box.center() - textRect.center());
        }
    }
    if (footer) {
        auto* text = new QGraphicsSimpleTextItem(FFooterText, chart);
        text->setFont(font());
        const QRectF r = text->boundingRect();
        // The footer is centred across the whole scene, 6 pixels above its bottom, inside the
        // margin reserved for it.
        text->setPos((size.width() - r.width()) / 2, size.height() - r.height() - 6);
        text->setZValue(AboveSeriesZ);
    }
    // The cache is replaced only once the new scene is complete.
    FScene = std::move(built);
    return *FScene;
}

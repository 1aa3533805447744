#pragma once
// The report chart on screen, in a PNG or on a printed page: a ReportChartModel drawn into any QPainter,
// so that every target shows the same picture. Qt Charts lays out the title, legend and axes; the view
// draws the bars, lines and marks itself, as they stand on the target's pixel columns.

#include "workstation/rules/ReportChartModel.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QChart;
class QGraphicsScene;
class QPainter;

namespace velomet {

// What the view drew of one series, in the chart's layout pixels: a bar series' bars; a line series'
// polylines, the spans of the columns that hold several of its points (each as wide as a pen more than
// drawn here) and the centres of its marks.
struct DrawnSeries {
    std::string Name;
    ChartSeriesKind Kind = ChartSeriesKind::Bar;
    QColor Colour;
    std::vector<QPolygonF> Lines;
    std::vector<QRectF> Spans;
    std::vector<QPointF> Marks;
    std::vector<QRectF> Bars;
};

// What the view drew of the series, the last time it drew them: the plot area, the width of one pixel
// column of the target device, and each series in creation order.
struct ChartDrawing {
    QRectF Plot;
    double ColumnWidth = 0;
    std::vector<DrawnSeries> Series;
};

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    // Replaces what the chart shows.
    void SetModel(ReportChartModel model);
    const ReportChartModel& Model() const { return FModel; }
    // Frees the series and clears the title (and the categories and marker that belong to the
    // series); the axis settings stay.
    void ClearSeries();

    // The footer line under the chart (plain text), hidden until shown; "Print" shows it while the
    // page is drawn.
    void SetFooterText(const QString& text);
    const QString& FooterText() const { return FFooterText; }
    void SetFooterVisible(bool visible);
    bool FooterVisible() const { return FFooterVisible; }

    // Draws the chart into target, laid out at the target's size in pixels of the screen's resolution:
    // a device of another resolution (a printer) gets that layout scaled, so that texts keep their size
    // in points. A target too small for the chart's scale gets nothing but the background. The series are
    // drawn as they stand on the target's pixel columns (a page's at the page's resolution).
    void render(QPainter& painter, const QRectF& target) const;
    using QWidget::render;
    // The chart drawn on a white image of that size.
    QImage RenderImage(const QSize& size) const;

    // The chart as last laid out (title, legend, axes and labels, with series that hold no points), for
    // tests; null before any drawing and when the last target was too small.
    QChart* DrawnChart() const;
    // What the last drawing drew of the series, for tests; empty when DrawnChart is null.
    const ChartDrawing& Drawing() const;

    QSize sizeHint() const override { return {900, 600}; }
    // The least size at which a chart of any report shows its scales and time labels, in the widget's font.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Placed;
    struct Scene;
    void modelChanged();
    void pictureChanged();
    // The model placed on its axes, kept until the model changes.
    const Placed& PlacedModel() const;
    // The scene of the model laid out at size, for a screen or a page, kept until the model, the size or
    // the target changes.
    const Scene& SceneFor(const QSizeF& size, bool page = false) const;
    // render() for a device of that dpi.
    void paintChart(QPainter& painter, const QRectF& target, double dpi, bool page) const;

    ReportChartModel FModel;
    QString FFooterText;
    bool FFooterVisible = false;
    mutable std::unique_ptr<Placed> FPlaced;
    mutable std::unique_ptr<Scene> FScene;
    QPixmap FPicture; // the widget's picture as last painted
};

} // namespace velomet

#pragma once
// The report chart on screen, in a PNG or on a printed page: a ReportChartModel drawn with Qt Charts
// into any QPainter, so that every target shows the same picture.

#include "workstation/rules/ReportChartModel.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QChart;
class QGraphicsScene;
class QPainter;

namespace velomet {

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
    // in points. A target too small for the chart's scale gets nothing but the background.
    void render(QPainter& painter, const QRectF& target) const;
    using QWidget::render;
    // The chart drawn on a white image of that size.
    QImage RenderImage(const QSize& size) const;

    // The chart as last drawn (its axes, series and labels), for tests; null before any drawing and when
    // the last target was too small.
    QChart* DrawnChart() const;

    QSize sizeHint() const override { return {900, 600}; }
    // The least size at which a chart of any report shows its scales and time labels, in the widget's font.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Scene;
    // The scene of the model laid out at size, for a screen or a page, kept until the model, the size or
    // the target changes.
    const Scene& SceneFor(const QSizeF& size, bool page = false) const;

    ReportChartModel FModel;
    QString FFooterText;
    bool FFooterVisible = false;
    mutable std::unique_ptr<Scene> FScene;
};

} // namespace velomet

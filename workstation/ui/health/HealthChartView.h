#pragma once
// The Health tab's chart: battery voltage (diamonds, left axis 0-17 V), temperature (circles, a right
// axis -40..45 °C) and the display's brightness level (orange bars in the lowest quarter of the plot,
// right axis 1-4) over the sample times, placed as the sign logged them: the time axis counts
// milliseconds of the wall-clock time without a zone (DateTime::toMsecs), whatever the computer's
// zone, and its labels fall on whole steps from day boundaries. Zooming (left drag) and panning (right drag) move the time
// axis only; a double click shows the whole month again. The chart paints into any QPainter, so the
// screen, a PNG and a printed page share one path.

#include "workstation/store/RadarData.h"

#include <QChartView>
#include <QString>

#include <vector>

class QAreaSeries;
class QCategoryAxis;
class QLineSeries;
class QPainter;
class QRectF;
class QScatterSeries;
class QValueAxis;

namespace velomet {

class HealthChartView : public QChartView {
    Q_OBJECT
public:
    explicit HealthChartView(QWidget* parent = nullptr);

    // Empties the title and the three series.
    void Clear();
    // Replaces the three series by the samples (in time order) and fits the time axis to them.
    void SetSamples(const std::vector<HealthRow>& samples);

    void SetTitle(const QString& title);
    QString Title() const;
    void SetVBattAxisTitle(const QString& title);
    void SetBrightnessAxisTitle(const QString& title);
    void SetTemperatureAxisTitle(const QString& title);
    void SetSeriesNames(const QString& vbatt, const QString& temp, const QString& ldr);

    // Draws the chart as shown, scaled into target.
    void paint(QPainter& painter, const QRectF& target);

    // The parts of the chart, for tests and printing.
    QScatterSeries* SeriesVBatt() const { return FSeriesVBatt; }
    QScatterSeries* SeriesTemp() const { return FSeriesTemp; }
    // The brightness bars: an area whose upper line steps up to each level and back to 0.
    QAreaSeries* SeriesLDR() const { return FSeriesLDR; }
    QValueAxis* VBattAxis() const { return FAxisVBatt; }
    QCategoryAxis* BrightnessAxis() const { return FAxisLDR; }
    QValueAxis* TemperatureAxis() const { return FAxisTemp; }
    // Categories labelled at the label times, in milliseconds of DateTime::toMsecs; none without
    // samples.
    QCategoryAxis* TimeAxis() const { return FAxisTime; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fitTimeAxis();
    // Labels of the shown time range for the plot's width.
    void labelTimeAxis();
    // Steps of the voltage and temperature axes that leave room between their labels.
    void stepValueAxes();

    QChart* FChart = nullptr;
    QScatterSeries* FSeriesVBatt = nullptr;
    QScatterSeries* FSeriesTemp = nullptr;
    QLineSeries* FLdrOutline = nullptr;
    QAreaSeries* FSeriesLDR = nullptr;
    QCategoryAxis* FAxisTime = nullptr;
    QValueAxis* FAxisVBatt = nullptr;
    QCategoryAxis* FAxisLDR = nullptr;
    QValueAxis* FAxisTemp = nullptr;
    qreal FFirstMsecs = 0;
    qreal FLastMsecs = 0;
    bool FLabelling = false;
    bool FPanning = false;
    QPointF FPanFrom;
};

} // namespace velomet

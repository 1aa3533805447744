#pragma once
// A slippy map of sign positions: Web-Mercator tiles from a "{z}/{x}/{y}" URL template (or a
// plain graticule when there is none), markers with a tag, a title and a coloured pin, marker
// click, drag to pan and the wheel to zoom. Projection and hit testing are the plain map rules.

#include "widgets/MessageBoxes.h"
#include "workstation/rules/MapRules.h"

#include <QByteArray>
#include <QCache>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

#include <deque>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QPainter;
class QTimer;

namespace velomet {

// One marker on the map. Edit its fields, then call MapWidget::MarkerChanged to redraw.
struct MapMarker {
    double Latitude = 0;
    double Longitude = 0;
    qint64 DataInteger = 0; // the sign's ID
    QString DataString;     // the sign's name
    QString Title;          // plain text, lines separated by "\r"; shown as the marker's tooltip, as it stands
    QColor Fill;            // pin colour
    int Size = 30;          // pin height in pixels
    bool Enabled = true;    // false: the pin is drawn in the default colour and size
};

// "Velomet40K/<version>": the User-Agent of the program's map and geocoding requests.
QByteArray MapUserAgent();

class MapWidget : public QWidget {
    Q_OBJECT
public:
    explicit MapWidget(QWidget* parent = nullptr);
    ~MapWidget() override;

    // Markers, in collection order; their addresses stay valid until ClearMarkers.
    MapMarker* AddMarker(double lat, double lon);
    void ClearMarkers();
    const std::vector<std::unique_ptr<MapMarker>>& Markers() const { return FMarkers; }
    void MarkerChanged();
    // Update bracket: no redraw between BeginUpdate and the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    void SetCenter(double lat, double lon);
    double CenterLatitude() const { return FCenter.Latitude; }
    double CenterLongitude() const { return FCenter.Longitude; }
    void SetZoom(int zoom); // clamped to 0..19
    int Zoom() const { return FZoom; }

    // Tile address template; empty: no tiles, a graticule on a plain background. With tiles, the
    // graticule shows wherever a tile is missing.
    void SetTileUrl(const QString& urlTemplate);
    QString TileUrl() const { return FTileUrl; }

    // Decimal separator of the graticule's degrees ("." at creation).
    void SetDecimalSeparator(const QString& separator);

    // Draws the map as shown into rect of any painter (screen, PNG, printer).
    void render(QPainter& painter, const QRect& rect);
    using QWidget::render;

    // The marker whose pin is under a point of the widget, the topmost one; nullptr when none.
    MapMarker* MarkerAt(const QPoint& pos) const;
    // Tiles held in memory, ready to draw.
    int LoadedTileCount() const { return FTiles.count(); }

    QSize sizeHint() const override { return {640, 480}; }

    // Button texts of the error box shown at the edge of a handler.
    widgets::MessageTexts Messages;

signals:
    void MarkerClick(MapMarker* marker);
    // A tile could not be loaded; raised once per tile address template.
    void TilesUnavailable();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Changed();
    void ViewChanged();
    void FetchVisibleTiles();
    void PumpTiles();
    void StartTile(const maprules::TileId& tile);
    void TileFinished(QNetworkReply* reply, const QString& key);
    void TileFailed(const QString& key);
    QNetworkAccessManager& Network();
    void DrawTiles(QPainter& p, int width, int height);
    void DrawGraticule(QPainter& p, int width, int height);
    void DrawMarkers(QPainter& p, int width, int height);
    void DrawAttribution(QPainter& p, int width, int height);
    std::vector<maprules::MarkerShape> Shapes(int width, int height) const;
    template <class F> void Guarded(F&& handler) noexcept;

    std::vector<std::unique_ptr<MapMarker>> FMarkers;
    maprules::LatLon FCenter{maprules::kDefaultCenterLatitude, maprules::kDefaultCenterLongitude};
    int FZoom = maprules::kStartZoom;
    QString FTileUrl;
    QString FDecimalSeparator = QStringLiteral(".");
    int FUpdateLock = 0;

    // Tiles: decoded images in memory, requests waiting and in flight, recent failures.
    QNetworkAccessManager* FNetwork = nullptr;
    QCache<QString, QImage> FTiles;
    std::deque<maprules::TileId> FWanted;
    QHash<QString, QNetworkReply*> FInFlight;
    QHash<QString, qint64> FFailedAt; // msecs since the epoch
    QTimer* FFetchTimer = nullptr;
    bool FTileFailureSaid = false;

    // Mouse.
    bool FPressed = false;
    bool FDragging = false;
    QPoint FPressPos;
    maprules::LatLon FPressCenter;
    int FWheelSteps = 0;
};

} // namespace velomet

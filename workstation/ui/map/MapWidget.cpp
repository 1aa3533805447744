/*
 * Draws a tile map: background, a graticule, map tiles fetched over HTTP, pin markers and an
 * attribution box. It pans by left drag, zooms with the wheel, reports marker clicks and shows
 * marker tooltips. Every view change restarts a zero-interval single-shot timer, so changes within
 * one event-loop pass lead to a single FetchVisibleTiles. That call queues the visible tiles not
 * yet held; PumpTiles keeps at most two requests in flight, and each finished reply either stores
 * its image under a "z/x/y" key or records a failure time that blocks retries for a minute.
 * Markers are owned here, and BeginUpdate/EndUpdate pairs batch their repaints.
 */
#include "workstation/ui/map/MapWidget.h"

#include "common/AppEnvironment.h"
#include "common/QtText.h"
#include "widgets/Guard.h"
#include "widgets/Text.h"
#include "workstation/rules/Palette.h"
#include "workstation/ui/QtColour.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace velomet {

namespace {

// The tile server's usage policy: at most two connections; tiles cached on disk as it says.
constexpr int kMaxTileConnections = 2;
// Replies past 1 MiB are aborted while downloading, and reads are capped at this size.
constexpr qint64 kMaxTileBytes = 1 << 20;
// A failed tile is not requested again for 60000 ms.
constexpr qint64 kTileRetryMs = 60 * 1000;
// Capacity given to the in-memory tile store at construction.
constexpr int kMemoryTiles = 512;
constexpr int kAncestorLevels = 4;

constexpr QColor kBackground = ToQColor(palette::kMapBackground);
constexpr QColor kGraticule = ToQColor(palette::kGraticule);
constexpr QColor kGraticuleText = ToQColor(palette::kGraticuleText);
constexpr QColor kDefaultPin = ToQColor(palette::kDefaultPin);
constexpr QColor kPinHole = ToQColor(palette::kPinHole);
constexpr QColor kAttributionBox = ToQColor(palette::kAttributionBox);
constexpr QColor kAttributionText = ToQColor(palette::kAttributionText);

// Key for the tile store, the in-flight map and the failure map. Zoom 3, x 4, y 2 gives "3/4/2".
QString TileKeyText(const maprules::TileId& t)
{
    return QString::number(t.z) + '/' + QString::number(t.x) + '/' + QString::number(t.y);
}

maprules::ScreenPoint ToPoint(const QPointF& p) { return {p.x(), p.y()}; }

QString DegreesText(double value, double step, const QString& decimalSeparator)
{
    // Steps of 1 or more give no decimals; 0.25 gives ceil(0.602) = 1; 0.05 gives ceil(1.301) = 2.
    // The small epsilon keeps an exact 0.1 at ceil(1) = 1 despite floating-point error.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // Values within half a step of zero print as 0, so a residue such as -1e-15 never shows as
    // "-0".
    if (std::fabs(value) < step / 2)
        value = 0;
    // QString::number writes "." whatever the locale.
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), decimalSeparator) + QChar(0x00B0);
}

QString CacheFolder()
{
    // CacheLocation can come back empty; the generic cache folder with an application folder is
    // the fallback. Tiles go to a "tiles" folder under either.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Velomet40K");
    return base + QStringLiteral("/tiles");
}

} // namespace

// The User-Agent is the application name and a version built from the file version numbers; every
// tile request carries it.
QByteArray MapUserAgent()
{
    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
    GetAppFileVersion(major, minor, release, build);
    return QByteArray("Velomet40K/") + QByteArray::fromStdString(FormatVersionText(major, minor, release, build));
}

template <class F> void MapWidget::Guarded(F&& handler) noexcept { widgets::guarded(this, Messages, handler); }

MapWidget::MapWidget(QWidget* parent) : QWidget(parent), FTiles(kMemoryTiles)
{
    // Without tracking, move events come only while a button is held.
    setMouseTracking(false);
    setMinimumSize(64, 64);
    FFetchTimer = new QTimer(this);
    // With interval 0 the timer fires on the next event-loop turn. start() while it is pending
    // restarts it, so a burst of changes fetches once.
    FFetchTimer->setSingleShot(true);
    FFetchTimer->setInterval(0);
    connect(FFetchTimer, &QTimer::timeout, this, [this] { Guarded([this] { FetchVisibleTiles(); }); });
}

MapWidget::~MapWidget()
{
    // Replies still in flight must not call back into a half-destroyed widget.
    for (QNetworkReply* reply : std::as_const(FInFlight)) {
        reply->disconnect(this);
        reply->abort();
        // Deleted at once rather than later, because the widget that owns the manager is going
        // away.
        delete reply;
    }
    FInFlight.clear();
}

MapMarker* MapWidget::AddMarker(double lat, double lon)
{
    // The returned pointer stays valid until ClearMarkers, because the vector holds unique_ptrs
    // and growing it never moves the markers themselves. After changing a marker's fields, callers
    // call MarkerChanged.
    auto marker = std::make_unique<MapMarker>();
    marker->Latitude = lat;
    marker->Longitude = lon;
    FMarkers.push_back(std::move(marker));
    Changed();
    return FMarkers.back().get();
}

void MapWidget::ClearMarkers()
{
    FMarkers.clear();
    Changed();
}

void MapWidget::MarkerChanged() { Changed(); }

void MapWidget::BeginUpdate() { ++FUpdateLock; }

void MapWidget::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored. Only the release of the last lock
    // repaints, and that repaint covers every Changed call made while locked.
    if (FUpdateLock == 0)
        return;
    if (--FUpdateLock == 0)
        update();
}

void MapWidget::Changed()
{
    if (FUpdateLock == 0)
        update();
}

void MapWidget::SetCenter(double lat, double lon)
{
    // Latitude is clamped and longitude wrapped before the view reacts.
    FCenter = {maprules::ClampLatitude(lat), maprules::WrapLongitude(lon)};
    ViewChanged();
}

void MapWidget::SetZoom(int zoom)
{
    FZoom = maprules::ClampZoom(zoom);
    ViewChanged();
}

void MapWidget::SetDecimalSeparator(const QString& separator)
{
    if (separator == FDecimalSeparator)
        return;
    FDecimalSeparator = separator;
    update();
}

void MapWidget::SetTileUrl(const QString& urlTemplate)
{
    if (urlTemplate == FTileUrl)
        return;
    // A new tile source invalidates everything held. In-flight replies are disconnected before
    // abort so their finished signal never reaches TileFinished. The reset flag lets the new
    // source's first failure be reported again. With an empty template no fetch starts, and render
    // draws only background, graticule and markers.
    FTileUrl = urlTemplate;
    for (QNetworkReply* reply : std::as_const(FInFlight)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    FInFlight.clear();
    FWanted.clear();
    FTiles.clear();
    FFailedAt.clear();
    FTileFailureSaid = false;
    ViewChanged();
}

void MapWidget::ViewChanged()
{
    Changed();
    if (!FTileUrl.isEmpty())
        FFetchTimer->start();
}

QNetworkAccessManager& MapWidget::Network()
{
    // Created on the first tile request as a child of the widget. Redirects are followed only
    // within the same origin, and responses go to a disk cache whose folder is created if missing.
    if (!FNetwork) {
        FNetwork = new QNetworkAccessManager(this);
        FNetwork->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        auto* cache = new QNetworkDiskCache(FNetwork);
        const QString folder = CacheFolder();
        QDir().mkpath(folder);
        cache->setCacheDirectory(folder);
        FNetwork->setCache(cache);
    }
    return *FNetwork;
}

void MapWidget::FetchVisibleTiles()
{
    // The queue is rebuilt from scratch, so tiles scrolled out of view leave it; requests already
    // in flight continue.
    FWanted.clear();
    // A hidden widget fetches nothing; showEvent restarts the timer.
    if (FTileUrl.isEmpty() || !isVisible())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QSet<QString> seen;
    for (const auto& placed : maprules::VisibleTiles(FCenter, FZoom, width(), height())) {
        const QString key = TileKeyText(placed.tile);
        // Skips a tile already queued in this pass (wrapping can list one twice), one already
        // stored, or one in flight.
        if (seen.contains(key) || FTiles.contains(key) || FInFlight.contains(key))
            continue;
        seen.insert(key);
        // A tile that failed at time t is skipped at t + 30000 and wanted again from t + 60000.
        if (const auto failed = FFailedAt.constFind(key); failed != FFailedAt.cend() && now - *failed < kTileRetryMs)
            continue;
        FWanted.push_back(placed.tile);
    }
    PumpTiles();
}

void MapWidget::PumpTiles()
{
    // Tiles start in the order VisibleTiles gave them, at most two at a time.
    while (FInFlight.size() < kMaxTileConnections && !FWanted.empty()) {
        const maprules::TileId tile = FWanted.front();
        FWanted.pop_front();
        StartTile(tile);
    }
}

void MapWidget::StartTile(const maprules::TileId& tile)
{
    const QString key = TileKeyText(tile);
    const QUrl url(qs(maprules::TileUrl(FTileUrl.toStdString(), tile)));
    // A bad URL or a scheme other than http/https counts as a failure without a request. The pump
    // loop goes on, since no slot was taken.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        TileFailed(key);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, MapUserAgent());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // Replies are stored in the disk cache.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    QNetworkReply* reply = Network().get(request);
    FInFlight.insert(key, reply);
    // Aborts once the received bytes pass the cap. The total is ignored because a server may not
    // send it.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxTileBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, key] { Guarded([&] { TileFinished(reply, key); }); });
}

void MapWidget::TileFinished(QNetworkReply* reply, const QString& key)
{
    // Every reply is scheduled for deletion, counted or not.
    reply->deleteLater();
    // Only the reply registered under its key is handled.
    if (FInFlight.value(key) != reply)
        return;
    FInFlight.remove(key);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a status of 200 without error is decoded. A decoding failure leaves a null image and
    // counts as a failure.
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status == 200)
        image.loadFromData(reply->read(kMaxTileBytes));
    if (image.isNull()) {
        TileFailed(key);
    } else {
        FFailedAt.remove(key);
        // The store takes the new image; the repaint draws it.
        FTiles.insert(key, new QImage(std::move(image)));
        Changed();
    }
    // A slot is free, so the next queued tile starts.
    PumpTiles();
}

void MapWidget::TileFailed(const QString& key)
{
    FFailedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
    // The signal is sent once per tile source, until SetTileUrl clears the flag.
    if (!FTileFailureSaid) {
        FTileFailureSaid = true;
        emit TilesUnavailable();
    }
}

std::vector<maprules::MarkerShape> MapWidget::Shapes(int width, int height) const
{
    std::vector<maprules::MarkerShape> shapes;
    shapes.reserve(FMarkers.size());
    for (const auto& m : FMarkers) {
        maprules::MarkerShape s;
        s.tip = maprules::ToScreen({m->Latitude, m->Longitude}, FCenter, FZoom, width, height);
        // Disabled markers use size 30 whatever their Size. Hit testing uses the same shapes, so
        // the clickable area matches the drawn pin.
        s.size = m->Enabled ? m->Size : 30;
        shapes.push_back(s);
    }
    return shapes;
}

MapMarker* MapWidget::MarkerAt(const QPoint& pos) const
{
    // The hit index points into shapes, which follow FMarkers' order.
    const auto hit = maprules::HitMarker(Shapes(width(), height()), ToPoint(pos));
    return hit ? FMarkers[*hit].get() : nullptr;
}

void MapWidget::render(QPainter& painter, const QRect& rect)
{
    // Works with any painter and rectangle: the origin moves to the rectangle's corner, drawing is
    // clipped to it, and save/restore leaves the painter as it was. Layers go background,
    // graticule, tiles, markers, attribution.
    painter.save();
    painter.setClipRect(rect);
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int w = rect.width();
    const int h = rect.height();
    painter.fillRect(QRect(0, 0, w, h), kBackground);
    // The graticule lies beneath the tiles: it shows wherever one is missing.
    DrawGraticule(painter, w, h);
    if (!FTileUrl.isEmpty())
        DrawTiles(painter, w, h);
    DrawMarkers(painter, w, h);
    if (!FTileUrl.isEmpty())
        DrawAttribution(painter, w, h);
    painter.restore();
}

void MapWidget::DrawTiles(QPainter& p, int width, int height)
{
    for (const auto& placed : maprules::VisibleTiles(FCenter, FZoom, width, height)) {
        const QRectF target(placed.left, placed.top, maprules::kTileSize, maprules::kTileSize);
        // The tile itself, when stored, is drawn first.
        if (const QImage* image = FTiles.object(TileKeyText(placed.tile))) {
            p.drawImage(target, *image);
            continue;
        }
        // Until the tile comes, a loaded tile of a lower zoom stands in, enlarged.
        for (int up = 1; up <= kAncestorLevels && placed.tile.z - up >= 0; ++up) {
            // The ancestor up levels higher has x >> up and y >> up, and the source is this tile's
            // square inside it. For z 5, x 13, y 6 and up 1: the parent is 4/6/3, part is half the
            // tile size, and the source starts at (part, 0), the top-right quarter. The nearest
            // stored ancestor wins.
            const maprules::TileId parent{placed.tile.z - up, placed.tile.x >> up, placed.tile.y >> up};
            if (const QImage* image = FTiles.object(TileKeyText(parent))) {
                const double part = static_cast<double>(maprules::kTileSize) / (1 << up);
                const QRectF source((placed.tile.x - (parent.x << up)) * part, (placed.tile.y - (parent.y << up)) * part,
                                    part, part);
                p.drawImage(target, *image, source);
                break;
            }
        }
    }
}

void MapWidget::DrawGraticule(QPainter& p, int width, int height)
{
    const double step = maprules::GraticuleStep(FZoom);
    // Positions are world pixels at this zoom; left and top are the view's corner in them.
    const double world = maprules::WorldSize(FZoom);
    const maprules::WorldPoint c = maprules::LatLonToWorld(FCenter.Latitude, FCenter.Longitude, FZoom);
    const double left = c.x - width / 2.0;
    const double top = c.y - height / 2.0;
    p.save();
    p.setPen(QPen(kGraticule, 1));
    QFont font = p.font();
    font.setPointSizeF(8);
    p.setFont(font);

    // Meridians; their longitudes continue across the date line.
    const double firstLon = std::floor((left / world * 360.0 - 180.0) / step) * step;
    // The 1000 cap bounds the loop whatever the step.
    for (int i = 0; i < 1000; ++i) {
        const double lon = firstLon + i * step;
        const double x = (lon + 180.0) / 360.0 * world - left;
        // Past the right edge the loop stops; lines left of the view are skipped.
        if (x > width)
            break;
        if (x < 0)
            continue;
        p.setPen(QPen(kGraticule, 1));
        p.drawLine(QPointF(x, 0), QPointF(x, height));
        p.setPen(kGraticuleText);
        p.drawText(QPointF(x + 3, height - 4), DegreesText(maprules::WrapLongitude(lon), step, FDecimalSeparator));
    }
    // Parallels, within the square world.
    const double topLat = maprules::WorldToLatLon({0, std::max(0.0, top)}, FZoom).Latitude;
    // top and bottom are clamped into 0..world, so the latitude conversion stays inside the map.
    // Parallels then run north from the first step at or above the bottom latitude.
    const double bottomLat = maprules::WorldToLatLon({0, std::min(world, top + height)}, FZoom).Latitude;
    const double firstLat = std::ceil(bottomLat / step) * step;
    for (int i = 0; i < 1000; ++i) {
        const double lat = firstLat + i * step;
        if (lat > topLat)
            break;
        const double y = maprules::LatLonToWorld(lat, 0, FZoom).y - top;
        p.setPen(QPen(kGraticule, 1));
        p.drawLine(QPointF(0, y), QPointF(width, y));
        p.setPen(kGraticuleText);
        p.drawText(QPointF(4, y - 3), DegreesText(lat, step, FDecimalSeparator));
    }
    // The edge of the world, when it shows.
    if (top < 0)
        p.fillRect(QRectF(0, 0, width, -top), kGraticule.lighter(110));
    // Areas above or below the world are filled with a lighter graticule colour.
    if (top + height > world)
        p.fillRect(QRectF(0, world - top, width, top + height - world), kGraticule.lighter(110));
    p.restore();
}

void MapWidget::DrawMarkers(QPainter& p, int width, int height)
{
    // Computed once, in FMarkers' order.
    const auto shapes = Shapes(width, height);
    p.save();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const MapMarker& m = *FMarkers[i];
        const maprules::Box box = maprules::MarkerBox(shapes[i]);
        // Pins whose box lies wholly off screen are skipped.
        if (box.right < 0 || box.left > width || box.bottom < 0 || box.top > height)
            continue;
        const double size = box.bottom - box.top;
        const double r = (box.right - box.left) / 2;
        const QPointF tip(shapes[i].tip.x, shapes[i].tip.y);
        const QPointF head(tip.x(), box.top + r);
        // A pin: a round head running down to the tip.
        QPainterPath pin;
        // From the tip, a curve rises to the head's left side, the arc runs clockwise over the top
        // from 180° to 0°, and a mirrored curve returns to the tip.
        pin.moveTo(tip);
        pin.cubicTo(QPointF(tip.x() - r * 0.35, tip.y() - size * 0.3), QPointF(head.x() - r, head.y() + r * 0.9),
                    QPointF(head.x() - r, head.y()));
        pin.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 180, -180);
        pin.cubicTo(QPointF(head.x() + r, head.y() + r * 0.9), QPointF(tip.x() + r * 0.35, tip.y() - size * 0.3), tip);
        // Disabled markers, or markers without a valid fill, get the default colour. The outline
        // is a darker shade of the fill.
        const QColor fill = m.Enabled && m.Fill.isValid() ? m.Fill : kDefaultPin;
        p.setPen(QPen(fill.darker(160), 1.2));
        p.setBrush(fill);
        p.drawPath(pin);
        p.setPen(Qt::NoPen);
        p.setBrush(kPinHole);
        p.drawEllipse(head, r * 0.38, r * 0.38);
    }
    p.restore();
}

void MapWidget::DrawAttribution(QPainter& p, int width, int height)
{
    const QString text = QString::fromUtf8("\u00A9 OpenStreetMap contributors");
    p.save();
    QFont font = p.font();
    font.setPointSizeF(8);
    p.setFont(font);
    const QFontMetrics fm(font);
    // The box is the text advance plus 8 wide and the font height plus 2 tall, set in the
    // bottom-right corner.
    const int tw = fm.horizontalAdvance(text) + 8;
    const int th = fm.height() + 2;
    const QRect box(width - tw, height - th, tw, th);
    p.fillRect(box, kAttributionBox);
    p.setPen(kAttributionText);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

void MapWidget::paintEvent(QPaintEvent*)
{
    Guarded([this] {
        QPainter painter(this);
        render(painter, rect());
    });
}

void MapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size or being shown changes the visible tiles, so a fetch is scheduled.
    if (!FTileUrl.isEmpty())
        FFetchTimer->start();
}

void MapWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FTileUrl.isEmpty())
        FFetchTimer->start();
}

void MapWidget::mousePressEvent(QMouseEvent* event)
{
    Guarded([&] {
        if (event->button() != Qt::LeftButton)
            return;
        // A press only records the start; panning begins in mouseMoveEvent.
        FPressed = true;
        FDragging = false;
        FPressPos = event->position().toPoint();
        FPressCenter = FCenter;
    });
}

void MapWidget::mouseMoveEvent(QMouseEvent* event)
{
    Guarded([&] {
        if (!FPressed)
            return;
        const QPoint delta = event->position().toPoint() - FPressPos;
        // Under the start-drag distance the gesture stays a click. With a distance of 10, a move
        // of (3, 4) gives 7 and does not drag.
        if (!FDragging && delta.manhattanLength() < QApplication::startDragDistance())
            return;
        if (!FDragging) {
            FDragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
        // Each move pans from the centre at press by the whole offset since the press, so steps do
        // not accumulate rounding.
        const maprules::LatLon c = maprules::PanCentre(FPressCenter, FZoom, delta.x(), delta.y());
        SetCenter(c.Latitude, c.Longitude);
    });
}

void MapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Guarded([&] {
        if (event->button() != Qt::LeftButton || !FPressed)
            return;
        // A release without a drag is a click on the marker under the pointer, if there is one.
        const bool click = !FDragging;
        FPressed = false;
        FDragging = false;
        unsetCursor();
        if (click)
            if (MapMarker* marker = MarkerAt(event->position().toPoint()))
                emit MarkerClick(marker);
    });
}

void MapWidget::wheelEvent(QWheelEvent* event)
{
    Guarded([&] {
        event->accept();
        // One notch is 120. Touchpad deltas of 40, 40 and 50 sum to 130, giving one step with 10
        // kept. A sum of -130 gives -1 and keeps -10.
        FWheelSteps += event->angleDelta().y();
        const int steps = FWheelSteps / 120;
        if (steps == 0)
            return;
        FWheelSteps -= steps * 120;
        // Clamped, and nothing changes at the limits. FZoom is set before SetCenter, so the fetch
        // it triggers uses the new zoom.
        const int newZoom = maprules::ClampZoom(FZoom + steps);
        if (newZoom == FZoom)
            return;
        const maprules::LatLon c =
            maprules::ZoomCentre(FCenter, FZoom, newZoom, ToPoint(event->position()), width(), height());
        FZoom = newZoom;
        SetCenter(c.Latitude, c.Longitude);
    });
}

bool MapWidget::event(QEvent* event)
{
    // Shows the title of the marker under the pointer as plain text, or hides any tooltip.
    // Returning true keeps the base class from handling the event.
    if (event->type() == QEvent::ToolTip) {
        Guarded([&] {
            auto* help = static_cast<QHelpEvent*>(event);
            if (const MapMarker* marker = MarkerAt(help->pos()); marker && !marker->Title.isEmpty())
                QToolTip::showText(help->globalPos(), widgets::plainToolTip(marker->Title), this);
            else
                QToolTip::hideText();
        });
        return true;
    }
    return QWidget::event(event);
}

} // namespace velomet

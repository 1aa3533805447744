/*
 * Keeps the map's markers, centre and zoom in memory and schedules a repaint after each change.
 * MapWidget owns every MapMarker through a unique_ptr, so the pointers that AddMarker and
 * FindMarkerForDeviceID return stay valid until ClearMarkers destroys the markers. The geocoder
 * checks its key on each call and answers through a zero-delay timer. SignMarkers works on the
 * markers the map already holds, and leaves reloading to its callback.
 */
#include "workstation/ui/MapStandIns.h"

#include <QPainter>
#include <QTimer>

#include <stdexcept>

MapWidget::MapWidget(QWidget* parent) : QWidget(parent) { setMinimumSize(200, 200); }

// Returns a pointer into the owned list; push_back may move the unique_ptrs but not the markers
// they own, so earlier pointers stay valid.
MapMarker* MapWidget::AddMarker(double lat, double lon)
{
    auto marker = std::make_unique<MapMarker>();
    marker->Latitude = lat;
    marker->Longitude = lon;
    markers_.push_back(std::move(marker));
    update();
    return markers_.back().get();
}

void MapWidget::ClearMarkers()
{
    // Destroys every marker, so any MapMarker pointer handed out before this call dangles
    // afterwards.
    markers_.clear();
    update();
}

void MapWidget::SetCenter(double lat, double lon)
{
    lat_ = lat;
    lon_ = lon;
    update();
}

void MapWidget::render(QPainter& painter, const QRect& rect)
{
    painter.fillRect(rect, QColor(0xe8, 0xee, 0xe4));
    painter.setPen(QColor(0xb0, 0xb8, 0xb0));
    // Grid lines every 64 pixels from the rectangle's left and top edges; for a rectangle 200 wide
    // starting at 0, right() is 199, giving lines at x = 0, 64, 128 and 192.
    for (int x = rect.left(); x < rect.right(); x += 64)
        painter.drawLine(x, rect.top(), x, rect.bottom());
    for (int y = rect.top(); y < rect.bottom(); y += 64)
        painter.drawLine(rect.left(), y, rect.right(), y);
}

void MapWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    render(painter, rect());
}

ReverseGeocoder::ReverseGeocoder(QString, QString key, int, QObject* parent) : QObject(parent), key_(std::move(key)) {}

void ReverseGeocoder::GetReverseGeocoding(double, double, std::function<void(const QStringList&)> done)
{
    // The key is checked on each request, so an empty key is reported when a request is made, not
    // when the geocoder is built.
    if (key_.isEmpty())
        throw std::runtime_error("Please set API key!");
    // singleShot(0) queues the callback for a later pass of the event loop, so done never runs
    // inside this call; it receives an empty list.
    QTimer::singleShot(0, this, [done = std::move(done)] { done({}); });
}

SignMarkers::SignMarkers(MapWidget& map, TdmRadar&, ReverseGeocoder*, int, std::function<void()> reloadDevices)
    : map_(map), reloadDevices_(std::move(reloadDevices))
{
}

void SignMarkers::LoadMapMarkers()
{
    map_.BeginUpdate();
    map_.ClearMarkers();
    map_.EndUpdate();
    // The reload callback runs after the map has been emptied, so whatever it adds lands on a
    // clear map.
    if (reloadDevices_)
        reloadDevices_();
}

void SignMarkers::AddMarkerForDeviceID(int, const std::string&, float, float) {}

void SignMarkers::UpdateMarkerForDeviceID(MapMarker*, float, float) {}

// Linear search on DataInteger: if two markers share an id the first one wins; null when none
// matches.
MapMarker* SignMarkers::FindMarkerForDeviceID(int AID) const
{
    for (const auto& m : map_.Markers())
        if (m->DataInteger == AID)
            return m.get();
    return nullptr;
}

void SignMarkers::ColourMarkers(int currentId)
{
    // The marker whose DataInteger equals currentId turns red and all the others purple; a single
    // MarkerChanged repaint follows the whole loop.
    for (const auto& m : map_.Markers())
        m->Fill = m->DataInteger == currentId ? QColor(255, 0, 0) : QColor(128, 0, 128);
    map_.MarkerChanged();
}

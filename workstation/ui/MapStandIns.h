#pragma once
// Stand-ins of the map widget, the reverse geocoder and the sign markers, with their public
// operations only: the map keeps markers, centre and zoom and draws a plain background; the geocoder
// answers every request with no address; the markers are therefore never made. Removed when the
// real classes (MapWidget.h, ReverseGeocoder.h, SignMarkers.h) are in place.

#ifndef Q_MOC_RUN // moc cannot read the concepts of the store's header
#include "workstation/store/RadarData.h"
#endif

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;

struct MapMarker {
    double Latitude = 0;
    double Longitude = 0;
    qint64 DataInteger = 0;
    QString DataString;
    QString Title;
    QColor Fill;
    int Size = 30;
    bool Enabled = true;
};

class MapWidget : public QWidget {
    Q_OBJECT
public:
    explicit MapWidget(QWidget* parent = nullptr);

    MapMarker* AddMarker(double lat, double lon);
    void ClearMarkers();
    const std::vector<std::unique_ptr<MapMarker>>& Markers() const { return markers_; }
    void MarkerChanged() { update(); }
    void BeginUpdate() {}
    void EndUpdate() { update(); }
    void SetCenter(double lat, double lon);
    double CenterLatitude() const { return lat_; }
    double CenterLongitude() const { return lon_; }
    void SetZoom(int zoom) { zoom_ = zoom; }
    int Zoom() const { return zoom_; }
    void SetTileUrl(const QString&) {}
    void render(QPainter& painter, const QRect& rect);

signals:
    void MarkerClick(MapMarker* marker);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<MapMarker>> markers_;
    double lat_ = 0;
    double lon_ = 0;
    int zoom_ = 0;
};

class ReverseGeocoder : public QObject {
    Q_OBJECT
public:
    ReverseGeocoder(QString url, QString key, int timeLimitMs, QObject* parent = nullptr);
    // Throws std::runtime_error("Please set API key!") for an empty key; otherwise done runs once,
    // later, on the UI thread, with no address.
    void GetReverseGeocoding(double lat, double lon, std::function<void(const QStringList& addresses)> done);

private:
    QString key_;
};

class SignMarkers {
public:
    SignMarkers(MapWidget& map, TdmRadar& radar, ReverseGeocoder* geocoder, int waitLimitMs,
                std::function<void()> reloadDevices);

    void LoadMapMarkers();
    void AddMarkerForDeviceID(int AID, const std::string& name, float Latitude, float Longitude);
    void UpdateMarkerForDeviceID(MapMarker* AMarker, float Latitude, float Longitude);
    MapMarker* FindMarkerForDeviceID(int AID) const;
    void ColourMarkers(int currentId);

private:
    MapWidget& map_;
    std::function<void()> reloadDevices_;
};

#pragma once
// A geocoding service on loopback that knows a few places: a request for a position within 0.0001
// degrees of one of them is answered "OK" with its address first; any other position gets
// "ZERO_RESULTS". A check can look at the window while a request is being answered.

#include "tests/geocoder/FakeHttpServer.h"

#include <QStringList>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

struct KnownPlace {
    double latitude;
    double longitude;
    std::string address;
};

class FakeGeocoder {
public:
    explicit FakeGeocoder(std::vector<KnownPlace> places) : FPlaces(std::move(places))
    {
        FServer.setHandler([this](const faketest::Request& request) { return Answer(request); });
    }

    // The service's address, for the settings.
    std::string Url() const { return FServer.url(QStringLiteral("/geocode/json")).toStdString(); }
    const std::vector<faketest::Request>& Requests() const { return FServer.requests(); }
    // Runs inside each request, before it is answered.
    std::function<void()> whileAnswering;

private:
    faketest::Reply Answer(const faketest::Request& request)
    {
        if (whileAnswering)
            whileAnswering();
        const QStringList latlng = request.query(QStringLiteral("latlng")).split(',');
        bool okLat = false;
        bool okLon = false;
        const double lat = latlng.value(0).toDouble(&okLat);
        const double lon = latlng.value(1).toDouble(&okLon);
        for (const KnownPlace& p : FPlaces)
            if (okLat && okLon && std::fabs(lat - p.latitude) < 1e-4 && std::fabs(lon - p.longitude) < 1e-4)
                return faketest::Reply(200, faketest::GeocodeBody("OK", {QByteArray::fromStdString(p.address),
                                                                         "1 Another Street, Elsewhere"}));
        return faketest::Reply(200, faketest::GeocodeBody("ZERO_RESULTS", {}));
    }

    std::vector<KnownPlace> FPlaces;
    faketest::FakeHttpServer FServer;
};

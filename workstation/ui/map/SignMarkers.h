#pragma once
// The signs' markers on the map: built from the sign list at start, added or moved by the import,
// each titled with the address that reverse geocoding gives for the sign's position, which is
// also stored in the sign's row.
//
// Each operation sends at most one request and waits for its answer before returning, processing
// pending events meanwhile; the wait is bounded, and an answer that comes after it changes nothing.

#include "workstation/ui/map/MapWidget.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace velomet {

class ReverseGeocoder;
class TdmRadar;

class SignMarkers {
public:
    // geocoder may be null (it could not be made): every position then has no address.
    // refreshDevices re-reads the window's sign list; it is called at the end of LoadMapMarkers.
    SignMarkers(MapWidget& map, TdmRadar& radar, ReverseGeocoder* geocoder, int waitLimitMs,
                std::function<void()> refreshDevices);
    ~SignMarkers();
    SignMarkers(const SignMarkers&) = delete;
    SignMarkers& operator=(const SignMarkers&) = delete;

    void SetGeocoder(ReverseGeocoder* geocoder) { FGeocoder = geocoder; }

    // A round of requests (the start's markers, one import): once a request of the round has had no
    // answer within the wait limit, the others send nothing (their positions have no address) and
    // GeocodingStopped runs once. A round begun inside another belongs to the outer one.
    class GeocodingRound {
    public:
        explicit GeocodingRound(SignMarkers& markers);
        ~GeocodingRound();
        GeocodingRound(const GeocodingRound&) = delete;
        GeocodingRound& operator=(const GeocodingRound&) = delete;

    private:
        SignMarkers& FMarkers;
        bool FOuter;
    };
    // Runs when a round stops asking for addresses.
    std::function<void()> GeocodingStopped;

    // Removes every marker and makes one for each active sign with a position that has an
    // address, one sign after the other, in one round. An error on one sign (storing its address)
    // does not stop the others; the map is redrawn and the sign list re-read, then the first error
    // is passed on. An address equal to the stored one is not written again.
    void LoadMapMarkers();
    // A new marker for a sign at a position with an address; the address is stored. Nothing when
    // a coordinate is absent (|value| <= 0.0001) or the position has no address.
    void AddMarkerForDeviceID(int AID, const std::string& name, float Latitude, float Longitude);
    // Moves a marker to a position with an address and renews its title; the address is stored.
    // The marker stays as it was when the position has no address.
    void UpdateMarkerForDeviceID(MapMarker* AMarker, float Latitude, float Longitude);
    // The first marker, in collection order, whose DataInteger is AID; nullptr when none.
    MapMarker* FindMarkerForDeviceID(int AID) const;
    // Red for the current sign's marker, purple for the others.
    void ColourMarkers(int currentId);

    // Errors: a geocoder's refusal ("Please set API key!") is passed on at once; an error while
    // storing an address is passed on after the wait, the marker staying as made or moved.

private:
    struct TMarkerRequest;
    static std::shared_ptr<TMarkerRequest> NewMarkerRequest(int AID, const std::string& name, float Latitude,
                                                            float Longitude);
    void Send(const std::shared_ptr<TMarkerRequest>& request,
              void (SignMarkers::*completion)(TMarkerRequest&, const QStringList&));
    void Complete(const std::shared_ptr<TMarkerRequest>& request,
                  void (SignMarkers::*completion)(TMarkerRequest&, const QStringList&), const QStringList& addresses);
    void AddMarkerGeocodingDone(TMarkerRequest& request, const QStringList& addresses);
    void UpdateMarkerGeocodingDone(TMarkerRequest& request, const QStringList& addresses);
    void StoreAddress(const TMarkerRequest& request, qint64 id, const std::string& address);

    MapWidget& FMap;
    TdmRadar& FRadar;
    ReverseGeocoder* FGeocoder;
    int FWaitLimitMs;
    std::function<void()> FRefreshDevices;
    std::shared_ptr<TMarkerRequest> FWaiting; // the request being waited for
    bool FInRound = false;
    bool FRoundStopped = false; // a request of the round had no answer
};

} // namespace velomet

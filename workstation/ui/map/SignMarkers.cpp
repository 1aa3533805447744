/*
 * Turns the active signs of TdmRadar into map markers, each placed only after reverse geocoding
 * gives it an address. Every lookup goes through Send, which starts the asynchronous request and
 * then blocks in a nested QEventLoop, limited by FWaitLimitMs, until Complete runs the add or
 * update handler. A sign with no address gets no marker. LoadMapMarkers groups its lookups into a
 * GeocodingRound, so the first unanswered request stops geocoding for the rest of the round and
 * fires GeocodingStopped once. An address that differs from the stored one is written back through
 * StoreDeviceAddress.
 */
#include "workstation/ui/map/SignMarkers.h"

#include "common/QtText.h"
#include "workstation/rules/MapRules.h"
#include "workstation/rules/Palette.h"
#include "workstation/store/RadarData.h"
#include "workstation/ui/QtColour.h"
#include "workstation/ui/map/ReverseGeocoder.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <optional>
#include <vector>

namespace velomet {

// Shared between Send's wait and the geocoder callback. Busy is true from sending until the
// handler finishes or the wait gives up; Error carries a handler exception back to Send's caller.
struct SignMarkers::TMarkerRequest {
    int AID = 0;
    MapMarker* Marker = nullptr;
    std::string Identifier;
    float Latitude = 0;
    float Longitude = 0;
    std::optional<std::string> Stored; // the sign's stored address, when known
    bool Busy = false;
    bool Abandoned = false; // the wait gave up: a late answer changes nothing
    std::exception_ptr Error;
    QEventLoop* Loop = nullptr;
};

SignMarkers::SignMarkers(MapWidget& map, TdmRadar& radar, ReverseGeocoder* geocoder, int waitLimitMs,
                         std::function<void()> refreshDevices)
    : FMap(map), FRadar(radar), FGeocoder(geocoder), FWaitLimitMs(std::max(1, waitLimitMs)),
      FRefreshDevices(std::move(refreshDevices))
{
}

// When destroyed while a Send waits, for example from inside its nested loop, the pending request
// is abandoned and its loop quit, so a late callback does nothing.
SignMarkers::~SignMarkers()
{
    if (FWaiting) {
        FWaiting->Abandoned = true;
        if (FWaiting->Loop)
            FWaiting->Loop->quit();
    }
}

// Only the outermost round resets FRoundStopped and later clears FInRound, so a nested
// LoadMapMarkers shares the outer round's stop.
SignMarkers::GeocodingRound::GeocodingRound(SignMarkers& markers) : FMarkers(markers), FOuter(!markers.FInRound)
{
    if (FOuter) {
        FMarkers.FInRound = true;
        FMarkers.FRoundStopped = false;
    }
}

SignMarkers::GeocodingRound::~GeocodingRound()
{
    if (FOuter)
        FMarkers.FInRound = false;
}

void SignMarkers::LoadMapMarkers()
{
    const std::vector<DeviceRow> rows = FRadar.ActiveDevices();
    const GeocodingRound round(*this);

    // The markers made stay and the list is re-read whatever happens; the first error wins.
    std::exception_ptr error;
    // EndUpdate and the refresh run even after an error, so the map is not left locked against
    // redraws.
    FMap.BeginUpdate();
    try {
        FMap.ClearMarkers();
        for (const DeviceRow& d : rows) {
            // A position not set counts as 0, which makes no marker.
            const auto request = NewMarkerRequest(d.ID, d.DEV_NAME, d.LATITUDE.value_or(0.0f), d.LONGITUDE.value_or(0.0f));
            // Lets StoreAddress skip the write when the answer matches the stored address.
            request->Stored = d.RADARLOCATION;
            try {
                Send(request, &SignMarkers::AddMarkerGeocodingDone);
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
            if (FRoundStopped)
                break; // the remaining signs would get no address
        }
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    FMap.EndUpdate();
    try {
        if (FRefreshDevices)
            FRefreshDevices();
    } catch (...) {
        // The refresh's exception propagates only when nothing failed earlier; otherwise it is
        // dropped and the earlier error is rethrown.
        if (!error)
            throw;
    }
    if (error)
        std::rethrow_exception(error);
}

std::shared_ptr<SignMarkers::TMarkerRequest> SignMarkers::NewMarkerRequest(int AID, const std::string& name,
                                                                           float Latitude, float Longitude)
{
    auto request = std::make_shared<TMarkerRequest>();
    request->AID = AID;
    request->Identifier = name;
    request->Latitude = Latitude;
    request->Longitude = Longitude;
    return request;
}

void SignMarkers::AddMarkerForDeviceID(int AID, const std::string& name, float Latitude, float Longitude)
{
    Send(NewMarkerRequest(AID, name, Latitude, Longitude), &SignMarkers::AddMarkerGeocodingDone);
}

void SignMarkers::UpdateMarkerForDeviceID(MapMarker* AMarker, float Latitude, float Longitude)
{
    if (!AMarker)
        return;
    auto request = std::make_shared<TMarkerRequest>();
    request->Marker = AMarker;
    request->Latitude = Latitude;
    request->Longitude = Longitude;
    Send(request, &SignMarkers::UpdateMarkerGeocodingDone);
}

void SignMarkers::Send(const std::shared_ptr<TMarkerRequest>& request,
                       void (SignMarkers::*completion)(TMarkerRequest&, const QStringList&))
{
    // Each early return skips the handler, so no marker is added or updated: coordinate absent, no
    // geocoder, or the round already stopped.
    if (!maprules::MarkerCoordinatePresent(request->Latitude) || !maprules::MarkerCoordinatePresent(request->Longitude))
        return;
    if (!FGeocoder)
        return; // no geocoder: no address
    if (FInRound && FRoundStopped)
        return; // the service did not answer this round: no address
    // Snapshot of the geocoder's timeouts; a rise after the wait means this request ran into the
    // service's time limit.
    const int timeOuts = FGeocoder->TimeOuts();
    request->Busy = true;
    try {
        FGeocoder->GetReverseGeocoding(request->Latitude, request->Longitude,
                                       [this, request, completion](const QStringList& addresses) {
                                           // An abandoned request may outlive this object.
                                           if (!request->Abandoned && request->Busy)
                                               Complete(request, completion, addresses);
                                       });
    } catch (...) {
        // GetReverseGeocoding throws for an empty key; Busy is reset so the request is not left
        // waiting.
        request->Busy = false;
        throw;
    }

    // Bounded wait; the completion comes through the event loop.
    if (request->Busy) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(FWaitLimitMs);
        request->Loop = &loop;
        // The previous FWaiting is restored afterwards, so Sends nested through the inner loop
        // stack up; the destructor only reaches the innermost one.
        const auto previous = FWaiting;
        FWaiting = request;
        loop.exec();
        FWaiting = previous;
        request->Loop = nullptr;
    }
    // Unanswered covers both limits. If FWaitLimitMs is shorter than the geocoder's limit, the
    // wait ends first and the request is abandoned here.
    bool unanswered = FGeocoder && FGeocoder->TimeOuts() != timeOuts;
    if (request->Busy) {
        request->Abandoned = true;
        request->Busy = false;
        unanswered = true;
    }
    if (unanswered && FInRound && !FRoundStopped) {
        FRoundStopped = true;
        if (GeocodingStopped)
            GeocodingStopped();
    }
    // A handler exception is rethrown here, in the caller's frame, not inside the event loop.
    if (request->Error)
        std::rethrow_exception(request->Error);
}

void SignMarkers::Complete(const std::shared_ptr<TMarkerRequest>& request,
                           void (SignMarkers::*completion)(TMarkerRequest&, const QStringList&),
                           const QStringList& addresses)
{
    // The handler's exception is caught and stored so it does not pass through the geocoder's
    // guard. Busy is cleared after the handler so Send sees a finished request.
    try {
        (this->*completion)(*request, addresses);
    } catch (...) {
        request->Error = std::current_exception();
    }
    request->Busy = false;
    if (request->Loop)
        request->Loop->quit();
}

void SignMarkers::AddMarkerGeocodingDone(TMarkerRequest& request, const QStringList& addresses)
{
    // Empty answer: no marker is made. Only the first address is used, normalised by
    // StoredAddress.
    if (addresses.isEmpty())
        return;
    const std::string address = maprules::StoredAddress(addresses.first().toStdString());
    MapMarker* marker = FMap.AddMarker(request.Latitude, request.Longitude);
    marker->DataInteger = request.AID;
    marker->DataString = qs(request.Identifier);
    marker->Title = qs(maprules::MarkerTitle(request.Identifier, address));
    marker->Enabled = true;
    marker->Fill = ToQColor(palette::kOtherMarker);
    marker->Size = 30;
    FMap.MarkerChanged();
    StoreAddress(request, marker->DataInteger, address);
}

void SignMarkers::UpdateMarkerGeocodingDone(TMarkerRequest& request, const QStringList& addresses)
{
    if (addresses.isEmpty())
        return;
    const std::string address = maprules::StoredAddress(addresses.first().toStdString());
    // The marker must still be alive, since its address stays valid only until ClearMarkers. On an
    // empty answer the marker keeps its old position.
    MapMarker* marker = request.Marker;
    marker->Latitude = request.Latitude;
    marker->Longitude = request.Longitude;
    marker->Title = qs(maprules::MarkerTitle(marker->DataString.toStdString(), address));
    FMap.MarkerChanged();
    StoreAddress(request, marker->DataInteger, address);
}

void SignMarkers::StoreAddress(const TMarkerRequest& request, qint64 id, const std::string& address)
{
    // An unknown stored address (nullopt) never equals the answer, so it is always written.
    if (request.Stored == address)
        return; // the row stays as it is
    FRadar.StoreDeviceAddress(static_cast<int>(id), address);
}

MapMarker* SignMarkers::FindMarkerForDeviceID(int AID) const
{
    // Linear search; the first marker with a matching DataInteger wins.
    for (const auto& marker : FMap.Markers())
        if (marker->DataInteger == static_cast<qint64>(AID))
            return marker.get();
    return nullptr;
}

void SignMarkers::ColourMarkers(int currentId)
{
    // Every marker is recoloured against currentId, then redrawn once.
    for (const auto& marker : FMap.Markers())
        marker->Fill = ToQColor(maprules::MarkerColour(marker->DataInteger, currentId));
    FMap.MarkerChanged();
}

} // namespace velomet

#pragma once
// Plain rules of the sign map: the Web-Mercator projection with 256-pixel tiles, tile addressing,
// marker hit testing, and the rules that decide which marker a sign gets, how it is titled and
// coloured, and what address is stored for it. No Qt Widgets here; the map widget calls these.

#include "workstation/rules/Colour.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velomet {

namespace maprules {

inline constexpr int kTileSize = 256;
inline constexpr int kMinZoom = 0;
inline constexpr int kMaxZoom = 19;
inline constexpr int kStartZoom = 12;
// Latitude limit of the square Web-Mercator world.
inline constexpr double kMaxLatitude = 85.05112877980659;

struct LatLon {
    double Latitude = 0;
    double Longitude = 0;
};

// A point of the world picture at one zoom: 0..WorldSize(zoom) on both axes, y growing southwards.
struct WorldPoint {
    double x = 0;
    double y = 0;
};

int ClampZoom(int zoom);
// Width and height of the world picture in pixels at a zoom: 256 * 2^zoom.
double WorldSize(int zoom);

// Projection. Latitudes beyond the Mercator limit are clamped to it.
WorldPoint LatLonToWorld(double latitude, double longitude, int zoom);
LatLon WorldToLatLon(WorldPoint p, int zoom);

// A longitude brought into [-180, 180); a latitude clamped to the Mercator limit.
double WrapLongitude(double longitude);
double ClampLatitude(double latitude);

struct TileId {
    int z = 0;
    int x = 0; // 0 .. 2^z - 1, wrapped around the date line
    int y = 0; // 0 .. 2^z - 1
    bool operator==(const TileId&) const = default;
};

// One tile to draw: its address and the screen position of its top-left corner relative to the
// view's top-left corner.
struct TilePlacement {
    TileId tile;
    double left = 0;
    double top = 0;
};

// The tiles that cover a view of width x height pixels centred on `centre` at `zoom`, nearest the
// centre first. Columns wrap around the date line; rows outside the world are left out.
std::vector<TilePlacement> VisibleTiles(LatLon centre, int zoom, int width, int height);

// The tile address of a template whose "{z}", "{x}" and "{y}" are replaced by the tile's numbers.
std::string TileUrl(const std::string& urlTemplate, const TileId& tile);

// Screen position (relative to the view's top-left corner) of a position in a view centred on
// `centre`; the copy of the world nearest the centre is used, so a marker across the date line shows.
struct ScreenPoint {
    double x = 0;
    double y = 0;
};
ScreenPoint ToScreen(LatLon position, LatLon centre, int zoom, int width, int height);
LatLon FromScreen(ScreenPoint point, LatLon centre, int zoom, int width, int height);

// Centre after dragging the map by (dx, dy) pixels.
LatLon PanCentre(LatLon centre, int zoom, double dx, double dy);
// Centre after a zoom change that keeps the position under `anchor` (a screen point) in place.
LatLon ZoomCentre(LatLon centre, int oldZoom, int newZoom, ScreenPoint anchor, int width, int height);

// Spacing in degrees of the graticule drawn when there are no tiles: lines about 100 to 250
// pixels apart at the view's zoom.
double GraticuleStep(int zoom);

// A marker as drawn: a pin of `size` pixels whose tip is at the marker's screen point.
struct MarkerShape {
    ScreenPoint tip;
    int size = 30;
};
// Bounding box of a marker's pin: width size * 2/3, height size, tip at the middle of the bottom.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};
Box MarkerBox(const MarkerShape& shape);
// Index of the marker under a screen point: the last one drawn (the one on top) wins.
std::optional<std::size_t> HitMarker(const std::vector<MarkerShape>& markers, ScreenPoint point);

// Marker rules.
// A coordinate is present for the marker operations when its absolute value is above 0.0001.
bool MarkerCoordinatePresent(float degrees);
// A coordinate is present for centring the map when its absolute value is above 10^-12.
bool CentreCoordinatePresent(double degrees);
// Marker title: the sign's name, a carriage return, the address.
std::string MarkerTitle(const std::string& name, const std::string& address);

// The palette's current-marker colour (red) for the marker of the current sign, its other-marker
// colour (purple) for every other.
Colour MarkerColour(std::int64_t dataInteger, int currentId);

// The address as plain, printable text: every control character (U+0000-U+001F, U+007F-U+009F) and
// line or paragraph separator (U+2028, U+2029) becomes a space; bidirectional embeddings, overrides
// and isolates (U+202A-U+202E, U+2066-U+2069) are dropped. Everything else, invalid UTF-8 bytes
// included, is kept as it stands.
std::string PlainAddress(const std::string& address);

// Length of the address column.
inline constexpr std::size_t kAddressLength = 255;
// The address as stored and shown: the plain address, at most 255 characters (Unicode code points) of the UTF-8 text,
// never cutting a character in two. Invalid UTF-8 bytes count as one character each.
std::string StoredAddress(const std::string& address);

// Deployment settings of the map and the reverse geocoder (group "Map" and "Geocoding").
inline constexpr const char* kDefaultTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
inline constexpr double kDefaultCenterLatitude = 45.5017;
inline constexpr double kDefaultCenterLongitude = -73.5673;
inline constexpr const char* kDefaultGeocodingUrl = "https://maps.googleapis.com/maps/api/geocode/json";
inline constexpr int kDefaultGeocodingTimeoutMs = 5000;

struct MapSettings {
    std::string TileUrl = kDefaultTileUrl; // empty: no tiles, a graticule
    double CenterLatitude = kDefaultCenterLatitude;
    double CenterLongitude = kDefaultCenterLongitude;
};
struct GeocodingSettings {
    std::string Url = kDefaultGeocodingUrl;
    std::string Key; // never logged or shown
    int TimeoutMs = kDefaultGeocodingTimeoutMs;
};
// Read from the settings file; an unreadable number or a centre outside the world gives the
// default, a time limit below 1 ms gives the default.
MapSettings ReadMapSettings();
GeocodingSettings ReadGeocodingSettings();

} // namespace maprules

} // namespace velomet

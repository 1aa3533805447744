#include "workstation/rules/MapRules.h"

#include "common/Settings.h"
#include "workstation/rules/Palette.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace velomet {

namespace maprules {

namespace {

// Pi as a double, used by the Mercator formulas below.
constexpr double kPi = std::numbers::pi;

double WrapWorldX(double x, double world)
{
    // fmod keeps the sign of x, so a negative remainder is shifted up: x = -10 in a 256-pixel
    // world gives 246.
    double r = std::fmod(x, world);
    if (r < 0)
        r += world;
    return r;
}

std::optional<double> ParseDouble(const std::string& text)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Leading and trailing spaces and one leading '+' are skipped first, because from_chars
    // accepts none of them. Any text left over, or an infinite or NaN result, rejects the whole
    // text.
    while (first < last && *first == ' ')
        ++first;
    while (last > first && last[-1] == ' ')
        --last;
    if (first < last && *first == '+')
        ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Length of the UTF-8 character starting at s[i], or 1 for a byte that starts none.
std::size_t Utf8CharLength(const std::string& s, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if ((lead & 0xE0) == 0xC0)
        n = 2;
    else if ((lead & 0xF0) == 0xE0)
        n = 3;
    else if ((lead & 0xF8) == 0xF0)
        n = 4;
    // A truncated sequence, or a following byte that is not 10xxxxxx, makes the lead byte count
    // alone. The caller then advances one byte and never reads past the end.
    if (n == 1 || i + n > s.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

} // namespace

int ClampZoom(int zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

// ldexp scales by 2^zoom exactly; at zoom 3 the world is eight tiles wide.
double WorldSize(int zoom) { return std::ldexp(static_cast<double>(kTileSize), ClampZoom(zoom)); }

double WrapLongitude(double longitude)
{
    if (!std::isfinite(longitude))
        return 0;
    // Shifting by 180 before fmod maps 190 to -170 and 180 to -180; NaN and infinity give 0.
    double r = std::fmod(longitude + 180.0, 360.0);
    if (r < 0)
        r += 360.0;
    return r - 180.0;
}

double ClampLatitude(double latitude)
{
    if (!std::isfinite(latitude))
        return 0;
    return std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
}

WorldPoint LatLonToWorld(double latitude, double longitude, int zoom)
{
    const double world = WorldSize(zoom);
    // Latitude is clamped because the Mercator y grows without bound towards the poles. Longitude
    // is not wrapped here, so x can fall outside [0, world). Latitude 0 and longitude 0 give x = y
    // = world/2.
    const double lat = ClampLatitude(latitude) * kPi / 180.0;
    const double sinLat = std::sin(lat);
    WorldPoint p;
    p.x = (longitude + 180.0) / 360.0 * world;
    p.y = (0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * kPi)) * world;
    return p;
}

LatLon WorldToLatLon(WorldPoint p, int zoom)
{
    const double world = WorldSize(zoom);
    // Only y is clamped to the world; an x outside [0, world) gives a longitude outside [-180,
    // 180), which the callers wrap.
    const double y = std::clamp(p.y, 0.0, world);
    LatLon r;
    r.Longitude = p.x / world * 360.0 - 180.0;
    r.Latitude = ClampLatitude(std::atan(std::sinh(kPi - 2 * kPi * y / world)) * 180.0 / kPi);
    return r;
}

std::vector<TilePlacement> VisibleTiles(LatLon centre, int zoom, int width, int height)
{
    std::vector<TilePlacement> tiles;
    if (width <= 0 || height <= 0)
        return tiles;
    zoom = ClampZoom(zoom);
    const WorldPoint c = LatLonToWorld(centre.Latitude, WrapLongitude(centre.Longitude), zoom);
    const double left = c.x - width / 2.0;
    const double top = c.y - height / 2.0;
    // count is the number of tiles per side. Columns may run past either edge of the world and are
    // wrapped into 0..count-1 below, so a wide window repeats tiles; rows are clamped to the world
    // instead.
    const long long count = 1LL << zoom;
    const long long col0 = static_cast<long long>(std::floor(left / kTileSize));
    // left + width - 1 is the last pixel column, so a window ending exactly on a tile edge does
    // not take the next tile.
    const long long col1 = static_cast<long long>(std::floor((left + width - 1) / kTileSize));
    const long long row0 = std::max(0LL, static_cast<long long>(std::floor(top / kTileSize)));
    const long long row1 = std::min(count - 1, static_cast<long long>(std::floor((top + height - 1) / kTileSize)));
    for (long long row = row0; row <= row1; ++row)
        for (long long col = col0; col <= col1; ++col) {
            TilePlacement t;
            t.tile.z = zoom;
            // The double modulo wraps negative columns too: col -1 with count 4 gives (-1 + 4) % 4
            // = 3.
            t.tile.x = static_cast<int>(((col % count) + count) % count);
            t.tile.y = static_cast<int>(row);
            t.left = static_cast<double>(col) * kTileSize - left;
            t.top = static_cast<double>(row) * kTileSize - top;
            tiles.push_back(t);
        }
    const auto distance = [&](const TilePlacement& t) {
        const double dx = t.left + kTileSize / 2.0 - width / 2.0;
        const double dy = t.top + kTileSize / 2.0 - height / 2.0;
        return dx * dx + dy * dy;
    };
    // Tiles are ordered by the distance from their centre to the window's centre; the stable sort
    // keeps row-then-column order among equal distances.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const TilePlacement& a, const TilePlacement& b) { return distance(a) < distance(b); });
    return tiles;
}

std::string TileUrl(const std::string& urlTemplate, const TileId& tile)
{
    std::string out;
    out.reserve(urlTemplate.size() + 16);
    // Only the exact tokens {z}, {x} and {y} are replaced, and other text is copied byte by byte:
    // "{z}/{x}/{y}.png" with z 3, x 5, y 2 gives "3/5/2.png".
    for (std::size_t i = 0; i < urlTemplate.size();) {
        const std::string_view rest(urlTemplate.data() + i, urlTemplate.size() - i);
        if (rest.starts_with("{z}")) {
            out += std::to_string(tile.z);
            i += 3;
        } else if (rest.starts_with("{x}")) {
            out += std::to_string(tile.x);
            i += 3;
        } else if (rest.starts_with("{y}")) {
            out += std::to_string(tile.y);
            i += 3;
        } else {
            out += urlTemplate[i++];
        }
    }
    return out;
}

ScreenPoint ToScreen(LatLon position, LatLon centre, int zoom, int width, int height)
{
    const double world = WorldSize(zoom);
    const WorldPoint p = LatLonToWorld(position.Latitude, position.Longitude, zoom);
    const WorldPoint c = LatLonToWorld(centre.Latitude, centre.Longitude, zoom);
    // The x difference is wrapped into [-world/2, world/2), so a position is placed on the side of
    // the centre nearest to it, across the 180° meridian if needed.
    double dx = WrapWorldX(p.x - c.x + world / 2, world) - world / 2;
    return {width / 2.0 + dx, height / 2.0 + (p.y - c.y)};
}

LatLon FromScreen(ScreenPoint point, LatLon centre, int zoom, int width, int height)
{
    const double world = WorldSize(zoom);
    const WorldPoint c = LatLonToWorld(centre.Latitude, centre.Longitude, zoom);
    // x is wrapped into the world before converting back; a point above or below the world gets a
    // clamped latitude from WorldToLatLon.
    WorldPoint p{WrapWorldX(c.x + point.x - width / 2.0, world), c.y + point.y - height / 2.0};
    LatLon r = WorldToLatLon(p, zoom);
    r.Longitude = WrapLongitude(r.Longitude);
    return r;
}

LatLon PanCentre(LatLon centre, int zoom, double dx, double dy)
{
    const double world = WorldSize(zoom);
    const WorldPoint c = LatLonToWorld(centre.Latitude, centre.Longitude, zoom);
    // Moving the view by (dx, dy) pixels moves the centre the opposite way in world pixels, so the
    // map follows the drag.
    LatLon r = WorldToLatLon({WrapWorldX(c.x - dx, world), c.y - dy}, zoom);
    r.Longitude = WrapLongitude(r.Longitude);
    return r;
}

LatLon ZoomCentre(LatLon centre, int oldZoom, int newZoom, ScreenPoint anchor, int width, int height)
{
    // The position under the anchor at the old zoom is found first, then the centre is chosen so
    // that the same position lies under the anchor at the new zoom.
    const LatLon under = FromScreen(anchor, centre, oldZoom, width, height);
    const double world = WorldSize(newZoom);
    const WorldPoint p = LatLonToWorld(under.Latitude, under.Longitude, newZoom);
    LatLon r = WorldToLatLon({WrapWorldX(p.x - (anchor.x - width / 2.0), world), p.y - (anchor.y - height / 2.0)},
                             newZoom);
    r.Longitude = WrapLongitude(r.Longitude);
    return r;
}

double GraticuleStep(int zoom)
{
    static constexpr double steps[] = {0.00001, 0.00002, 0.00005, 0.0001, 0.0002, 0.0005, 0.001, 0.002,
                                       0.005,   0.01,    0.02,    0.05,   0.1,    0.2,    0.5,   1,
                                       2,       5,       10,      15,     30,     45,     90};
    // The first step at least 100 screen pixels long is chosen: at 1000 pixels per degree, 0.05
    // gives 50 and 0.1 gives 100, so 0.1. Past the end of the list, 90 is used.
    const double pixelsPerDegree = WorldSize(zoom) / 360.0;
    for (double s : steps)
        if (s * pixelsPerDegree >= 100)
            return s;
    return steps[std::size(steps) - 1];
}

Box MarkerBox(const MarkerShape& shape)
{
    // The marker box stands on its tip: size pixels tall and two thirds of size wide. A size below
    // 1 counts as 1.
    const double size = std::max(1, shape.size);
    const double half = size / 3.0;
    return {shape.tip.x - half, shape.tip.y - size, shape.tip.x + half, shape.tip.y};
}

std::optional<std::size_t> HitMarker(const std::vector<MarkerShape>& markers, ScreenPoint point)
{
    // The search runs from the last marker back, so where boxes overlap, the one latest in the
    // list is hit.
    for (std::size_t i = markers.size(); i-- > 0;) {
        const Box b = MarkerBox(markers[i]);
        if (point.x >= b.left && point.x <= b.right && point.y >= b.top && point.y <= b.bottom)
            return i;
    }
    return std::nullopt;
}

// Anything within 0.0001° of zero counts as absent.
bool MarkerCoordinatePresent(float degrees) { return std::fabs(degrees) > 0.0001f; }

bool CentreCoordinatePresent(double degrees) { return std::fabs(degrees) > 1e-12; }

std::string MarkerTitle(const std::string& name, const std::string& address) { return name + "\r" + address; }

Colour MarkerColour(std::int64_t dataInteger, int currentId)
{
    // Compared in 64 bits, so a dataInteger beyond the int range cannot match through truncation.
    return dataInteger == static_cast<std::int64_t>(currentId) ? palette::kCurrentMarker : palette::kOtherMarker;
}

std::string PlainAddress(const std::string& address)
{
    std::string out;
    out.reserve(address.size());
    for (std::size_t i = 0; i < address.size();) {
        const std::size_t n = Utf8CharLength(address, i);
        const auto lead = static_cast<unsigned char>(address[i]);
        char32_t c = lead;
        if (n > 1) {
            // The lead byte keeps 7 - n payload bits (0x1F for two bytes, 0x0F for three, 0x07 for
            // four), and each continuation byte adds six more.
            c = lead & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k)
                c = (c << 6) | (static_cast<unsigned char>(address[i + k]) & 0x3F);
        }
        // A lone byte of 0x80 or above is an invalid byte, not a character: kept.
        const bool invalid = n == 1 && lead >= 0x80;
        // C0 and C1 controls and the line and paragraph separators become a space. Bidirectional
        // embeddings, overrides and isolates are dropped. Everything else, invalid bytes included,
        // is copied unchanged.
        const bool control = !invalid && (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029);
        const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (control)
            out += ' ';
        else if (!bidi)
            out.append(address, i, n);
        i += n;
    }
    return out;
}

std::string StoredAddress(const std::string& address)
{
    const std::string plain = PlainAddress(address);
    std::size_t i = 0;
    // The cleaned text is cut after kAddressLength characters counted as UTF-8 sequences, so no
    // multi-byte character is split; an invalid byte counts as one character.
    for (std::size_t chars = 0; i < plain.size() && chars < kAddressLength; ++chars)
        i += Utf8CharLength(plain, i);
    return plain.substr(0, i);
}

MapSettings ReadMapSettings()
{
    MapSettings d;
    MapSettings r;
    r.TileUrl = settings::readString("Map", "TileUrl", d.TileUrl);
    const auto lat = ParseDouble(settings::readString("Map", "CenterLatitude", ""));
    const auto lon = ParseDouble(settings::readString("Map", "CenterLongitude", ""));
    // A missing, unparsable or out-of-range coordinate falls back to the MapSettings default, each
    // coordinate on its own.
    r.CenterLatitude = lat && std::fabs(*lat) <= 90 ? *lat : d.CenterLatitude;
    r.CenterLongitude = lon && std::fabs(*lon) <= 180 ? *lon : d.CenterLongitude;
    return r;
}

GeocodingSettings ReadGeocodingSettings()
{
    GeocodingSettings d;
    GeocodingSettings r;
    r.Url = settings::readString("Geocoding", "Url", d.Url);
    r.Key = settings::readString("Geocoding", "Key", "");
    const std::int64_t ms = settings::readInt("Geocoding", "TimeoutMs", d.TimeoutMs);
    // The timeout is read in 64 bits, so a huge stored value is rejected rather than truncated.
    // Any value outside 1 to 600000 ms gives the default.
    r.TimeoutMs = ms >= 1 && ms <= 600000 ? static_cast<int>(ms) : d.TimeoutMs;
    return r;
}

} // namespace maprules

} // namespace velomet

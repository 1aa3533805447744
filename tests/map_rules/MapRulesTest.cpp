/*
 * Exercises the helpers behind a tile map view: conversions between latitude and longitude, world
 * pixels at a zoom level, and screen points around a centre. It also covers panning and wheel
 * zoom, the tile list for a view and tile URLs, and graticule spacing. Marker hit testing, colours
 * and address text are checked, along with map and geocoding settings read from the file named by
 * VELOMET_SETTINGS.
 */
#include "workstation/rules/MapRules.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace velomet;

using namespace maprules;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// World pixels run from 0 to WorldSize(zoom). At zoom 12 the point 0,0 lands at 524288, the middle
// of a 1048576-pixel world, and its tile is 524288 / kTileSize = 2048.
TEST(MapProjection, KnownPointsAtZoom12MapToTheirPixelsAndBack)
{
    struct Case {
        double lat, lon;
        double x, y;  // world pixel at zoom 12
        int tileX, tileY;
    };
    const Case cases[] = {
        {48.8584, 2.2945, 530971.2156444445, 360731.9580733449, 2074, 1409}, // Paris, tile 12/2074/1409
        {45.5017, -73.5673, 310007.70787555556, 375123.3121255819, 1210, 1465},
        {0, 0, 524288, 524288, 2048, 2048},
        {-33.8568, 151.2153, 964734.48448, 629200.2401583543, 3768, 2457},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + "," + std::to_string(c.lon));
        const WorldPoint p = LatLonToWorld(c.lat, c.lon, 12);
        EXPECT_NEAR(p.x, c.x, 1e-6);
        EXPECT_NEAR(p.y, c.y, 1e-6);
        EXPECT_EQ(static_cast<int>(p.x) / kTileSize, c.tileX);
        EXPECT_EQ(static_cast<int>(p.y) / kTileSize, c.tileY);
        const LatLon back = WorldToLatLon(p, 12);
        EXPECT_NEAR(back.Latitude, c.lat, 1e-9);
        EXPECT_NEAR(back.Longitude, c.lon, 1e-9);
    }
}

// Latitudes past the square world are clamped, so 89.9 lands on the top edge and -90 on the
// bottom. A y above the world comes back as kMaxLatitude, zoom is held to 0 to kMaxZoom, and
// longitudes wrap, as 190 giving -170 and -540 giving -180 show.
TEST(MapProjection, LatitudesBeyondTheSquareWorldAreClamped)
{
    EXPECT_NEAR(LatLonToWorld(89.9, 0, 3).y, 0, 1e-6);
    EXPECT_NEAR(LatLonToWorld(-90, 0, 3).y, WorldSize(3), 1e-6);
    EXPECT_NEAR(WorldToLatLon({0, -500}, 3).Latitude, kMaxLatitude, 1e-9);
    EXPECT_EQ(ClampZoom(-1), 0);
    EXPECT_EQ(ClampZoom(25), kMaxZoom);
    EXPECT_DOUBLE_EQ(WrapLongitude(190), -170);
    EXPECT_DOUBLE_EQ(WrapLongitude(-540), -180);
}

TEST(MapProjection, ScreenPointsRoundTripAndMarkersAcrossTheDateLineShowBesideTheCentre)
{
    const LatLon centre{45.5, -73.5};
    // The centre of the view lands in the middle of an 800 × 600 screen.
    const ScreenPoint middle = ToScreen(centre, centre, 12, 800, 600);
    EXPECT_DOUBLE_EQ(middle.x, 400);
    EXPECT_DOUBLE_EQ(middle.y, 300);
    const LatLon corner = FromScreen({10, 20}, centre, 12, 800, 600);
    const ScreenPoint again = ToScreen(corner, centre, 12, 800, 600);
    EXPECT_NEAR(again.x, 10, 1e-6);
    EXPECT_NEAR(again.y, 20, 1e-6);

    // 179.99 E and 179.99 W are neighbours: a view on one shows the other a few pixels away.
    const ScreenPoint east = ToScreen({0, -179.99}, {0, 179.99}, 10, 800, 600);
    // The marker sits 0.02 degrees east of the centre, 0.02 / 360 of the world's width, rather
    // than nearly a whole world to the west.
    EXPECT_NEAR(east.x, 400 + 0.02 / 360 * WorldSize(10), 1e-6);
}

TEST(MapProjection, PanAndWheelZoomKeepThePointUnderTheMouse)
{
    const LatLon centre{45.5, -73.5};
    // Dragging by (100, 50) pixels moves what was at the centre by that much.
    const LatLon panned = PanCentre(centre, 12, 100, 50);
    const ScreenPoint moved = ToScreen(centre, panned, 12, 800, 600);
    EXPECT_NEAR(moved.x, 500, 1e-6);
    EXPECT_NEAR(moved.y, 350, 1e-6);

    const ScreenPoint mouse{650, 120};
    // The point under the mouse before the zoom must stay under the mouse after it, whether
    // zooming in or out.
    const LatLon under = FromScreen(mouse, centre, 12, 800, 600);
    for (int newZoom : {13, 11, 5}) {
        const LatLon c = ZoomCentre(centre, 12, newZoom, mouse, 800, 600);
        const ScreenPoint p = ToScreen(under, c, newZoom, 800, 600);
        EXPECT_NEAR(p.x, mouse.x, 1e-4) << newZoom;
        EXPECT_NEAR(p.y, mouse.y, 1e-4) << newZoom;
    }
}

TEST(MapTiles, VisibleTilesCoverTheViewNearestTheCentreFirst)
{
    // Centre exactly on the corner of four tiles at zoom 12.
    const LatLon corner = WorldToLatLon({2074.0 * 256, 1409.0 * 256}, 12);
    // A 512-pixel view centred on that corner reaches exactly 256 pixels into each neighbour, so
    // four tiles, at screen offsets 0 or 256.
    const auto tiles = VisibleTiles(corner, 12, 512, 512);
    ASSERT_EQ(tiles.size(), 4u);
    for (const auto& t : tiles) {
        EXPECT_TRUE(t.tile.x == 2073 || t.tile.x == 2074);
        EXPECT_TRUE(t.tile.y == 1408 || t.tile.y == 1409);
        EXPECT_NEAR(t.left, (t.tile.x - 2073) * 256.0, 1e-6);
        EXPECT_NEAR(t.top, (t.tile.y - 1408) * 256.0, 1e-6);
    }

    // A wide view at zoom 1 repeats the world's columns and leaves out rows beyond it.
    const auto world = VisibleTiles({0, 0}, 1, 1200, 1000);
    for (const auto& t : world) {
        EXPECT_GE(t.tile.x, 0);
        EXPECT_LE(t.tile.x, 1);
        EXPECT_GE(t.tile.y, 0);
        EXPECT_LE(t.tile.y, 1);
    }
    EXPECT_EQ(world.size(), 2u * 6u); // columns -3..2 wrapped, rows 0..1
    // Nearest first.
    const auto middle = VisibleTiles({45.5, -73.5}, 12, 1000, 800);
    ASSERT_FALSE(middle.empty());
    // The first tile returned covers the screen's middle column, x = 500.
    EXPECT_LE(middle.front().left, 500);
    EXPECT_GE(middle.front().left + 256, 500);
    EXPECT_TRUE(VisibleTiles({0, 0}, 3, 0, 100).empty());
}

TEST(MapTiles, UrlTemplateTakesTheTileNumbers)
{
    // Every {z}, {x} and {y} is replaced, repeated ones too; other braces are left as written.
    EXPECT_EQ(TileUrl("https://tile.openstreetmap.org/{z}/{x}/{y}.png", {12, 2074, 1409}),
              "https://tile.openstreetmap.org/12/2074/1409.png");
    EXPECT_EQ(TileUrl("http://127.0.0.1:8080/t?x={x}&y={y}&z={z}&again={z}", {3, 1, 2}),
              "http://127.0.0.1:8080/t?x=1&y=2&z=3&again=3");
    EXPECT_EQ(TileUrl("{zz}/{", {1, 0, 0}), "{zz}/{");
}

TEST(MapTiles, GraticuleLinesStandAtLeastAHundredPixelsApart)
{
    for (int zoom = 3; zoom <= kMaxZoom; ++zoom) {
        // GraticuleStep is in degrees; converted to pixels at each zoom from 3 up, it stays
        // between 100 and 260, and at zoom 0 it is 90 degrees.
        const double pixels = GraticuleStep(zoom) * WorldSize(zoom) / 360;
        EXPECT_GE(pixels, 100) << zoom;
        EXPECT_LE(pixels, 260) << zoom;
    }
    EXPECT_EQ(GraticuleStep(0), 90);
}

TEST(MapMarkers, HitTestingFindsTheTopmostPinUnderThePoint)
{
    // Pins of size 30: 20 pixels wide, tip at the bottom middle.
    const std::vector<MarkerShape> markers = {{{100, 100}, 30}, {{110, 100}, 30}, {{300, 300}, 60}};
    struct Case {
        ScreenPoint point;
        std::optional<std::size_t> hit;
    };
    // The cases put a pin's head edge size pixels above its tip: y 69 misses the 30-pixel pins
    // with tips at y 100, and y 241 hits the 60-pixel pin at y 300, which spans x 280 to 320.
    const Case cases[] = {
        {{100, 99}, 1},                // both pins cover it: the later one is on top
        {{91, 85}, 0},                 // only the first
        {{119, 71}, 1},                // only the second
        {{100, 101}, std::nullopt},    // below the tips
        {{100, 69}, std::nullopt},     // above the heads
        {{300, 241}, 2},               // a bigger pin
        {{321, 280}, std::nullopt},    // beside it
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitMarker(markers, c.point), c.hit) << c.point.x << "," << c.point.y;
    // An empty marker list hits nothing.
    EXPECT_EQ(HitMarker({}, {0, 0}), std::nullopt);
}

TEST(MapMarkers, CoordinatePresenceTitleAndColour)
{
    struct Presence {
        double value;
        bool marker, centre;
    };
    // In these cases a marker coordinate counts as present only with magnitude above 0.0001
    // (0.0001 no, 0.00011 yes), while the centre test rejects only values near zero (1e-13 no,
    // 2e-12 yes).
    const Presence presence[] = {
        {0, false, false},      {0.00005, false, true}, {-0.00005, false, true}, {0.0001, false, true},
        {0.00011, true, true},  {-45.5, true, true},    {1e-13, false, false},   {2e-12, false, true},
    };
    for (const Presence& p : presence) {
        EXPECT_EQ(MarkerCoordinatePresent(static_cast<float>(p.value)), p.marker) << p.value;
        EXPECT_EQ(CentreCoordinatePresent(p.value), p.centre) << p.value;
    }

    // The two title parts are joined by a carriage return, even when both are empty.
    EXPECT_EQ(MarkerTitle("KES000123", "1 Main St, Town"), "KES000123\r1 Main St, Town");
    EXPECT_EQ(MarkerTitle("", ""), "\r");

    struct ColourCase {
        std::int64_t tag;
        int current;
        Colour rgb;
    };
    // Red when the tag equals the current value, purple otherwise; the tag is compared in 64 bits,
    // so 2^32 + 7 does not match 7.
    const ColourCase colours[] = {
        {7, 7, {255, 0, 0}},
        {7, 8, {128, 0, 128}},
        {0, 0, {255, 0, 0}},
        {-1, -1, {255, 0, 0}},
        {(std::int64_t{1} << 32) + 7, 7, {128, 0, 128}}, // widened, not cut to 32 bits
    };
    for (const ColourCase& c : colours)
        EXPECT_EQ(MarkerColour(c.tag, c.current), c.rgb) << c.tag << " " << c.current;
}

TEST(MapMarkers, StoredAddressKeepsAtMost255CharactersWithoutSplittingOne)
{
    const std::string e = "\xC3\xA9";        // é, 2 bytes
    const std::string euro = "\xE2\x82\xAC"; // €, 3 bytes
    const std::string clef = "\xF0\x9D\x84\x9E"; // 4 bytes
    struct Case {
        std::string in;
        std::string out;
    };
    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += e;
    std::string accents255;
    for (int i = 0; i < 255; ++i)
        accents255 += e;
    // StoredAddress keeps at most 255 characters, not bytes, and never cuts inside a UTF-8
    // sequence: 300 é give 255 é (510 bytes), and a four-byte character that would be the 256th is
    // dropped whole.
    const Case cases[] = {
        {"", ""},
        {"1 Main St", "1 Main St"},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(256, 'a'), std::string(255, 'a')},
        {accents, accents255},
        {std::string(254, 'a') + euro + "b", std::string(254, 'a') + euro},
        {std::string(254, 'a') + "b" + clef, std::string(254, 'a') + "b"},
        {std::string(253, 'a') + clef + clef, std::string(253, 'a') + clef + clef},
        {std::string(254, 'a') + "\xC3" + "xyz", std::string(254, 'a') + "\xC3"}, // a stray byte counts as one
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredAddress(c.in), c.out) << c.in.size();
}

TEST(MapMarkers, PlainAddressHasNoControlCharacterAndNoBidiFormatting)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Control characters, C1 controls, the line and paragraph separators and an overlong NUL each
    // become one space. Bidi overrides, embeddings and isolates are removed. A no-break space, the
    // other listed format characters and invalid bytes stay as they are.
    const Case cases[] = {
        {"plain text as it stands", "600 Grande All\xC3\xA9" "e E, Qu\xC3\xA9" "bec",
         "600 Grande All\xC3\xA9" "e E, Qu\xC3\xA9" "bec"},
        {"NUL", "1 Main\0St"s, "1 Main St"},
        {"CR LF", "1 Main St\r\nTown", "1 Main St  Town"},
        {"tab, bell, escape, DEL", "a\tb\ac\x1B" "d\x7F" "e", "a b c d e"},
        {"C1 controls", "a\xC2\x80" "b\xC2\x9F" "c\xC2\xA0" "d", "a b c\xC2\xA0" "d"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a b c"},
        {"overrides and embeddings dropped",
         "\xE2\x80\xAA" "a\xE2\x80\xAB" "b\xE2\x80\xAC" "c\xE2\x80\xAD" "d\xE2\x80\xAE" "e", "abcde"},
        {"isolates dropped", "\xE2\x81\xA6" "a\xE2\x81\xA7" "b\xE2\x81\xA8" "c\xE2\x81\xA9", "abc"},
        {"U+2029 a separator; U+202F, U+2065, U+206A kept",
         "\xE2\x80\xA9" "\xE2\x80\xAF" "\xE2\x81\xA5" "\xE2\x81\xAA", " \xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"invalid bytes kept", "a\xC3" "b\x80", "a\xC3" "b\x80"},
        {"overlong NUL replaced", "a\xC0\x80" "b", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlainAddress(c.in), c.out);
    }
    // The stored address is plain first, then cut: a dropped override leaves room for one more character.
    EXPECT_EQ(StoredAddress("\xE2\x80\xAE" + std::string(255, 'a')), std::string(255, 'a'));
    // The newline becomes a space before the cut, so the space takes the 255th place and the 'b'
    // is lost.
    EXPECT_EQ(StoredAddress(std::string(254, 'a') + "\nb"), std::string(254, 'a') + " ");
}

TEST(MapSettingsTest, DefaultsAndBadValues)
{
    TempDir dir;
    const std::string ini = dir / "settings.conf";
    // ScopedEnv points VELOMET_SETTINGS at a file that does not exist yet, so the first reads give
    // every default.
    ScopedEnv env("VELOMET_SETTINGS", ini);
    {
        const MapSettings m = ReadMapSettings();
        EXPECT_EQ(m.TileUrl, "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
        EXPECT_DOUBLE_EQ(m.CenterLatitude, kDefaultCenterLatitude);
        EXPECT_DOUBLE_EQ(m.CenterLongitude, kDefaultCenterLongitude);
        const GeocodingSettings g = ReadGeocodingSettings();
        EXPECT_EQ(g.Url, "https://maps.googleapis.com/maps/api/geocode/json");
        EXPECT_EQ(g.Key, "");
        EXPECT_EQ(g.TimeoutMs, 5000);
    }
    // An empty TileUrl stays empty rather than being replaced by the default.
    testsupport::writeFile(ini, "[Map]\nTileUrl=\nCenterLatitude=48.85\nCenterLongitude=2.29\n"
                                "[Geocoding]\nUrl=http://127.0.0.1:1/geo\nKey=abc\nTimeoutMs=250\n");
    {
        const MapSettings m = ReadMapSettings();
        EXPECT_EQ(m.TileUrl, "");
        EXPECT_DOUBLE_EQ(m.CenterLatitude, 48.85);
        EXPECT_DOUBLE_EQ(m.CenterLongitude, 2.29);
        const GeocodingSettings g = ReadGeocodingSettings();
        EXPECT_EQ(g.Url, "http://127.0.0.1:1/geo");
        EXPECT_EQ(g.Key, "abc");
        EXPECT_EQ(g.TimeoutMs, 250);
    }
    // A comma decimal, a longitude of 200 and a timeout of 0 are each rejected and fall back to
    // their defaults.
    testsupport::writeFile(ini, "[Map]\nCenterLatitude=48,85\nCenterLongitude=200\n[Geocoding]\nTimeoutMs=0\n");
    {
        const MapSettings m = ReadMapSettings();
        EXPECT_DOUBLE_EQ(m.CenterLatitude, kDefaultCenterLatitude);
        EXPECT_DOUBLE_EQ(m.CenterLongitude, kDefaultCenterLongitude);
        EXPECT_EQ(ReadGeocodingSettings().TimeoutMs, 5000);
    }
}

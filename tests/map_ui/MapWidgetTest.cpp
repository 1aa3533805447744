#include "tests/geocoder/FakeHttpServer.h"
#include "tests/map_ui/MapTestSupport.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

using namespace velomet;


using faketest::FakeHttpServer;
using faketest::Reply;
using faketest::WaitUntil;
using namespace maptest;

namespace {

// A map without tiles, 640 x 480, centred on the default centre, with three markers.
struct ThreeMarkers {
    MapWidget map;
    MapMarker* a;
    MapMarker* b;
    MapMarker* c;
    ThreeMarkers()
    {
        map.resize(640, 480);
        map.SetCenter(45.5017, -73.5673);
        a = map.AddMarker(45.5017, -73.5673);
        b = map.AddMarker(45.5200, -73.5300);
        c = map.AddMarker(45.4800, -73.6100);
        int id = 1;
        for (MapMarker* m : {a, b, c}) {
            m->DataInteger = id++;
            m->Fill = kPurple;
        }
        a->Fill = kRed;
        map.MarkerChanged();
    }
};

// Markers reported by the map's click signal.
struct ClickLog {
    std::vector<MapMarker*> markers;
    explicit ClickLog(MapWidget& map)
    {
        QObject::connect(&map, &MapWidget::MarkerClick, &map, [this](MapMarker* m) { markers.push_back(m); });
    }
};

} // namespace

TEST(MapWidget, StartsAtZoom12WithoutTilesAndDrawsMarkersOnAGraticule)
{
    ThreeMarkers t;
    EXPECT_EQ(t.map.Zoom(), 12);
    EXPECT_TRUE(t.map.TileUrl().isEmpty());
    const QImage shot = Screenshot(t.map, "map-graticule-markers");
    for (MapMarker* m : {t.a, t.b, t.c}) {
        const QPointF tip = Tip(t.map, *m);
        SCOPED_TRACE(m->DataInteger);
        // Body of the pin just above the tip, and the head beside its white centre.
        EXPECT_TRUE(Near(shot.pixelColor((tip + QPointF(0, -8)).toPoint()), m->Fill))
            << Text(shot.pixelColor((tip + QPointF(0, -8)).toPoint()));
        EXPECT_TRUE(Near(shot.pixelColor((tip + QPointF(6, -20)).toPoint()), m->Fill));
        EXPECT_TRUE(Near(shot.pixelColor((tip + QPointF(0, -20)).toPoint()), Qt::white));
    }
    // Away from the markers: the plain background, or a graticule line.
    const QColor empty = shot.pixelColor(200, 60);
    EXPECT_FALSE(Near(empty, kRed, 40));
    EXPECT_FALSE(Near(empty, kPurple, 40));

    // The same painter path draws into any picture.
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        QPainter p(&picture);
        t.map.render(p, QRect(0, 0, 320, 240));
    }
    EXPECT_TRUE(Near(picture.pixelColor(160, 120 - 8), kRed));
    EXPECT_FALSE(Near(picture.pixelColor(5, 5), Qt::black));

    // Disabled markers are drawn in the default look; clearing removes them all.
    t.map.ClearMarkers();
    EXPECT_TRUE(t.map.Markers().empty());
    const QImage cleared = t.map.grab().toImage();
    EXPECT_FALSE(Near(cleared.pixelColor(320, 240 - 8), kRed, 40));
}

TEST(MapWidget, ClickOnAPinReportsItsMarkerAndNothingElse)
{
    ThreeMarkers t;
    ClickLog clicks(t.map);
    struct Case {
        QPointF pos;
        MapMarker* marker;
    };
    const Case cases[] = {
        {Tip(t.map, *t.b) + QPointF(0, -15), t.b},
        {Tip(t.map, *t.c) + QPointF(-6, -25), t.c},
        {Tip(t.map, *t.a) + QPointF(0, -1), t.a},
        {Tip(t.map, *t.a) + QPointF(0, 5), nullptr},
        {QPointF(20, 20), nullptr},
    };
    for (const Case& c : cases) {
        clicks.markers.clear();
        Click(t.map, c.pos);
        if (c.marker) {
            ASSERT_EQ(clicks.markers.size(), 1u) << c.pos.x() << "," << c.pos.y();
            EXPECT_EQ(clicks.markers[0], c.marker);
            EXPECT_EQ(t.map.MarkerAt(c.pos.toPoint()), c.marker);
        } else {
            EXPECT_EQ(clicks.markers.size(), 0u) << c.pos.x() << "," << c.pos.y();
        }
    }
    // Of two pins on one spot the one drawn last, on top, is hit.
    MapMarker* top = t.map.AddMarker(t.b->Latitude, t.b->Longitude);
    clicks.markers.clear();
    Click(t.map, Tip(t.map, *t.b) + QPointF(0, -15));
    ASSERT_EQ(clicks.markers.size(), 1u);
    EXPECT_EQ(clicks.markers[0], top);
}

TEST(MapWidget, DragPansAndTheWheelZoomsAboutTheMouse)
{
    ThreeMarkers t;
    ClickLog clicks(t.map);
    const QPointF before = Tip(t.map, *t.b);
    // A drag that starts on a pin moves the map and selects nothing.
    Drag(t.map, before + QPointF(0, -15), before + QPointF(60, 25));
    EXPECT_EQ(clicks.markers.size(), 0u);
    const QPointF after = Tip(t.map, *t.b);
    EXPECT_NEAR(after.x() - before.x(), 60, 0.01);
    EXPECT_NEAR(after.y() - before.y(), 40, 0.01);

    const QPointF mouse(500, 120);
    const auto under = maprules::FromScreen({mouse.x(), mouse.y()}, {t.map.CenterLatitude(), t.map.CenterLongitude()},
                                            12, 640, 480);
    Wheel(t.map, mouse, 120);
    EXPECT_EQ(t.map.Zoom(), 13);
    const auto still = maprules::ToScreen(under, {t.map.CenterLatitude(), t.map.CenterLongitude()}, 13, 640, 480);
    EXPECT_NEAR(still.x, mouse.x(), 0.01);
    EXPECT_NEAR(still.y, mouse.y(), 0.01);
    // Half a notch does nothing yet; the second half completes it.
    Wheel(t.map, mouse, -60);
    EXPECT_EQ(t.map.Zoom(), 13);
    Wheel(t.map, mouse, -180);
    EXPECT_EQ(t.map.Zoom(), 11);
    for (int i = 0; i < 30; ++i)
        Wheel(t.map, mouse, 120);
    EXPECT_EQ(t.map.Zoom(), maprules::kMaxZoom);
    t.map.SetZoom(-4);
    EXPECT_EQ(t.map.Zoom(), 0);
    Screenshot(t.map, "map-graticule-world");
}

TEST(MapWidget, TitlesAreShownAsPlainText)
{
    struct Case {
        QString title;
        QString shown;
    };
    const Case cases[] = {
        {"KES000001\r1 Main St", "KES000001\n1 Main St"},
        {"<b>bold</b>\r<img src=x> & \"q\"", "<b>bold</b>\n<img src=x> & \"q\""},
        {"a\r\nb\nc", "a\nb\nc"},
    };
    // Hovering a pin shows its title so.
    ThreeMarkers t;
    t.map.show();
    const QPoint pos = (Tip(t.map, *t.b) + QPointF(0, -15)).toPoint();
    for (const Case& c : cases) {
        t.b->Title = c.title;
        QHelpEvent hover(QEvent::ToolTip, pos, t.map.mapToGlobal(pos));
        QApplication::sendEvent(&t.map, &hover);
        QTextDocument tip;
        tip.setHtml(QToolTip::text());
        EXPECT_EQ(tip.toPlainText(), c.shown) << c.title.toStdString();
        QToolTip::hideText();
    }
}

TEST(MapWidget, TilesComeFromTheTemplateWithTheProgramsNameAndAtMostTwoConnections)
{
    // A chequered world: each tile's colour follows its numbers, so a tile drawn in the wrong
    // place shows.
    const QColor sea(0x9C, 0xC0, 0xF9);
    const QColor land(0xE8, 0xE0, 0xC8);
    const auto colourOf = [&](int x, int y) { return (x + y) % 2 ? sea : land; };
    FakeHttpServer tiles([&](const faketest::Request& r) {
        const QStringList parts = r.path().chopped(4).split('/'); // "", z, x, y
        const int x = parts.value(2).toInt();
        const int y = parts.value(3).toInt();
        Reply reply(200, PngTile(colourOf(x, y), r.path()), "image/png");
        reply.headers.push_back({"Cache-Control", "max-age=3600"});
        reply.delayMs = 20;
        return reply;
    });
    const QString url = tiles.url("/{z}/{x}/{y}.png");
    const auto visible = maprules::VisibleTiles({45.5017, -73.5673}, 12, 640, 480);
    {
        ThreeMarkers t;
        t.map.SetTileUrl(url);
        t.map.show();
        ASSERT_TRUE(WaitUntil([&] { return t.map.LoadedTileCount() == static_cast<int>(visible.size()); }, 10000))
            << t.map.LoadedTileCount() << " of " << visible.size();
        EXPECT_EQ(tiles.count(), visible.size());
        EXPECT_LE(tiles.peakConnections(), 2);
        for (const auto& r : tiles.requests()) {
            EXPECT_TRUE(r.path().startsWith("/12/")) << r.target.toStdString();
            EXPECT_EQ(r.headers.value("user-agent"), MapUserAgent());
        }
        EXPECT_TRUE(MapUserAgent().startsWith("Velomet40K/1."));
        const QImage shot = Screenshot(t.map, "map-tiles-markers");
        for (const auto& placed : visible) {
            const QPoint inside(static_cast<int>(placed.left) + 150, static_cast<int>(placed.top) + 150);
            if (!QRect(0, 0, 620, 450).contains(inside))
                continue;
            bool nearMarker = false;
            for (MapMarker* m : {t.a, t.b, t.c})
                nearMarker = nearMarker || (Tip(t.map, *m) - QPointF(inside)).manhattanLength() < 60;
            if (!nearMarker) {
                EXPECT_TRUE(Near(shot.pixelColor(inside), colourOf(placed.tile.x, placed.tile.y), 2))
                    << placed.tile.x << "/" << placed.tile.y << " " << Text(shot.pixelColor(inside));
            }
        }
        EXPECT_TRUE(Near(shot.pixelColor(Tip(t.map, *t.a).toPoint() + QPoint(0, -8)), kRed));
        // The attribution, on a light box in the bottom-right corner.
        const QColor corner = shot.pixelColor(636, 476);
        EXPECT_GT(corner.lightness(), 240) << Text(corner);
    }
    // A new map (a new program run) reads fresh tiles from the disk cache.
    {
        ThreeMarkers t;
        t.map.SetTileUrl(url);
        t.map.show();
        ASSERT_TRUE(WaitUntil([&] { return t.map.LoadedTileCount() == static_cast<int>(visible.size()); }, 10000));
        EXPECT_EQ(tiles.count(), visible.size());
    }
}

TEST(MapWidget, MissingTilesNeverBreakTheMap)
{
    struct Case {
        const char* what;
        std::function<Reply(const faketest::Request&)> handler;
        bool answered;
    };
    const Case cases[] = {
        {"not found", [](const faketest::Request&) { return Reply(404, "no", "text/plain"); }, true},
        {"not a picture", [](const faketest::Request&) { return Reply(200, "<html>busy</html>", "image/png"); }, true},
        {"no answer", [](const faketest::Request&) { Reply r; r.silent = true; return r; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHttpServer tiles(c.handler);
        ThreeMarkers t;
        t.map.SetTileUrl(tiles.url("/{z}/{x}/{y}.png"));
        t.map.show();
        const auto visible = maprules::VisibleTiles({45.5017, -73.5673}, 12, 640, 480).size();
        // Each failed tile is asked once; while none answers, only two are asked at a time.
        const std::size_t asked = c.answered ? visible : 2u;
        ASSERT_TRUE(WaitUntil([&] { return tiles.count() == asked; }, 10000)) << tiles.count();
        faketest::Pump(300);
        EXPECT_EQ(tiles.count(), asked);
        EXPECT_EQ(t.map.LoadedTileCount(), 0);
        const QImage shot = t.map.grab().toImage();
        EXPECT_TRUE(Near(shot.pixelColor(Tip(t.map, *t.a).toPoint() + QPoint(0, -8)), kRed));
        // Moving the view still works and asks for nothing that already failed.
        Drag(t.map, QPointF(100, 100), QPointF(110, 100));
        faketest::Pump(50);
        if (c.answered) {
            EXPECT_EQ(tiles.count(), visible);
        }
    }
    // A closed port: the map goes on without tiles.
    quint16 closedPort = 0;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    ThreeMarkers t;
    t.map.SetTileUrl(QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(closedPort));
    t.map.show();
    faketest::Pump(300);
    EXPECT_EQ(t.map.LoadedTileCount(), 0);
    Screenshot(t.map, "map-tiles-missing");
}

TEST(MapWidget, RefusedTilesLeaveTheGraticuleAndAreReportedOnce)
{
    // The same view without tiles: the picture a refused tile server must still give.
    ThreeMarkers plain;
    plain.map.show();
    const QImage expected = Screenshot(plain.map, "map-no-tiles");

    FakeHttpServer tiles([](const faketest::Request&) { return Reply(403, "refused", "text/plain"); });
    ThreeMarkers t;
    int reported = 0;
    QObject::connect(&t.map, &MapWidget::TilesUnavailable, &t.map, [&reported] { ++reported; });
    t.map.SetTileUrl(tiles.url("/{z}/{x}/{y}.png"));
    t.map.show();
    const auto visible = maprules::VisibleTiles({45.5017, -73.5673}, 12, 640, 480).size();
    ASSERT_TRUE(WaitUntil([&] { return tiles.count() == visible; }, 10000)) << tiles.count();
    Drag(t.map, QPointF(100, 100), QPointF(400, 300)); // new tiles, refused too
    ASSERT_TRUE(WaitUntil([&] { return tiles.count() > visible; }, 10000));
    Drag(t.map, QPointF(400, 300), QPointF(100, 100));
    faketest::Pump(100);
    EXPECT_EQ(reported, 1);

    const QImage shot = Screenshot(t.map, "map-tiles-refused");
    ASSERT_EQ(shot.size(), expected.size());
    // Everything but the attribution in the bottom right corner is the map without tiles.
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (x <= shot.width() - 260 || y <= shot.height() - 30)
                differing += shot.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // And that picture has lines across it: meridians and parallels darker than the background.
    const QColor background(0xF2, 0xEF, 0xE9);
    const auto line = [&](int x, int y) { return !Near(shot.pixelColor(x, y), background, 6); };
    int meridians = 0;
    for (int x = 0; x < shot.width(); ++x) {
        int y = 0;
        while (y < shot.height() - 30 && line(x, y))
            ++y;
        meridians += y == shot.height() - 30;
    }
    int parallels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        int x = 0;
        while (x < shot.width() && line(x, y))
            ++x;
        parallels += x == shot.width();
    }
    EXPECT_GE(meridians, 3);
    EXPECT_GE(parallels, 2);
}

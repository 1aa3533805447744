// The main window on signs whose addresses come from a loopback geocoding service: the markers
// built at start, the stored addresses, the colours after the deferred initialisation, a click on
// a marker.

#include "FakeGeocoder.h"
#include "WindowFixture.h"

#include "tests/map_ui/MapTestSupport.h"
#include "workstation/ui/data/DataTab.h"
#include "workstation/ui/DeviceListModel.h"
#include "workstation/ui/map/MapWidget.h"
#include "workstation/ui/report/ReportTab.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStatusBar>
#include <QLabel>
#include <QTableView>
#include <QTimer>

using namespace velomet;

namespace {

// Fill of the current sign's marker once the deferred initialisation has run.
const QColor kRed(255, 0, 0);
// Fill of every other marker, and of every marker made before the deferred initialisation.
const QColor kPurple(128, 0, 128);

// A sign to add, paired with the address the fake service answers for that sign's position.
struct Place {
    TestSign sign;
    std::string address;
};

// Two signs a few kilometres apart in Québec, both on the map at zoom 12, and one in Montréal.
const std::vector<Place> kPlaces = {
    {{"Grande Allée", 46.8061f, -71.2208f, "", 0, "A41C12"}, "600 Grande Allée E, Québec, QC G1R 2K5, Canada"},
    {{"Boulevard Laurier", 46.7778f, -71.2760f, "", 0, "A41D03"}, "2700 Boulevard Laurier, Québec, QC G1V 2L8, Canada"},
    {{"Sherbrooke Est", 45.5503f, -73.5512f, "", 0, "A41C07"}, "4500 Rue Sherbrooke E, Montréal, QC H1X 2B2, Canada"},
};

// The window on a few signs whose geocoding service the test chooses.
class ServiceWindowTest : public WindowFixture {
protected:
    // Linear search of the map's markers by the sign ID held in DataInteger. It returns null when
    // no marker carries that ID, as when no address could be had. The pointer belongs to the map's
    // list.
    MapMarker* markerOf(int id) const
    {
        for (const auto& m : window->Map()->Markers())
            if (m->DataInteger == id)
                return m.get();
        return nullptr;
    }
};

// The service is built in the constructor, so its URL exists before any test writes the settings.
class GeocodedWindowTest : public ServiceWindowTest {
protected:
    GeocodedWindowTest() : service(knownPlaces()) {}

    // Takes the same float positions the signs are added with, widened to double. Positions sent
    // back for these signs then fall inside the service's 0.0001-degree match.
    static std::vector<KnownPlace> knownPlaces()
    {
        std::vector<KnownPlace> places;
        for (const Place& p : kPlaces)
            places.push_back({*p.sign.latitude, *p.sign.longitude, p.address});
        return places;
    }

    // The three signs, with no stored address, and the window on them.
    void openOnThreeSigns()
    {
        // The order matters: the URL must be in the settings before they are written, and the
        // settings before the modules start.
        geocodingUrl = service.Url();
        writeSettings();
        startModules();
        // Signs are added before the window opens, because the window asks for their addresses
        // while it is created. The IDs stay in kPlaces order.
        for (const Place& p : kPlaces)
            ids.push_back(addSign(p.sign));
        openWindow();
    }

    // Marker colours in the order of kPlaces.
    std::vector<QColor> colours() const
    {
        // A sign without a marker gives an invalid QColor, so a missing marker shows up as a
        // mismatch rather than a null dereference.
        std::vector<QColor> out;
        for (int id : ids)
            out.push_back(markerOf(id) ? markerOf(id)->Fill : QColor());
        return out;
    }

    FakeGeocoder service;
    std::vector<int> ids;
};

TEST_F(GeocodedWindowTest, MarkersTitlesAndAddressesComeFromTheService)
{
    openOnThreeSigns();
    // No message box was raised during the start.
    EXPECT_TRUE(boxes.empty());

    // One request per sign, each carrying the fixture's key.
    ASSERT_EQ(service.Requests().size(), 3u);
    for (const faketest::Request& r : service.Requests()) {
        EXPECT_EQ(r.path(), "/geocode/json");
        EXPECT_EQ(r.query("key"), "test-key");
    }

    ASSERT_EQ(window->Map()->Markers().size(), 3u);
    const std::vector<DeviceRow> stored = radar->Devices();
    ASSERT_EQ(stored.size(), 3u);
    for (std::size_t i = 0; i < kPlaces.size(); ++i) {
        SCOPED_TRACE(kPlaces[i].sign.name);
        const MapMarker* m = markerOf(ids[i]);
        ASSERT_NE(m, nullptr);
        // The title is the sign's name and its address, joined by a carriage return.
        EXPECT_EQ(m->Title, QString::fromStdString(kPlaces[i].sign.name + "\r" + kPlaces[i].address));
        EXPECT_EQ(m->DataString, QString::fromStdString(kPlaces[i].sign.name));
        EXPECT_DOUBLE_EQ(m->Latitude, static_cast<double>(*kPlaces[i].sign.latitude));
        EXPECT_DOUBLE_EQ(m->Longitude, static_cast<double>(*kPlaces[i].sign.longitude));
        EXPECT_EQ(m->Size, 30);
        // The stored rows come back in the order the signs were added, with the address each
        // request returned.
        EXPECT_EQ(stored[i].ID, ids[i]);
        EXPECT_EQ(stored[i].RADARLOCATION, kPlaces[i].address);
        // The grid was read again after the addresses were stored.
        EXPECT_EQ(window->Devices()->data(window->Devices()->index(static_cast<int>(i), DeviceListModel::ColLocation))
                      .toString(),
                  QString::fromStdString(kPlaces[i].address));
    }
    // The first sign is current after the start: its grid row, its location label and the report's
    // device.
    EXPECT_EQ(window->FCurRadarID(), ids[0]);
    EXPECT_EQ(window->DBAdvGrid1->selectionModel()->currentIndex().row(), 0);
    EXPECT_EQ(window->dbtLocation->text(), QString::fromStdString(kPlaces[0].address));
    // The report's title names the address too.
    ASSERT_TRUE(window->TabChart->CurrentDevice().has_value());
    EXPECT_EQ(window->TabChart->CurrentDevice()->RADARLOCATION, kPlaces[0].address);

    // New markers are purple, the current sign's too, until the deferred initialisation. On a loaded
    // machine the window's creation (which processes events while it waits for addresses) can last
    // past the timer, which then coloured only the markers made by then: the test runs the deferred
    // initialisation again itself.
    if (window->TimerDeferedInit->isActive()) {
        // While the timer is still pending, all three markers are still purple.
        EXPECT_EQ(colours(), (std::vector<QColor>{kPurple, kPurple, kPurple}));
        // An interval of 0 lets the pending timer fire at the next event loop pass; the wait gives
        // up after 5000 ms.
        window->TimerDeferedInit->setInterval(0);
        ASSERT_TRUE(faketest::WaitUntil([this] { return !window->TimerDeferedInit->isActive(); }, 5000));
    } else {
        // The timer has already fired, so the slot is run again directly to colour markers made
        // after it fired.
        window->TimerDeferedInitTimer();
    }
    // Only the current (first) sign turns red: {red, purple, purple}.
    EXPECT_EQ(colours(), (std::vector<QColor>{kRed, kPurple, kPurple}));
    EXPECT_DOUBLE_EQ(window->Map()->CenterLatitude(), static_cast<double>(*kPlaces[0].sign.latitude));
    EXPECT_DOUBLE_EQ(window->Map()->CenterLongitude(), static_cast<double>(*kPlaces[0].sign.longitude));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GeocodedWindowTest, ClickOnAMarkerSelectsItsRow)
{
    openOnThreeSigns();
    // Colours are set before the click so that the change the click makes can be checked.
    window->TimerDeferedInitTimer();
    window->show();
    QApplication::processEvents();

    MapWidget& map = *window->Map();
    const MapMarker* laurier = markerOf(ids[1]);
    ASSERT_NE(laurier, nullptr);
    // A point 15 pixels above the marker's tip, on the marker's body. The assertion keeps the
    // click inside the widget.
    const QPointF pin = maptest::Tip(map, *laurier) + QPointF(0, -15);
    ASSERT_TRUE(map.rect().contains(pin.toPoint()));
    maptest::Click(map, pin);

    // The click makes Laurier current: grid row 1, its address in the label, the map centred on
    // it.
    EXPECT_EQ(window->FCurRadarID(), ids[1]);
    EXPECT_EQ(window->DBAdvGrid1->selectionModel()->currentIndex().row(), 1);
    EXPECT_EQ(window->dbtLocation->text(), QString::fromStdString(kPlaces[1].address));
    // The red fill moves to the clicked marker: {purple, red, purple}.
    EXPECT_EQ(colours(), (std::vector<QColor>{kPurple, kRed, kPurple}));
    EXPECT_DOUBLE_EQ(map.CenterLatitude(), static_cast<double>(*kPlaces[1].sign.latitude));
    maptest::Screenshot(*window, QStringLiteral("main-three-signs"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GeocodedWindowTest, EmptyKeyIsReportedOnceAndSendsNothing)
{
    // The key is cleared before the settings are written, so the window starts with no key at all.
    geocodingKey.clear();
    openOnThreeSigns();

    // Nothing is sent and no marker is made, yet exactly one error box appears, not one per sign.
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_TRUE(window->Map()->Markers().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Error);
    EXPECT_EQ(boxes[0].text, "Please set API key!");

    // The list is there all the same, without addresses.
    EXPECT_EQ(window->Devices()->RecordCount(), 3);
    // The first sign is still made current.
    EXPECT_EQ(window->FCurRadarID(), ids[0]);
    for (const DeviceRow& row : radar->Devices())
        EXPECT_EQ(row.RADARLOCATION, "");
    // Running the deferred initialisation afterwards adds no second box.
    window->TimerDeferedInitTimer();
    EXPECT_EQ(boxes.size(), 1u);
}


TEST_F(ServiceWindowTest, ControlCharactersAndBidiFormattingOfAnAnswerAreNeitherStoredNorShown)
{
    // NUL, CR LF, a tab and a right-to-left override, as the JSON reply writes them.
    FakeGeocoder hostile({{46.8061, -71.2208,
                           "1 Main\\u0000St\\r\\nQu\\u00e9bec\\t\\u202Eesrever\\u202C, Canada"}});
    // A single sign at the one place the hostile service knows.
    geocodingUrl = hostile.Url();
    writeSettings();
    startModules();
    const int id = addSign({"Grande Allée", 46.8061f, -71.2208f, "", 0, "A41C12"});
    openWindow();

    // The expected text is the answer with NUL, CR, LF and tab each turned into one space, and
    // both bidi marks dropped. The literal is split after \xA9 because b, e and c are hex digits
    // and would otherwise extend that escape; the two escaped bytes are é in UTF-8.
    const std::string plain = "1 Main St  Qu\xC3\xA9" "bec esrever, Canada";
    ASSERT_EQ(hostile.Requests().size(), 1u);
    // The same cleaned text appears in the database, the marker title, the location label and the
    // grid.
    EXPECT_EQ(radar->Devices().at(0).RADARLOCATION, plain);
    const MapMarker* m = markerOf(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Title, QString::fromStdString("Grande Allée\r" + plain));
    EXPECT_EQ(window->dbtLocation->text(), QString::fromStdString(plain));
    EXPECT_EQ(window->Devices()->data(window->Devices()->index(0, DeviceListModel::ColLocation)).toString(),
              QString::fromStdString(plain));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ServiceWindowTest, ADeadServiceIsAskedOnceAndTheWindowShows)
{
    // This server accepts requests but never replies.
    faketest::FakeHttpServer dead([](const faketest::Request&) { return faketest::NoAnswer(); });
    // No tile server either: an office without internet.
    faketest::FakeHttpServer tiles([](const faketest::Request&) { return faketest::Reply(503, "down", "text/plain"); });
    // Every tile request gets a 503.
    tileUrl = tiles.url(QStringLiteral("/{z}/{x}/{y}.png")).toStdString();
    geocodingUrl = dead.url(QStringLiteral("/geocode/json")).toStdString();
    // The 1000 ms limit lets the timeout come well inside the 10000 ms waits below.
    geocodingTimeoutMs = "1000";
    writeSettings();
    startModules();
    // Twenty signs, yet exactly one request: once the first goes unanswered, no other address is
    // asked for.
    addSigns(20);
    openWindow();

    EXPECT_TRUE(faketest::WaitUntil([&] { return dead.count() >= 1; }, 10000));
    EXPECT_EQ(dead.count(), 1u);
    EXPECT_TRUE(window->Map()->Markers().empty());
    const QString geocodingNotice =
        QStringLiteral("The address service does not answer: no more addresses are asked for until the next start.");
    // The failure is told in the status bar, not in a box.
    EXPECT_EQ(window->StatusText->text(), geocodingNotice);
    EXPECT_TRUE(boxes.empty());
    window->show();
    EXPECT_TRUE(window->isVisible());
    // The tiles' notice comes beside it.
    EXPECT_TRUE(faketest::WaitUntil(
        [&] { return window->StatusText->text() == geocodingNotice + QStringLiteral("  Map tiles cannot be loaded."); },
        10000))
        << window->StatusText->text().toStdString();
    EXPECT_EQ(window->Devices()->RecordCount(), 20);
    maptest::Screenshot(*window, QStringLiteral("main-geocoding-dead"));
    // Showing the window and loading tiles sent no further geocoding request.
    EXPECT_EQ(dead.count(), 1u);
}

TEST_F(ServiceWindowTest, OneRefusedAddressLeavesTheOtherMarkersAndOneMessage)
{
    std::vector<KnownPlace> places;
    // The modules start before the service exists because the known places are read from the added
    // rows. The URL is written to the settings only after the service exists.
    startModules();
    const std::vector<int> ids = addSigns(4);
    for (const DeviceRow& row : radar->Devices())
        places.push_back(KnownPlace{static_cast<double>(*row.LATITUDE), static_cast<double>(*row.LONGITUDE),
                                    "Street of " + row.DEV_NAME});
    FakeGeocoder service(places);
    geocodingUrl = service.Url();
    writeSettings();
    db::Attachment& connection = radar->Connection();
    connection.executeAutoCommit("CREATE EXCEPTION E_NO_LOCATION 'location refused'");
    // Any update of the second sign's row raises the exception, so storing that sign's address
    // fails.
    connection.executeAutoCommit("CREATE TRIGGER T_NO_LOCATION FOR DEVICES BEFORE UPDATE AS BEGIN IF (OLD.ID = " +
                                 std::to_string(ids[1]) + ") THEN EXCEPTION E_NO_LOCATION; END");
    openWindow();

    // All four signs are still asked, and the refusal yields one error box naming the exception's
    // message.
    EXPECT_EQ(service.Requests().size(), 4u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Error);
    EXPECT_TRUE(boxes[0].text.contains("location refused")) << boxes[0].text.toStdString();
    // The other three markers are made with their addresses as titles.
    for (int i : {0, 2, 3}) {
        SCOPED_TRACE(i);
        const MapMarker* m = markerOf(ids[i]);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Title, QString::fromStdString("Sign " + std::to_string(i + 1) + "\rStreet of Sign " +
                                                   std::to_string(i + 1)));
    }
    const std::vector<DeviceRow> rows = radar->Devices();
    EXPECT_EQ(rows.at(1).RADARLOCATION, "");
    // The sign after the refused one still has its address stored.
    EXPECT_EQ(rows.at(3).RADARLOCATION, "Street of Sign 4");
    // The trigger uses the exception, so it is dropped first.
    connection.executeAutoCommit("DROP TRIGGER T_NO_LOCATION");
    connection.executeAutoCommit("DROP EXCEPTION E_NO_LOCATION");
}

TEST_F(ServiceWindowTest, QtsOwnDialogsSpeakTheProgramsLanguage)
{
    // The desktop speaks English: French texts in Qt's dialogs can only come from the program.
    ASSERT_NE(QLocale::system().language(), QLocale::French) << QLocale::system().name().toStdString();
    openWindow();
    // Triggers the export action and collects the button texts of the file dialog it opens.
    const auto buttonsOfTheExportDialog = [this] {
        QStringList buttons;
        // The handler is set up before the trigger that opens the modal dialog.
        whenModalOpens<QFileDialog>([&buttons](QFileDialog& dialog) {
            for (QPushButton* b : dialog.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
                buttons << b->text();
        });
        window->TabData->acnExportRawData->trigger();
        return buttons;
    };

    // In French, Qt's own buttons read "Annuler" and "Enregistrer".
    window->menuFrenchClick();
    QStringList buttons = buttonsOfTheExportDialog();
    EXPECT_TRUE(buttons.contains("Annuler")) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains("Enregistrer")) << buttons.join('|').toStdString();

    // Switching back gives Qt's English texts again.
    window->menuEnglishClick();
    buttons = buttonsOfTheExportDialog();
    EXPECT_TRUE(buttons.contains("Cancel")) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains("Save")) << buttons.join('|').toStdString();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ServiceWindowTest, RefusedTilesAreSaidInTheStatusBarInTheWindowsLanguage)
{
    // Every tile request is refused with 403.
    faketest::FakeHttpServer tiles(
        [](const faketest::Request&) { return faketest::Reply(403, "refused", "text/plain"); });
    tileUrl = tiles.url(QStringLiteral("/{z}/{x}/{y}.png")).toStdString();
    // A language and the status text expected in it.
    struct Case {
        int language;
        QString text;
    };
    const Case cases[] = {
        {translation::English, QStringLiteral("Map tiles cannot be loaded.")},
        {translation::French, QStringLiteral("Les tuiles de la carte ne peuvent pas être chargées.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each case destroys the window, then radar, then dm, and rebuilds settings, modules and
        // window.
        window.reset();
        radar.reset();
        dm.reset();
        writeSettings();
        startModules();
        // The language is set before the window is built, so the window comes up in that language.
        dm->siLangDispatcher.setLanguage(c.language);
        openWindow();
        window->show();
        EXPECT_TRUE(faketest::WaitUntil([&] { return window->StatusText->text() == c.text; }, 10000))
            << window->StatusText->text().toStdString();
        // The status text came from real tile requests.
        EXPECT_GT(tiles.count(), 0u);
        // The screenshot name carries the language number, so the cases don't overwrite each
        // other.
        maptest::Screenshot(*window, QStringLiteral("main-tiles-refused-%1").arg(c.language));
    }
}

} // namespace

#include "workstation/ui/map/SignMarkers.h"

#include "tests/geocoder/FakeHttpServer.h"
#include "tests/map_ui/MapTestSupport.h"
#include "tests/store/TempDatabase.h"
#include "workstation/store/RadarData.h"
#include "workstation/ui/map/ReverseGeocoder.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using namespace velomet;

using faketest::FakeHttpServer;
using faketest::GeocodeBody;
using faketest::Reply;
using namespace maptest;

namespace {

struct Sign {
    const char* ident;
    float lat, lon;
};
// Three signs in town, each with its address.
const Sign kTown[] = {
    {"000001", 45.5017f, -73.5673f},
    {"000002", 45.5200f, -73.5300f},
    {"000003", 45.4800f, -73.6100f},
};

QString LatLng(float lat, float lon)
{
    return ReverseGeocoder::CoordinateText(lat) + ',' + ReverseGeocoder::CoordinateText(lon);
}

// A database with signs, a fake geocoding service answering per position, a map and the markers.
class SignMarkersTest : public SchemaDatabaseTest {
protected:
    void SetUp() override
    {
        // Each test starts from an empty sign list.
        {
            db::Attachment att = db::Attachment::attach(path, testOptions());
            att.executeAutoCommit("DELETE FROM DEVICES");
            att.detach();
        }
        radar = std::make_unique<TdmRadar>(path, kTestPassword);
        ASSERT_EQ(radar->CreationError(), "");
        service.setHandler([this](const faketest::Request& r) {
            const auto found = answers.find(r.query("latlng"));
            Reply reply = found != answers.end() ? found->second : Reply(200, GeocodeBody("ZERO_RESULTS", {}));
            reply.delayMs = delayMs;
            return reply;
        });
        map.resize(640, 480);
        map.SetCenter(45.5017, -73.5673);
    }

    int AddSign(const Sign& s)
    {
        return radar->CreateNewDevice(s.ident, *DateTime::make(2024, 5, 1, 12), s.lat, s.lon);
    }
    void Answer(float lat, float lon, const std::vector<QByteArray>& addresses)
    {
        answers[LatLng(lat, lon)] = Reply(200, GeocodeBody("OK", addresses));
    }
    // The limits are long where the answer comes; a test that needs one to run out passes its own.
    std::unique_ptr<SignMarkers> Markers(ReverseGeocoder* geocoder, int waitLimitMs = 30000)
    {
        return std::make_unique<SignMarkers>(map, *radar, geocoder, waitLimitMs, [this] { ++refreshes; });
    }
    std::map<int, std::string> Locations()
    {
        std::map<int, std::string> out;
        for (const DeviceRow& row : radar->Devices())
            out[row.ID] = row.RADARLOCATION;
        return out;
    }
    void Sql(const std::string& sql) { radar->Connection().executeAutoCommit(sql); }

    std::unique_ptr<TdmRadar> radar;
    FakeHttpServer service;
    std::map<QString, Reply> answers;
    int delayMs = 0;
    MapWidget map;
    int refreshes = 0;
    ReverseGeocoder geocoder{service.url("/maps/api/geocode/json"), "test-key", 30000};
};

} // namespace

TEST_F(SignMarkersTest, LoadMapMarkersMakesOneMarkerPerActiveSignWithAnAddressAndStoresIt)
{
    const int a = AddSign(kTown[0]);
    const int b = AddSign(kTown[1]);
    const int c = AddSign(kTown[2]);
    const int inactive = AddSign({"000004", 45.51f, -73.55f});
    Sql("UPDATE DEVICES SET IS_INACTIVE = 1 WHERE ID = " + std::to_string(inactive));
    const int nearZero = AddSign({"000005", 0.00005f, -73.55f});
    const int noAddress = AddSign({"000006", 45.49f, -73.52f});
    Sql("UPDATE DEVICES SET RADARLOCATION = 'kept' WHERE ID = " + std::to_string(noAddress));
    const std::string longAddress(300, 'x');
    Answer(kTown[0].lat, kTown[0].lon, {"1 Rue Sainte-Catherine, Montr\xC3\xA9" "al", "Montr\xC3\xA9" "al, Canada"});
    Answer(kTown[1].lat, kTown[1].lon, {"<b>2</b> & Co, Town"});
    Answer(kTown[2].lat, kTown[2].lon, {QByteArray::fromStdString(longAddress)});
    Answer(45.51f, -73.55f, {"should not be asked"});

    auto markers = Markers(&geocoder);
    markers->LoadMapMarkers();

    ASSERT_EQ(map.Markers().size(), 3u);
    const std::string expected[] = {"1 Rue Sainte-Catherine, Montr\xC3\xA9" "al", "<b>2</b> & Co, Town",
                                    std::string(255, 'x')};
    const int ids[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const MapMarker& m = *map.Markers()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.DataInteger, ids[i]);
        EXPECT_EQ(m.DataString.toStdString(), std::string("KES") + kTown[i].ident);
        EXPECT_EQ(m.Title.toStdString(), std::string("KES") + kTown[i].ident + "\r" + expected[i]);
        EXPECT_EQ(m.Latitude, static_cast<double>(kTown[i].lat));
        EXPECT_EQ(m.Longitude, static_cast<double>(kTown[i].lon));
        EXPECT_EQ(m.Fill, kPurple);
        EXPECT_EQ(m.Size, 30);
        EXPECT_TRUE(m.Enabled);
    }
    const auto stored = Locations();
    EXPECT_EQ(stored.at(a), expected[0]);
    EXPECT_EQ(stored.at(b), expected[1]);
    EXPECT_EQ(stored.at(c), expected[2]); // cut to the column, as the title
    EXPECT_EQ(stored.at(inactive), "");
    EXPECT_EQ(stored.at(nearZero), "");
    EXPECT_EQ(stored.at(noAddress), "kept");
    EXPECT_EQ(refreshes, 1);
    // Asked: the three signs and the one without an address; not the inactive one nor the one at 0.
    EXPECT_EQ(service.count(), 4u);

    EXPECT_EQ(markers->FindMarkerForDeviceID(b), map.Markers()[1].get());
    EXPECT_EQ(markers->FindMarkerForDeviceID(inactive), nullptr);
    EXPECT_EQ(markers->FindMarkerForDeviceID(noAddress), nullptr);
    markers->ColourMarkers(b);
    EXPECT_EQ(map.Markers()[0]->Fill, kPurple);
    EXPECT_EQ(map.Markers()[1]->Fill, kRed);
    EXPECT_EQ(map.Markers()[2]->Fill, kPurple);
    const QImage shot = Screenshot(map, "map-three-signs");
    EXPECT_TRUE(Near(shot.pixelColor(Tip(map, *map.Markers()[1]).toPoint() + QPoint(0, -8)), kRed));

    // A second build asks the service nothing: its answers are remembered.
    markers->LoadMapMarkers();
    EXPECT_EQ(map.Markers().size(), 3u);
    EXPECT_EQ(service.count(), 4u);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(SignMarkersTest, AddAndUpdateFollowTheAnswerForTheirPosition)
{
    const int id = AddSign(kTown[0]);
    Answer(kTown[0].lat, kTown[0].lon, {"1 First St"});
    Answer(kTown[1].lat, kTown[1].lon, {"2 Second St", "Town"});
    auto markers = Markers(&geocoder);

    markers->AddMarkerForDeviceID(id, "KES000001", kTown[0].lat, kTown[0].lon);
    MapMarker* marker = markers->FindMarkerForDeviceID(id);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Title, "KES000001\r1 First St");
    marker->Fill = kRed;

    // Moved to a place with an address: new position, title and stored address; colour kept.
    markers->UpdateMarkerForDeviceID(marker, kTown[1].lat, kTown[1].lon);
    EXPECT_EQ(marker->Latitude, static_cast<double>(kTown[1].lat));
    EXPECT_EQ(marker->Longitude, static_cast<double>(kTown[1].lon));
    EXPECT_EQ(marker->Title, "KES000001\r2 Second St");
    EXPECT_EQ(marker->Fill, kRed);
    EXPECT_EQ(Locations().at(id), "2 Second St");

    // Moved to a place without an address, or without a position: nothing changes.
    const std::size_t asked = service.count();
    markers->UpdateMarkerForDeviceID(marker, 45.40f, -73.40f);
    markers->UpdateMarkerForDeviceID(marker, 45.40f, 0.0f);
    EXPECT_EQ(service.count(), asked + 1);
    EXPECT_EQ(marker->Latitude, static_cast<double>(kTown[1].lat));
    EXPECT_EQ(marker->Title, "KES000001\r2 Second St");
    EXPECT_EQ(Locations().at(id), "2 Second St");
    EXPECT_EQ(map.Markers().size(), 1u);

    // A second marker for the same sign: the first one is found.
    markers->AddMarkerForDeviceID(id, "KES000001", kTown[1].lat, kTown[1].lon);
    ASSERT_EQ(map.Markers().size(), 2u);
    EXPECT_EQ(markers->FindMarkerForDeviceID(id), marker);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(SignMarkersTest, ALateAnswerChangesNothingAndTheWaitProcessesEvents)
{
    const int id = AddSign(kTown[0]);
    Answer(kTown[0].lat, kTown[0].lon, {"1 First St"});
    delayMs = 1500;
    auto markers = Markers(&geocoder, 150);
    bool timerRan = false;
    QTimer::singleShot(20, [&] { timerRan = true; });
    // The geocoder's network replies: finished once the late answer has reached it.
    auto* network = geocoder.findChild<QNetworkAccessManager*>();
    ASSERT_NE(network, nullptr);
    bool answerArrived = false;
    QObject::connect(network, &QNetworkAccessManager::finished, network, [&] { answerArrived = true; });

    markers->AddMarkerForDeviceID(id, "KES000001", kTown[0].lat, kTown[0].lon);
    EXPECT_FALSE(answerArrived) << "the wait lasted until the answer, not its own limit";
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(map.Markers().empty());
    ASSERT_TRUE(faketest::WaitUntil([&] { return answerArrived; }, 30000));
    EXPECT_EQ(service.count(), 1u);
    EXPECT_TRUE(map.Markers().empty());
    EXPECT_EQ(Locations().at(id), "");

    // The late answer was remembered by the geocoder: the next request is answered at once.
    markers->AddMarkerForDeviceID(id, "KES000001", kTown[0].lat, kTown[0].lon);
    EXPECT_EQ(map.Markers().size(), 1u);
    EXPECT_EQ(Locations().at(id), "1 First St");
}

TEST_F(SignMarkersTest, AnEmptyKeyStopsTheBuildWithItsMessageAndAMissingGeocoderGivesNoAddress)
{
    AddSign(kTown[0]);
    AddSign(kTown[1]);
    Answer(kTown[0].lat, kTown[0].lon, {"1 First St"});
    ReverseGeocoder keyless(service.url("/geo"), QString(), 3000);
    {
        auto markers = Markers(&keyless);
        try {
            markers->LoadMapMarkers();
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Please set API key!");
        }
        EXPECT_TRUE(map.Markers().empty());
        EXPECT_EQ(refreshes, 1);
        EXPECT_THROW(markers->AddMarkerForDeviceID(1, "KES", kTown[0].lat, kTown[0].lon), std::runtime_error);
        // No position: nothing is asked, so nothing is refused.
        EXPECT_NO_THROW(markers->AddMarkerForDeviceID(1, "KES", 0.0f, kTown[0].lon));
    }
    {
        auto markers = Markers(nullptr);
        markers->LoadMapMarkers();
        EXPECT_TRUE(map.Markers().empty());
        EXPECT_EQ(refreshes, 2);
        // A closed geocoder also leaves the map alone.
        markers->AddMarkerForDeviceID(1, "KES", kTown[0].lat, kTown[0].lon);
        EXPECT_TRUE(map.Markers().empty());
    }
    EXPECT_EQ(service.count(), 0u);
    // The map is not left inside an update bracket: it paints.
    const QImage shot = map.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(SignMarkersTest, AnAddressThatCannotBeStoredIsPassedOnOnceAfterTheOtherSigns)
{
    const Sign signs[] = {kTown[0], kTown[1], kTown[2], {"000004", 45.5300f, -73.6000f}};
    std::vector<int> ids;
    for (const Sign& s : signs) {
        ids.push_back(AddSign(s));
        Answer(s.lat, s.lon, {QByteArray("Street of ") + s.ident});
    }
    // The second sign's row refuses every change.
    Sql("CREATE EXCEPTION E_NO_LOCATION 'location refused'");
    Sql("CREATE TRIGGER T_NO_LOCATION FOR DEVICES BEFORE UPDATE AS BEGIN IF (OLD.ID = " + std::to_string(ids[1]) +
        ") THEN EXCEPTION E_NO_LOCATION; END");
    auto markers = Markers(&geocoder);
    int errors = 0;
    try {
        markers->LoadMapMarkers();
    } catch (const db::Error& e) {
        ++errors;
        EXPECT_NE(std::string(e.what()).find("location refused"), std::string::npos) << e.what();
    }
    EXPECT_EQ(errors, 1);
    // Every sign was asked and has its marker (the refused one's stays, as made); the others' addresses
    // are stored.
    EXPECT_EQ(service.count(), 4u);
    ASSERT_EQ(map.Markers().size(), 4u);
    const auto stored = Locations();
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(markers->FindMarkerForDeviceID(ids[i]), nullptr);
        EXPECT_EQ(stored.at(ids[i]), i == 1 ? std::string() : std::string("Street of ") + signs[i].ident);
    }
    EXPECT_EQ(refreshes, 1);
    Sql("DROP TRIGGER T_NO_LOCATION");
    Sql("DROP EXCEPTION E_NO_LOCATION");
}

TEST_F(SignMarkersTest, AnUnchangedAddressIsNotWrittenAgain)
{
    const int a = AddSign(kTown[0]);
    const int b = AddSign(kTown[1]);
    Answer(kTown[0].lat, kTown[0].lon, {"1 First St"});
    Answer(kTown[1].lat, kTown[1].lon, {"2 Second St"});
    // The transaction that wrote each row's version.
    const auto versions = [this] {
        std::map<int, std::int64_t> out;
        db::Transaction tra(radar->Connection(), db::Transaction::Mode::ReadOnly);
        db::Statement st(tra, "SELECT ID, RDB$RECORD_VERSION FROM DEVICES");
        for (db::ResultSet rs = st.open(tra); rs.fetch();)
            out[rs.getInt("ID")] = rs.getInt64(1);
        tra.commit();
        return out;
    };
    Markers(&geocoder)->LoadMapMarkers();
    const auto first = versions();

    // A second start (a new geocoder asks again): the same answers leave both rows untouched.
    {
        ReverseGeocoder again{service.url("/maps/api/geocode/json"), "test-key", 3000};
        Markers(&again)->LoadMapMarkers();
    }
    EXPECT_EQ(service.count(), 4u);
    EXPECT_EQ(map.Markers().size(), 2u);
    EXPECT_EQ(versions(), first);

    // A new address for one of them is written, and only there.
    Answer(kTown[1].lat, kTown[1].lon, {"2 Second Street"});
    {
        ReverseGeocoder again{service.url("/maps/api/geocode/json"), "test-key", 3000};
        Markers(&again)->LoadMapMarkers();
    }
    const auto third = versions();
    EXPECT_EQ(third.at(a), first.at(a));
    EXPECT_NE(third.at(b), first.at(b));
    EXPECT_EQ(Locations().at(b), "2 Second Street");
}

TEST_F(SignMarkersTest, AfterOneUnansweredRequestTheBuildAsksNoMore)
{
    for (const Sign& s : kTown)
        AddSign(s);
    service.setHandler([](const faketest::Request&) { return faketest::NoAnswer(); });
    // Limits that must run out, long enough for the request to reach the service first.
    ReverseGeocoder slow{service.url("/maps/api/geocode/json"), "test-key", 1000};
    auto markers = Markers(&slow);
    int stopped = 0;
    markers->GeocodingStopped = [&stopped] { ++stopped; };
    markers->LoadMapMarkers();
    EXPECT_TRUE(faketest::WaitUntil([&] { return service.count() >= 1; }, 10000));
    EXPECT_EQ(service.count(), 1u);
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(map.Markers().empty());
    EXPECT_EQ(refreshes, 1);

    // The same when the markers' own wait ends first; a later build asks again.
    ReverseGeocoder patient{service.url("/maps/api/geocode/json"), "test-key", 60000};
    auto waiting = Markers(&patient, 1000);
    waiting->GeocodingStopped = [&stopped] { ++stopped; };
    waiting->LoadMapMarkers();
    EXPECT_TRUE(faketest::WaitUntil([&] { return service.count() >= 2; }, 10000));
    EXPECT_EQ(service.count(), 2u);
    EXPECT_EQ(stopped, 2);
    EXPECT_TRUE(map.Markers().empty());
}

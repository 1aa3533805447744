/*
 * Exercises the radar-data module against a database file. Each test of the RadarDataTest fixture
 * starts from a module whose sign, health and vehicle tables have just been emptied, creates rows
 * through the module or plain SQL, and reads them back through the module's lookups or a separate
 * transaction. The report-list tests work on the TEMP_RPT_DATA working table instead. They reach
 * it through each list's own connection, fill it with fillWorkingTable and compare rows by the
 * SPEED_LIMIT tags that tags extracts. The last test checks how the database password is chosen
 * from the settings file named by VELOMET_SETTINGS.
 */
#include "tests/store/RadarDatabase.h"

#include "workstation/rules/DisplayFormats.h"
#include "workstation/store/LogReadings.h"
#include "workstation/store/RadarData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <tuple>

using namespace velomet;

namespace {

class RadarDataTest : public RadarDatabaseTest {
protected:
    // Runs the base set-up first, because the deletes need its open connection. It then empties
    // the three tables so counts and list sizes start at zero; IMPORTED_LOGS is left as it is,
    // which is why the readings test clears it itself.
    void SetUp() override
    {
        RadarDatabaseTest::SetUp();
        for (const char* table : {"DEVICES", "HEALTHS", "VEHICLES"})
            radar->Connection().executeAutoCommit(std::string("delete from ") + table);
    }

    // Inserts one health sample for the sign in its own transaction and commits it before
    // returning, so later queries see it. DISPLAY_COUNT 360, ADC_LDR 512 and ADC_TEMP -5 are
    // fixed, and only the battery value varies (12.5 unless given).
    void addHealth(int sign, const DateTime& when, float vbatt = 12.5f)
    {
        db::Transaction tra(radar->Connection());
        db::Statement st(tra, "insert into HEALTHS (EX_DEVICE_ID, HEALTH_DATE, DISPLAY_COUNT, ADC_VBATT, ADC_LDR, "
                              "ADC_TEMP) values (:ID, :D, 360, :V, 512, -5)");
        st.setInt("ID", sign).setDateTime("D", when).setDouble("V", vbatt).execute(tra);
        tra.commit();
    }

};

struct SpeedHeader { // the two fields of a log header that a new sign takes
    float Latitude;
    float Longitude;
};

// A freshly created module is connected, and after SetUp its device list is empty.
TEST_F(RadarDataTest, CreationOpensTheConnectionOnAnEmptyTemplate)
{
    EXPECT_TRUE(radar->Connected());
    EXPECT_TRUE(radar->Devices().empty());
}

// A missing database file does not make the constructor throw. The module stays unconnected and
// keeps a creation message that names the path, while an explicit OpenConnection on the same path
// throws db::Error and leaves it unconnected.
TEST_F(RadarDataTest, CreationFailureIsReportedAndConnectingFailsAgain)
{
    const std::string missing = *folder / "absent.fdb";
    TdmRadar broken(missing, kTestPassword);
    EXPECT_FALSE(broken.Connected());
    EXPECT_NE(broken.CreationError().find(missing), std::string::npos) << broken.CreationError();
    EXPECT_THROW(broken.OpenConnection(missing), db::Error);
    EXPECT_FALSE(broken.Connected());
}

// The module opens the file named at construction, not the one passed to OpenConnection: the first
// call passes some-other.fdb, yet MON$DATABASE_NAME reports late.fdb. Once connected, a call with
// an impossible path still returns true.
TEST_F(RadarDataTest, OpenConnectionAlwaysOpensTheDatabaseFile)
{
    const std::string late = *folder / "late.fdb";
    TdmRadar module(late, kTestPassword); // the file does not exist yet
    EXPECT_FALSE(module.Connected());
    createFromSchema(late);
    EXPECT_TRUE(module.OpenConnection(*folder / "some-other.fdb"));
    EXPECT_TRUE(module.OpenConnection("/no/such/folder/x.fdb")); // already open
    db::Transaction tra(module.Connection());
    db::Statement st(tra, "select MON$DATABASE_NAME from MON$DATABASE");
    EXPECT_EQ(st.executeReturning(tra).getString(0), late);
}

// CreateNewDevice derives the rest of the row from the identifier and header. "123456" gives
// DEV_NAME "KES123456", DEV_TYPE 1, SERIAL_NUMBER "N/A", an empty address and both flags 0, with
// UPDATED_DATE set to the file date.
TEST_F(RadarDataTest, CreateNewDeviceStoresTheSignAndReturnsItsKey)
{
    const DateTime fileDate{2024, 9, 30, 12, 0, 0};
    const int id = radar->CreateNewDevice("123456", fileDate, SpeedHeader{12.5f, -7.25f});
    EXPECT_GE(id, 1);

    const std::vector<DeviceRow> devices = radar->Devices();
    ASSERT_EQ(devices.size(), 1u);
    const DeviceRow& d = devices[0];
    EXPECT_EQ(d.ID, id);
    EXPECT_EQ(d.DEV_NAME, "KES123456");
    EXPECT_EQ(d.DEV_TYPE, 1);
    EXPECT_EQ(d.DEV_IDENT, "123456");
    EXPECT_EQ(d.SERIAL_NUMBER, "N/A");
    EXPECT_EQ(d.LATITUDE, 12.5f);
    EXPECT_EQ(d.LONGITUDE, -7.25f);
    EXPECT_EQ(d.RADARLOCATION, "");
    EXPECT_EQ(d.MANUAL_POSITION, 0);
    EXPECT_EQ(d.IS_INACTIVE, 0);
    EXPECT_EQ(d.UPDATED_DATE, fileDate);

    // Committed at once: another connection sees it.
    db::Attachment other = db::Attachment::attach(path, testOptions());
    // A second attachment reads through its own transaction, so a row the module had not committed
    // would count 0 here.
    db::Transaction tra(other);
    db::Statement st(tra, "select count(*) from DEVICES where ID = ?");
    EXPECT_EQ(st.setInt(0, id).executeReturning(tra).getInt(0), 1);
}

// The database keeps one row per sign identifier.
TEST_F(RadarDataTest, CreateNewDeviceRefusesASecondRowForTheSameIdentifier)
{
    const int first = radar->CreateNewDevice("ABC123", DateTime{2024, 1, 1}, 45.5f, -73.5f);
    // The second call differs only in its date, and its failure leaves the first row as the only
    // one.
    EXPECT_THROW(radar->CreateNewDevice("ABC123", DateTime{2024, 1, 2}, 45.5f, -73.5f), db::Error);
    const auto devices = radar->Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].ID, first);
}

TEST_F(RadarDataTest, CreateNewDeviceRefusesAnIdentifierTooLongForItsColumn)
{
    // Fourteen characters exceed the identifier column, so the insert fails with db::Error and no
    // partial row remains.
    EXPECT_THROW(radar->CreateNewDevice("ABCDEFGHIJKLMN", DateTime{2024, 1, 1}, 0, 0), db::Error);
    EXPECT_TRUE(radar->Devices().empty());
}

// The lookups read the same row as the sign list, or tell that there is none.
TEST_F(RadarDataTest, SignLookupsGiveTheListsRowOrNone)
{
    const int a = radar->CreateNewDevice("ABC123", DateTime{2024, 9, 5}, 45.5f, -73.5f);
    const int b = radar->CreateNewDevice("XYZ789", DateTime{2024, 9, 6}, 46.5f, -72.5f);
    // Sign b is marked inactive by plain SQL, so the active list below must drop it while the full
    // list and the ID lookups still return it.
    radar->Connection().executeAutoCommit("update DEVICES set IS_INACTIVE = 1 where ID = " + std::to_string(b));

    EXPECT_EQ(radar->DeviceIDByIdent("ABC123"), a);
    EXPECT_EQ(radar->DeviceIDByIdent("XYZ789"), b);
    // Identifier lookup is case-sensitive: the lower-case form finds nothing. An unknown ID (b +
    // 1000) also gives nullopt rather than throwing.
    EXPECT_EQ(radar->DeviceIDByIdent("abc123"), std::nullopt);
    EXPECT_EQ(radar->DeviceByID(b + 1000), std::nullopt);

    const std::vector<DeviceRow> list = radar->Devices();
    ASSERT_EQ(list.size(), 2u);
    for (const DeviceRow& row : list) {
        const std::optional<DeviceRow> byId = radar->DeviceByID(row.ID);
        ASSERT_TRUE(byId);
        // std::tie compares the six columns as one tuple, so any single mismatch fails the row.
        EXPECT_EQ(std::tie(byId->DEV_NAME, byId->DEV_IDENT, byId->LATITUDE, byId->LONGITUDE, byId->IS_INACTIVE,
                           byId->UPDATED_DATE),
                  std::tie(row.DEV_NAME, row.DEV_IDENT, row.LATITUDE, row.LONGITUDE, row.IS_INACTIVE, row.UPDATED_DATE));
    }
    const std::vector<DeviceRow> active = radar->ActiveDevices();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].ID, a);
}

// Each update writes its own columns of its own sign, committed at once.
TEST_F(RadarDataTest, SignUpdatesWriteTheirColumnsOnly)
{
    const int a = radar->CreateNewDevice("ABC123", DateTime{2024, 9, 5}, 45.5f, -73.5f);
    const int b = radar->CreateNewDevice("XYZ789", DateTime{2024, 9, 6}, 46.5f, -72.5f);

    // The two-argument UpdateDevice changes only UPDATED_DATE and keeps the coordinates as
    // created; StoreDeviceAddress writes RADARLOCATION alone.
    radar->UpdateDevice(a, DateTime{2024, 9, 7, 8, 0, 0});
    radar->StoreDeviceAddress(a, "1 Main Street");
    std::optional<DeviceRow> d = radar->DeviceByID(a);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->UPDATED_DATE, (DateTime{2024, 9, 7, 8, 0, 0}));
    EXPECT_EQ(d->LATITUDE, 45.5f);
    EXPECT_EQ(d->LONGITUDE, -73.5f);
    EXPECT_EQ(d->RADARLOCATION, "1 Main Street");

    // The four-argument form also replaces both coordinates but keeps the address stored above.
    radar->UpdateDevice(a, DateTime{2024, 9, 8}, 40.25, -70.75);
    d = radar->DeviceByID(a);
    EXPECT_EQ(d->UPDATED_DATE, (DateTime{2024, 9, 8}));
    EXPECT_EQ(d->LATITUDE, 40.25f);
    EXPECT_EQ(d->LONGITUDE, -70.75f);
    EXPECT_EQ(d->RADARLOCATION, "1 Main Street");

    // Sign b keeps its creation date, latitude and empty address, so neither update reached
    // another row.
    const std::optional<DeviceRow> other = radar->DeviceByID(b);
    EXPECT_EQ(other->UPDATED_DATE, (DateTime{2024, 9, 6}));
    EXPECT_EQ(other->LATITUDE, 46.5f);
    EXPECT_EQ(other->RADARLOCATION, "");
}

// A file's readings and its name are stored together or not at all.
TEST_F(RadarDataTest, ReadingsAndTheFileNameAreCommittedOrRolledBackTogether)
{
    // SetUp does not clear IMPORTED_LOGS, so it is emptied here for the LogImported checks to
    // start false.
    radar->Connection().executeAutoCommit("delete from IMPORTED_LOGS");
    const int sign = radar->CreateNewDevice("ABC123", DateTime{2024, 9, 5}, 45.5f, -73.5f);
    // Counts the sign's vehicles in a fresh read-only transaction on the module's connection, so
    // only committed rows are seen.
    const auto vehicles = [&] {
        db::Transaction tra(radar->Connection(), db::Transaction::Mode::ReadOnly);
        db::Statement st(tra, "select count(*) from VEHICLES where EX_DEVICE_ID = ?");
        return st.setInt(0, sign).executeReturning(tra).getInt(0);
    };
    VehicleReading r;
    r.CAPTURED_TIME = DateTime{2024, 9, 6, 8, 0, 0};
    r.SPEED_LIMIT = 50;
    r.SPEED_MIN = 40;
    r.SPEED_MAX = 60;
    r.SPEED_AVG = 50;
    r.DIRECTION = 'R';
    // The first pass rolls back and the second commits, both with the same reading and file name.
    // After the rollback nothing is left that could clash with or add to the second pass.
    for (const bool commit : {false, true}) {
        ReadingsTransaction<VehicleReading> tra(radar->Connection(), sign);
        tra.Insert(r);
        tra.RecordImportedLog("a_speed.log");
        // While the readings transaction is still open, the module's own query does not see the
        // recorded name.
        EXPECT_FALSE(radar->LogImported("a_speed.log"));
        if (commit)
            tra.Commit();
        else
            tra.Rollback();
        EXPECT_EQ(radar->LogImported("a_speed.log"), commit);
        EXPECT_EQ(vehicles(), commit ? 1 : 0);
    }
    // Only a name that was recorded and committed counts as imported.
    EXPECT_FALSE(radar->LogImported("b_speed.log"));
}

TEST_F(RadarDataTest, DeviceListShowsNullsAsEmptyAndFormatsTheRest)
{
    // The hand-made row leaves the coordinates, date and serial number null, and the list must
    // give it first, ahead of the created sign.
    radar->Connection().executeAutoCommit(
        "insert into DEVICES (DEV_NAME, DEV_TYPE, DEV_IDENT) values ('Hand made', 2, 'XYZ')");
    radar->CreateNewDevice("ABC123", DateTime{2024, 9, 5, 13, 45, 1}, SpeedHeader{45.508888f, -7.25f});
    const auto devices = radar->Devices();
    ASSERT_EQ(devices.size(), 2u);

    const DeviceRow& manual = devices[0];
    EXPECT_FALSE(manual.LATITUDE.has_value());
    EXPECT_FALSE(manual.UPDATED_DATE.has_value());
    EXPECT_EQ(manual.MANUAL_POSITION, 0); // column default
    // DeviceFieldText renders a null column as an empty string rather than as a number or a date.
    EXPECT_EQ(DeviceFieldText(manual, "LATITUDE"), "");
    EXPECT_EQ(DeviceFieldText(manual, "UPDATED_DATE"), "");
    EXPECT_EQ(DeviceFieldText(manual, "SERIAL_NUMBER"), "");

    const DeviceRow& created = devices[1];
    EXPECT_EQ(DeviceFieldText(created, "DEV_NAME"), "KESABC123");
    // Coordinates are written with six decimals and, as the longitude shows, a sign and a
    // two-digit integer part, so -7.25 becomes "-07.250000". Dates use "YYYY-MM-DD HH:MM:SS".
    EXPECT_EQ(DeviceFieldText(created, "LATITUDE"), "45.508888");
    EXPECT_EQ(DeviceFieldText(created, "LONGITUDE"), "-07.250000");
    EXPECT_EQ(DeviceFieldText(created, "UPDATED_DATE"), "2024-09-05 13:45:01");
}

TEST_F(RadarDataTest, HealthQueryKeepsWholeHourSamplesOfTheMonthAndSign)
{
    // ReportHealth(year, month, sign) keeps samples at minute 0 of an hour (seconds are ignored,
    // so 10:00:30 stays), within that month and year and for that sign, ordered by date. Of the
    // eight samples, four match: 1 March 00:00, 5 March 10:00:30, 5 March 11:00 and 31 March
    // 23:00.
    addHealth(1, DateTime{2024, 3, 5, 11, 0, 0}, 12.345f);
    addHealth(1, DateTime{2024, 3, 5, 10, 0, 30});  // minute 0: kept
    addHealth(1, DateTime{2024, 3, 5, 10, 15, 0});  // minute 15: dropped
    addHealth(1, DateTime{2024, 3, 1, 0, 0, 0});    // first hour of the month
    addHealth(1, DateTime{2024, 3, 31, 23, 0, 0});  // last hour of the month
    addHealth(1, DateTime{2024, 4, 1, 0, 0, 0});    // next month
    addHealth(1, DateTime{2023, 3, 5, 10, 0, 0});   // same month, another year
    addHealth(2, DateTime{2024, 3, 5, 10, 0, 0});   // another sign

    const std::vector<HealthRow> rows = radar->ReportHealth(2024, 3, 1);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].HEALTH_DATE, (DateTime{2024, 3, 1, 0, 0, 0}));
    EXPECT_EQ(rows[1].HEALTH_DATE, (DateTime{2024, 3, 5, 10, 0, 30}));
    EXPECT_EQ(rows[2].HEALTH_DATE, (DateTime{2024, 3, 5, 11, 0, 0}));
    EXPECT_EQ(rows[3].HEALTH_DATE, (DateTime{2024, 3, 31, 23, 0, 0}));
    // Day and hour match HEALTH_DATE, and the integer columns come back as floats (512 gives
    // 512.0f, -5 gives -5.0f).
    EXPECT_EQ(rows[2].HEALTH_DAY, 5);
    EXPECT_EQ(rows[2].HEALTH_HOUR, 11);
    EXPECT_EQ(rows[2].DISPLAY_COUNT, 360);
    EXPECT_EQ(rows[2].ADC_VBATT, 12.345f);
    EXPECT_EQ(rows[2].ADC_LDR, 512.0f);
    EXPECT_EQ(rows[2].ADC_TEMP, -5.0f);

    // February has no samples, and sign 2 has only its single sample at 10:00.
    EXPECT_TRUE(radar->ReportHealth(2024, 2, 1).empty());
    EXPECT_EQ(radar->ReportHealth(2024, 3, 2).size(), 1u);
}

TEST_F(RadarDataTest, RawDataListsTheWorkingTableOfItsOwnAttachment)
{
    const std::shared_ptr<ReportResult> list = emptyList();
    // Each list from emptyList has its own working attachment. The insert's column order is time,
    // SPEED_LIMIT, SPEED_MAX, SPEED_MIN, SPEED_AVG and DIRECTION, as the checks below read back.
    list->WorkingConnection().executeAutoCommit(
        "insert into TEMP_RPT_DATA values ('2024-05-06 07:08:09', 50, 62, 48, 55, 'R')");
    const std::vector<RawDataRow> rows = list->RawData();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(FormatCapturedTime(rows[0].CAPTURED_TIME), "2024-05-06 07:08:09");
    EXPECT_EQ(rows[0].SPEED_LIMIT, 50);
    EXPECT_EQ(rows[0].SPEED_MAX, 62);
    EXPECT_EQ(rows[0].SPEED_MIN, 48);
    EXPECT_EQ(rows[0].SPEED_AVG, 55);
    EXPECT_EQ(rows[0].DIRECTION, "R");

    // Another list, and the module's own connection, see none of them.
    EXPECT_TRUE(emptyList()->RawData().empty());
    // The module's connection counts zero rows under the same table name, so the working table is
    // not shared with it.
    db::Transaction tra(radar->Connection(), db::Transaction::Mode::ReadOnly);
    db::Statement count(tra, "select count(*) from TEMP_RPT_DATA");
    EXPECT_EQ(count.executeReturning(tra).getInt64(0), 0);
}

// Rows of the working table tagged 0, 1, 2 ... in SPEED_LIMIT.
void fillWorkingTable(ReportResult& list, int rows)
{
    // All rows go in one transaction committed at the end. Row i is stamped i × 61 seconds after
    // midnight on 1 September (row 2 at 00:02:02), with MAX 60, MIN 40 and AVG 50.
    db::Transaction tra(list.WorkingConnection());
    db::Statement st(tra, "insert into TEMP_RPT_DATA values (?, ?, 60, 40, 50, ?)");
    for (int i = 0; i < rows; ++i) {
        const DateTime t = DateTime{2024, 9, 1, 0, 0, 0, 0}.addMsecs(std::int64_t{i} * 61'000);
        // DIRECTION is "R" when i is a multiple of 3 and "A" otherwise, so rows 0, 3, 6 … get "R".
        st.setDateTime(0u, t).setInt(1u, i).setString(2u, i % 3 ? "A" : "R").execute(tra);
    }
    tra.commit();
}

std::vector<int> tags(const std::vector<RawDataRow>& rows)
{
    // Reduces rows to their SPEED_LIMIT tags, so two row lists can be compared for order and
    // content with one vector equality.
    std::vector<int> t;
    for (const RawDataRow& r : rows)
        t.push_back(r.SPEED_LIMIT);
    return t;
}

TEST_F(RadarDataTest, RawDataWindowReadsOnlyTheRowsAskedForInTheListOrder)
{
    const std::shared_ptr<ReportResult> list = emptyList();
    fillWorkingTable(*list, 1000);
    // RawData gives the reference order that every window read must match.
    const std::vector<int> all = tags(list->RawData());
    ASSERT_EQ(all.size(), 1000u);

    // One window serves every case below, so it must handle reads that jump forwards, back and
    // beyond the end without being reopened.
    const std::unique_ptr<ReportRawDataWindow> window = list->OpenRawData();
    EXPECT_EQ(window->RowCount(), 1000u);
    struct Case {
        std::size_t first, count, expected;
    };
    // Forwards, backwards, across the end and past it, in one window.
    for (const Case c : {Case{0, 10, 10}, Case{500, 40, 40}, Case{120, 7, 7}, Case{995, 10, 5}, Case{999, 1, 1},
                         Case{1000, 5, 0}, Case{400, 0, 0}, Case{3, 1, 1}}) {
        // Counts are clipped to the 1000 rows: 995+10 yields 5, while 1000+5 and any zero count
        // yield none.
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        const std::vector<RawDataRow> rows = window->Rows(c.first, c.count);
        ASSERT_EQ(rows.size(), c.expected);
        // The expected slice is cut from the full list at the same offset, so each window read
        // must match RawData row for row.
        const std::vector<int> expected(all.begin() + static_cast<std::ptrdiff_t>(c.first),
                                        all.begin() + static_cast<std::ptrdiff_t>(c.first + c.expected));
        EXPECT_EQ(tags(rows), expected);
    }
    // Besides the tag, the window carries the same time and speed columns that fillWorkingTable
    // wrote.
    const RawDataRow r = window->Rows(2, 1).at(0);
    EXPECT_EQ(FormatCapturedTime(r.CAPTURED_TIME), FormatCapturedTime(list->RawData()[2].CAPTURED_TIME));
    EXPECT_EQ(r.SPEED_MAX, 60);
    EXPECT_EQ(r.SPEED_MIN, 40);
    EXPECT_EQ(r.SPEED_AVG, 50);
}

TEST_F(RadarDataTest, RawDataCountAndWalkFollowTheWorkingTable)
{
    const std::shared_ptr<ReportResult> list = emptyList();
    // 0, 1 and 257 rows cover an empty table, a single row and a larger set. Each pass empties the
    // table first, so counts do not add up across passes.
    for (const int n : {0, 1, 257}) {
        SCOPED_TRACE(n);
        list->WorkingConnection().executeAutoCommit("delete from TEMP_RPT_DATA");
        fillWorkingTable(*list, n);
        EXPECT_EQ(list->RawDataCount(), static_cast<std::uint64_t>(n));
        EXPECT_EQ(list->OpenRawData()->RowCount(), static_cast<std::size_t>(n));
        std::vector<RawDataRow> walked;
        // ForEachRawData must pass every row, in the same order as RawData.
        list->ForEachRawData([&](const RawDataRow& r) { walked.push_back(r); });
        EXPECT_EQ(tags(walked), tags(list->RawData()));
    }
    // An exception from the caller ends the walk and leaves no transaction behind.
    int seen = 0;
    // The table still holds the 257 rows of the last pass. The callback throws on the third row,
    // and the exception reaches the caller unchanged.
    EXPECT_THROW(list->ForEachRawData([&](const RawDataRow&) {
        if (++seen == 3)
            throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(seen, 3);
    // Emptying and counting afterwards on the same working connection must still work and report
    // zero.
    list->WorkingConnection().executeAutoCommit("delete from TEMP_RPT_DATA");
    EXPECT_EQ(list->RawDataCount(), 0u);
}

TEST(DatabasePasswordSetting, ComesFromTheSettingsFileOrTheBuiltInValue)
{
    // VELOMET_SETTINGS points at a file that does not exist yet, so the built-in value comes back.
    // Once the file has a [Database] Password key, the next call returns that key's value, so the
    // value is read on each call.
    TempDir folder;
    const std::string ini = folder / "settings.conf";
    ScopedEnv settingsFile("VELOMET_SETTINGS", ini);
    EXPECT_EQ(DatabasePassword(), "masterkey");
    std::ofstream(ini) << "[Database]\nPassword=s3cret\n";
    EXPECT_EQ(DatabasePassword(), "s3cret");
}

} // namespace

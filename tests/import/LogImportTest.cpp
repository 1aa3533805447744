/*
 * Drives the log importer end to end through the fixture's importArchive helper and a recording
 * host, then checks database rows, the host's log lines and events, and where files end up in the
 * work and review folders. Each test builds archive members from synthetic health and speed logs
 * and compares what was stored, logged, marked and moved with what it expects. Several tests loop
 * over cases in one body, so they rerun SetUp and clear the host's recordings before each case.
 * ErrorSourceTest checks how db::errorSource sorts engine error codes, which decides whether a
 * failed file goes to the review folder or stays in the work folder.
 */
#include "tests/import/ImportFixture.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>
#include <thread>

#include <ibase.h>
#include <sys/resource.h>

using namespace velomet;

using namespace importtest;
namespace lines = logimport::lines;

namespace {

// Both names carry the sign ident ABC123 that the tests look up with device("ABC123"); the health
// log is dated a day before the speed log.
const std::string kHealthName = "ABC123_2024-09-05_134501_health.log";
const std::string kSpeedName = "ABC123_2024-09-06_080000_speed.log";

} // namespace

TEST_F(ImportTest, NewSignFromAHealthAndASpeedLog)
{
    // The speed log is listed first, yet the expected events run the health pass first, so pass
    // order does not follow archive order.
    const Members members = {
        {kSpeedName, speedLog(45.5f, -73.25f, {speed(stamp(2024, 9, 6, 8)), speed(stamp(2024, 9, 6, 9), 41, 61, 'R')})},
        {kHealthName, healthLog(45.0f, -73.0f, {health(stamp(2024, 9, 5, 13, 45, 1)), health(stamp(2024, 9, 5, 14))})},
    };
    const logimport::ImportResult result = importArchive(members);
    EXPECT_EQ(result.FilesImported, 2);
    EXPECT_TRUE(result.Damaged.empty());
    EXPECT_TRUE(result.Refused.empty());

    const std::optional<DeviceRow> sign = device("ABC123");
    ASSERT_TRUE(sign);
    // The id as text is spliced into the SQL counts and the expected event strings below.
    const std::string id = std::to_string(sign->ID);
    // The expected name is the ident with a KES prefix.
    EXPECT_EQ(sign->DEV_NAME, "KESABC123");
    EXPECT_EQ(sign->DEV_TYPE, 1);
    EXPECT_EQ(sign->SERIAL_NUMBER, "N/A");
    EXPECT_EQ(sign->MANUAL_POSITION, 0);
    EXPECT_EQ(sign->IS_INACTIVE, 0);
    // Created from the health file, then refreshed from the newer speed file.
    EXPECT_EQ(sign->UPDATED_DATE, (DateTime{2024, 9, 6, 8, 0, 0}));
    // The newer speed header's position (45.5, -73.25) replaced the health header's (45.0, -73.0).
    EXPECT_FLOAT_EQ(*sign->LATITUDE, 45.5f);
    EXPECT_FLOAT_EQ(*sign->LONGITUDE, -73.25f);

    // Health before speed; the new sign gets its marker and becomes current; the moved sign's marker
    // follows; the list is re-read after the refresh and at the end.
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               "begin Health " + kHealthName,
                               "file " + kHealthName + " 2",
                               "add marker " + id + " KESABC123",
                               "select " + id,
                               "end",
                               "begin Vehicles " + kSpeedName,
                               "file " + kSpeedName + " 2",
                               "move marker " + id,
                               "reload " + id,
                               "end",
                               "reload first",
                           }));
    // The host's marker for the sign followed the move to the speed header's latitude.
    EXPECT_FLOAT_EQ(host.markers.at(sign->ID).latitude, 45.5f);
    EXPECT_EQ(host.log, (std::vector<std::string>{"Processing: " + kHealthName, "Processing: " + kSpeedName}));

    EXPECT_EQ(count("select count(*) from HEALTHS where EX_DEVICE_ID = " + id), 2);
    EXPECT_EQ(count("select count(*) from VEHICLES where EX_DEVICE_ID = " + id), 2);
    // The second speed record's minimum, maximum and direction are stored as given.
    EXPECT_EQ(count("select count(*) from VEHICLES where DIRECTION = 'R' and SPEED_MIN = 41 and SPEED_MAX = 61 and "
                    "CAPTURED_TIME = timestamp '2024-09-06 09:00:00'"),
              1);
    EXPECT_EQ(importedLogs(), (std::vector<std::string>{kHealthName, kSpeedName}));
    // Every imported file is removed from the work folder.
    EXPECT_TRUE(filesIn(work()).empty());
}

TEST_F(ImportTest, ANewSignFromHeadersOfImpossiblePositionsHasNone)
{
    // A latitude of 1e30 and a NaN or infinite coordinate cannot be places, so neither header
    // supplies a position.
    const logimport::ImportResult result = importArchive({
        {kHealthName, healthLog(1e30f, -73.5f, {health(stamp(2024, 9, 5, 14))})},
        {kSpeedName, speedLog(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              speedRecords(2, stamp(2024, 9, 6, 8)))},
    });
    EXPECT_EQ(result.FilesImported, 2);
    const std::optional<DeviceRow> sign = device("ABC123");
    ASSERT_TRUE(sign);
    // With no usable position in either header, the new sign's coordinates are stored as zero.
    EXPECT_EQ(*sign->LATITUDE, 0.0f);
    EXPECT_EQ(*sign->LONGITUDE, 0.0f);
    // The date still follows the newer speed file even though its position was unusable.
    EXPECT_EQ(sign->UPDATED_DATE, (DateTime{2024, 9, 6, 8, 0, 0}));
    EXPECT_EQ(host.markers.at(sign->ID).latitude, 0.0f); // a marker request without a position sends nothing
    EXPECT_EQ(host.markers.at(sign->ID).longitude, 0.0f);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 2);
}

TEST_F(ImportTest, TheSameArchiveTwiceAddsNothing)
{
    const Members members = {
        {kSpeedName, speedLog(45.5f, -73.25f, speedRecords(3, stamp(2024, 9, 6, 8)))},
        {kHealthName, healthLog(45.0f, -73.0f, {health(stamp(2024, 9, 5, 13, 45, 1))})},
    };
    // The first import creates the sign and stores all four records; the second run must add
    // nothing.
    importArchive(members);
    const std::string id = std::to_string(device("ABC123")->ID);
    // Clearing the recording host keeps the second run's log and events apart from the first's.
    host = {};
    const logimport::ImportResult second = importArchive(members);

    // Both names are already in the imported-logs list, so each file is logged as already imported
    // and skipped.
    EXPECT_EQ(second.FilesImported, 0);
    EXPECT_EQ(host.log, (std::vector<std::string>{"Processing: " + kHealthName, lines::AlreadyImported,
                                                  "Processing: " + kSpeedName, lines::AlreadyImported}));
    // The archive's sign is chosen before the passes.
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.front(), "select " + id);
    // Row counts match the first import exactly: one sign, one health record, three speed records.
    EXPECT_EQ(count("select count(*) from DEVICES"), 1);
    EXPECT_EQ(count("select count(*) from HEALTHS"), 1);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 3);
    EXPECT_EQ(importedLogs().size(), 2u);
    // Skipped duplicates are left in the work folder rather than deleted.
    EXPECT_EQ(filesIn(work()), (std::set<std::string>{kHealthName, kSpeedName}));
}

TEST_F(ImportTest, FileLevelChecks)
{
    // One file-level rejection: stored is the expected total of VEHICLES plus HEALTHS rows, stays
    // whether the file is left in the work folder.
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::vector<std::string> log; // after "Processing: "
        int stored;
        bool stays;
    };
    const std::vector<TSpeedLogRecord> three = speedRecords(3, stamp(2024, 9, 6, 8));
    const Case cases[] = {
        {"header only", kSpeedName, speedLog(1, 2, {}), {lines::TooSmall}, 0, true},
        {"name of no date", "ABC123_2024-02-30_120000_speed.log", speedLog(1, 2, three), {lines::FilenameError}, 0, true},
        {"header and a time stamp", kSpeedName, speedLog(1, 2, {}, 8), {lines::SizeInconsistent}, 0, false},
        {"bytes behind the last record", kSpeedName, speedLog(1, 2, three, 5), {lines::SizeInconsistent}, 3, false},
        {"health header only", kHealthName, healthLog(1, 2, {}), {lines::TooSmall}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one test body, so the fixture is set up again and the work folder and
        // host recordings are reset each time.
        SetUp();
        fs::remove_all(work());
        fs::create_directories(work());
        host = {};
        importArchive({{c.name, c.bytes}});
        std::vector<std::string> expected{"Processing: " + c.name};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(host.log, expected);
        EXPECT_EQ(count("select count(*) from VEHICLES") + count("select count(*) from HEALTHS"), c.stored);
        EXPECT_EQ(fs::exists(work(c.name)), c.stays);
        // A file that stays was never recorded as imported; one that goes is recorded exactly
        // once.
        EXPECT_EQ(importedLogs().size(), c.stays ? 0u : 1u);
    }
}

TEST_F(ImportTest, SpeedRecordChecks)
{
    const Members members = {{kSpeedName, speedLog(1, 2,
                                                    {
                                                        speed(stamp(2024, 9, 6, 8), 60, 50),           // min above max
                                                        speed(stamp(2024, 9, 6, 8, 1), 40, 60, 'a'),   // direction
                                                        speed(stamp(2024, 4, 31, 8, 2)),               // 31 April
                                                        speed(stamp(2024, 9, 6, 8, 3), 50, 50, 'R', 255, -1, 0),
                                                        speed(stamp(2024, 2, 29, 8, 4), 0, 255, 'A', 0, 127, 255),
                                                    })}};
    importArchive(members);
    // One log line per rejected record, in record order: the two invalid-value records, then the
    // 31 April stamp. The other two are stored.
    EXPECT_EQ(host.log, (std::vector<std::string>{"Processing: " + kSpeedName, lines::InvalidValues,
                                                  lines::InvalidValues, lines::DatetimeInvalid}));
    EXPECT_EQ(count("select count(*) from VEHICLES"), 2);
    // Boundary values (average 255, trend -1, limit 0) pass the checks and are stored unchanged.
    EXPECT_EQ(count("select count(*) from VEHICLES where CAPTURED_TIME = timestamp '2024-09-06 08:03:00' and "
                    "SPEED_MIN = 50 and SPEED_MAX = 50 and SPEED_AVG = 255 and SPEED_TREND = -1 and SPEED_LIMIT = 0 "
                    "and DIRECTION = 'R'"),
              1);
    // 29 February 2024 exists, since 2024 is a leap year, so this record is accepted.
    EXPECT_EQ(count("select count(*) from VEHICLES where CAPTURED_TIME = timestamp '2024-02-29 08:04:00' and "
                    "SPEED_MIN = 0 and SPEED_MAX = 255 and SPEED_TREND = 127 and SPEED_LIMIT = 255"),
              1);
    // The last progress position reported to the host is 2, not the five records read.
    EXPECT_EQ(host.lastPosition, 2);
}

TEST_F(ImportTest, HealthRecordChecksAndConversions)
{
    struct Case {
        THealthLogRecord record;
        bool stored;
        int displayCount;
    };
    // The alarm fields are set to 65535 to check that full 16-bit values survive storage.
    THealthLogRecord alarms = health(stamp(2024, 9, 5, 1), 0, 12345, 3600);
    alarms.RecOpAlarms = 65535;
    alarms.RecHwAlarms = 65535;
    // The second argument of health is rejected at -51 and 76 but accepted at -50 and 75. The
    // display count stays 3600 at 3600, but 3601 gives 360 and 65535 gives 6553, a truncating
    // division by ten.
    const Case cases[] = {
        {health(stamp(2024, 9, 5, 0), -51), false, 0},
        {alarms, true, 3600},
        {health(stamp(2024, 9, 5, 2), -50, 12000, 3601), true, 360},
        {health(stamp(2024, 9, 5, 3), 75, 12000, 65535), true, 6553},
        {health(stamp(2024, 9, 5, 4), 76), false, 0},
        {health(stamp(2023, 2, 29, 5)), false, 0}, // no such day
    };
    std::vector<THealthLogRecord> records;
    for (const Case& c : cases)
        records.push_back(c.record);
    importArchive({{kHealthName, healthLog(1, 2, records)}});
    // Rejected health records produce no log line, unlike rejected speed records.
    EXPECT_EQ(host.log, std::vector<std::string>{"Processing: " + kHealthName}); // health records skip silently

    // Rows are read in HEALTH_DATE order, which matches the cases' rising hours once the rejected
    // cases are skipped.
    db::Transaction tra(radar->Connection(), db::Transaction::Mode::ReadOnly);
    db::Statement st(tra, "select EXTRACT(HOUR FROM HEALTH_DATE), OP_ALARMS, HW_ALARMS, DISPLAY_COUNT, ADC_REF, "
                          "ADC_VBATT, ADC_5V0, ADC_3V8, ADC_3V3, ADC_P10, ADC_LDR, ADC_TEMP from HEALTHS order by "
                          "HEALTH_DATE");
    db::ResultSet rs = st.open(tra);
    for (const Case& c : cases) {
        if (!c.stored)
            continue;
        SCOPED_TRACE(c.record.RecTime.Hour);
        ASSERT_TRUE(rs.fetch());
        EXPECT_EQ(rs.getInt(0), c.record.RecTime.Hour);
        EXPECT_EQ(rs.getInt(1), c.record.RecOpAlarms);
        EXPECT_EQ(rs.getInt(2), c.record.RecHwAlarms);
        EXPECT_EQ(rs.getInt(3), c.displayCount);
        // The ADC_REF, 5V0, 3V8, 3V3, P10 and LDR columns are expected to hold the same values for
        // every stored record, whatever the record held.
        EXPECT_DOUBLE_EQ(rs.getDouble(4), 2.5);
        // Battery voltage is stored as the raw reading divided by 1000.
        EXPECT_FLOAT_EQ(static_cast<float>(rs.getDouble(5)), c.record.RecSensorData.adc_vbatt / 1000.0f);
        EXPECT_DOUBLE_EQ(rs.getDouble(6), 5.0);
        EXPECT_DOUBLE_EQ(rs.getDouble(7), 3.8);
        EXPECT_DOUBLE_EQ(rs.getDouble(8), 3.3);
        EXPECT_DOUBLE_EQ(rs.getDouble(9), 10.0);
        EXPECT_DOUBLE_EQ(rs.getDouble(10), 512.0);
        EXPECT_DOUBLE_EQ(rs.getDouble(11), c.record.RecSensorData.adc_Temp);
    }
    EXPECT_FALSE(rs.fetch());
    rs.close();
    tra.commit();
    // The alarms case's raw battery reading of 12345 becomes 12.345, checked within a tolerance
    // because the column is floating point.
    EXPECT_EQ(count("select count(*) from HEALTHS where ADC_VBATT between 12.3449 and 12.3451"), 1);
}

// A known sign meets a file: its date and position follow the file unless the file is older, the
// position was set by hand, or the header's position is zero.
TEST_F(ImportTest, PositionRefresh)
{
    // Every case starts from a sign last updated at this stamp, so file names dated before, on or
    // after it choose the branch.
    const DateTime stored{2024, 9, 6, 8, 0, 0};
    struct Case {
        const char* what;
        std::string fileName;
        float latitude;
        int manual;
        bool hasMarker;
        DateTime expectedDate;
        float expectedLatitude;
        std::vector<std::string> markerAndList; // events between "file" and "end"
        // The default longitude is a real place; the last cases override it with impossible or
        // edge values.
        float longitude = -74.0f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"older file", "ABC123_2024-09-05_080000_speed.log", 50.0f, 0, true, stored, 45.0f, {}},
        {"manual position", "ABC123_2024-09-07_080000_speed.log", 50.0f, 1, true, {2024, 9, 7, 8, 0, 0}, 45.0f,
         {"reload #"}},
        {"zero latitude", "ABC123_2024-09-07_080000_speed.log", 0.0f, 0, true, {2024, 9, 7, 8, 0, 0}, 45.0f,
         {"reload #"}},
        {"equal date, marker moves", "ABC123_2024-09-06_080000_speed.log", 50.0f, 0, true, stored, 50.0f,
         {"move marker #", "reload #"}},
        {"newer file, no marker yet", "ABC123_2024-09-07_080000_speed.log", 50.0f, 0, false, {2024, 9, 7, 8, 0, 0},
         50.0f, {"add marker # KESABC123", "reload #"}},
        // A position no place has counts as none: only the date moves.
        {"latitude not a number", "ABC123_2024-09-07_080000_speed.log", nan, 0, true, {2024, 9, 7, 8, 0, 0}, 45.0f,
         {"reload #"}},
        {"latitude beyond the pole", "ABC123_2024-09-07_080000_speed.log", 90.5f, 0, true, {2024, 9, 7, 8, 0, 0},
         45.0f, {"reload #"}},
        {"infinite longitude", "ABC123_2024-09-07_080000_speed.log", 50.0f, 0, true, {2024, 9, 7, 8, 0, 0}, 45.0f,
         {"reload #"}, inf},
        {"longitude beyond the antimeridian", "ABC123_2024-09-07_080000_speed.log", 50.0f, 0, true,
         {2024, 9, 7, 8, 0, 0}, 45.0f, {"reload #"}, -180.5f},
        {"on the antimeridian", "ABC123_2024-09-07_080000_speed.log", -90.0f, 0, true, {2024, 9, 7, 8, 0, 0}, -90.0f,
         {"move marker #", "reload #"}, 180.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        host = {};
        // The sign is stored first at 45.0, -73.0 with the case's manual-position flag.
        const int id = addSign("ABC123", 45.0f, -73.0f, stored, c.manual);
        // The marker exists beforehand only when the case needs it, which decides between a move
        // and an add event.
        if (c.hasMarker)
            host.markers[id] = {"KESABC123", 45.0f, -73.0f};
        // The archive name carries another ident, XYZ999, yet the sign is still found as ABC123,
        // from the member's name.
        importArchive({{c.fileName, speedLog(c.latitude, c.longitude, speedRecords(2, stamp(2024, 9, 6, 8)))}},
                      "XYZ999_2024-09-07_080000.ziplogs");
        const DeviceRow d = *device("ABC123");
        EXPECT_EQ(d.UPDATED_DATE, c.expectedDate);
        EXPECT_FLOAT_EQ(*d.LATITUDE, c.expectedLatitude);
        // Whatever the header held, the stored longitude stays finite.
        EXPECT_TRUE(std::isfinite(*d.LONGITUDE));
        EXPECT_EQ(count("select count(*) from VEHICLES"), 2); // imported in every case

        std::vector<std::string> expected{"begin Vehicles " + c.fileName, "file " + c.fileName + " 2"};
        // Each '#' in an expected event is replaced with the sign's id, for example "reload #"
        // becomes "reload 7" for id 7.
        for (std::string e : c.markerAndList)
            expected.push_back(e.replace(e.find('#'), 1, std::to_string(id)));
        // Every case ends its pass, then re-reads the list on its first row.
        expected.insert(expected.end(), {"end", "reload first"});
        EXPECT_EQ(host.events, expected);
    }
}

TEST_F(ImportTest, MarkerFailuresCountAsNoAddress)
{
    // The marker calls are made to throw; the import must treat them as having no address and
    // carry on.
    host.geocoderThrows = true;
    importArchive({{kHealthName, healthLog(45.0f, -73.0f, {health(stamp(2024, 9, 5, 14))})},
                   {kSpeedName, speedLog(46.0f, -73.0f, speedRecords(4, stamp(2024, 9, 6, 8)))}});
    EXPECT_TRUE(host.markers.empty());
    EXPECT_EQ(count("select count(*) from HEALTHS"), 1);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 4);
    // The position still follows the newer speed header although no marker was made.
    EXPECT_FLOAT_EQ(*device("ABC123")->LATITUDE, 46.0f);
    EXPECT_TRUE(filesIn(work()).empty());
}

// The hundredth insert of the first file fails: nothing of that file remains, it goes to the review
// folder beside an earlier file of that name, and the next file is imported.
TEST_F(ImportTest, InsertFailingAtTheHundredthRecord)
{
    // The RefusedReadings object stays alive for the whole test, while the record with average 251
    // is inserted.
    const RefusedReadings refused(*radar);

    std::vector<TSpeedLogRecord> failing = speedRecords(150, stamp(2024, 9, 6, 8));
    // Index 99 is the hundredth record of 150.
    failing[99].RecSpeedAvg = 251;
    const std::string failingName = "ABC123_2024-09-06_080000_speed.log";
    const std::string nextName = "ABC123_2024-09-07_080000_speed.log";
    // An existing file under the same name in the review folder makes the moved copy take a -2
    // suffix.
    writeFile(review(failingName), "an earlier file under review");

    const logimport::ImportResult result =
        importArchive({{failingName, speedLog(45.0f, -73.0f, failing)},
                       {nextName, speedLog(45.0f, -73.0f, speedRecords(5, stamp(2024, 9, 7, 8)))}});

    EXPECT_EQ(count("select count(*) from VEHICLES"), 5);
    // None of the failed file's 99 earlier inserts remain, since the whole file is undone.
    EXPECT_EQ(count("select count(*) from VEHICLES where CAPTURED_TIME < timestamp '2024-09-07 00:00:00'"), 0);
    EXPECT_EQ(count("select count(*) from DEVICES"), 1); // the sign made for the failed file stays
    EXPECT_EQ(importedLogs(), std::vector<std::string>{nextName});
    EXPECT_TRUE(filesIn(work()).empty());
    const std::string moved = "ABC123_2024-09-06_080000_speed-2.log";
    EXPECT_EQ(filesIn(review()), (std::set<std::string>{failingName, moved}));
    EXPECT_EQ(readFile(review(failingName)), "an earlier file under review");
    // The moved copy holds the failing file's bytes unchanged.
    EXPECT_EQ(readFile(review(moved)), speedLog(45.0f, -73.0f, failing));
    EXPECT_EQ(result.MovedToReview, std::vector<std::string>{review(moved)});
    EXPECT_EQ(result.FilesImported, 1);
    ASSERT_EQ(host.log.size(), 3u);
    EXPECT_EQ(host.log[0], "Processing: " + failingName);
    // The log line starts with the moved-to-review text and the new path, followed by the
    // database's message.
    EXPECT_EQ(host.log[1].rfind(lines::MovedToReview + moved + ": ", 0), 0u) << host.log[1];
    EXPECT_NE(host.log[1].find("E_REFUSED"), std::string::npos) << host.log[1]; // the database's reason
    EXPECT_EQ(host.log[2], "Processing: " + nextName);
}

// Which engine errors refuse the row itself (the file goes to the review folder) and which are
// failures of the database or its disk (the file stays in the work folder for the next import).
TEST(ErrorSourceTest, EngineErrorsByFamily)
{
    using db::ErrorSource;
    struct Case {
        const char* what;
        // Error codes in the order the engine reports them; an empty vector is an error raised
        // without engine codes.
        std::vector<std::intptr_t> codes;
        ErrorSource source;
    };
    // Refused is expected only when every code belongs to a refusal family (conversion, range,
    // validation, constraint, key or trigger exception). A write error beside a refusal, an
    // unknown code or no code at all gives Engine.
    const Case cases[] = {
        {"write of a file that cannot grow", {isc_io_error, isc_io_write_err}, ErrorSource::Engine},
        {"32-bit file size exceeded", {isc_io_error, isc_io_32bit_exceeded_err}, ErrorSource::Engine},
        {"read error", {isc_io_error, isc_io_read_err}, ErrorSource::Engine},
        {"lock conflict", {isc_lock_conflict, isc_concurrent_transaction}, ErrorSource::Engine},
        {"deadlock", {isc_deadlock, isc_update_conflict}, ErrorSource::Engine},
        {"network error", {isc_network_error, isc_net_write_err}, ErrorSource::Engine},
        {"attachment shut down", {isc_att_shutdown}, ErrorSource::Engine},
        {"connection lost", {isc_lost_db_connection}, ErrorSource::Engine},
        {"database shut down", {isc_shutdown}, ErrorSource::Engine},
        {"out of memory", {isc_virmemexh}, ErrorSource::Engine},
        {"corrupt database", {isc_db_corrupt}, ErrorSource::Engine},
        {"conversion", {isc_convert_error}, ErrorSource::Refused},
        {"numeric overflow", {isc_arith_except, isc_numeric_out_of_range}, ErrorSource::Refused},
        {"string truncation", {isc_arith_except, isc_string_truncation}, ErrorSource::Refused},
        {"date out of range", {isc_date_range_exceeded}, ErrorSource::Refused},
        {"column validation", {isc_not_valid_for_var}, ErrorSource::Refused},
        {"check constraint", {isc_check_constraint}, ErrorSource::Refused},
        {"unique key", {isc_unique_key_violation}, ErrorSource::Refused},
        {"foreign key", {isc_foreign_key, isc_foreign_key_target_doesnt_exist}, ErrorSource::Refused},
        {"trigger's exception", {isc_except}, ErrorSource::Refused},
        {"a refusal beside a write error", {isc_convert_error, isc_io_error, isc_io_write_err}, ErrorSource::Engine},
        {"a code of neither family", {isc_random}, ErrorSource::Engine},
        {"an error of the wrapper itself", {}, ErrorSource::Engine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(db::errorSource(db::Error("failed", c.codes)), c.source);
    }
}

// The database file cannot grow (a file-size limit gives the engine the same write error as a full
// disk): no file goes to the review folder; each is imported or stays in the work folder, logged
// and reported, and the next import once there is room imports the rest, nothing lost or doubled.
TEST_F(ImportTest, DatabaseThatCannotGrowLeavesTheFilesInTheWorkFolder)
{
    // Four speed files of 20000 records each, dated 1 to 4 September, so they cannot all fit in 1
    // MB of growth.
    Members members;
    for (int day = 1; day <= 4; ++day)
        members.push_back({"ABC123_2024-09-0" + std::to_string(day) + "_080000_speed.log",
                           speedLog(45.0f, -73.0f, speedRecords(20000, stamp(2024, 9, day, 8)))});
    const std::string archive = root / "Downloads/ABC123_2024-09-05_134501.ziplogs";
    writeArchive(archive, members);

    // The limit bites only this process's writes from here on: the database may grow by 1 MB.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // The limit is the database file's current size plus 1 << 20 bytes, which is 1,048,576.
    limited.rlim_cur = fs::file_size(path) + (1u << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    logimport::ImportResult result;
    // The old limit is restored even if the import throws, so later tests can write freely.
    try {
        result = importer().ImportArchive(archive);
    } catch (...) {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        throw;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_TRUE(filesIn(review()).empty());
    EXPECT_TRUE(result.MovedToReview.empty());
    ASSERT_FALSE(result.Failed.empty());
    std::set<std::string> failed;
    // Each failed file's reason mentions an I/O error and the file has exactly one log line, the
    // file-failed line.
    for (const logimport::ImportResult::FailedFile& f : result.Failed) {
        failed.insert(f.name);
        EXPECT_NE(f.reason.find("I/O error"), std::string::npos) << f.reason;
        const std::vector<std::string> fileLines = linesFor(host.log, f.name);
        ASSERT_EQ(fileLines.size(), 1u);
        EXPECT_EQ(fileLines[0].rfind(lines::FileFailed, 0), 0u) << fileLines[0];
    }
    EXPECT_EQ(filesIn(work()), failed);
    // Every file is either imported or left behind; none is lost to the review folder.
    EXPECT_EQ(result.FilesImported + static_cast<int>(failed.size()), 4);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 20000 * result.FilesImported);
    EXPECT_EQ(importedLogs().size(), static_cast<std::size_t>(result.FilesImported));

    // An empty archive still imports the files left in the work folder, as the now-unlimited
    // database has room.
    const logimport::ImportResult next = importArchive({}, "empty.ziplogs");
    EXPECT_TRUE(next.Failed.empty());
    EXPECT_EQ(next.FilesImported, static_cast<int>(failed.size()));
    EXPECT_TRUE(filesIn(work()).empty());
    // After both imports every file's records are stored once: 4 × 20000 = 80000.
    EXPECT_EQ(count("select count(*) from VEHICLES"), 4 * 20000);
    EXPECT_EQ(importedLogs().size(), 4u);
}

TEST_F(ImportTest, PendingEventsAreProcessedEveryFewThousandRecordsNotAfterEach)
{
    logimport::ImportOptions options;
    // A one-hour interval never elapses during this test, so only the record counter triggers
    // pumps.
    options.PumpEvery = std::chrono::hours(1); // only the record count decides here
    const std::string archive = root / "Downloads/a.ziplogs";
    writeArchive(archive, {{kSpeedName, speedLog(1, 2, speedRecords(10000, stamp(2024, 9, 6, 0)))}});
    importer(options).ImportArchive(archive);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 10000);
    // Before unpacking, at the file's start, every 4096 records, before the commit.
    EXPECT_EQ(host.pumps, 1 + 1 + 10000 / 4096 + 1);
    EXPECT_EQ(host.lastPosition, 10000);
}

// The window processes its events while the import commits on its other thread, and they make it
// query through the module as it would. The queries run on the window's thread only and never fail;
// what they see only grows (a read-committed statement that runs during the commit may see part of
// the file), up to every reading once the import is done.
TEST_F(ImportTest, WindowQueriesThroughTheModuleWhileAnImportCommits)
{
    // 20000 speed records and 10 × 24 = 240 health records let the hook tell which file just
    // finished by its position.
    constexpr std::uint64_t speedCount = 20000;
    std::vector<THealthLogRecord> healthRecords;
    for (int day = 1; day <= 10; ++day)
        for (int hour = 0; hour < 24; ++hour)
            healthRecords.push_back(health(stamp(2024, 9, day, hour)));

    logimport::ImportOptions options;
    // A zero interval pumps events at every chance, so the hook runs as often as possible during
    // each commit.
    options.PumpEvery = std::chrono::milliseconds(0); // events without pause while work runs on the other thread
    const std::thread::id window = std::this_thread::get_id();
    std::vector<std::uint64_t> readingsSeen, samplesSeen;
    host.onPump = [&] {
        // Only once a file's records are all in its transaction: that is, around and during its commit.
        if (host.lastPosition != static_cast<std::int64_t>(speedCount) &&
            host.lastPosition != static_cast<std::int64_t>(healthRecords.size()))
            return;
        // The hook must run on the thread that started the import.
        ASSERT_EQ(std::this_thread::get_id(), window);
        const std::optional<int> id = radar->DeviceIDByIdent("ABC123");
        ASSERT_TRUE(id);
        ASSERT_EQ(radar->Devices().size(), 1u);
        // The health query counts samples for September 2024 for the sign.
        samplesSeen.push_back(radar->ReportHealth(2024, 9, *id).size());
        readingsSeen.push_back(
            radar->CreateReport({*id, DateTime{2024, 9, 1}, DateTime{2024, 10, 1}, 'B', -1, REPORT_DIR_BOTH})
                ->RawDataCount());
    };
    const std::string archive = root / "Downloads/ABC123_2024-09-05_134501.ziplogs";
    writeArchive(archive, {{kHealthName, healthLog(1, 2, healthRecords)},
                           {kSpeedName, speedLog(1, 2, speedRecords(speedCount, stamp(2024, 9, 6, 0)))}});
    const logimport::ImportResult result = importer(options).ImportArchive(archive);
    host.onPump = nullptr;

    EXPECT_EQ(result.FilesImported, 2);
    EXPECT_EQ(importedLogs(), (std::vector<std::string>{kHealthName, kSpeedName}));
    ASSERT_FALSE(readingsSeen.empty());
    // Counts seen across successive pumps never shrink, even while a commit is under way.
    EXPECT_TRUE(std::is_sorted(readingsSeen.begin(), readingsSeen.end()));
    EXPECT_TRUE(std::is_sorted(samplesSeen.begin(), samplesSeen.end()));
    EXPECT_LE(readingsSeen.back(), speedCount);
    EXPECT_LE(samplesSeen.back(), healthRecords.size());
    const int id = *radar->DeviceIDByIdent("ABC123");
    // After the import every health sample and speed reading is visible.
    EXPECT_EQ(radar->ReportHealth(2024, 9, id).size(), healthRecords.size());
    EXPECT_EQ(radar->CreateReport({id, DateTime{2024, 9, 1}, DateTime{2024, 10, 1}, 'B', -1, REPORT_DIR_BOTH})
                  ->RawDataCount(),
              speedCount);
}

// The file shrinks between the listing and the reading of its header: nothing of it is imported
// and it stays where it is.
TEST_F(ImportTest, HeaderThatCannotBeReadInFullLeavesTheFile)
{
    // The hook runs as each file is taken up and cuts it to 10 bytes, shorter than any header.
    host.onFile = [&](const std::string& name) { fs::resize_file(work(name), 10); };
    importArchive({{kSpeedName, speedLog(1, 2, speedRecords(3, stamp(2024, 9, 6, 8)))}});
    EXPECT_EQ(count("select count(*) from DEVICES"), 0);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 0);
    EXPECT_TRUE(importedLogs().empty());
    // The cut file stays in the work folder for a later attempt.
    EXPECT_EQ(filesIn(work()), std::set<std::string>{kSpeedName});
}

TEST_F(ImportTest, FilesLeftInTheWorkFolderAreImportedByTheNextImport)
{
    // The hidden file and the folder named like a health log are both present in the work folder
    // before the import.
    writeFile(work(kHealthName), healthLog(1, 2, {health(stamp(2024, 9, 5, 14))}));
    writeFile(work(".hidden_health.log"), healthLog(1, 2, {health(stamp(2024, 9, 5, 14))}));
    writeFile(work("XYZ999_2024-09-05_134501_health.log/notes.txt"), "a folder, not a log");
    importArchive({}, "empty.ziplogs");
    EXPECT_EQ(count("select count(*) from HEALTHS"), 1);
    // Only the plain health log was imported; the hidden file and the folder are left untouched.
    EXPECT_EQ(filesIn(work()), (std::set<std::string>{".hidden_health.log", "XYZ999_2024-09-05_134501_health.log"}));
}

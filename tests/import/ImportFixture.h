/*
 * Each test runs through ImportTest: SetUp opens a TdmRadar on the schema database, empties four
 * tables and creates the Work, ToReview and Downloads folders. importArchive writes the members
 * with minizip into Downloads and hands the path to a fresh LogImporter, with FakeHost serving as
 * both the import host and the progress sink. speedLog and healthLog encode headers and records
 * into the exact bytes of a log file. After the import, tests read its effects back through count,
 * importedLogs, device, filesIn and linesFor, or through what FakeHost recorded. RefusedReadings
 * adds a refusing trigger only for as long as it lives.
 */
#pragma once
// A database built from the schema, work and review folders, a host that records what the import
// asks of the window, and builders of log files and archives.

#include "common/Zip.h"
#include "sign/LogFiles.h"
#include "tests/logfiles/LogBytes.h"
#include "tests/store/TempDatabase.h"
#include "workstation/import/LogImport.h"
#include "workstation/store/RadarData.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace importtest {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

// ---- Log files ------------------------------------------------------------------------------

using logbytes::stamp;

inline TSpeedLogRecord speed(const TAtTime& t, int min = 40, int max = 60, char direction = 'A', int avg = 50,
                             int trend = 0, int limit = 50)
{
    // Each int is narrowed to its field's width with static_cast, and conversion to an unsigned
    // type wraps, so 300 would be stored as 44; 251 still fits a uint8_t.
    TSpeedLogRecord r;
    r.RecTime = t;
    r.RecSpeedLimit = static_cast<std::uint8_t>(limit);
    r.RecSpeedMin = static_cast<std::uint8_t>(min);
    r.RecSpeedMax = static_cast<std::uint8_t>(max);
    r.RecSpeedAvg = static_cast<std::uint8_t>(avg);
    r.RecSpeedTrend = static_cast<std::int8_t>(trend);
    r.RecDirection = static_cast<std::uint8_t>(direction);
    return r;
}

inline THealthLogRecord health(const TAtTime& t, int temp = 20, int vbatt = 12000, int displayCount = 100)
{
    // Only the time, temperature, battery reading and display count vary; the alarms and the other
    // ADC readings are fixed values.
    THealthLogRecord r;
    r.RecTime = t;
    r.RecOpAlarms = 1;
    r.RecHwAlarms = 2;
    r.RecDisplayCnt = static_cast<std::uint16_t>(displayCount);
    r.RecSensorData.adc_ref = 2500;
    r.RecSensorData.adc_vbatt = static_cast<std::uint16_t>(vbatt);
    r.RecSensorData.adc_5V0 = 5000;
    r.RecSensorData.adc_3V8 = 3800;
    r.RecSensorData.adc_3V3 = 3300;
    r.RecSensorData.adc_P10 = 10000;
    r.RecSensorData.adc_LDR = 512;
    r.RecSensorData.adc_Temp = static_cast<std::int16_t>(temp);
    return r;
}

// A speed log: header with the position, the records, then `extra` filler bytes.
inline std::string speedLog(float lat, float lon, const std::vector<TSpeedLogRecord>& records, std::size_t extra = 0)
{
    // The buffer is filled with 0x5a first, so the `extra` trailing bytes, and any bytes the
    // encoders leave untouched, hold that value.
    std::string bytes(TSpeedLogHeader::Size + records.size() * TSpeedLogRecord::Size + extra, '\x5a');
    TSpeedLogHeader h;
    h.Latitude = lat;
    h.Longitude = lon;
    h.VehicleCnt = 7; // never trusted
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    // The header goes at offset 0 and record i at Header::Size + i * Record::Size, so the records
    // follow one another with no gap.
    h.encode(p);
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].encode(p + TSpeedLogHeader::Size + i * TSpeedLogRecord::Size);
    return bytes;
}

inline std::string healthLog(float lat, float lon, const std::vector<THealthLogRecord>& records, std::size_t extra = 0)
{
    // The same layout as speedLog, but no vehicle count is set in this header.
    std::string bytes(THealthLogHeader::Size + records.size() * THealthLogRecord::Size + extra, '\x5a');
    THealthLogHeader h;
    h.Latitude = lat;
    h.Longitude = lon;
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    h.encode(p);
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].encode(p + THealthLogHeader::Size + i * THealthLogRecord::Size);
    return bytes;
}

// n valid speed records, one second apart from the time stamp given.
inline std::vector<TSpeedLogRecord> speedRecords(std::size_t n, const TAtTime& first)
{
    std::vector<TSpeedLogRecord> records;
    for (std::size_t i = 0; i < n; ++i) {
        // Copying `first` keeps its date; its minutes and seconds are replaced rather than added
        // to, so for first = 10:00:00, record 125 gets 10:02:05.
        TAtTime t = first;
        t.Seconds = static_cast<std::uint8_t>(i % 60);
        t.Minutes = static_cast<std::uint8_t>((i / 60) % 60);
        // The hour only advances every 3600 records and wraps at 24; the day never changes.
        t.Hour = static_cast<std::uint8_t>((first.Hour + i / 3600) % 24);
        // The minimum speed cycles through 30..49, and the direction alternates: 'A' for even i,
        // 'R' for odd i.
        records.push_back(speed(t, 30 + static_cast<int>(i % 20), 60, i % 2 ? 'R' : 'A'));
    }
    return records;
}

// ---- Archives -------------------------------------------------------------------------------

using Members = std::vector<std::pair<std::string, std::string>>;

// An archive written by minizip directly, so that any member name can be used. A member whose
// name is in `links` is stored as a symbolic link (its data is the link's target).
inline void writeArchive(const std::string& archive, const Members& members, const std::set<std::string>& links = {})
{
    // A failed ASSERT_ here returns from this helper only, not from the calling test.
    zipFile zf = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : members) {
        // Zero-initialised, so everything but the year and day of the member date is 0.
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2024;
        info.tmz_date.tm_mday = 1;
        const bool link = links.count(name) > 0;
        if (link)
            info.external_fa = (0120777UL << 16);
        // The name bytes go in unchanged and flagBase is 0, so no UTF-8 flag is set and non-UTF-8
        // names survive. A version-made-by of 3<<8 marks Unix as the host, which makes readers
        // take external_fa as a Unix mode. The member is deflated with raw windowBits (-MAX_WBITS)
        // and no password.
        ASSERT_EQ(zipOpenNewFileInZip4(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                       nullptr, 0, link ? (3 << 8) : 0, 0),
                  ZIP_OK);
        // The whole member is written in one call; its size is cast to unsigned.
        ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// The names in a folder (files, folders and links).
inline std::set<std::string> filesIn(const fs::path& dir)
{
    std::set<std::string> names;
    // A missing folder gives an empty set, because directory_iterator would throw on it.
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
    return names;
}

// ---- The window, recorded -------------------------------------------------------------------

class FakeHost : public velomet::logimport::ImportHost, public ProgressSink {
public:
    // What the host holds for each device id once a marker has been added.
    struct Marker {
        std::string name;
        float latitude;
        float longitude;
    };

    void ProgressBegin(const std::string& caption, const std::string& fileName, std::int64_t) override
    {
        // Begin and End must pair up: a second Begin before End fails the test.
        ASSERT_FALSE(progressShown) << "a second progress window";
        progressShown = true;
        events.push_back("begin " + caption + " " + fileName);
    }
    void ProgressFile(const std::string& fileName, std::int64_t maximum) override
    {
        ASSERT_TRUE(progressShown);
        events.push_back("file " + fileName + " " + std::to_string(maximum));
        // onFile lets a test act at the moment each file starts.
        if (onFile)
            onFile(fileName);
    }
    void ProgressStep(std::int64_t position) override
    {
        ASSERT_TRUE(progressShown);
        // Only the latest position is kept.
        lastPosition = position;
    }
    void ProgressEnd() noexcept override
    {
        // This asserts nothing, so an End without a Begin is accepted.
        progressShown = false;
        events.push_back("end");
    }
    void ProcessPendingEvents() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
    void AddLog(const std::string& line) override { log.push_back(line); }
    bool HasMarker(int deviceId) override { return markers.count(deviceId) > 0; }
    void AddMarker(int deviceId, const std::string& name, float latitude, float longitude) override
    {
        // The event is recorded before any throw, so tests can see the attempt even when the
        // geocoder fails.
        events.push_back("add marker " + std::to_string(deviceId) + " " + name);
        if (geocoderThrows)
            throw std::runtime_error("Please set API key!");
        // When geocoderAnswers is false no marker is stored, so HasMarker keeps returning false
        // for that device.
        if (geocoderAnswers)
            markers[deviceId] = {name, latitude, longitude};
    }
    void MoveMarker(int deviceId, float latitude, float longitude) override
    {
        events.push_back("move marker " + std::to_string(deviceId));
        if (geocoderThrows)
            throw std::runtime_error("Please set API key!");
        if (geocoderAnswers) {
            // operator[] creates an entry with an empty name if the device had no marker.
            markers[deviceId].latitude = latitude;
            markers[deviceId].longitude = longitude;
        }
    }
    void SelectDevice(int deviceId) override { events.push_back("select " + std::to_string(deviceId)); }
    void ReloadDevices(std::optional<int> currentId) override
    {
        // With no current id the event reads "reload first".
        events.push_back("reload " + (currentId ? std::to_string(*currentId) : std::string("first")));
    }

    std::vector<std::string> events;
    std::vector<std::string> log;
    std::map<int, Marker> markers;
    std::function<void(const std::string&)> onFile;
    std::function<void()> onPump; // what the window does when it processes its events
    bool progressShown = false;
    bool geocoderAnswers = true;
    bool geocoderThrows = false;
    std::int64_t lastPosition = -1;
    int pumps = 0;
};

// The log lines written for one file, after its "Processing: " line.
inline std::vector<std::string> linesFor(const std::vector<std::string>& log, const std::string& name)
{
    namespace lines = velomet::logimport::lines;
    std::vector<std::string> out;
    // Only the first "Processing" line for the name counts; if there is none, the result is empty.
    // For {P+"a", "x", "y", P+"b"}, the result for "a" is {"x", "y"}.
    for (auto it = std::find(log.begin(), log.end(), lines::Processing + name); it != log.end();) {
        // The iterator is advanced before the check, so the "Processing" line itself is never
        // collected, and collection stops at the next file's "Processing" line.
        if (++it == log.end() || it->rfind(lines::Processing, 0) == 0)
            break;
        out.push_back(*it);
    }
    return out;
}

// Until the guard goes, the database refuses every reading whose average speed is 251.
class RefusedReadings {
public:
    explicit RefusedReadings(velomet::TdmRadar& radar) : r_(radar)
    {
        // Both objects are auto-committed at once, because the trigger needs the exception to
        // exist.
        r_.Connection().executeAutoCommit("create exception E_REFUSED 'refused reading'");
        r_.Connection().executeAutoCommit("create trigger VEHICLES_REFUSE for VEHICLES before insert as begin "
                                          "if (NEW.SPEED_AVG = 251) then exception E_REFUSED; end");
    }
    ~RefusedReadings()
    {
        // They are dropped in reverse order, since the trigger refers to the exception. Copying is
        // deleted so the drops run only once.
        r_.Connection().executeAutoCommit("drop trigger VEHICLES_REFUSE");
        r_.Connection().executeAutoCommit("drop exception E_REFUSED");
    }
    RefusedReadings(const RefusedReadings&) = delete;
    RefusedReadings& operator=(const RefusedReadings&) = delete;

private:
    velomet::TdmRadar& r_;
};

// ---- The fixture ----------------------------------------------------------------------------

class ImportTest : public SchemaDatabaseTest {
protected:
    void SetUp() override
    {
        radar = std::make_unique<velomet::TdmRadar>(path, kTestPassword);
        // An empty CreationError means the database opened.
        ASSERT_EQ(radar->CreationError(), "");
        // The rows are cleared so every test starts with no devices, readings or imported logs.
        for (const char* table : {"DEVICES", "HEALTHS", "VEHICLES", "IMPORTED_LOGS"})
            radar->Connection().executeAutoCommit(std::string("delete from ") + table);
        for (const char* dir : {"Work", "ToReview", "Downloads"})
            fs::create_directories(root.path() / dir);
        // The folder paths end in a slash.
        folders = {root / "Work/", root / "ToReview/"};
    }
    void TearDown() override { radar.reset(); }

    velomet::logimport::LogImporter importer(velomet::logimport::ImportOptions options = {})
    {
        // Each call builds a new importer; host is passed twice, once as the ImportHost and once
        // as the ProgressSink.
        return velomet::logimport::LogImporter(*radar, host, host, folders, options);
    }
    velomet::logimport::ImportResult importArchive(const Members& members,
                                                   const std::string& name = "ABC123_2024-09-05_134501.ziplogs")
    {
        const std::string archive = root / ("Downloads/" + name);
        // Any earlier archive of that name is removed, so the new one holds only these members.
        fs::remove(archive);
        writeArchive(archive, members);
        return importer().ImportArchive(archive);
    }

    // With no name this gives the Work folder itself, with a trailing slash.
    std::string work(const std::string& name = "") const { return root / ("Work/" + name); }
    std::string review(const std::string& name = "") const { return root / ("ToReview/" + name); }

    int count(const std::string& sql)
    {
        velomet::db::Transaction tra(radar->Connection(), velomet::db::Transaction::Mode::ReadOnly);
        velomet::db::Statement st(tra, sql);
        // The first column of the first row is read as an int, in a read-only transaction.
        return st.executeReturning(tra).getInt(0);
    }
    std::vector<std::string> importedLogs()
    {
        std::vector<std::string> names;
        velomet::db::Transaction tra(radar->Connection(), velomet::db::Transaction::Mode::ReadOnly);
        velomet::db::Statement st(tra, "select FILENAME from IMPORTED_LOGS order by FILENAME");
        // Names are sorted by FILENAME, so comparisons do not depend on the order of import.
        for (velomet::db::ResultSet rs = st.open(tra); rs.fetch();)
            names.push_back(rs.getString(0));
        return names;
    }
    // A sign as an earlier import or a user left it.
    int addSign(const std::string& ident, float lat, float lon, const DateTime& updated, int manual = 0)
    {
        const int id = radar->CreateNewDevice(ident, updated, lat, lon);
        velomet::db::Transaction tra(radar->Connection());
        // MANUAL_POSITION is set in its own committed transaction after the device is created.
        velomet::db::Statement st(tra, "update DEVICES set MANUAL_POSITION = :M where ID = :ID");
        st.setInt("M", manual).setInt("ID", id).execute(tra);
        tra.commit();
        return id;
    }
    std::optional<velomet::DeviceRow> device(const std::string& ident)
    {
        // A linear search by DEV_IDENT that returns a copy of the row, or nullopt if no device has
        // that ident.
        for (const velomet::DeviceRow& d : radar->Devices())
            if (d.DEV_IDENT == ident)
                return d;
        return std::nullopt;
    }

    // Members are destroyed in reverse order, so radar goes before host, folders and root;
    // TearDown already resets it earlier.
    testsupport::TempDir root;
    velomet::logimport::ImportFolders folders;
    FakeHost host;
    std::unique_ptr<velomet::TdmRadar> radar;
};

} // namespace importtest

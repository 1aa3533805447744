#pragma once
// The workstation's database module: the one connection to the embedded database file, the sign
// list, the reports with their raw lists, the health query, and the creation of sign records.

#include "common/DateTime.h"
#include "workstation/store/ReportDates.h"
#include "workstation/store/Database.h"
#include "workstation/store/RadarReports.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velomet {

// Built-in value of the setting Database/Password.
inline constexpr const char* kDefaultDatabasePassword = "masterkey";

// Password of the database account: the setting Database/Password, else the built-in value.
std::string DatabasePassword();

// One row of the sign list. DEV_PARAMETERS is not read: nothing uses it.
struct DeviceRow {
    int ID = 0;
    std::string DEV_NAME;
    int DEV_TYPE = 0;
    std::string DEV_IDENT;
    std::string SERIAL_NUMBER;
    std::optional<float> LATITUDE; // empty when NULL
    std::optional<float> LONGITUDE;
    std::string RADARLOCATION;
    int MANUAL_POSITION = 0;
    int IS_INACTIVE = 0;
    std::optional<DateTime> UPDATED_DATE;
};

// One row of the report working table.
struct RawDataRow {
    DateTime CAPTURED_TIME;
    int SPEED_LIMIT = 0;
    int SPEED_MAX = 0;
    int SPEED_MIN = 0;
    int SPEED_AVG = 0;
    std::string DIRECTION;
};

// One hourly health sample.
struct HealthRow {
    DateTime HEALTH_DATE;
    int HEALTH_DAY = 0;
    int HEALTH_HOUR = 0;
    int DISPLAY_COUNT = 0;
    float ADC_VBATT = 0;
    float ADC_LDR = 0;
    float ADC_TEMP = 0;
};

// Anything carrying a log header's position (the speed and the health log headers).
template <class H>
concept LogHeaderPosition = requires(const H& h) {
    { h.Latitude } -> std::convertible_to<float>;
    { h.Longitude } -> std::convertible_to<float>;
};

class TdmRadar;

// A read-only window on the report working table for a list that shows a few rows at a time: a
// scrollable cursor held open in a read-only transaction of its own, read by position. The rows are
// counted when the window opens; only the rows asked for are read into memory. It keeps the working
// table's attachment, and so the rows it was opened on, until it is closed.
class ReportRawDataWindow {
public:
    explicit ReportRawDataWindow(std::shared_ptr<db::Attachment> connection);
    ~ReportRawDataWindow();
    ReportRawDataWindow(const ReportRawDataWindow&) = delete;
    ReportRawDataWindow& operator=(const ReportRawDataWindow&) = delete;

    std::size_t RowCount() const { return FRowCount; }
    // Up to `count` rows from position `first` (0 is the first row); fewer at the end of the table.
    std::vector<RawDataRow> Rows(std::size_t first, std::size_t count);

private:
    std::shared_ptr<db::Attachment> FConnection;
    db::Transaction FTransaction;
    db::Statement FQuery;
    db::ResultSet FCursor;
    std::size_t FRowCount = 0;
};

// What "Show" asks for: one report over the readings of one sign and period, and the raw list of
// those readings.
struct ReportRequest {
    int Sign = 0;
    DateTime From, To; // the readings whose time t satisfies From <= t < To
    char Letter = 'B'; // the list's direction: 'A', 'R', or both for any other letter
    int ReportType = RPT_VEHICLES_BY_HOUR; // RPT_...; any other value runs no report
    int ReportDir = REPORT_DIR_BOTH;       // REPORT_DIR_...
};

// One report as the store read it: its rows and the raw list of the same readings. Both read one
// state of the database, that of the moment the report was asked for: an import that commits while
// the report runs, or before the list is first read, is in neither. That state is a snapshot
// transaction on an attachment of the result's own, held from the report until the list is first
// read; that read copies the readings into the attachment's working table and ends the snapshot.
// The list then stays as copied until the result and every window on it are gone.
class ReportResult {
public:
    ~ReportResult();
    ReportResult(const ReportResult&) = delete;
    ReportResult& operator=(const ReportResult&) = delete;

    const ReportRequest& Request() const { return FRequest; }
    // The report's rows: closed for the percentile report with 100 vehicles or fewer and for an
    // unknown report type.
    const ReportDataSet& Data() const { return FData; }

    // The raw list: the working table's rows, in the engine's order.
    std::vector<RawDataRow> RawData();
    // The same rows for a list that shows a few at a time (see ReportRawDataWindow).
    std::unique_ptr<ReportRawDataWindow> OpenRawData();
    std::uint64_t RawDataCount();
    // Walks the rows once, one row in memory at a time, in the order of RawData; an exception from
    // `row` ends the walk and reaches the caller.
    void ForEachRawData(const std::function<void(const RawDataRow&)>& row);
    // The attachment that holds the working table, its rows copied first when they are not yet.
    // A failed copy is thrown and tried again at the next read.
    db::Attachment& WorkingConnection();

private:
    friend class TdmRadar;
    ReportResult(ReportRequest request, db::Attachment connection);
    // Copies the request's readings into the working table within the snapshot, once.
    void CopyRawData();

    ReportRequest FRequest;
    ReportDataSet FData;
    std::shared_ptr<db::Attachment> FConnection;
    std::optional<db::Transaction> FSnapshot; // from the report until the list is read
    bool FCopied = false;
};

class TdmRadar {
public:
    // Creation: the working table is emptied, which opens the connection to databaseFile (the
    // settings module's DatabaseFile). A failure does not stop the creation: its message is kept in
    // CreationError() for the window layer to show, and the connection stays closed.
    explicit TdmRadar(std::string databaseFile, std::string password = DatabasePassword());
    ~TdmRadar();
    TdmRadar(const TdmRadar&) = delete;
    TdmRadar& operator=(const TdmRadar&) = delete;

    // Characters that IMPORTED_LOGS.FILENAME holds.
    static constexpr std::size_t ImportedLogNameChars = 255;

    const std::string& CreationError() const { return FCreationError; }
    const std::string& DatabaseFile() const { return FDatabaseFile; }

    // Sets the path to dbfile and connects; the path is reset to DatabaseFile before every connect,
    // so DatabaseFile is what opens. Returns whether connected; engine errors are thrown.
    bool OpenConnection(const std::string& dbfile);
    bool Connected() const { return FDConnectionFB.connected(); }
    // The connection, opened first when closed (engine errors are thrown). Other modules run their
    // statements on it, on the thread that uses the module (the window's).
    db::Attachment& Connection();

    // Inserts a sign: name "KES" + AIdent, type 1, serial number "N/A", the given position, not
    // manual, active, UPDATED_DATE = AFileDate; committed at once. Returns the new ID. Does not look
    // for an existing row with the same identifier.
    int CreateNewDevice(const std::string& AIdent, const DateTime& AFileDate, float Latitude, float Longitude);
    template <LogHeaderPosition Header>
    int CreateNewDevice(const std::string& AIdent, const DateTime& AFileDate, const Header& header)
    {
        return CreateNewDevice(AIdent, AFileDate, header.Latitude, header.Longitude);
    }

    // The sign list.
    std::vector<DeviceRow> Devices();

    // Signs and imported log files (RadarDevices.cpp); each call commits at once.
    // The ID of the sign with this identifier, or nothing when there is none (or, in a database
    // without the unique index, several).
    std::optional<int> DeviceIDByIdent(const std::string& AIdent);
    // The sign with this ID, or nothing when there is none.
    std::optional<DeviceRow> DeviceByID(int ID);
    // The signs that are not inactive.
    std::vector<DeviceRow> ActiveDevices();
    // Sets a sign's RADARLOCATION.
    void StoreDeviceAddress(int ID, const std::string& ALocation);
    // Sets a sign's UPDATED_DATE; with a position, its LATITUDE and LONGITUDE too.
    void UpdateDevice(int ID, const DateTime& AUpdated);
    void UpdateDevice(int ID, const DateTime& AUpdated, double Latitude, double Longitude);
    // Whether IMPORTED_LOGS holds this file name.
    bool LogImported(const std::string& AFileName);
    // Another connection to the database file, for work on a thread other than the one that uses
    // Connection() (see Database.h).
    db::Attachment NewConnection();
    // The samples of sign DEVID taken at minute 0 of an hour in month AMonth of AYear, oldest first.
    std::vector<HealthRow> ReportHealth(int AYear, int AMonth, int DEVID);

    // A report and its raw list (RadarReports.cpp), read in one snapshot of the database (see
    // ReportResult). The report's statements read the readings where they are stored; the list is
    // copied when first read. The percentile report also rewrites the rank table in one transaction.
    // A period the engine cannot hold, and every engine error, is thrown.
    std::shared_ptr<ReportResult> CreateReport(const ReportRequest& request);
    // Called after each statement of CreateReport within its snapshot: a seam for tests that commit
    // readings while a report runs.
    void SetBetweenReportStatements(std::function<void()> hook) { FBetweenReportStatements = std::move(hook); }

    // First and last reading day and the lists of days (60 newest), ISO weeks, months and years with
    // readings of one sign, newest first. A sign without readings gives the zero date and empty lists.
    void UpdateAvailableDatabasePeriods(int ARadarID);
    // The months with health samples of one sign, newest first.
    void UpdateAvailableDatabaseHealthPeriods(int ARadarID);
    // A period range code (PERIOD_...) into AList: 0 empties it, 1 to 5 copy the matching list, any
    // other code leaves it alone.
    void AssignAvailableDatabasePeriods(int RangeType, std::vector<std::string>& AList) const;
    const DateTime& ReportDateMin() const { return FReportDateMin; }
    const DateTime& ReportDateMax() const { return FReportDateMax; }

private:
    void FDConnectionFBBeforeConnect();
    void Connect();
    // A new attachment to DatabaseFile.
    db::Attachment Attach();
    // A report's rows computed from the readings themselves, without the working table; false when
    // the readings hold a direction other than 'A' and 'R', which only the working table's statement
    // groups as it does.
    bool ReportFromReadings(db::Transaction& tra, const ReportRequest& r, ReportDataSet& result);
    // A report's rows by its statement on the working table, copied first.
    void ReportFromWorkingTable(ReportResult& report, ReportDataSet& result);
    // The percentile report: false when it counts 100 vehicles or fewer (no rows, rank table kept).
    bool ReportPercentiles(db::Transaction& tra, const ReportRequest& r, std::vector<PercentileRow>& rows);
    void StatementDone() const;

    std::string FDatabaseFile;
    std::string FPassword;
    std::string FConnectionPath;
    std::string FCreationError;
    db::Attachment FDConnectionFB;

    // Available periods.
    std::vector<std::string> FReportDayList;
    std::vector<std::string> FReportWeekList;
    std::vector<std::string> FReportMonthList;
    std::vector<std::string> FReportYearList;
    std::vector<std::string> FHealthMonthList;
    DateTime FReportDateMin;
    DateTime FReportDateMax;
    std::function<void()> FBetweenReportStatements;
};

} // namespace velomet

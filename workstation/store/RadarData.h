#pragma once
// The workstation's database module: the one connection to the embedded database file, the sign
// list, the raw-data and health queries, and the creation of sign records.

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
    // Empties the report working table, as a change of the current sign needs.
    void EmptyReportWorkingTable();
    // The attachment that holds the report working table, a connection of its own: its rows end with
    // it. A load's rows are copied into it here, the first time it is asked for after the load.
    db::Attachment& WorkingConnection();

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
    // The report working table's rows.
    std::vector<RawDataRow> ReportRawData();
    // The same rows for a list that shows a few at a time (see ReportRawDataWindow).
    std::unique_ptr<ReportRawDataWindow> OpenReportRawData();
    // Number of rows of the working table.
    std::uint64_t ReportRawDataCount();
    // Walks the working table's rows once, one row in memory at a time, in the order of
    // ReportRawData; an exception from `row` ends the walk and reaches the caller.
    void ForEachReportRawData(const std::function<void(const RawDataRow&)>& row);
    // The samples of sign DEVID taken at minute 0 of an hour in month AMonth of AYear, oldest first.
    std::vector<HealthRow> ReportHealth(int AYear, int AMonth, int DEVID);

    // Report working data (RadarReports.cpp). Replaces the working table's content with the readings
    // of sign ARadarID whose time t satisfies dtFrom <= t < dtTo, of direction 'A', 'R', or both for
    // any other letter; closes the report result. The readings are copied only when the raw rows are
    // first read (WorkingConnection); the reports read them where they are stored. On failure the
    // previous content and ReportCurrMin/ReportCurrMax stay.
    void LoadReportWorkingData(int ARadarID, const DateTime& dtFrom, const DateTime& dtTo, char ADirection);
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
    // The period now in the working table; today (time 00:00) until the first load.
    const DateTime& ReportCurrMin() const { return FReportCurrMin; }
    const DateTime& ReportCurrMax() const { return FReportCurrMax; }

    // The rows of report ReportType (RPT_...) for direction code ReportDir (REPORT_DIR_...) over the
    // working table's readings, kept until the next query or load. The percentile report first
    // rewrites the rank table in one transaction.
    const ReportDataSet& CreateReportDataSet(int ReportType, int ReportDir);
    const ReportDataSet& ReportData() const { return FReportData; }

private:
    // The readings a load chose: the working table's content.
    struct WorkingPeriod {
        int sign = 0;
        DateTime from, to;
        char letter = 'B';
    };

    void FDConnectionFBBeforeConnect();
    void Connect();
    // A new attachment to DatabaseFile.
    db::Attachment Attach();
    // A report's rows computed from the readings themselves, without the working table; false when
    // the readings hold a direction other than 'A' and 'R', which only the working table's statement
    // groups as it does.
    bool ReportFromReadings(int ReportType, int ReportDir, ReportDataSet& result);
    // A report's rows by its statement on the working table.
    void ReportFromWorkingTable(int ReportType, int ReportDir, ReportDataSet& result);
    // The percentile report: false when it counts 100 vehicles or fewer (no rows, rank table kept).
    bool ReportPercentiles(int ReportDir, std::vector<PercentileRow>& rows);

    std::string FDatabaseFile;
    std::string FPassword;
    std::string FConnectionPath;
    std::string FCreationError;
    db::Attachment FDConnectionFB;

    // Report working data, available periods and the last report result.
    std::vector<std::string> FReportDayList;
    std::vector<std::string> FReportWeekList;
    std::vector<std::string> FReportMonthList;
    std::vector<std::string> FReportYearList;
    std::vector<std::string> FHealthMonthList;
    DateTime FReportDateMin;
    DateTime FReportDateMax;
    DateTime FReportCurrMin = TodayDate();
    DateTime FReportCurrMax = FReportCurrMin;
    ReportDataSet FReportData;

    // The working table: its attachment, the readings it is to hold (none: empty), and whether the
    // attachment still holds other rows than those.
    std::shared_ptr<db::Attachment> FWorkingConnection;
    std::optional<WorkingPeriod> FWorkingPeriod;
    bool FWorkingStale = false;
};

} // namespace velomet

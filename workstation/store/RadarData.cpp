/*
 * Manages the database file's connections: the module's own attachment, opened on first use by
 * Connection(), and separate attachments from NewConnection() for other threads. A ReportResult
 * keeps its attachment in a shared pointer, and every ReportRawDataWindow holds a copy of that
 * pointer, so the working table's rows stay available while any window is open. The first read of
 * a result's raw list goes through WorkingConnection(), which copies the rows and ends the
 * snapshot before any list statement runs. ReportHealth builds its statement from fragments and
 * binds whichever parameters that statement names.
 */
#include "workstation/store/RadarData.h"

#include "common/Settings.h"
#include "workstation/store/SelectRows.h"

#include <algorithm>

namespace velomet {

namespace {

const char* const kSqlEmptyWorkingTable = "delete from TEMP_RPT_DATA WHERE (1=1)";

const char* const kSqlReportRawData = "select * from temp_rpt_data";

const char* const kSqlReportRawDataCount = "select count(*) from temp_rpt_data";

// The health statement is the columns fragment, then one month filter (which begins with WHERE),
// then the on-the-hour fragment (which begins with AND). Each fragment ends with a newline so the
// concatenated text stays valid.
const char* const kSqlReportHealthColumns =
    "SELECT HEALTH_DATE, EXTRACT(DAY FROM HEALTH_DATE) AS HEALTH_DAY, EXTRACT(HOUR FROM HEALTH_DATE) AS "
    "HEALTH_HOUR, DISPLAY_COUNT, ADC_VBATT, ADC_LDR, ADC_TEMP from HEALTHS\n";

const char* const kSqlReportHealthMonth =
    "WHERE (EXTRACT(YEAR FROM HEALTH_DATE) = :AYear) \n"
    "AND (EXTRACT(MONTH FROM HEALTH_DATE) = :AMonth)\n";

const char* const kSqlReportHealthOnTheHour =
    "AND (EXTRACT(MINUTE FROM HEALTH_DATE) = 0)\n"
    "AND(EX_DEVICE_ID = :DEVID)\n"
    "ORDER BY HEALTH_DATE";

// The same rows read through the (sign, date) index: the month as a range of HEALTH_DATE.
const char* const kSqlReportHealthRange =
    "WHERE (HEALTH_DATE >= :AFROM) AND (HEALTH_DATE < :ATO)\n";

using store::noParameters;
using store::selectRows;

// Columns are read by name, so the field order of "select *" does not matter. The same reader
// serves the list's result sets and the window's cursor.
RawDataRow readRawDataRow(const db::Row& rs)
{
    RawDataRow r;
    r.CAPTURED_TIME = rs.getDateTime("CAPTURED_TIME");
    r.SPEED_LIMIT = rs.getInt("SPEED_LIMIT");
    r.SPEED_MAX = rs.getInt("SPEED_MAX");
    r.SPEED_MIN = rs.getInt("SPEED_MIN");
    r.SPEED_AVG = rs.getInt("SPEED_AVG");
    r.DIRECTION = rs.getString("DIRECTION");
    return r;
}

// The count runs in the caller's transaction, so it sees the same state as the other statements in
// that transaction.
std::uint64_t countRawData(db::Transaction& tra)
{
    db::Statement count(tra, kSqlReportRawDataCount);
    return static_cast<std::uint64_t>(count.executeReturning(tra).getInt64(0));
}

} // namespace

std::string DatabasePassword() { return settings::readString("Database", "Password", kDefaultDatabasePassword); }

TdmRadar::TdmRadar(std::string databaseFile, std::string password)
    : FDatabaseFile(std::move(databaseFile)), FPassword(std::move(password))
{
    // The working table starts empty in every run; this first statement opens the connection.
    try {
        Connection().executeAutoCommit(kSqlEmptyWorkingTable);
    } catch (const db::Error& e) {
        FCreationError = e.what();
    }
}

TdmRadar::~TdmRadar() = default;

void TdmRadar::FDConnectionFBBeforeConnect() { FConnectionPath = FDatabaseFile; }

db::Attachment TdmRadar::Attach()
{
    // This resets the path on every attach, so a path set by OpenConnection never reaches the
    // engine.
    FDConnectionFBBeforeConnect();
    db::ConnectOptions options;
    options.password = FPassword;
    return db::Attachment::attach(FConnectionPath, options);
}

// The new attachment replaces the member; Connection() and OpenConnection call this only when the
// member is not connected.
void TdmRadar::Connect() { FDConnectionFB = Attach(); }

bool TdmRadar::OpenConnection(const std::string& dbfile)
{
    FConnectionPath = dbfile;
    if (!FDConnectionFB.connected())
        Connect();
    return FDConnectionFB.connected();
}

// Leaves FDConnectionFB untouched; the caller owns the returned attachment.
db::Attachment TdmRadar::NewConnection() { return Attach(); }

db::Attachment& TdmRadar::Connection()
{
    if (!FDConnectionFB.connected())
        Connect();
    return FDConnectionFB;
}

ReportResult::ReportResult(ReportRequest request, db::Attachment connection)
    : FRequest(request), FConnection(std::make_shared<db::Attachment>(std::move(connection)))
{
}

ReportResult::~ReportResult() = default;

db::Attachment& ReportResult::WorkingConnection()
{
    // The copy runs inside the snapshot and is committed before the snapshot is dropped. If
    // CopyRawData or commit throws, FSnapshot stays set and the next call tries again.
    if (FSnapshot) {
        CopyRawData();
        FSnapshot->commit(); // the rows stay with the attachment
        FSnapshot.reset();
    }
    return *FConnection;
}

std::vector<RawDataRow> ReportResult::RawData()
{
    return selectRows<RawDataRow>(WorkingConnection(), kSqlReportRawData, noParameters, readRawDataRow);
}

std::unique_ptr<ReportRawDataWindow> ReportResult::OpenRawData()
{
    // Called for its side effect: the copy is committed before the window starts its own
    // transaction, so that transaction sees the copied rows.
    WorkingConnection();
    return std::make_unique<ReportRawDataWindow>(FConnection);
}

std::uint64_t ReportResult::RawDataCount()
{
    db::Transaction tra(WorkingConnection(), db::Transaction::Mode::ReadOnly);
    const std::uint64_t n = countRawData(tra);
    tra.commit();
    return n;
}

void ReportResult::ForEachRawData(const std::function<void(const RawDataRow&)>& row)
{
    db::Transaction tra(WorkingConnection(), db::Transaction::Mode::ReadOnly);
    db::Statement query(tra, kSqlReportRawData);
    for (db::ResultSet rs = query.open(tra); rs.fetch();)
        row(readRawDataRow(rs));
    tra.commit();
}

// These initializers depend on the member order in the header: the attachment, then the
// transaction on it, the statement in that transaction, and the cursor from that statement.
ReportRawDataWindow::ReportRawDataWindow(std::shared_ptr<db::Attachment> connection)
    : FConnection(std::move(connection)), FTransaction(*FConnection, db::Transaction::Mode::ReadOnly),
      FQuery(FTransaction, kSqlReportRawData),
      FCursor(FQuery.openScrollable(FTransaction))
{
    // The count runs in the window's own transaction, so RowCount matches what the cursor can
    // reach.
    FRowCount = static_cast<std::size_t>(countRawData(FTransaction));
}

ReportRawDataWindow::~ReportRawDataWindow() = default;

// Example: with 10 rows, Rows(8, 5) reserves min(5, 2) = 2 slots, positions on row 8, fetches row
// 9, then stops when fetch fails, returning 2 rows.
std::vector<RawDataRow> ReportRawDataWindow::Rows(std::size_t first, std::size_t count)
{
    std::vector<RawDataRow> rows;
    if (count == 0 || first >= FRowCount)
        return rows;
    rows.reserve(std::min(count, FRowCount - first));
    if (!FCursor.fetchAt(first))
        return rows;
    rows.push_back(readRawDataRow(FCursor));
    while (rows.size() < count && FCursor.fetch())
        rows.push_back(readRawDataRow(FCursor));
    return rows;
}

std::vector<HealthRow> TdmRadar::ReportHealth(int AYear, int AMonth, int DEVID)
{
    // A month of the calendar but the last is read as a range of the (sign, date) index; any other
    // month by the month's fields, which give the same rows.
    const bool range = AYear >= 1 && AMonth >= 1 && AMonth <= 12 && (AYear < 9999 || AMonth < 12);
    auto bind = [&](db::Statement& query) {
        if (range)
            query.setDateTime("AFROM", DateTime{AYear, AMonth, 1})
                .setDateTime("ATO", AMonth == 12 ? DateTime{AYear + 1, 1, 1} : DateTime{AYear, AMonth + 1, 1});
        else
            query.setInt("AYEAR", AYear).setInt("AMONTH", AMonth);
        // DEVID is bound in both forms because the on-the-hour fragment is always appended.
        query.setInt("DEVID", DEVID);
    };
    const std::string sql = std::string(kSqlReportHealthColumns) +
                            (range ? kSqlReportHealthRange : kSqlReportHealthMonth) + kSqlReportHealthOnTheHour;
    // The columns are read by position, in the order of the select list in
    // kSqlReportHealthColumns, and the ADC values are narrowed from double to float.
    return selectRows<HealthRow>(Connection(), sql.c_str(), bind, [](const db::ResultSet& rs) {
        HealthRow r;
        r.HEALTH_DATE = rs.getDateTime(0);
        r.HEALTH_DAY = rs.getInt(1);
        r.HEALTH_HOUR = rs.getInt(2);
        r.DISPLAY_COUNT = rs.getInt(3);
        r.ADC_VBATT = static_cast<float>(rs.getDouble(4));
        r.ADC_LDR = static_cast<float>(rs.getDouble(5));
        r.ADC_TEMP = static_cast<float>(rs.getDouble(6));
        return r;
    });
}

} // namespace velomet

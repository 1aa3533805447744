// The database module's report side: the working table, the lists of available periods and the seven
// report queries. Only sign keys in decimal and the letters 'A' and 'R' enter the SQL texts; every
// other value is bound.

#include "workstation/store/RadarData.h"

#include "common/ReportDates.h"

#include <climits>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// A statement built line by line.
std::string sqlLines(std::initializer_list<std::string> lines)
{
    std::string sql;
    for (const std::string& line : lines) {
        if (!sql.empty())
            sql += '\n';
        sql += line;
    }
    return sql;
}

std::string signCondition(int ARadarID) { return "where (EX_DEVICE_ID = " + std::to_string(ARadarID) + ")"; }

// Every row of a query, read into plain values.
template <class Row, class Read>
std::vector<Row> readRows(db::Transaction& tra, const std::string& sql, Read read)
{
    db::Statement query(tra, sql);
    std::vector<Row> rows;
    for (db::ResultSet rs = query.open(tra); rs.fetch();)
        rows.push_back(read(static_cast<const db::Row&>(rs)));
    return rows;
}

// The first column of every row as text.
std::vector<std::string> textColumn(db::Transaction& tra, const std::string& sql)
{
    return readRows<std::string>(tra, sql, [](const db::Row& r) { return r.getString(0); });
}

const char* directionCondition(int ReportDir)
{
    switch (ReportDir) {
    case REPORT_DIR_APPROACHING:
        return "(DIRECTION = 'A')";
    case REPORT_DIR_RECEDING:
        return "(DIRECTION = 'R')";
    default:
        return "(1 = 1)";
    }
}

const char* const kHourCountSelect =
    "select extract(hour from CAPTURED_TIME) as rHour, count(*) as rCount, DIRECTION from temp_rpt_data";
const char* const kHourGroupBy = "group by extract(hour from CAPTURED_TIME), DIRECTION";
const char* const kHourOrderBy = "order by extract(hour from CAPTURED_TIME)";
const char* const kDayCountSelect =
    "select cast(CAPTURED_TIME as date) as rDate, count(*) as rCount, DIRECTION from temp_rpt_data";
const char* const kDayGroupBy = "group by cast(CAPTURED_TIME as date), DIRECTION";
const char* const kDayOrderBy = "order by cast(CAPTURED_TIME as date)";
const char* const kOverLimit = "where (SPEED_MAX > SPEED_LIMIT)";
const char* const kSpeedAggregates =
    "min(SPEED_AVG) as SPEED_MIN, max(SPEED_AVG) as SPEED_MAX, avg(SPEED_AVG) AS SPEED_AVG, DIRECTION from "
    "temp_rpt_data";

// The distinct days with readings of one sign (parameter: the sign), ascending. Each day costs one
// lookup through the (sign, time) index: the first reading at or after the start of the next day.
const char* const kReadingDaysBlock = R"(EXECUTE BLOCK (ADEVICE INTEGER = ?)
RETURNS (READING_DAY DATE)
AS
DECLARE VARIABLE T TIMESTAMP;
DECLARE VARIABLE NEXT_DAY TIMESTAMP;
BEGIN
    T = NULL;
    SELECT FIRST 1 CAPTURED_TIME FROM VEHICLES
    WHERE EX_DEVICE_ID = :ADEVICE
    ORDER BY EX_DEVICE_ID, CAPTURED_TIME
    INTO :T;
    WHILE (T IS NOT NULL) DO
    BEGIN
        READING_DAY = CAST(T AS DATE);
        SUSPEND;
        T = NULL;
        IF (READING_DAY < DATE '9999-12-31') THEN
        BEGIN
            NEXT_DAY = DATEADD(1 DAY TO CAST(READING_DAY AS TIMESTAMP));
            SELECT FIRST 1 CAPTURED_TIME FROM VEHICLES
            WHERE EX_DEVICE_ID = :ADEVICE AND CAPTURED_TIME >= :NEXT_DAY
            ORDER BY EX_DEVICE_ID, CAPTURED_TIME
            INTO :T;
        END
    END
END)";

HourCountRow readHourCount(const db::Row& r)
{
    return {r.getInt("RHOUR"), r.getInt64("RCOUNT"), r.getString("DIRECTION")};
}

DayCountRow readDayCount(const db::Row& r)
{
    return {r.getDateTime("RDATE"), r.getInt64("RCOUNT"), r.getString("DIRECTION")};
}

} // namespace

std::size_t ReportDataSet::RecordCount() const
{
    return HourCounts.size() + DayCounts.size() + HourSpeeds.size() + DaySpeeds.size() + Percentiles.size();
}

int PercentileRank(int carTotal, int percent)
{
    const float x = static_cast<float>(static_cast<double>(carTotal) / 100 * percent);
    const long long rank = std::llrint(x); // to nearest, halves to even
    return rank > INT_MAX ? INT_MAX : rank < INT_MIN ? INT_MIN : static_cast<int>(rank);
}

void TdmRadar::LoadReportWorkingData(int ARadarID, const DateTime& dtFrom, const DateTime& dtTo, char ADirection)
{
    FReportData = ReportDataSet{};
    std::string direction;
    if (ADirection == 'A' || ADirection == 'R')
        direction = std::string("and (DIRECTION = '") + ADirection + "')";
    const std::string sql = sqlLines({
        "INSERT INTO TEMP_RPT_DATA (CAPTURED_TIME, SPEED_LIMIT, SPEED_MAX, SPEED_MIN, SPEED_AVG, DIRECTION) ",
        "select CAPTURED_TIME, SPEED_LIMIT, SPEED_MAX, SPEED_MIN, SPEED_AVG, DIRECTION from VEHICLES",
        "where (CAPTURED_TIME >= :ds) and (CAPTURED_TIME < :de)",
        "and (EX_DEVICE_ID = " + std::to_string(ARadarID) + ")",
    });
    // Emptying and filling commit together: a failure leaves the previous content.
    db::Transaction tra(Connection());
    Connection().executeImmediate(tra, "delete from TEMP_RPT_DATA WHERE (1=1)");
    db::Statement queryCreateTmpRpt(tra, direction.empty() ? sql : sql + "\n" + direction);
    queryCreateTmpRpt.setDateTime(0u, dtFrom).setDateTime(1u, dtTo);
    queryCreateTmpRpt.execute(tra);
    tra.commit();
    FReportCurrMin = dtFrom;
    FReportCurrMax = dtTo;
}

void TdmRadar::UpdateAvailableDatabasePeriods(int ARadarID)
{
    std::vector<DateTime> days; // ascending
    {
        db::Transaction tra(Connection(), db::Transaction::Mode::ReadOnly);
        db::Statement AQuery(tra, kReadingDaysBlock, db::Statement::Verbatim{});
        AQuery.setInt(0u, ARadarID);
        for (db::ResultSet rs = AQuery.open(tra); rs.fetch();)
            days.push_back(rs.getDateTime(0));
        tra.commit();
    }

    // The texts of each kind grow with the day, so those of consecutive days are distinct once the
    // repeats next to each other are dropped; newest first is then the reverse order.
    auto newestFirst = [&days](std::string (*text)(const DateTime&), std::size_t limit) {
        std::vector<std::string> list;
        for (auto d = days.rbegin(); d != days.rend() && list.size() < limit; ++d) {
            std::string t = text(*d);
            if (list.empty() || list.back() != t)
                list.push_back(std::move(t));
        }
        return list;
    };
    FReportDateMin = days.empty() ? DateTime::zero() : days.front();
    FReportDateMax = days.empty() ? DateTime::zero() : days.back();
    FReportDayList = newestFirst([](const DateTime& d) { return d.dateText(); }, 60);
    FReportWeekList = newestFirst(IsoWeekText, SIZE_MAX);
    FReportMonthList = newestFirst(MonthText, SIZE_MAX);
    FReportYearList = newestFirst(YearText, SIZE_MAX);
}

void TdmRadar::UpdateAvailableDatabaseHealthPeriods(int ARadarID)
{
    db::Transaction tra(Connection(), db::Transaction::Mode::ReadOnly);
    FHealthMonthList = textColumn(
        tra, sqlLines({"select distinct LPAD(CAST(extract(YEAR from HEALTH_DATE) AS VARCHAR(4)), 4, '0') || '-' || "
                       "LPAD(CAST(extract(MONTH from HEALTH_DATE) as VARCHAR(2)), 2, '0') as YM from HEALTHS",
                       signCondition(ARadarID), "order by YM desc"}));
    tra.commit();
}

void TdmRadar::AssignAvailableDatabasePeriods(int RangeType, std::vector<std::string>& AList) const
{
    switch (RangeType) {
    case PERIOD_CUSTOM:
        AList.clear();
        break;
    case PERIOD_DAYS:
        AList = FReportDayList;
        break;
    case PERIOD_WEEKS:
        AList = FReportWeekList;
        break;
    case PERIOD_MONTHS:
        AList = FReportMonthList;
        break;
    case PERIOD_YEARS:
        AList = FReportYearList;
        break;
    case PERIOD_HEALTH_MONTHS:
        AList = FHealthMonthList;
        break;
    default:
        break;
    }
}

const ReportDataSet& TdmRadar::CreateReportDataSet(int ReportType, int ReportDir)
{
    FReportData = ReportDataSet{};
    if (ReportType < RPT_VEHICLES_BY_HOUR || ReportType > RPT_SPEED_PERCENTILES)
        return FReportData; // no query: the result stays closed
    const std::string D = directionCondition(ReportDir);
    const std::string whereD = "where " + D;
    const std::string andD = "and " + D;
    ReportDataSet result;
    result.ReportType = ReportType;

    if (ReportType == RPT_SPEED_PERCENTILES) {
        // The count, the deletion and the writing of the rank rows commit together.
        db::Transaction tra(Connection());
        int CarTotal = 0;
        {
            db::Statement AQuery(tra, sqlLines({"select coalesce(count(*),0) as CarTotal from temp_rpt_data", whereD}));
            CarTotal = AQuery.executeReturning(tra).getInt("CARTOTAL");
        }
        if (CarTotal <= 100)
            return FReportData;
        Connection().executeImmediate(tra, "delete from temp_pct_range where (1=1)");
        db::Statement AQuery(tra, "insert into temp_pct_range (PCT_VALUE, PCT_RANGE, PCT_DIRECTION) VALUES "
                                  "(:PCT_VALUE, :PCT_RANGE, :PCT_DIRECTION)");
        const char* letter = ReportDir == REPORT_DIR_RECEDING ? "R" : "A";
        for (int i = 1; i <= 100; ++i) {
            AQuery.setInt(0u, i).setInt(1u, PercentileRank(CarTotal, i)).setString(2u, letter);
            AQuery.execute(tra);
        }
        tra.commit();
    }

    db::Transaction tra(Connection(), db::Transaction::Mode::ReadOnly);
    switch (ReportType) {
    case RPT_VEHICLES_BY_HOUR:
        result.HourCounts =
            readRows<HourCountRow>(tra, sqlLines({kHourCountSelect, whereD, kHourGroupBy, kHourOrderBy}), readHourCount);
        break;
    case RPT_OVERSPEED_BY_HOUR:
        result.HourCounts = readRows<HourCountRow>(
            tra, sqlLines({kHourCountSelect, kOverLimit, andD, kHourGroupBy, kHourOrderBy}), readHourCount);
        break;
    case RPT_VEHICLES_BY_DAY:
        result.DayCounts =
            readRows<DayCountRow>(tra, sqlLines({kDayCountSelect, whereD, kDayGroupBy, kDayOrderBy}), readDayCount);
        break;
    case RPT_OVERSPEED_BY_DAY:
        result.DayCounts = readRows<DayCountRow>(
            tra, sqlLines({kDayCountSelect, kOverLimit, andD, kDayGroupBy, kDayOrderBy}), readDayCount);
        break;
    case RPT_SPEEDS_BY_HOUR:
        result.HourSpeeds = readRows<HourSpeedRow>(
            tra,
            sqlLines({"select cast(CAPTURED_TIME as date) as rDate, extract(hour from CAPTURED_TIME) as rHour, ",
                      kSpeedAggregates, whereD,
                      "group by cast(CAPTURED_TIME as date), extract(hour from CAPTURED_TIME), DIRECTION",
                      "order by cast(CAPTURED_TIME as date), extract(hour from CAPTURED_TIME)"}),
            [](const db::Row& r) {
                return HourSpeedRow{r.getDateTime("RDATE"), r.getInt("RHOUR"),     r.getInt("SPEED_MIN"),
                                    r.getInt("SPEED_MAX"),  r.getInt("SPEED_AVG"), r.getString("DIRECTION")};
            });
        break;
    case RPT_SPEEDS_BY_DAY:
        result.DaySpeeds = readRows<DaySpeedRow>(
            tra,
            sqlLines({"select cast(CAPTURED_TIME as date) as rDate,", kSpeedAggregates, whereD, kDayGroupBy,
                      kDayOrderBy}),
            [](const db::Row& r) {
                return DaySpeedRow{r.getDateTime("RDATE"), r.getInt("SPEED_MIN"), r.getInt("SPEED_MAX"),
                                   r.getInt("SPEED_AVG"), r.getString("DIRECTION")};
            });
        break;
    case RPT_SPEED_PERCENTILES:
        result.Percentiles = readRows<PercentileRow>(tra, "select * from GET_RPT_PERCENTILES", [](const db::Row& r) {
            return PercentileRow{r.getInt("VALSPEED"), r.getString("VALPCT"), r.getString("VALDIR")};
        });
        break;
    default:
        break;
    }
    tra.commit();
    result.Active = true;
    FReportData = std::move(result);
    return FReportData;
}

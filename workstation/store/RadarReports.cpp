// The database module's report side: the working table, the lists of available periods and the seven
// report queries. Only sign keys in decimal and the letters 'A' and 'R' enter the SQL texts; every
// other value is bound.

#include "workstation/store/RadarData.h"

#include "workstation/store/ReportDates.h"

#include <climits>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

namespace velomet {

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

// The distinct days (or months) of one sign's rows of `table` (parameter: the sign), ascending, as the
// first day of each. Each costs one lookup through the (sign, `column`) index: the first row at or
// after the start of the next day (or month).
std::string periodStartsWalk(const std::string& table, const std::string& column, bool months)
{
    const std::string first = "SELECT FIRST 1 " + column + " FROM " + table + "\n    WHERE EX_DEVICE_ID = :ADEVICE";
    const std::string order = "\n    ORDER BY EX_DEVICE_ID, " + column + "\n    INTO :T;\n";
    return std::string("EXECUTE BLOCK (ADEVICE INTEGER = ?)\n"
                       "RETURNS (PERIOD_START DATE)\n"
                       "AS\n"
                       "DECLARE VARIABLE T TIMESTAMP;\n"
                       "DECLARE VARIABLE NEXT_START TIMESTAMP;\n"
                       "BEGIN\n"
                       "    T = NULL;\n    ") +
           first + order +
           "    WHILE (T IS NOT NULL) DO\n"
           "    BEGIN\n"
           "        PERIOD_START = " +
           (months ? "DATEADD(1 - EXTRACT(DAY FROM T) DAY TO CAST(T AS DATE))" : "CAST(T AS DATE)") +
           ";\n"
           "        SUSPEND;\n"
           "        T = NULL;\n"
           "        IF (PERIOD_START < " +
           (months ? "DATE '9999-12-01'" : "DATE '9999-12-31'") +
           ") THEN\n"
           "        BEGIN\n"
           "            NEXT_START = DATEADD(1 " +
           (months ? "MONTH" : "DAY") +
           " TO CAST(PERIOD_START AS TIMESTAMP));\n    " + first + " AND " + column + " >= :NEXT_START" + order +
           "        END\n"
           "    END\n"
           "END";
}

// ---- Reports from the readings -------------------------------------------------------------------
//
// The readings of a period are walked hour by hour or day by day through the (sign, time) index,
// skipping the hours or days without a reading; each range is aggregated by one statement, so no
// reading is sorted. The rows are then those of the report statements on the working table.

enum class RangeUnit { Hour, Day };

// The statement that walks the ranges of sign ADEVICE's readings in [AFROM, ATO): for each hour or day
// that holds a reading it runs `body` over [LO, RANGE_END), the part of the range inside the period,
// and gives the range's start beside the values V1 .. V`values` that `body` suspends.
std::string rangeWalk(RangeUnit unit, int values, const std::string& body)
{
    const bool hour = unit == RangeUnit::Hour;
    std::string outputs = "RANGE_START TIMESTAMP";
    for (int i = 1; i <= values; ++i)
        outputs += ", V" + std::to_string(i) + " BIGINT";
    const std::string next =
        "SELECT FIRST 1 CAPTURED_TIME FROM VEHICLES\n"
        "        WHERE EX_DEVICE_ID = :ADEVICE AND CAPTURED_TIME >= :LO AND CAPTURED_TIME < :ATO\n"
        "        ORDER BY EX_DEVICE_ID, CAPTURED_TIME\n"
        "        INTO :T;\n";
    return std::string("EXECUTE BLOCK (ADEVICE INTEGER = ?, AFROM TIMESTAMP = ?, ATO TIMESTAMP = ?)\n") +
           "RETURNS (" + outputs + ")\nAS\n" +
           "DECLARE VARIABLE T TIMESTAMP;\n"
           "DECLARE VARIABLE LO TIMESTAMP;\n"
           "DECLARE VARIABLE RANGE_END TIMESTAMP;\n"
           "BEGIN\n"
           "    T = NULL;\n"
           "    LO = AFROM;\n"
           "    " + next +
           "    WHILE (T IS NOT NULL) DO\n"
           "    BEGIN\n" +
           (hour ? "        RANGE_START = DATEADD(EXTRACT(HOUR FROM T) HOUR TO CAST(CAST(T AS DATE) AS TIMESTAMP));\n"
                   "        IF (RANGE_START < TIMESTAMP '9999-12-31 23:00:00') THEN\n"
                   "            RANGE_END = DATEADD(1 HOUR TO RANGE_START);\n"
                 : "        RANGE_START = CAST(CAST(T AS DATE) AS TIMESTAMP);\n"
                   "        IF (RANGE_START < TIMESTAMP '9999-12-31 00:00:00') THEN\n"
                   "            RANGE_END = DATEADD(1 DAY TO RANGE_START);\n") +
           "        ELSE\n"
           "            RANGE_END = ATO;\n"
           "        IF (RANGE_END > ATO) THEN\n"
           "            RANGE_END = ATO;\n"
           "        " + body + "\n"
           "        T = NULL;\n"
           "        LO = RANGE_END;\n"
           "        IF (LO < ATO) THEN\n"
           "            " + next +
           "    END\n"
           "END";
}

// Rows of one range: the readings of [LO, RANGE_END) of the sign, narrowed by `condition`.
std::string rangeRows(const std::string& condition)
{
    return "FROM VEHICLES WHERE EX_DEVICE_ID = :ADEVICE AND CAPTURED_TIME >= :LO AND CAPTURED_TIME < :RANGE_END" +
           condition;
}

// Which directions a report sees: those of the working table (the load's letter) and of the report's
// direction code. 0 stands for every row; '-' for none.
char reportLetter(char loaded, int ReportDir)
{
    const char l = loaded == 'A' || loaded == 'R' ? loaded : 0;
    const char d = ReportDir == REPORT_DIR_APPROACHING ? 'A' : ReportDir == REPORT_DIR_RECEDING ? 'R' : 0;
    if (l == 0 || d == 0)
        return l == 0 ? d : l;
    return l == d ? l : '-';
}

std::string letterCondition(char letter) { return std::string(" AND DIRECTION = '") + letter + "'"; }

// Aggregates of one direction over one range.
struct RangeAggregate {
    std::int64_t count = 0, min = 0, max = 0, sum = 0;
};

// One range's aggregates: [0] approaching, [1] receding.
struct RangeRow {
    DateTime start;
    RangeAggregate dir[2];
};

const char kLetters[2] = {'A', 'R'};

// The engine's average of integers: the sum divided by the count, truncated toward zero.
int integerAverage(const RangeAggregate& a) { return static_cast<int>(a.sum / a.count); }

// Walks the ranges of a period and aggregates each: the count, and with `speeds` the lowest, highest
// and summed SPEED_AVG, per direction. With every direction (letter 0) false is returned when a range
// holds a direction other than 'A' and 'R'.
bool walkRanges(db::Transaction& tra, int sign, const DateTime& from, const DateTime& to, RangeUnit unit,
                char letter, bool overLimitOnly, bool speeds, std::vector<RangeRow>& rows)
{
    const std::string overLimit = overLimitOnly ? " AND SPEED_MAX > SPEED_LIMIT" : "";
    const bool perDirection = letter == 0 && speeds;
    // One letter: its rows alone. Every letter with speeds: plain aggregates over the approaching rows,
    // then over the others with a count of those that are not receding (cheaper than conditional
    // aggregates over every row). Every letter for counts: all rows and each direction's count.
    std::vector<std::string> exprs = {"COUNT(*)"};
    if (speeds)
        exprs.insert(exprs.end(), {"MIN(SPEED_AVG)", "MAX(SPEED_AVG)", "SUM(SPEED_AVG)"});
    if (letter == 0 && !speeds)
        for (char l : kLetters)
            exprs.push_back(std::string("COUNT(IIF(DIRECTION = '") + l + "', 1, NULL))");
    auto select = [&exprs](const std::string& source, int first) {
        std::string select = "SELECT ", into = " INTO ";
        for (std::size_t i = 0; i < exprs.size(); ++i) {
            select += (i ? ", " : "") + exprs[i];
            into += (i ? ", :V" : ":V") + std::to_string(first + i);
        }
        return select + " " + source + into + ";\n        ";
    };
    std::string body;
    if (perDirection) {
        body = select(rangeRows(letterCondition('A') + overLimit), 1);
        exprs.push_back("COUNT(NULLIF(DIRECTION, 'R'))");
        body += select(rangeRows(" AND DIRECTION <> 'A'" + overLimit), 5);
    } else {
        body = select(rangeRows((letter ? letterCondition(letter) : std::string()) + overLimit), 1);
    }
    const int values = perDirection ? 9 : static_cast<int>(exprs.size());
    db::Statement walk(tra, rangeWalk(unit, values, body + "SUSPEND;"), db::Statement::Verbatim{});
    walk.setInt(0u, sign).setDateTime(1u, from).setDateTime(2u, to);
    for (db::ResultSet rs = walk.open(tra); rs.fetch();) {
        unsigned col = 1;
        auto value = [&] { return rs.getInt64(col++); };
        auto read = [&](RangeAggregate& a) {
            a.count = value();
            if (speeds) {
                a.min = value();
                a.max = value();
                a.sum = value();
            }
        };
        RangeRow row;
        row.start = rs.getDateTime(0);
        if (letter != 0) {
            read(row.dir[letter == 'A' ? 0 : 1]);
        } else if (perDirection) {
            read(row.dir[0]);
            read(row.dir[1]);
            if (value() != 0)
                return false;
        } else {
            const std::int64_t total = value();
            for (RangeAggregate& a : row.dir)
                a.count = value();
            if (total != row.dir[0].count + row.dir[1].count)
                return false;
        }
        rows.push_back(row);
    }
    return true;
}

// Vehicles per SPEED_AVG of the period's readings of one direction, day by day.
std::map<int, std::int64_t> speedHistogram(db::Transaction& tra, const ReportRequest& r, char letter)
{
    const std::string body = "FOR SELECT SPEED_AVG, COUNT(*) " + rangeRows(letterCondition(letter)) +
                             " GROUP BY SPEED_AVG INTO :V1, :V2 DO\n            SUSPEND;";
    db::Statement walk(tra, rangeWalk(RangeUnit::Day, 2, body), db::Statement::Verbatim{});
    walk.setInt(0u, r.Sign).setDateTime(1u, r.From).setDateTime(2u, r.To);
    std::map<int, std::int64_t> histogram;
    for (db::ResultSet rs = walk.open(tra); rs.fetch();)
        histogram[rs.getInt(1)] += rs.getInt64(2);
    return histogram;
}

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

void ReportResult::CopyRawData()
{
    if (FCopied)
        return;
    const ReportRequest& p = FRequest;
    std::string sql = sqlLines({
        "INSERT INTO TEMP_RPT_DATA (CAPTURED_TIME, SPEED_LIMIT, SPEED_MAX, SPEED_MIN, SPEED_AVG, DIRECTION) ",
        "select CAPTURED_TIME, SPEED_LIMIT, SPEED_MAX, SPEED_MIN, SPEED_AVG, DIRECTION from VEHICLES",
        "where (CAPTURED_TIME >= :ds) and (CAPTURED_TIME < :de)",
        "and (EX_DEVICE_ID = " + std::to_string(p.Sign) + ")",
    });
    if (p.Letter == 'A' || p.Letter == 'R')
        sql += std::string("\nand (DIRECTION = '") + p.Letter + "')";
    db::Statement queryCreateTmpRpt(*FSnapshot, sql);
    queryCreateTmpRpt.setDateTime(0u, p.From).setDateTime(1u, p.To);
    queryCreateTmpRpt.execute(*FSnapshot);
    FCopied = true;
}

void TdmRadar::UpdateAvailableDatabasePeriods(int ARadarID)
{
    std::vector<DateTime> days; // ascending
    {
        db::Transaction tra(Connection(), db::Transaction::Mode::ReadOnly);
        db::Statement AQuery(tra, periodStartsWalk("VEHICLES", "CAPTURED_TIME", false), db::Statement::Verbatim{});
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
    std::vector<std::string> months; // ascending
    db::Transaction tra(Connection(), db::Transaction::Mode::ReadOnly);
    db::Statement AQuery(tra, periodStartsWalk("HEALTHS", "HEALTH_DATE", true), db::Statement::Verbatim{});
    AQuery.setInt(0u, ARadarID);
    for (db::ResultSet rs = AQuery.open(tra); rs.fetch();)
        months.push_back(MonthText(rs.getDateTime(0)));
    tra.commit();
    FHealthMonthList.assign(months.rbegin(), months.rend());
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

std::shared_ptr<ReportResult> TdmRadar::CreateReport(const ReportRequest& request)
{
    // Every statement below, and the list's copy, reads the snapshot started here.
    std::shared_ptr<ReportResult> report(new ReportResult(request, Attach()));
    db::Transaction& tra = report->FSnapshot.emplace(*report->FConnection, db::Transaction::Mode::ReadOnlySnapshot);
    {
        // The period is checked as the statements bind it, also when no report runs.
        db::Statement check(tra, "select cast(:ds as timestamp), cast(:de as timestamp) from RDB$DATABASE");
        check.setDateTime(0u, request.From).setDateTime(1u, request.To);
    }
    StatementDone();
    ReportDataSet result;
    result.ReportType = request.ReportType;
    bool active = true;
    if (request.ReportType < RPT_VEHICLES_BY_HOUR || request.ReportType > RPT_SPEED_PERCENTILES)
        active = false; // no query: the result stays closed
    else if (request.ReportType == RPT_SPEED_PERCENTILES)
        active = ReportPercentiles(tra, request, result.Percentiles);
    else if (!ReportFromReadings(tra, request, result))
        ReportFromWorkingTable(*report, result);
    if (active) {
        result.Active = true;
        report->FData = std::move(result);
    }
    if (report->FCopied)
        report->WorkingConnection(); // the list is in the working table: the snapshot ends
    return report;
}

void TdmRadar::StatementDone() const
{
    if (FBetweenReportStatements)
        FBetweenReportStatements();
}

bool TdmRadar::ReportFromReadings(db::Transaction& tra, const ReportRequest& p, ReportDataSet& result)
{
    const int ReportType = p.ReportType;
    const char letter = reportLetter(p.Letter, p.ReportDir);
    if (letter == '-')
        return true; // no reading in view: no rows
    const bool byHour = ReportType == RPT_VEHICLES_BY_HOUR || ReportType == RPT_OVERSPEED_BY_HOUR ||
                        ReportType == RPT_SPEEDS_BY_HOUR;
    const bool overLimit = ReportType == RPT_OVERSPEED_BY_HOUR || ReportType == RPT_OVERSPEED_BY_DAY;
    const bool speeds = ReportType == RPT_SPEEDS_BY_HOUR || ReportType == RPT_SPEEDS_BY_DAY;
    std::vector<RangeRow> ranges;
    const bool known = walkRanges(tra, p.Sign, p.From, p.To, byHour ? RangeUnit::Hour : RangeUnit::Day, letter,
                                  overLimit, speeds, ranges);
    StatementDone();
    if (!known)
        return false;
    const std::string names[2] = {"A", "R"};
    switch (ReportType) {
    case RPT_VEHICLES_BY_HOUR:
    case RPT_OVERSPEED_BY_HOUR: {
        std::int64_t counts[24][2] = {};
        for (const RangeRow& r : ranges)
            for (int d = 0; d < 2; ++d)
                counts[r.start.hour][d] += r.dir[d].count;
        for (int h = 0; h < 24; ++h)
            for (int d = 0; d < 2; ++d)
                if (counts[h][d] > 0)
                    result.HourCounts.push_back({h, counts[h][d], names[d]});
        break;
    }
    default:
        for (const RangeRow& r : ranges)
            for (int d = 0; d < 2; ++d) {
                const RangeAggregate& a = r.dir[d];
                if (a.count == 0)
                    continue;
                const DateTime day = r.start.dateOnly();
                if (!speeds)
                    result.DayCounts.push_back({day, a.count, names[d]});
                else if (byHour)
                    result.HourSpeeds.push_back({day, r.start.hour, static_cast<int>(a.min), static_cast<int>(a.max),
                                                 integerAverage(a), names[d]});
                else
                    result.DaySpeeds.push_back(
                        {day, static_cast<int>(a.min), static_cast<int>(a.max), integerAverage(a), names[d]});
            }
        break;
    }
    return true;
}

void TdmRadar::ReportFromWorkingTable(ReportResult& report, ReportDataSet& result)
{
    report.CopyRawData();
    StatementDone();
    const std::string D = directionCondition(report.FRequest.ReportDir);
    const std::string whereD = "where " + D;
    const std::string andD = "and " + D;
    db::Transaction& tra = *report.FSnapshot;
    switch (report.FRequest.ReportType) {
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
    default:
        break;
    }
    StatementDone();
}

bool TdmRadar::ReportPercentiles(db::Transaction& tra, const ReportRequest& p, std::vector<PercentileRow>& rows)
{
    const int ReportDir = p.ReportDir;
    // The vehicles counted are those of the report's direction code; the curve runs over those of the
    // rank rows' letter.
    const char rankLetter = ReportDir == REPORT_DIR_RECEDING ? 'R' : 'A';
    const char counted = reportLetter(p.Letter, ReportDir);
    const char listed = reportLetter(p.Letter, rankLetter == 'R' ? REPORT_DIR_RECEDING : REPORT_DIR_APPROACHING);
    std::map<int, std::int64_t> histogram; // vehicles per SPEED_AVG
    std::int64_t CarTotal = 0;
    if (listed != '-') {
        histogram = speedHistogram(tra, p, listed);
        StatementDone();
    }
    if (counted == listed) {
        for (const auto& [speed, count] : histogram)
            CarTotal += count;
    } else if (counted != '-') {
        db::Statement AQuery(tra, "select count(*) from VEHICLES where EX_DEVICE_ID = ? and CAPTURED_TIME >= ? "
                                  "and CAPTURED_TIME < ?" +
                                      (counted ? letterCondition(counted) : std::string()));
        AQuery.setInt(0u, p.Sign).setDateTime(1u, p.From).setDateTime(2u, p.To);
        CarTotal = AQuery.executeReturning(tra).getInt64(0);
        StatementDone();
    }
    if (CarTotal <= 100)
        return false;
    const int total = CarTotal > INT_MAX ? INT_MAX : static_cast<int>(CarTotal);
    {
        // The deletion and the writing of the rank rows commit together.
        db::Transaction tra(Connection());
        Connection().executeImmediate(tra, "delete from temp_pct_range where (1=1)");
        db::Statement AQuery(tra, "insert into temp_pct_range (PCT_VALUE, PCT_RANGE, PCT_DIRECTION) VALUES "
                                  "(:PCT_VALUE, :PCT_RANGE, :PCT_DIRECTION)");
        const std::string letter(1, rankLetter);
        for (int i = 1; i <= 100; ++i) {
            AQuery.setInt(0u, i).setInt(1u, PercentileRank(total, i)).setString(2u, letter);
            AQuery.execute(tra);
        }
        tra.commit();
    }
    // The lowest speed under percent 0, then for each percent the speed of the vehicle at its rank
    // among the vehicles in order of speed, or the highest speed for a rank past the last vehicle.
    if (histogram.empty())
        return true;
    const std::string letter(1, rankLetter);
    auto next = histogram.begin();
    int speed = next->first;
    std::int64_t passed = next->second;
    ++next;
    rows.push_back({speed, "0", letter});
    for (int i = 1; i <= 100; ++i) {
        const int wanted = PercentileRank(total, i);
        for (; next != histogram.end() && passed < wanted; ++next) {
            speed = next->first;
            passed += next->second;
        }
        rows.push_back({speed, std::to_string(i), letter});
    }
    return true;
}

} // namespace velomet

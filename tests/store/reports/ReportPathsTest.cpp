// The reports and the raw list of the database module against the report statements run on a working
// table filled by the copy statement, on an attachment of the test's own (the working table is private
// to each attachment), for a fixture of periods, load letters and direction codes; and a report's
// figures and list against readings imported while it runs.

#include "tests/store/reports/HealthStatements.h"
#include "tests/store/reports/ReportFixture.h"
#include "workstation/store/LogReadings.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

using namespace velomet;

namespace {

// ---- The statements the module's results must equal ----------------------------------------------

const char* directionCondition(int dir)
{
    // Any code other than approaching or receding gives "(1 = 1)", which keeps every row. This
    // includes BOTH and any unknown code such as 5.
    return dir == REPORT_DIR_APPROACHING ? "(DIRECTION = 'A')" : dir == REPORT_DIR_RECEDING ? "(DIRECTION = 'R')" : "(1 = 1)";
}

// Builds the statement one report type must equal on temp_rpt_data. Hour reports group by hour of
// day across all dates, and day reports group by date. Speeds by hour group by date and hour. The
// overspeed variants also require SPEED_MAX > SPEED_LIMIT. The default case gives speeds by day.
std::string reportStatement(int report, int dir)
{
    const std::string D = directionCondition(dir);
    const std::string hourSelect =
        "select extract(hour from CAPTURED_TIME) as rHour, count(*) as rCount, DIRECTION from temp_rpt_data\n";
    const std::string hourTail =
        "group by extract(hour from CAPTURED_TIME), DIRECTION\norder by extract(hour from CAPTURED_TIME)";
    const std::string daySelect =
        "select cast(CAPTURED_TIME as date) as rDate, count(*) as rCount, DIRECTION from temp_rpt_data\n";
    const std::string dayTail = "group by cast(CAPTURED_TIME as date), DIRECTION\norder by cast(CAPTURED_TIME as date)";
    // All three speed figures are taken from SPEED_AVG alone; the stored SPEED_MIN and SPEED_MAX
    // are not used.
    const std::string speeds = "min(SPEED_AVG) as SPEED_MIN, max(SPEED_AVG) as SPEED_MAX, avg(SPEED_AVG) AS "
                               "SPEED_AVG, DIRECTION from temp_rpt_data\n";
    switch (report) {
    case RPT_VEHICLES_BY_HOUR:
        return hourSelect + "where " + D + "\n" + hourTail;
    case RPT_OVERSPEED_BY_HOUR:
        return hourSelect + "where (SPEED_MAX > SPEED_LIMIT)\nand " + D + "\n" + hourTail;
    case RPT_VEHICLES_BY_DAY:
        return daySelect + "where " + D + "\n" + dayTail;
    case RPT_OVERSPEED_BY_DAY:
        return daySelect + "where (SPEED_MAX > SPEED_LIMIT)\nand " + D + "\n" + dayTail;
    case RPT_SPEEDS_BY_HOUR:
        return "select cast(CAPTURED_TIME as date) as rDate, extract(hour from CAPTURED_TIME) as rHour, \n" + speeds +
               "where " + D +
               "\ngroup by cast(CAPTURED_TIME as date), extract(hour from CAPTURED_TIME), DIRECTION\n"
               "order by cast(CAPTURED_TIME as date), extract(hour from CAPTURED_TIME)";
    default:
        return "select cast(CAPTURED_TIME as date) as rDate,\n" + speeds + "where " + D + "\n" + dayTail;
    }
}

// The working table and reports as the statements give them, on the test's own attachment.
class StatementReports {
public:
    explicit StatementReports(const std::string& path) : att(db::Attachment::attach(path, testOptions())) {}

    // Replaces the working table with sign 1's or sign 2's readings in [from, to): from is
    // included and to is left out. The sign is spliced in as a literal and the two dates are
    // bound. Only 'A' or 'R' filters by direction. Any other letter, such as 'B' or 'x', copies
    // every row, including the fixture's 'X' readings. When start is after end, nothing is copied.
    void load(int sign, const DateTime& from, const DateTime& to, char letter)
    {
        db::Transaction tra(att);
        att.executeImmediate(tra, "delete from TEMP_RPT_DATA WHERE (1=1)");
        std::string sql = "INSERT INTO TEMP_RPT_DATA (CAPTURED_TIME, SPEED_LIMIT, SPEED_MAX, SPEED_MIN, SPEED_AVG, "
                          "DIRECTION) \nselect CAPTURED_TIME, SPEED_LIMIT, SPEED_MAX, SPEED_MIN, SPEED_AVG, DIRECTION "
                          "from VEHICLES\nwhere (CAPTURED_TIME >= :ds) and (CAPTURED_TIME < :de)\nand (EX_DEVICE_ID = " +
                          std::to_string(sign) + ")";
        if (letter == 'A' || letter == 'R')
            sql += std::string("\nand (DIRECTION = '") + letter + "')";
        db::Statement st(tra, sql);
        st.setDateTime(0u, from).setDateTime(1u, to).execute(tra);
        tra.commit();
    }

    void empty() { att.executeAutoCommit("delete from TEMP_RPT_DATA WHERE (1=1)"); }

    // Runs one report on the working table as load left it. For percentiles the rank table is
    // written first.
    ReportDataSet report(int report, int dir)
    {
        ReportDataSet r;
        r.ReportType = report;
        // With 100 or fewer matching rows there is no percentile report. A fresh ReportDataSet is
        // returned instead, without the ReportType set above.
        if (report == RPT_SPEED_PERCENTILES && !writeRanks(dir))
            return ReportDataSet{};
        db::Transaction tra(att, db::Transaction::Mode::ReadOnly);
        // GET_RPT_PERCENTILES is read only after writeRanks has committed the rank table on this
        // same attachment.
        db::Statement st(tra, report == RPT_SPEED_PERCENTILES ? "select * from GET_RPT_PERCENTILES"
                                                              : reportStatement(report, dir));
        for (db::ResultSet rs = st.open(tra); rs.fetch();) {
            switch (report) {
            case RPT_VEHICLES_BY_HOUR:
            case RPT_OVERSPEED_BY_HOUR:
                r.HourCounts.push_back({rs.getInt("RHOUR"), rs.getInt64("RCOUNT"), rs.getString("DIRECTION")});
                break;
            case RPT_VEHICLES_BY_DAY:
            case RPT_OVERSPEED_BY_DAY:
                r.DayCounts.push_back({rs.getDateTime("RDATE"), rs.getInt64("RCOUNT"), rs.getString("DIRECTION")});
                break;
            case RPT_SPEEDS_BY_HOUR:
                r.HourSpeeds.push_back({rs.getDateTime("RDATE"), rs.getInt("RHOUR"), rs.getInt("SPEED_MIN"),
                                        rs.getInt("SPEED_MAX"), rs.getInt("SPEED_AVG"), rs.getString("DIRECTION")});
                break;
            case RPT_SPEEDS_BY_DAY:
                r.DaySpeeds.push_back({rs.getDateTime("RDATE"), rs.getInt("SPEED_MIN"), rs.getInt("SPEED_MAX"),
                                       rs.getInt("SPEED_AVG"), rs.getString("DIRECTION")});
                break;
            default:
                r.Percentiles.push_back({rs.getInt("VALSPEED"), rs.getString("VALPCT"), rs.getString("VALDIR")});
            }
        }
        // Active marks a report that ran, even when it returned no rows.
        r.Active = true;
        return r;
    }

    // Rows come back in whatever order the engine gives, so callers compare them through asSet.
    std::vector<RawDataRow> raw()
    {
        std::vector<RawDataRow> rows;
        db::Transaction tra(att, db::Transaction::Mode::ReadOnly);
        db::Statement st(tra, "select * from temp_rpt_data");
        for (db::ResultSet rs = st.open(tra); rs.fetch();)
            rows.push_back({rs.getDateTime("CAPTURED_TIME"), rs.getInt("SPEED_LIMIT"), rs.getInt("SPEED_MAX"),
                            rs.getInt("SPEED_MIN"), rs.getInt("SPEED_AVG"), rs.getString("DIRECTION")});
        return rows;
    }

    std::vector<std::tuple<int, int, std::string>> rankTable() { return ranks(att); }

    // Static, so the same ordered read can run on the module's connection too. Ordering by
    // PCT_VALUE lets the two vectors be compared element by element.
    static std::vector<std::tuple<int, int, std::string>> ranks(db::Attachment& on)
    {
        std::vector<std::tuple<int, int, std::string>> rows;
        db::Transaction tra(on, db::Transaction::Mode::ReadOnly);
        db::Statement st(tra, "select PCT_VALUE, PCT_RANGE, PCT_DIRECTION from TEMP_PCT_RANGE order by PCT_VALUE");
        for (db::ResultSet rs = st.open(tra); rs.fetch();)
            rows.emplace_back(rs.getInt(0), rs.getInt(1), rs.getString(2));
        return rows;
    }

private:
    // Counts the working rows of the requested direction and refuses 100 or fewer, leaving the
    // rank table as it was. Otherwise it replaces the table with 100 rows: PCT_VALUE 1 to 100 and
    // PCT_RANGE from PercentileRank of the total. The direction is 'R' for receding and 'A' for
    // every other code, BOTH and 5 included.
    bool writeRanks(int dir)
    {
        db::Transaction tra(att);
        db::Statement count(tra, std::string("select coalesce(count(*),0) as CarTotal from temp_rpt_data\nwhere ") +
                                     directionCondition(dir));
        const int CarTotal = count.executeReturning(tra).getInt("CARTOTAL");
        // The bound is strict: exactly 100 rows gives no percentile report.
        if (CarTotal <= 100)
            return false;
        att.executeImmediate(tra, "delete from temp_pct_range where (1=1)");
        db::Statement insert(tra, "insert into temp_pct_range (PCT_VALUE, PCT_RANGE, PCT_DIRECTION) VALUES "
                                  "(:PCT_VALUE, :PCT_RANGE, :PCT_DIRECTION)");
        for (int i = 1; i <= 100; ++i)
            insert.setInt(0u, i)
                .setInt(1u, PercentileRank(CarTotal, i))
                .setString(2u, dir == REPORT_DIR_RECEDING ? "R" : "A")
                .execute(tra);
        tra.commit();
        return true;
    }

    db::Attachment att;
};

// ---- Comparison ----------------------------------------------------------------------------------

auto key(const HourCountRow& r) { return std::make_tuple(DateTime{}, r.rHour, r.DIRECTION); }
// All keys share the shape (date, hour, direction). Hour counts have no date and use a default
// DateTime, and day rows use hour 0, so expectSameRows can handle every row type the same way.
auto key(const DayCountRow& r) { return std::make_tuple(r.rDate, 0, r.DIRECTION); }
auto key(const HourSpeedRow& r) { return std::make_tuple(r.rDate, r.rHour, r.DIRECTION); }
auto key(const DaySpeedRow& r) { return std::make_tuple(r.rDate, 0, r.DIRECTION); }

// Both lists ordered by their time keys; equal once the directions within one key are put in order.
template <class Row>
void expectSameRows(std::vector<Row> actual, std::vector<Row> expected)
{
    // Both lists are taken by value, so sorting leaves the callers' data alone. The statements
    // order only by time, so the order of directions within one time is left open. The lists are
    // therefore first checked to be ordered by the time part, then sorted on the full key, then
    // compared. For example, hour 7 'R' followed by hour 7 'A' passes the order check and becomes
    // 'A', 'R' on both sides.
    auto timeKey = [](const Row& r) { return std::make_pair(std::get<0>(key(r)), std::get<1>(key(r))); };
    auto byTime = [&](const Row& a, const Row& b) { return timeKey(a) < timeKey(b); };
    EXPECT_TRUE(std::is_sorted(actual.begin(), actual.end(), byTime));
    EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end(), byTime));
    auto byKey = [](const Row& a, const Row& b) { return key(a) < key(b); };
    std::sort(actual.begin(), actual.end(), byKey);
    std::sort(expected.begin(), expected.end(), byKey);
    EXPECT_EQ(actual, expected);
}

void expectSameReport(const ReportDataSet& actual, const ReportDataSet& expected)
{
    EXPECT_EQ(actual.Active, expected.Active);
    expectSameRows(actual.HourCounts, expected.HourCounts);
    expectSameRows(actual.DayCounts, expected.DayCounts);
    expectSameRows(actual.HourSpeeds, expected.HourSpeeds);
    expectSameRows(actual.DaySpeeds, expected.DaySpeeds);
    // Percentile rows are compared in the order each side returned them, with no resorting.
    EXPECT_EQ(actual.Percentiles, expected.Percentiles);
}

auto rawKey(const RawDataRow& r)
{
    return std::make_tuple(r.CAPTURED_TIME, r.SPEED_LIMIT, r.SPEED_MAX, r.SPEED_MIN, r.SPEED_AVG, r.DIRECTION);
}

// The sorted tuples form a multiset: row order is ignored, but duplicates still count. A list
// holding one reading twice therefore differs from one holding it once.
std::vector<std::tuple<DateTime, int, int, int, int, std::string>> asSet(const std::vector<RawDataRow>& rows)
{
    std::vector<std::tuple<DateTime, int, int, int, int, std::string>> keys;
    for (const RawDataRow& r : rows)
        keys.push_back(rawKey(r));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// ---- Fixture -------------------------------------------------------------------------------------

// Readings of sign 1 around New Year 2027 (2026-12-28 to 2027-01-03 is ISO week 53 of 2026), on the
// edges of days and of the partial period, with speeds below zero (the engine's integer average
// truncates), at and over the limit; sign 2 has readings at the same times.
std::vector<Reading> fixtureReadings()
{
    std::vector<Reading> readings;
    // A fixed seed gives the same readings on every run. The same list goes to both signs.
    std::uint32_t seed = 20261231;
    auto pick = [&seed](int range) {
        // A linear congruential step on a 32-bit unsigned value wraps modulo 2^32. The shift drops
        // the low bits, which repeat with short periods in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    const std::int64_t start = DateTime{2026, 12, 26}.toMsecs();
    // The span is 11 days in milliseconds, from 2026-12-26 up to 2027-01-06.
    const std::int64_t span = DateTime{2027, 1, 6}.toMsecs() - start;
    auto reading = [&](const DateTime& t) {
        // pick(130) gives 0 to 129, so the average runs from -8 to 121.
        const int avg = pick(130) - 8;
        const int limit = 50;
        // One pick in four puts the maximum exactly at the limit, which is not over it. Otherwise
        // the maximum is avg plus 0 to 11. The braced list is evaluated left to right, so the
        // direction is picked before the minimum offset of 0 to 4.
        const int max = pick(4) == 0 ? limit : avg + pick(12);
        return Reading{t, pick(2) ? 'A' : 'R', limit, avg - pick(5), max, avg};
    };
    for (int i = 0; i < 900; ++i)
        readings.push_back(reading(DateTime::fromMsecs(start + span * pick(100000) / 100000 / 1000 * 1000)));
    // Each edge time gets one reading per direction. 12:30:00 and 06:14:59 fall inside the partial
    // period, and 06:15:00 falls just past its exclusive end.
    for (const DateTime& t : {DateTime{2026, 12, 31, 0, 0, 0}, DateTime{2026, 12, 31, 23, 59, 59},
                              DateTime{2027, 1, 1, 0, 0, 0}, DateTime{2026, 12, 30, 12, 30, 0},
                              DateTime{2027, 1, 2, 6, 15, 0}, DateTime{2027, 1, 2, 6, 14, 59},
                              DateTime{2026, 12, 28, 0, 0, 0}, DateTime{2027, 1, 3, 23, 59, 59}})
        for (char d : {'A', 'R'}) {
            Reading r = reading(t);
            r.direction = d;
            readings.push_back(r);
        }
    // A day with a direction letter other than A and R.
    for (int i = 0; i < 150; ++i) {
        // The readings are 401 s apart from midnight, so the last one, at 149 × 401 = 59749 s, is
        // 16:35:49 on the same day. Indices 7, 57 and 107 get 'X'.
        Reading r = reading(DateTime{2026, 6, 10, 0, 0, 0}.addMsecs(i * 401'000LL));
        r.direction = i % 50 == 7 ? 'X' : r.direction;
        readings.push_back(r);
    }
    return readings;
}

struct Period {
    const char* name;
    DateTime from, to;
};

// Periods end at 23:59:59.999 because load's end is exclusive. The readings are whole seconds, so
// a reading at 23:59:59 still counts. "empty" holds no readings and "start after end" selects
// none.
const Period kPeriods[] = {
    {"two months over New Year", {2026, 12, 1}, {2027, 1, 31, 23, 59, 59, 999}},
    {"ISO week 53", {2026, 12, 28}, {2027, 1, 3, 23, 59, 59, 999}},
    {"partial days", {2026, 12, 30, 12, 30, 0}, {2027, 1, 2, 6, 15, 0}},
    {"last day of the year", {2026, 12, 31}, {2026, 12, 31, 23, 59, 59, 999}},
    {"empty", {2025, 3, 1}, {2025, 3, 31, 23, 59, 59, 999}},
    {"start after end", {2027, 1, 2}, {2026, 12, 30}},
    {"a day with another letter", {2026, 6, 10}, {2026, 6, 10, 23, 59, 59, 999}},
};

// 'B' and 'x' are neither 'A' nor 'R', so they take the path that keeps every direction. Direction
// code 5 is not a named code and is treated like BOTH.
const char kLetters[] = {'A', 'R', 'B', 'x'};
const int kDirections[] = {REPORT_DIR_APPROACHING, REPORT_DIR_RECEDING, REPORT_DIR_BOTH, 5};

class ReportPathsTest : public ReportDatabaseTest {
protected:
    void SetUp() override
    {
        ReportDatabaseTest::SetUp();
        // Both signs hold identical readings, so a report that ignored the sign would count every
        // reading twice. The statements' attachment is opened only after the readings are
        // committed.
        const std::vector<Reading> readings = fixtureReadings();
        addReadings(1, readings);
        addReadings(2, readings);
        statements = std::make_unique<StatementReports>(path);
    }
    void TearDown() override
    {
        // The statements' attachment is dropped before the parent drops the module.
        statements.reset();
        ReportDatabaseTest::TearDown();
    }

    ReportRequest request(const Period& p, char letter, int report, int dir) const
    {
        // Every request is for sign 1, the sign load is called with.
        return {1, p.from, p.to, letter, report, dir};
    }

    // Every report in every direction code over one period and letter, and the rank table after each
    // percentile report; the statements' working table holds that period's readings.
    void expectEveryReportAsTheStatements(const Period& p, char letter)
    {
        // The loop relies on the report constants running without gaps from RPT_VEHICLES_BY_HOUR
        // to RPT_SPEED_PERCENTILES.
        for (int report = RPT_VEHICLES_BY_HOUR; report <= RPT_SPEED_PERCENTILES; ++report)
            for (int dir : kDirections) {
                SCOPED_TRACE("report " + std::to_string(report) + " direction " + std::to_string(dir));
                const ReportDataSet expected = statements->report(report, dir);
                expectSameReport(radar->CreateReport(request(p, letter, report, dir))->Data(), expected);
                if (report == RPT_SPEED_PERCENTILES) {
                    // Each side wrote its own rank table on its own attachment, so the module's
                    // table is read through its connection.
                    EXPECT_EQ(StatementReports::ranks(radar->Connection()), statements->rankTable());
                }
            }
    }

    std::unique_ptr<StatementReports> statements;
};

TEST_F(ReportPathsTest, EveryReportAndTheRawListEqualTheStatementsOnTheWorkingTable)
{
    for (const Period& p : kPeriods)
        for (char letter : kLetters) {
            SCOPED_TRACE(std::string(p.name) + ", letter " + letter);
            // The expected reports read the working table, so it must be loaded for this period
            // and letter first.
            statements->load(1, p.from, p.to, letter);
            expectEveryReportAsTheStatements(p, letter);
            // Only the raw list of this request is used. Its contents, its count and the row count
            // of a window opened on it must all equal the working table.
            const std::shared_ptr<ReportResult> result = radar->CreateReport(request(p, letter, RPT_VEHICLES_BY_HOUR, 2));
            EXPECT_EQ(asSet(result->RawData()), asSet(statements->raw()));
            EXPECT_EQ(result->RawDataCount(), statements->raw().size());
            EXPECT_EQ(result->OpenRawData()->RowCount(), statements->raw().size());
        }
}

TEST_F(ReportPathsTest, EachResultsListIsItsOwnAndOutlivesItInAnOpenWindow)
{
    const Period& week = kPeriods[1];
    const Period& day = kPeriods[3];
    // The week's window stays open after its report is dropped. A later day report with another
    // letter must not replace or clear the week's list.
    std::shared_ptr<ReportResult> weekReport = radar->CreateReport(request(week, 'B', RPT_VEHICLES_BY_DAY, 2));
    const std::unique_ptr<ReportRawDataWindow> open = weekReport->OpenRawData();
    weekReport.reset();
    const std::shared_ptr<ReportResult> dayReport = radar->CreateReport(request(day, 'R', RPT_VEHICLES_BY_DAY, 2));

    // The working table is reloaded for each period in turn, after both reports exist.
    statements->load(1, week.from, week.to, 'B');
    EXPECT_EQ(asSet(open->Rows(0, open->RowCount())), asSet(statements->raw()));
    statements->load(1, day.from, day.to, 'R');
    EXPECT_EQ(asSet(dayReport->RawData()), asSet(statements->raw()));
}

// Readings of sign 1 committed by an import on an attachment of its own, as the log import stores
// them, each time the module finishes a statement of a report: the report and its list, read later,
// show none of them.
TEST_F(ReportPathsTest, AnImportCommittingBetweenTheStatementsOfAReportChangesNoneOfItsFiguresNorItsList)
{
    // The importer commits through a connection of its own. Each call of the hook raises imported
    // by 2 and commits four readings: per direction, one on 2026-12-31 and one on 2026-06-10.
    db::Attachment importer = radar->NewConnection();
    int imported = 0;
    radar->SetBetweenReportStatements([&] {
        ReadingsTransaction<VehicleReading> readings(importer, 1);
        for (char d : {'A', 'R'}) {
            // In every period below, every hour of the first day, fast and over the limit.
            const DateTime t = DateTime{2026, 12, 31}.addMsecs((imported % 24) * 3'600'000LL + imported * 1000LL);
            readings.Insert({t, 50, 90, 95, 92, 0, d});
            readings.Insert({DateTime{2026, 6, 10, 12, 0, 0}.addMsecs(imported * 1000LL), 50, 90, 95, 92, 0, d});
            ++imported;
        }
        readings.Commit();
    });
    const Period& withNewYear = kPeriods[0];
    const Period& otherLetter = kPeriods[6];
    for (const Period* p : {&withNewYear, &otherLetter})
        for (char letter : {'B', 'A', 'x'})
            for (int report = RPT_VEHICLES_BY_HOUR; report <= RPT_SPEED_PERCENTILES; ++report)
                for (int dir : {REPORT_DIR_APPROACHING, REPORT_DIR_RECEDING, REPORT_DIR_BOTH}) {
                    SCOPED_TRACE(std::string(p->name) + ", letter " + letter + ", report " + std::to_string(report) +
                                 " direction " + std::to_string(dir));
                    // Loading before the report means the expected figures include readings
                    // imported during earlier reports, but none from this one.
                    statements->load(1, p->from, p->to, letter);
                    const ReportDataSet expected = statements->report(report, dir);
                    const auto raw = asSet(statements->raw());
                    const int before = imported;
                    const std::shared_ptr<ReportResult> result = radar->CreateReport(request(*p, letter, report, dir));
                    // Without this check a hook that never ran would let the test pass without
                    // showing anything.
                    ASSERT_GT(imported, before); // an import did commit while the report ran
                    expectSameReport(result->Data(), expected);
                    EXPECT_EQ(asSet(result->RawData()), raw);
                }
    // The readings were committed: a new report reads them.
    radar->SetBetweenReportStatements({});
    statements->load(1, withNewYear.from, withNewYear.to, 'B');
    const std::shared_ptr<ReportResult> after = radar->CreateReport(request(withNewYear, 'B', RPT_VEHICLES_BY_DAY, 2));
    EXPECT_EQ(asSet(after->RawData()), asSet(statements->raw()));
    // Each increment of imported stored one reading on 2026-12-31, inside this period. Half of
    // imported is therefore a loose lower bound on the list.
    EXPECT_GE(after->RawDataCount(), static_cast<std::uint64_t>(imported / 2));
}

// A list read long after its report, with imports in between, holds the report's readings.
TEST_F(ReportPathsTest, TheListReadLaterHoldsTheReadingsTheReportCounted)
{
    const Period& week = kPeriods[1];
    const std::shared_ptr<ReportResult> result = radar->CreateReport(request(week, 'B', RPT_VEHICLES_BY_DAY, 2));
    std::int64_t counted = 0;
    for (const DayCountRow& r : result->Data().DayCounts)
        counted += r.rCount;
    {
        db::Attachment importer = radar->NewConnection();
        ReadingsTransaction<VehicleReading> readings(importer, 1);
        for (int i = 0; i < 7; ++i)
            readings.Insert({DateTime{2026, 12, 29, 8, i, 0}, 50, 30, 40, 35, 0, 'A'});
        readings.Commit();
    }
    EXPECT_EQ(result->RawDataCount(), static_cast<std::uint64_t>(counted));
    EXPECT_EQ(result->RawData().size(), static_cast<std::size_t>(counted));
    // Read once, the list stays as it is.
    EXPECT_EQ(result->OpenRawData()->RowCount(), static_cast<std::size_t>(counted));
    const std::shared_ptr<ReportResult> later = radar->CreateReport(request(week, 'B', RPT_VEHICLES_BY_DAY, 2));
    EXPECT_EQ(later->RawDataCount(), static_cast<std::uint64_t>(counted + 7));
}

// ---- Health months --------------------------------------------------------------------------------

using HealthKey = std::tuple<DateTime, int, int, int, float, float, float>;

HealthKey healthKey(const HealthRow& r)
{
    // The statement's doubles are cast to float before they enter HealthKey, so both sides are
    // compared at the same float precision.
    return {r.HEALTH_DATE, r.HEALTH_DAY, r.HEALTH_HOUR, r.DISPLAY_COUNT, r.ADC_VBATT, r.ADC_LDR, r.ADC_TEMP};
}

class HealthPathsTest : public ReportDatabaseTest {
protected:
    void addSample(int sign, const DateTime& when, int displayCount)
    {
        db::Transaction tra(radar->Connection());
        db::Statement st(tra, "insert into HEALTHS (EX_DEVICE_ID, HEALTH_DATE, DISPLAY_COUNT, ADC_VBATT, ADC_LDR, "
                              "ADC_TEMP) values (?, ?, ?, ?, ?, ?)");
        st.setInt(0u, sign).setDateTime(1u, when).setInt(2u, displayCount);
        // The health values are derived from displayCount so that rows can be told apart: VBATT is
        // 12.25 plus n % 7, LDR is n × 3 and TEMP is always -4.5.
        st.setDouble(3u, 12.25 + displayCount % 7).setDouble(4u, displayCount * 3).setDouble(5u, -4.5).execute(tra);
        tra.commit();
    }

    std::vector<HealthKey> statementMonth(int year, int month, int sign)
    {
        std::vector<HealthKey> rows;
        db::Transaction tra(radar->Connection(), db::Transaction::Mode::ReadOnly);
        db::Statement st(tra, kHealthMonthStatement);
        st.setInt("AYEAR", year).setInt("AMONTH", month).setInt("DEVID", sign);
        // Columns are read by position, in the statement's select order.
        for (db::ResultSet rs = st.open(tra); rs.fetch();)
            rows.emplace_back(rs.getDateTime(0), rs.getInt(1), rs.getInt(2), rs.getInt(3),
                              static_cast<float>(rs.getDouble(4)), static_cast<float>(rs.getDouble(5)),
                              static_cast<float>(rs.getDouble(6)));
        return rows;
    }

    std::vector<std::string> statementMonthList(int sign)
    {
        std::vector<std::string> months;
        db::Transaction tra(radar->Connection(), db::Transaction::Mode::ReadOnly);
        db::Statement st(tra, kHealthMonthListStatement);
        st.setInt("DEVID", sign);
        for (db::ResultSet rs = st.open(tra); rs.fetch();)
            months.push_back(rs.getString(0));
        return months;
    }
};

// The statement keeps a sample whenever its minute is 0, whatever the seconds. So 10:00:30 and
// 10:00:31 are kept, while 00:15 and 10:01 are dropped.
TEST_F(HealthPathsTest, MonthRowsAndMonthListEqualTheStatementsOverTheWholeHistory)
{
    // Samples on the hour and off it, on the edges of months and years, at the ends of the calendar,
    // for two signs sharing the times.
    const DateTime times[] = {
        {2023, 11, 30, 23, 0, 0},  {2023, 12, 1, 0, 0, 0},     {2023, 12, 31, 23, 0, 59, 999}, {2024, 1, 1, 0, 0, 0},
        {2024, 1, 1, 0, 15, 0},    {2024, 2, 29, 23, 0, 0},    {2024, 2, 29, 23, 59, 59, 999}, {2024, 3, 1, 0, 0, 0},
        {2024, 3, 5, 10, 0, 30},   {2024, 3, 5, 10, 0, 31},    {2024, 3, 5, 10, 1, 0},         {2024, 7, 31, 23, 0, 0},
        {2025, 2, 1, 12, 0, 0},    {1, 1, 1, 0, 0, 0},         {9999, 12, 1, 0, 0, 0},         {9999, 12, 31, 23, 0, 0},
        {9999, 11, 30, 23, 0, 0},
    };
    // Sign 5 gets every time. Sign 6 skips every third one, so the two signs' months differ, and
    // sign 7 gets none.
    int n = 0;
    for (const DateTime& t : times) {
        addSample(5, t, ++n);
        if (n % 3 != 0)
            addSample(6, t, 1000 + n);
    }
    struct Month {
        int year, month;
    };
    // Month 13, month 0, year 0 and 2022-05 have no samples. The module must return the same empty
    // result as the statement rather than fail.
    std::vector<Month> months = {{1, 1}, {9999, 11}, {9999, 12}, {2024, 13}, {2024, 0}, {0, 1}, {2022, 5}};
    for (int year = 2023; year <= 2025; ++year)
        for (int month = 1; month <= 12; ++month)
            months.push_back({year, month});
    for (int sign : {5, 6, 7}) {
        for (const Month& m : months) {
            SCOPED_TRACE(std::to_string(sign) + ": " + std::to_string(m.year) + "-" + std::to_string(m.month));
            std::vector<HealthKey> rows;
            for (const HealthRow& r : radar->ReportHealth(m.year, m.month, sign))
                rows.push_back(healthKey(r));
            EXPECT_EQ(rows, statementMonth(m.year, m.month, sign));
        }
        // The refresh must come before periods(), which reads the list the module holds for the
        // last sign refreshed.
        radar->UpdateAvailableDatabaseHealthPeriods(sign);
        EXPECT_EQ(periods(PERIOD_HEALTH_MONTHS), statementMonthList(sign)) << sign;
    }
    // The last refresh was for sign 7, which has no sample, so an empty list shows the refresh
    // replaces the earlier list rather than adding to it.
    EXPECT_EQ(periods(PERIOD_HEALTH_MONTHS), std::vector<std::string>{}); // sign 7 has no sample
}

} // namespace

/*
 * Checks the aggregate reports and the percentile report that radar->CreateReport builds from one
 * sign's readings, against rows worked out by hand or from the sorted speeds. ReportQueriesTest
 * loads fixed readings in SetUp, and run() asks for one report type and direction code.
 * ofDirection cuts each expected table down to that direction, and expectRows compares the result
 * without depending on the engine's order of directions. PercentilesTest loads generated vehicles
 * through vehicles(), reads the rank table the report leaves in TEMP_PCT_RANGE, and checks the
 * percentile rows against sortedSpeeds indexed by PercentileRank.
 */
#include "tests/store/reports/ReportFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

using namespace velomet;

namespace {

// Readings of sign 1 from 2024-09-01 to 2024-09-03, with their per-vehicle SPEED_MIN and SPEED_MAX
// apart from SPEED_AVG. Over the limit: SPEED_MAX > SPEED_LIMIT.
const std::vector<Reading> kThreeDays = {
    //  time                       dir  limit min max avg
    {{2024, 9, 1, 8, 10, 0}, 'A', 50, 40, 52, 45},  // over
    {{2024, 9, 1, 8, 20, 0}, 'A', 50, 20, 50, 47},  // at the limit
    {{2024, 9, 1, 8, 40, 0}, 'R', 50, 55, 60, 58},  // over
    {{2024, 9, 1, 17, 5, 0}, 'A', 30, 20, 31, 25},  // over
    {{2024, 9, 2, 8, 15, 0}, 'A', 50, 30, 40, 35},  //
    {{2024, 9, 2, 17, 30, 0}, 'R', 30, 28, 30, 30}, // at the limit
    {{2024, 9, 2, 17, 45, 0}, 'R', 30, 35, 45, 40}, // over
    {{2024, 9, 3, 23, 59, 59}, 'A', 50, 60, 70, 66}, // over
};

const DateTime kSep1{2024, 9, 1}, kSep2{2024, 9, 2}, kSep3{2024, 9, 3};

// Expected rows with both directions, worked out from kThreeDays.
const std::vector<HourCountRow> kVehiclesByHour = {
    {8, 3, "A"}, {8, 1, "R"}, {17, 1, "A"}, {17, 2, "R"}, {23, 1, "A"}};
// Only readings over the limit count here. The 8:20 and 17:30 readings, whose SPEED_MAX equals the
// limit, and the 8:15 reading drop out, so hour 8 keeps one approaching and one receding vehicle.
const std::vector<HourCountRow> kOverspeedByHour = {
    {8, 1, "A"}, {8, 1, "R"}, {17, 1, "A"}, {17, 1, "R"}, {23, 1, "A"}};
const std::vector<DayCountRow> kVehiclesByDay = {
    {kSep1, 3, "A"}, {kSep1, 1, "R"}, {kSep2, 1, "A"}, {kSep2, 2, "R"}, {kSep3, 1, "A"}};
// Sep 2 has no approaching row because its only approaching reading, 8:15 with SPEED_MAX 40, is
// under the limit. A day without a qualifying vehicle gives no row, not a zero count.
const std::vector<DayCountRow> kOverspeedByDay = {{kSep1, 2, "A"}, {kSep1, 1, "R"}, {kSep2, 1, "R"}, {kSep3, 1, "A"}};
// Lowest, highest and mean SPEED_AVG.
const std::vector<HourSpeedRow> kSpeedsByHour = {
    {kSep1, 8, 45, 47, 46, "A"}, {kSep1, 8, 58, 58, 58, "R"},   {kSep1, 17, 25, 25, 25, "A"},
    {kSep2, 8, 35, 35, 35, "A"}, {kSep2, 17, 30, 40, 35, "R"}, {kSep3, 23, 66, 66, 66, "A"}};
// Sep 1 approaching merges hours 8 and 17: averages 45, 47 and 25 give lowest 25, highest 47 and
// mean 117 / 3 = 39.
const std::vector<DaySpeedRow> kSpeedsByDay = {
    {kSep1, 25, 47, 39, "A"}, {kSep1, 58, 58, 58, "R"}, {kSep2, 35, 35, 35, "A"}, {kSep2, 30, 40, 35, "R"},
    {kSep3, 66, 66, 66, "A"}};

// The rows of one direction code: 0 approaching, 1 receding, anything else both.
template <class Row>
std::vector<Row> ofDirection(const std::vector<Row>& rows, int dir)
{
    std::vector<Row> out;
    // Codes other than 0 and 1, such as the 5 in kDirections, keep every row, because the tests
    // expect the reports to treat such codes as both directions.
    for (const Row& r : rows)
        if ((dir != 0 && dir != 1) || r.DIRECTION == (dir == 0 ? "A" : "R"))
            out.push_back(r);
    return out;
}

// Time keys for ordering: hour-of-day rows sort by hour alone, day rows by date, and hourly speed
// rows by date then hour. The 0 only fills the tuple's second place.
auto key(const HourCountRow& r) { return std::make_tuple(r.rHour, 0); }
auto key(const DayCountRow& r) { return std::make_tuple(r.rDate, 0); }
auto key(const HourSpeedRow& r) { return std::make_tuple(r.rDate, r.rHour); }
auto key(const DaySpeedRow& r) { return std::make_tuple(r.rDate, 0); }

// The rows come ordered by their time keys; within one key the order of the directions is the engine's.
template <class Row>
void expectRows(std::vector<Row> actual, const std::vector<Row>& expected)
{
    // The engine must already return the rows in time order; only the order of directions inside
    // one key is left open.
    EXPECT_TRUE(std::is_sorted(actual.begin(), actual.end(),
                               [](const Row& a, const Row& b) { return key(a) < key(b); }));
    // The stable sort by key then direction ('A' before 'R') puts the copy in the order the
    // expected tables are written in, so the equality ignores the engine's direction order.
    std::stable_sort(actual.begin(), actual.end(), [](const Row& a, const Row& b) {
        return std::make_tuple(key(a), a.DIRECTION) < std::make_tuple(key(b), b.DIRECTION);
    });
    EXPECT_EQ(actual, expected);
}

class ReportQueriesTest : public ReportDatabaseTest {
protected:
    void SetUp() override
    {
        ReportDatabaseTest::SetUp();
        addReadings(1, kThreeDays);
        // These sign 1 readings sit one second before the start and at the first instant after the
        // default end. With SPEED_MAX 99 and SPEED_AVG 50, they would change the counts and speeds
        // if the period bounds let them in.
        addReadings(1, {{{2024, 8, 31, 23, 59, 59}, 'A', 50, 1, 99, 50}, {{2024, 9, 4, 0, 0, 0}, 'R', 50, 1, 99, 50}});
        // A sign 2 reading inside the period, which must not reach sign 1's reports.
        addReadings(2, {{{2024, 9, 2, 8, 0, 0}, 'A', 50, 1, 99, 50}});
    }

    // Reports on sign 1 with list letter 'B', so both directions are copied; the default end,
    // 23:59:59.999 on Sep 3, takes in the 23:59:59 reading. Every report here is expected to come
    // back active and tagged with its type, even when it has no rows.
    ReportDataSet run(int report, int dir, const DateTime& from = kSep1,
                      const DateTime& to = {2024, 9, 3, 23, 59, 59, 999})
    {
        const std::shared_ptr<ReportResult> result = radar->CreateReport({1, from, to, 'B', report, dir});
        EXPECT_TRUE(result->Data().Active);
        EXPECT_EQ(result->Data().ReportType, report);
        return result->Data();
    }

    // Approaching, receding, both, and the unknown code 5, which the expected tables treat as
    // both.
    static constexpr int kDirections[] = {REPORT_DIR_APPROACHING, REPORT_DIR_RECEDING, REPORT_DIR_BOTH, 5};
};

// Hour rows add up the same hour over all days: approaching hour 8 counts 8:10 and 8:20 on Sep 1
// and 8:15 on Sep 2, giving 3.
TEST_F(ReportQueriesTest, CountsPerHourOfTheDayOverAllDays)
{
    for (int dir : kDirections) {
        SCOPED_TRACE(dir);
        const ReportDataSet all = run(RPT_VEHICLES_BY_HOUR, dir);
        // RecordCount matches the size of the row list that belongs to the report type.
        EXPECT_EQ(all.RecordCount(), all.HourCounts.size());
        expectRows(all.HourCounts, ofDirection(kVehiclesByHour, dir));
        expectRows(run(RPT_OVERSPEED_BY_HOUR, dir).HourCounts, ofDirection(kOverspeedByHour, dir));
    }
}

TEST_F(ReportQueriesTest, CountsPerDay)
{
    for (int dir : kDirections) {
        SCOPED_TRACE(dir);
        const ReportDataSet all = run(RPT_VEHICLES_BY_DAY, dir);
        EXPECT_EQ(all.RecordCount(), all.DayCounts.size());
        expectRows(all.DayCounts, ofDirection(kVehiclesByDay, dir));
        expectRows(run(RPT_OVERSPEED_BY_DAY, dir).DayCounts, ofDirection(kOverspeedByDay, dir));
    }
}

TEST_F(ReportQueriesTest, SpeedsAggregateTheVehicleAverages)
{
    for (int dir : kDirections) {
        SCOPED_TRACE(dir);
        const ReportDataSet byHour = run(RPT_SPEEDS_BY_HOUR, dir);
        EXPECT_EQ(byHour.RecordCount(), byHour.HourSpeeds.size());
        expectRows(byHour.HourSpeeds, ofDirection(kSpeedsByHour, dir));
        const ReportDataSet byDay = run(RPT_SPEEDS_BY_DAY, dir);
        EXPECT_EQ(byDay.RecordCount(), byDay.DaySpeeds.size());
        expectRows(byDay.DaySpeeds, ofDirection(kSpeedsByDay, dir));
    }
}

// Types 7 and -1 are not report codes, so no report is built. The readings are still copied: all
// eight of sign 1's inside the period, and none of the boundary or sign 2 readings.
TEST_F(ReportQueriesTest, UnknownReportTypesLeaveTheResultClosedAndKeepTheList)
{
    for (int report : {7, -1}) {
        const std::shared_ptr<ReportResult> result =
            radar->CreateReport({1, kSep1, {2024, 9, 3, 23, 59, 59, 999}, 'B', report, REPORT_DIR_BOTH});
        EXPECT_FALSE(result->Data().Active) << report;
        EXPECT_EQ(result->Data().RecordCount(), 0u) << report;
        EXPECT_EQ(result->RawDataCount(), kThreeDays.size()) << report;
    }
}

TEST_F(ReportQueriesTest, APeriodWithoutReadingsGivesNoRows)
{
    // The loop walks the report codes from RPT_VEHICLES_BY_HOUR to RPT_SPEEDS_BY_DAY as
    // consecutive integers. run still expects each result to be active, with no rows, for a day
    // without readings.
    for (int report = RPT_VEHICLES_BY_HOUR; report <= RPT_SPEEDS_BY_DAY; ++report)
        EXPECT_EQ(run(report, REPORT_DIR_BOTH, {2030, 1, 1}, {2030, 1, 1, 23, 59, 59, 999}).RecordCount(), 0u)
            << report;
}

// ---- Percentiles ---------------------------------------------------------------------------------

TEST(PercentileRank, RoundsHalvesToEvenAfterSinglePrecision)
{
    // Expected ranks are total × percent / 100 rounded half to even. 150 at 3 % is 4.5, giving 4;
    // 250 at 3 % is 7.5, giving 8; 101 at 99 % is 99.99, giving 100; 1000001 at 85 % is 850000.85,
    // giving 850001.
    struct Case {
        int total;
        int percent;
        int rank;
    } const cases[] = {
        {150, 1, 2}, {150, 3, 4}, {150, 50, 75}, {150, 100, 150}, {101, 1, 1},  {101, 50, 50},
        {101, 100, 101}, {250, 1, 2}, {250, 3, 8}, {101, 99, 100}, {1000001, 85, 850001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentileRank(c.total, c.percent), c.rank) << c.total << " " << c.percent;
}

// Speeds spread over the whole byte range, with many ties.
std::vector<Reading> vehicles(int count, char direction, std::uint32_t seed)
{
    std::vector<Reading> out;
    for (int i = 0; i < count; ++i) {
        // Linear congruential step on an unsigned 32-bit seed, which wraps modulo 2^32; a given
        // seed always gives the same speeds.
        seed = seed * 1664525u + 1013904223u;
        // Takes the bits from 16 up, reduced to 0..255, so with more than 256 vehicles ties are
        // certain.
        const int avg = static_cast<int>((seed >> 16) % 256);
        // One vehicle a minute from 2024-06-01 00:00, so even 2000 vehicles stay inside June.
        // Limit 50, min 0 and max 255 are fixed; only SPEED_AVG varies.
        out.push_back({DateTime{2024, 6, 1}.addMsecs(i * 60000LL), direction, 50, 0, 255, avg});
    }
    return out;
}

// Ascending SPEED_AVG values; entry rank - 1 is the speed that a percentile of that rank should
// report.
std::vector<int> sortedSpeeds(const std::vector<Reading>& readings)
{
    std::vector<int> speeds;
    for (const Reading& r : readings)
        speeds.push_back(r.avg);
    std::sort(speeds.begin(), speeds.end());
    return speeds;
}

// Fixture for the percentile report, which leaves a 100-row rank table in TEMP_PCT_RANGE besides
// its rows; the tests read that table directly.
class PercentilesTest : public ReportDatabaseTest {
protected:
    // The percentile report over June 2024 with the list's letter `direction`.
    ReportDataSet percentiles(char direction, int dir)
    {
        // Sign 1 over all of June, where vehicles() puts its readings. `direction` picks which
        // readings are copied, and `dir` is the report's direction code.
        return report(1, {2024, 6, 1}, {2024, 6, 30, 23, 59, 59, 999}, direction, RPT_SPEED_PERCENTILES, dir)->Data();
    }

    struct RankRow {
        int percent;
        int rank;
        std::string direction;
    };
    // Reads the rank table in its own read-only transaction, ordered by percent, as percent, rank
    // and direction letter.
    std::vector<RankRow> rankTable()
    {
        std::vector<RankRow> rows;
        db::Transaction tra(radar->Connection(), db::Transaction::Mode::ReadOnly);
        db::Statement st(tra, "select PCT_VALUE, PCT_RANGE, PCT_DIRECTION from TEMP_PCT_RANGE order by PCT_VALUE");
        for (db::ResultSet rs = st.open(tra); rs.fetch();)
            rows.push_back({rs.getInt(0), rs.getInt(1), rs.getString(2)});
        return rows;
    }
};

TEST_F(PercentilesTest, RankTableHoldsTheRankOfEachPercentAndTheDirection)
{
    // Each case loads its own counts per direction and copies with letter `load`. The ranks must
    // follow the number of copied vehicles: 60 + 90 = 150 under 'B', and 101 under the unknown
    // code 5. The table must carry the letter `letter`.
    struct Case {
        int approaching, receding;
        char load;
        int dir;
        const char* letter;
        std::vector<std::pair<int, int>> ranks; // percent, rank
    } const cases[] = {
        {150, 20, 'A', REPORT_DIR_APPROACHING, "A", {{1, 2}, {3, 4}, {50, 75}, {100, 150}}},
        {30, 101, 'R', REPORT_DIR_RECEDING, "R", {{1, 1}, {50, 50}, {100, 101}}},
        {60, 90, 'B', REPORT_DIR_BOTH, "A", {{1, 2}, {3, 4}, {50, 75}, {100, 150}}}, // both count together
        {101, 0, 'A', 5, "A", {{1, 1}, {50, 50}, {100, 101}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter + std::to_string(c.dir));
        // Cleared first, so the previous case's vehicles do not add to this case's counts.
        radar->Connection().executeAutoCommit("delete from VEHICLES");
        addReadings(1, vehicles(c.approaching, 'A', 1));
        addReadings(1, vehicles(c.receding, 'R', 2));
        EXPECT_TRUE(percentiles(c.load, c.dir).Active);
        const std::vector<RankRow> table = rankTable();
        // The table always has one row per percent 1..100, whatever the vehicle count.
        ASSERT_EQ(table.size(), 100u);
        for (int p = 1; p <= 100; ++p) {
            EXPECT_EQ(table[p - 1].percent, p);
            EXPECT_EQ(table[p - 1].direction, c.letter);
        }
        for (const auto& [percent, rank] : c.ranks)
            EXPECT_EQ(table[percent - 1].rank, rank) << percent;
    }
}

TEST_F(PercentilesTest, HundredVehiclesOrFewerGiveNoResultAndKeepTheRankTable)
{
    // No rank row yet: the procedure gives nothing.
    {
        db::Transaction tra(radar->Connection(), db::Transaction::Mode::ReadOnly);
        db::Statement st(tra, "select * from GET_RPT_PERCENTILES");
        EXPECT_FALSE(st.open(tra).fetch());
    }
    addReadings(1, vehicles(150, 'A', 3));
    ASSERT_TRUE(percentiles('A', REPORT_DIR_APPROACHING).Active);

    // With 100 vehicles or fewer, the report stays inactive and gives no rows. A run with 101
    // vehicles elsewhere is enough for a result.
    for (int count : {100, 1, 0}) {
        radar->Connection().executeAutoCommit("delete from VEHICLES");
        addReadings(1, vehicles(count, 'R', 4));
        const ReportDataSet data = percentiles('R', REPORT_DIR_RECEDING);
        EXPECT_FALSE(data.Active) << count;
        EXPECT_TRUE(data.Percentiles.empty()) << count;
        const std::vector<RankRow> table = rankTable();
        ASSERT_EQ(table.size(), 100u);
        // Row 49 is percent 50. Rank 75 is PercentileRank(150, 50) from the earlier run, so the
        // runs with fewer vehicles left the table as it was.
        EXPECT_EQ(table[49].rank, 75);
        EXPECT_EQ(table[49].direction, "A");
    }
}

TEST_F(PercentilesTest, AFailureWhileWritingTheRanksKeepsThePreviousRankTable)
{
    // A first successful run writes the table for 150 approaching vehicles; that table must
    // survive the failing run.
    addReadings(1, vehicles(150, 'A', 9));
    ASSERT_TRUE(percentiles('A', REPORT_DIR_APPROACHING).Active);

    // The engine refuses ranks above 1000: with 2000 vehicles the rank of 51 percent fails, after the
    // deletion and the first fifty rows.
    radar->Connection().executeAutoCommit("create exception RANK_REFUSED 'rank refused'");
    radar->Connection().executeAutoCommit("create trigger RANK_LIMIT for TEMP_PCT_RANGE before insert as begin "
                                          "if (new.PCT_RANGE > 1000) then exception RANK_REFUSED; end");
    radar->Connection().executeAutoCommit("delete from VEHICLES");
    addReadings(1, vehicles(2000, 'R', 10));
    // The refusal reaches the caller as db::Error from the report call.
    EXPECT_THROW(percentiles('R', REPORT_DIR_RECEDING), db::Error);
    radar->Connection().executeAutoCommit("drop trigger RANK_LIMIT");
    radar->Connection().executeAutoCommit("drop exception RANK_REFUSED");

    // The whole rewrite is undone: all 100 rows still hold the ranks of 150 and letter A,
    // including the fifty the failing run had already written.
    const std::vector<RankRow> table = rankTable();
    ASSERT_EQ(table.size(), 100u);
    for (int p = 1; p <= 100; ++p) {
        EXPECT_EQ(table[p - 1].percent, p);
        EXPECT_EQ(table[p - 1].rank, PercentileRank(150, p)) << p;
        EXPECT_EQ(table[p - 1].direction, "A") << p;
    }
}

TEST_F(PercentilesTest, RowsGiveTheSpeedAtEachPercentFromTheLowest)
{
    struct Case {
        char direction;
        int dir;
        int count;
    } const cases[] = {{'A', REPORT_DIR_APPROACHING, 137}, {'R', REPORT_DIR_RECEDING, 101}, {'A', REPORT_DIR_BOTH, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.direction) + std::to_string(c.count));
        radar->Connection().executeAutoCommit("delete from VEHICLES");
        const std::vector<Reading> mine = vehicles(c.count, c.direction, 5);
        addReadings(1, mine);
        // In the third case the code is both, yet only approaching vehicles are copied, so the
        // ranks count `mine` alone.
        addReadings(1, vehicles(120, c.direction == 'A' ? 'R' : 'A', 6)); // the other direction, not loaded
        const std::vector<PercentileRow> rows = percentiles(c.direction, c.dir).Percentiles;

        const std::vector<int> speeds = sortedSpeeds(mine);
        // Row 0 holds the lowest speed with VALPCT "0", followed by one row per percent 1..100.
        ASSERT_EQ(rows.size(), 101u);
        EXPECT_EQ(rows[0], (PercentileRow{speeds.front(), "0", std::string(1, c.direction)}));
        for (int p = 1; p <= 100; ++p) {
            // Same rounding as PercentileRank: the product is narrowed to float, and nearbyint, in
            // the default rounding mode, rounds halves to even. 137 at 50 % is 68.5, giving rank
            // 68 and speeds[67].
            const int rank = static_cast<int>(std::nearbyint(static_cast<float>(c.count / 100.0 * p)));
            EXPECT_EQ(rows[p], (PercentileRow{speeds[rank - 1], std::to_string(p), std::string(1, c.direction)}));
        }
        // The chart's point 85 is the 85th percentile.
        const double position = 0.85 * c.count;
        // For these counts, rounding 0.85 × count directly gives the same rank: 137 gives 116.45
        // and 116, 101 gives 85.85 and 86, and 1000 gives 850.
        EXPECT_EQ(rows[85].VALSPEED, speeds[static_cast<std::size_t>(std::nearbyint(position)) - 1]);
        EXPECT_EQ(rows[85].VALPCT, "85");
        // Percent 100 has rank equal to the count, so it reports the highest speed.
        EXPECT_EQ(rows[100].VALSPEED, speeds.back());
    }
}

TEST_F(PercentilesTest, RanksPastTheVehiclesOfTheDirectionGiveTheHighestSpeed)
{
    // Both directions loaded and counted (200), but the ranks are read among the 120 approaching.
    const std::vector<Reading> approaching = vehicles(120, 'A', 7);
    addReadings(1, approaching);
    addReadings(1, vehicles(80, 'R', 8));
    // Letter 'B' copies both directions, so the ranks are those of 200 vehicles: percent p has
    // rank 2p.
    const std::vector<PercentileRow> rows = percentiles('B', REPORT_DIR_BOTH).Percentiles;

    const std::vector<int> speeds = sortedSpeeds(approaching);
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows[0].VALSPEED, speeds.front());
    EXPECT_EQ(rows[50].VALSPEED, speeds[99]); // rank 100
    EXPECT_EQ(rows[60].VALSPEED, speeds[119]); // rank 120: the last vehicle
    // Ranks 122 to 200 lie past the 120 approaching vehicles and all give the highest approaching
    // speed.
    for (int p = 61; p <= 100; ++p)
        EXPECT_EQ(rows[p].VALSPEED, speeds.back()) << p;
    // Every row carries A, although the receding vehicles were counted.
    for (const PercentileRow& r : rows)
        EXPECT_EQ(r.VALDIR, "A");
}

} // namespace

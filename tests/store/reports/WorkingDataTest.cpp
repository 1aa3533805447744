/*
 * Checks how radar->CreateReport copies a sign's readings into each result's own working list,
 * bounded by a start and an end time and filtered by the direction letter. It also checks how
 * UpdateAvailableDatabasePeriods and UpdateAvailableDatabaseHealthPeriods build newest-first lists
 * of days, ISO weeks, months, years and health months. Readings are tagged through SPEED_LIMIT,
 * and copiedTags reads the tags back sorted, so the copy tests compare which readings arrived and
 * not their order. The period lists, read through periods(), are checked against hand-written
 * texts, against the ReportDates.h helpers, or against oraclePeriods, which builds the same lists
 * with plain SQL over VEHICLES.
 */
#include "tests/store/reports/ReportFixture.h"

#include "workstation/store/ReportDates.h"

#include <algorithm>
#include <functional>
#include <set>

using namespace velomet;

namespace {

// SPEED_LIMIT of each copied reading: the tests tag their readings with it.
std::vector<int> copiedTags(ReportResult& report)
{
    std::vector<int> tags;
    for (const RawDataRow& r : report.RawData())
        tags.push_back(r.SPEED_LIMIT);
    // Sorted so the comparison does not depend on the order of the copied rows.
    std::sort(tags.begin(), tags.end());
    return tags;
}

const DateTime kDayStart{2024, 9, 1, 0, 0, 0, 0};
// Together with kDayStart, this covers Sep 1 through Sep 15 to the last millisecond.
const DateTime kDayEnd{2024, 9, 15, 23, 59, 59, 999};

class WorkingDataTest : public ReportDatabaseTest {};

TEST_F(WorkingDataTest, CopiesTheReadingsFromTheStartUpToButNotIncludingTheEnd)
{
    struct Case {
        DateTime from, to;
        std::vector<int> tags;
    } const cases[] = {
        // the first chosen day from 00:00:00.000 to the last one until 23:59:59.999
        {kDayStart, kDayEnd, {2, 3, 4}},
        // a reading at exactly the end is not copied
        {kDayStart, {2024, 9, 8, 12, 34, 56}, {2}},
        {{2024, 9, 8, 12, 34, 56}, {2024, 9, 16, 0, 0, 0}, {3, 4}},
        {{2024, 9, 16, 0, 0, 0}, {2024, 9, 16, 0, 0, 0}, {}},
        {{2024, 9, 15, 0, 0, 0}, {2024, 9, 1, 0, 0, 0}, {}}, // start after end
    };
    // Tags 1 and 5 sit just outside the first case's period, one second before its start and one
    // millisecond after its end. Tag 3 sits exactly on the split point the second and third cases
    // use.
    addReadings(1, {
                       {{2024, 8, 31, 23, 59, 59}, 'A', 1},
                       {{2024, 9, 1, 0, 0, 0}, 'A', 2},
                       {{2024, 9, 8, 12, 34, 56}, 'R', 3},
                       {{2024, 9, 15, 23, 59, 59}, 'A', 4},
                       {{2024, 9, 16, 0, 0, 0}, 'R', 5},
                   });
    // Tag 99 lies inside the first two case periods yet must never be copied for sign 1.
    addReadings(2, {{{2024, 9, 8, 12, 0, 0}, 'A', 99}}); // another sign
    // The start is inclusive and the end exclusive. The third case starts at tag 3's instant and
    // keeps it. The fourth has start equal to end and copies nothing, although tag 5 lies at that
    // instant. An end before the start also copies nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString() + " .. " + c.to.toString());
        EXPECT_EQ(copiedTags(*report(1, c.from, c.to, 'B')), c.tags);
    }
}

TEST_F(WorkingDataTest, CopiesOneDirectionForAOrRAndBothForAnyOtherLetter)
{
    struct Case {
        char direction;
        std::vector<int> tags;
    } const cases[] = {{'A', {1, 3}}, {'R', {2}}, {'B', {1, 2, 3}}, {'x', {1, 2, 3}}, {'a', {1, 2, 3}}};
    addReadings(7, {
                       {{2024, 9, 2, 8, 0, 0}, 'A', 1},
                       {{2024, 9, 2, 8, 0, 0}, 'R', 2},
                       {{2024, 9, 3, 9, 0, 0}, 'A', 3},
                   });
    // Only exactly 'A' and 'R' filter; lowercase 'a' and 'x' copy both directions, like 'B'.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.direction));
        EXPECT_EQ(copiedTags(*report(7, kDayStart, kDayEnd, c.direction)), c.tags);
    }
}

TEST_F(WorkingDataTest, EachResultKeepsItsRequestAndItsOwnList)
{
    const Reading reading{{2024, 9, 2, 7, 30, 15}, 'R', 50, 41, 57, 49};
    // The Sep 20 reading lies inside the first report's period and outside the second's.
    addReadings(3, {reading, {{2024, 9, 20, 8, 0, 0}, 'A', 60, 1, 2, 3}});
    const std::shared_ptr<ReportResult> first = report(3, {2024, 9, 20}, {2024, 9, 20, 23, 59, 59, 999}, 'B');
    // Created after `first`; the checks below show it neither replaces nor adds to the first
    // result's list.
    const std::shared_ptr<ReportResult> second = report(3, kDayStart, kDayEnd, 'B', RPT_VEHICLES_BY_DAY);

    // The copied row keeps every field of the reading, with the direction as a one-letter string.
    const std::vector<RawDataRow> rows = second->RawData();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].CAPTURED_TIME, reading.time);
    EXPECT_EQ(rows[0].SPEED_LIMIT, 50);
    EXPECT_EQ(rows[0].SPEED_MIN, 41);
    EXPECT_EQ(rows[0].SPEED_MAX, 57);
    EXPECT_EQ(rows[0].SPEED_AVG, 49);
    EXPECT_EQ(rows[0].DIRECTION, "R");
    EXPECT_EQ(copiedTags(*first), (std::vector<int>{60}));
    EXPECT_EQ(second->Request().Sign, 3);
    EXPECT_EQ(second->Request().From, kDayStart);
    EXPECT_EQ(second->Request().To, kDayEnd);
    EXPECT_EQ(second->Request().ReportType, RPT_VEHICLES_BY_DAY);
    // The second result's by-day report counts only its own copied reading.
    EXPECT_EQ(second->Data().DayCounts, (std::vector<DayCountRow>{{{2024, 9, 2}, 1, "R"}}));
    EXPECT_FALSE(first->Data().Active); // no report asked for
}

TEST_F(WorkingDataTest, APeriodTheEngineCannotHoldIsRefusedAndAnEarlierListStays)
{
    addReadings(4, {{{2024, 9, 2, 8, 0, 0}, 'A', 1}, {{2024, 9, 3, 8, 0, 0}, 'R', 2}});
    const std::shared_ptr<ReportResult> earlier = report(4, kDayStart, kDayEnd, 'B');
    // Month 13 reaches the engine, which throws db::Error for a plain copy and for a percentile
    // report alike.
    EXPECT_THROW(report(4, kDayStart, {2024, 13, 1}, 'A'), db::Error);
    EXPECT_THROW(report(4, kDayStart, {2024, 13, 1}, 'A', RPT_SPEED_PERCENTILES, REPORT_DIR_APPROACHING), db::Error);
    // The refused requests leave the earlier result's list as it was.
    EXPECT_EQ(copiedTags(*earlier), (std::vector<int>{1, 2}));
}

TEST_F(WorkingDataTest, EngineErrorsReachTheCaller)
{
    TdmRadar broken(*folder / "absent.fdb", kTestPassword); // no database file: no connection
    ASSERT_FALSE(broken.Connected());
    // Without a connection, both period updates throw db::Error, while ReportDateMin stays the
    // zero date.
    EXPECT_THROW(broken.UpdateAvailableDatabasePeriods(1), db::Error);
    EXPECT_THROW(broken.UpdateAvailableDatabaseHealthPeriods(1), db::Error);
    EXPECT_TRUE(broken.ReportDateMin().isZero());
    // Every type throws here, including 7, which on a connected database gives a closed result
    // instead.
    for (int type : {RPT_VEHICLES_BY_HOUR, RPT_SPEED_PERCENTILES, 7})
        EXPECT_THROW(broken.CreateReport({1, kDayStart, kDayEnd, 'B', type, REPORT_DIR_BOTH}), db::Error) << type;
}

// ---- Available periods ---------------------------------------------------------------------------

class AvailablePeriodsTest : public ReportDatabaseTest {};

TEST_F(AvailablePeriodsTest, WeeksAreIsoWeeksAfterTheirWeekBasedYearAndMonthsHaveTwoDigits)
{
    // Each case gives one reading instant and its expected day, ISO week, month and year texts.
    // For example, 2024-12-30, a Monday, opens week 1 of 2025, and 2027-01-02 still belongs to
    // week 53 of 2026.
    struct Case {
        DateTime time;
        const char* day;
        const char* week;
        const char* month;
        const char* year;
    } const cases[] = {
        {{2024, 12, 31, 12, 0, 0}, "2024-12-31", "2025-01", "2024-12", "2024"},
        {{2024, 12, 30, 0, 0, 0}, "2024-12-30", "2025-01", "2024-12", "2024"},
        {{2024, 12, 29, 23, 59, 59}, "2024-12-29", "2024-52", "2024-12", "2024"},
        {{2024, 1, 2, 12, 0, 0}, "2024-01-02", "2024-01", "2024-01", "2024"},
        {{2027, 1, 2, 12, 0, 0}, "2027-01-02", "2026-53", "2027-01", "2027"},
        {{2020, 12, 31, 12, 0, 0}, "2020-12-31", "2020-53", "2020-12", "2020"},
        {{2024, 3, 5, 12, 0, 0}, "2024-03-05", "2024-10", "2024-03", "2024"},
        {{2024, 9, 8, 23, 59, 59}, "2024-09-08", "2024-36", "2024-09", "2024"}, // Sunday
        {{2024, 9, 9, 0, 0, 0}, "2024-09-09", "2024-37", "2024-09", "2024"},    // Monday
    };
    int sign = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString());
        // A fresh sign per case means the lists hold just this day; two readings at the same
        // instant still give one entry.
        addReadings(++sign, {{c.time, 'A'}, {c.time, 'R'}});
        radar->UpdateAvailableDatabasePeriods(sign);
        EXPECT_EQ(periods(PERIOD_DAYS), std::vector<std::string>{c.day});
        EXPECT_EQ(periods(PERIOD_WEEKS), std::vector<std::string>{c.week});
        EXPECT_EQ(periods(PERIOD_MONTHS), std::vector<std::string>{c.month});
        EXPECT_EQ(periods(PERIOD_YEARS), std::vector<std::string>{c.year});
        // Min and max are the reading's date without its time.
        EXPECT_EQ(radar->ReportDateMin(), c.time.dateOnly());
        EXPECT_EQ(radar->ReportDateMax(), c.time.dateOnly());
    }
}

TEST_F(AvailablePeriodsTest, ListsMatchTheCalendarOverEightYears)
{
    // One reading a day, at a time that moves through the day, from 2019-12-20 to 2028-01-10.
    std::vector<Reading> readings;
    // Descending string sets: with four-digit years and two-digit parts, descending text order is
    // newest first.
    std::set<std::string, std::greater<>> weeks, months, years;
    std::vector<std::string> days;
    const DateTime first{2019, 12, 20}, last{2028, 1, 10};
    for (DateTime d = first; d <= last; d = d.addDays(1)) {
        // days() % 1440 moves the reading's minute from day to day, and its parity alternates the
        // direction. The lists must therefore not depend on time of day or direction.
        const int minute = static_cast<int>(d.days() % 1440);
        readings.push_back({d.addMsecs(minute * 60000LL), d.days() % 2 ? 'A' : 'R'});
        weeks.insert(IsoWeekText(d));
        months.insert(MonthText(d));
        years.insert(YearText(d));
        // Inserted at the front, so `days` runs newest first; only its first 60 entries are
        // expected.
        days.insert(days.begin(), d.dateText());
    }
    addReadings(9, readings);
    // Sign 10's 2030 reading would become ReportDateMax if another sign's readings got in.
    addReadings(10, {{{2030, 6, 1, 12, 0, 0}}}); // another sign
    radar->UpdateAvailableDatabasePeriods(9);

    EXPECT_EQ(radar->ReportDateMin(), first);
    EXPECT_EQ(radar->ReportDateMax(), last);
    // The day list stops at the 60 newest days, while weeks, months and years cover all eight
    // years.
    EXPECT_EQ(periods(PERIOD_DAYS), std::vector<std::string>(days.begin(), days.begin() + 60));
    EXPECT_EQ(periods(PERIOD_WEEKS), std::vector<std::string>(weeks.begin(), weeks.end()));
    EXPECT_EQ(periods(PERIOD_MONTHS), std::vector<std::string>(months.begin(), months.end()));
    EXPECT_EQ(periods(PERIOD_YEARS), std::vector<std::string>(years.begin(), years.end()));
    // 2028-01-10 falls in ISO week 2 of 2028, and 2019-12-20 in week 51 of 2019.
    EXPECT_EQ(periods(PERIOD_WEEKS).front(), "2028-02");
    EXPECT_EQ(periods(PERIOD_WEEKS).back(), "2019-51");
}

TEST_F(AvailablePeriodsTest, SeventyFiveReadingDaysGiveTheSixtyNewestNewestFirst)
{
    std::vector<Reading> readings;
    std::vector<std::string> expected;
    for (int i = 0; i < 75; ++i) {
        // Every other day from 2024-05-01: day i is 2i days later, so the last of 75 days is 148
        // days on.
        const DateTime day = DateTime{2024, 5, 1}.addDays(2 * i);
        // several readings a day, stored out of order
        readings.push_back({day.addMsecs((23 * 3600 + 59 * 60 + 59) * 1000LL), 'A'});
        readings.push_back({day, 'R'});
        readings.push_back({day.addMsecs(12 * 3600 * 1000LL), 'A'});
        expected.insert(expected.begin(), day.dateText());
    }
    // Stored newest day first, with the times inside each day out of order.
    std::reverse(readings.begin(), readings.end());
    addReadings(11, readings);
    radar->UpdateAvailableDatabasePeriods(11);

    // Of the 75 days only the 60 newest are listed, so the oldest listed day is day 15,
    // 2024-05-31.
    expected.resize(60);
    EXPECT_EQ(periods(PERIOD_DAYS), expected);
    EXPECT_EQ(periods(PERIOD_DAYS).back(), DateTime(2024, 5, 1).addDays(2 * 15).dateText());
    // Min and max come from all readings, not from the shortened list: May 1 is the minimum
    // although it is not listed.
    EXPECT_EQ(radar->ReportDateMin(), (DateTime{2024, 5, 1}));
    EXPECT_EQ(radar->ReportDateMax(), (DateTime{2024, 5, 1}.addDays(148)));
}

TEST_F(AvailablePeriodsTest, ASignWithoutReadingsGivesTheZeroDateAndEmptyLists)
{
    addReadings(12, {{{2024, 9, 2, 8, 0, 0}}});
    radar->UpdateAvailableDatabasePeriods(12);
    ASSERT_EQ(periods(PERIOD_YEARS), std::vector<std::string>{"2024"});

    // Sign 13 has no readings. Sign 12's earlier lists are cleared rather than kept, and min and
    // max become the zero date.
    radar->UpdateAvailableDatabasePeriods(13);
    EXPECT_TRUE(radar->ReportDateMin().isZero());
    EXPECT_TRUE(radar->ReportDateMax().isZero());
    for (int range : {PERIOD_DAYS, PERIOD_WEEKS, PERIOD_MONTHS, PERIOD_YEARS})
        EXPECT_TRUE(periods(range).empty()) << range;
}

TEST_F(AvailablePeriodsTest, HealthMonthsOfOneSignNewestFirst)
{
    // The two November 2024 records give one entry, 2023-12-31 23:59:59 stays in December 2023,
    // and sign 15's record is left out.
    for (const DateTime& t : {DateTime{2024, 3, 1, 0, 0, 0}, DateTime{2023, 12, 31, 23, 59, 59},
                              DateTime{2024, 11, 15, 10, 0, 0}, DateTime{2024, 11, 16, 10, 0, 0}})
        addHealth(14, t);
    addHealth(15, {2025, 1, 1, 10, 0, 0});
    radar->UpdateAvailableDatabaseHealthPeriods(14);
    EXPECT_EQ(periods(PERIOD_HEALTH_MONTHS), (std::vector<std::string>{"2024-11", "2024-03", "2023-12"}));

    // A sign without health records empties the list.
    radar->UpdateAvailableDatabaseHealthPeriods(16);
    EXPECT_TRUE(periods(PERIOD_HEALTH_MONTHS).empty());
}

TEST_F(AvailablePeriodsTest, AssignCopiesTheListOfTheRangeCode)
{
    addReadings(17, {{{2024, 12, 31, 8, 0, 0}}, {{2025, 2, 3, 8, 0, 0}}});
    addHealth(17, {2023, 7, 1, 10, 0, 0});
    radar->UpdateAvailableDatabasePeriods(17);
    radar->UpdateAvailableDatabaseHealthPeriods(17);

    // PERIOD_CUSTOM gives an empty list, each list code replaces the given list with its own
    // entries, and codes 6 and -1 leave the list as it was.
    struct Case {
        int range;
        std::vector<std::string> list;
    } const cases[] = {
        {PERIOD_CUSTOM, {}},
        {PERIOD_DAYS, {"2025-02-03", "2024-12-31"}},
        {PERIOD_WEEKS, {"2025-06", "2025-01"}},
        {PERIOD_MONTHS, {"2025-02", "2024-12"}},
        {PERIOD_YEARS, {"2025", "2024"}},
        {PERIOD_HEALTH_MONTHS, {"2023-07"}},
        {6, {"kept"}},
        {-1, {"kept"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list{"kept"};
        radar->AssignAvailableDatabasePeriods(c.range, list);
        EXPECT_EQ(list, c.list) << c.range;
    }
}

TEST_F(AvailablePeriodsTest, EarlyYearsOfAResetClockKeepFourDigitsAndTheOrder)
{
    addReadings(18, {{{2024, 1, 10, 8, 0, 0}}, {{999, 5, 3, 8, 0, 0}}, {{1, 1, 1, 0, 0, 0}}});
    addHealth(18, {2024, 1, 10, 8, 0, 0});
    addHealth(18, {999, 5, 3, 8, 0, 0});
    radar->UpdateAvailableDatabasePeriods(18);
    radar->UpdateAvailableDatabaseHealthPeriods(18);

    // Years below 1000 are padded to four digits, which keeps descending text order equal to date
    // order.
    EXPECT_EQ(periods(PERIOD_DAYS), (std::vector<std::string>{"2024-01-10", "0999-05-03", "0001-01-01"}));
    EXPECT_EQ(periods(PERIOD_WEEKS), (std::vector<std::string>{"2024-02", "0999-18", "0001-01"}));
    EXPECT_EQ(periods(PERIOD_MONTHS), (std::vector<std::string>{"2024-01", "0999-05", "0001-01"}));
    EXPECT_EQ(periods(PERIOD_YEARS), (std::vector<std::string>{"2024", "0999", "0001"}));
    EXPECT_EQ(periods(PERIOD_HEALTH_MONTHS), (std::vector<std::string>{"2024-01", "0999-05"}));
    EXPECT_EQ(radar->ReportDateMin(), (DateTime{1, 1, 1}));
}

// The five statements that gave the period lists before the walk over the reading days: each reads
// and sorts every reading of the sign. Kept as the oracle of the lists.
struct OraclePeriods {
    DateTime min, max;
    std::vector<std::string> days, weeks, months, years;
};

// Builds each list with plain SQL over VEHICLES for one sign, in one read-only transaction that is
// committed at the end.
OraclePeriods oraclePeriods(db::Attachment& connection, int sign)
{
    const std::string where = "where (EX_DEVICE_ID = " + std::to_string(sign) + ")";
    db::Transaction tra(connection, db::Transaction::Mode::ReadOnly);
    // Runs one query and collects column 0, formatted by dateText when `date` is set and taken as
    // text otherwise.
    auto texts = [&](const std::string& sql, bool date) {
        db::Statement st(tra, sql);
        std::vector<std::string> list;
        for (db::ResultSet rs = st.open(tra); rs.fetch();)
            list.push_back(date ? rs.getDateTime(0).dateText() : rs.getString(0));
        return list;
    };
    OraclePeriods o;
    {
        // Earliest and latest reading dates, with the times cut off by the DATE cast.
        db::Statement st(tra, "select min(CAST(CAPTURED_TIME AS DATE)) as dMin, max(CAST(CAPTURED_TIME AS DATE)) "
                              "as dMax from VEHICLES\n" + where);
        const db::Row row = st.executeReturning(tra);
        o.min = row.getDateTime("DMIN");
        o.max = row.getDateTime("DMAX");
    }
    // The 60 newest distinct reading dates.
    o.days = texts("select first 60 distinct CAST(CAPTURED_TIME AS DATE) from VEHICLES\n" + where +
                       "\norder by CAPTURED_TIME desc",
                   true);
    // Computes the ISO week-based year. With WEEKDAY counting Sunday as 0, mod(WEEKDAY + 6, 7) is
    // the number of days since Monday, so D + 3 minus it is the Thursday of D's week, and that
    // Thursday's year names the week. For 2024-12-30, a Monday, the Thursday is 2025-01-02, giving
    // 2025-01 with WEEK 1.
    o.weeks = texts("select distinct LPAD(CAST(extract(YEAR from D + 3 - mod(extract(WEEKDAY from D) + 6, 7)) AS "
                    "VARCHAR(4)), 4, '0') || '-' || LPAD(CAST(extract(WEEK from D) as VARCHAR(2)), 2, '0') as YW "
                    "from (select distinct CAST(CAPTURED_TIME AS DATE) as D from VEHICLES\n" + where +
                        "\n) as READING_DAYS\norder by YW desc",
                    false);
    o.months = texts("select distinct LPAD(CAST(extract(YEAR from CAPTURED_TIME) AS VARCHAR(4)), 4, '0') || '-' || "
                     "LPAD(CAST(extract(MONTH from CAPTURED_TIME) as VARCHAR(2)), 2, '0') as YM from VEHICLES\n" +
                         where + "\norder by YM desc",
                     false);
    // Years are ordered by the extracted number rather than by the padded text.
    o.years = texts("select distinct LPAD(CAST(extract(YEAR from CAPTURED_TIME) AS VARCHAR(4)), 4, '0') from "
                    "VEHICLES\n" + where + "\norder by extract(YEAR from CAPTURED_TIME) desc",
                    false);
    tra.commit();
    return o;
}

TEST_F(AvailablePeriodsTest, WalkOverTheReadingDaysGivesWhatTheFiveStatementsGave)
{
    // The reading time on `day` at hour:minute.
    const auto at = [](DateTime day, int hour, int minute) { return day.addMsecs((hour * 60 + minute) * 60000LL); };
    std::vector<Reading> iso53, newYear, seventyFive, early, mixed;
    // Days around the 53-week ISO years 2020 and 2026.
    for (const DateTime& d : {DateTime{2020, 12, 28}, DateTime{2020, 12, 31}, DateTime{2021, 1, 3},
                              DateTime{2026, 12, 28}, DateTime{2027, 1, 2}, DateTime{2027, 1, 4}})
        iso53.push_back({at(d, 12, 0), 'A'});
    for (const DateTime& d : {DateTime{2024, 12, 29}, DateTime{2024, 12, 30}, DateTime{2024, 12, 31},
                              DateTime{2025, 1, 1}, DateTime{2025, 1, 5}, DateTime{2025, 1, 6}}) {
        newYear.push_back({d, 'A'});                                       // 00:00:00.000
        newYear.push_back({d.addMsecs(24 * 3600 * 1000LL - 1), 'R'});      // 23:59:59.999
    }
    // Seventy-five days three days apart, more than the 60-day list holds, each with readings near
    // both ends of the day.
    for (int i = 0; i < 75; ++i) {
        const DateTime d = DateTime{2023, 11, 20}.addDays(i * 3);
        seventyFive.push_back({at(d, 23, 59), 'R'});
        seventyFive.push_back({at(d, 0, 1), 'A'});
    }
    for (const DateTime& d : {DateTime{1, 1, 1}, DateTime{999, 5, 3}, DateTime{999, 12, 31}, DateTime{1000, 1, 1},
                              DateTime{2024, 1, 10}})
        early.push_back({at(d, 8, 30), 'A'});
    // The 75-day, early-year and New Year readings merged and reversed, on a sign of their own.
    mixed = seventyFive;
    mixed.insert(mixed.end(), early.begin(), early.end());
    mixed.insert(mixed.end(), newYear.begin(), newYear.end());
    std::reverse(mixed.begin(), mixed.end());

    const struct {
        const char* what;
        int sign;
        std::vector<Reading> readings;
    } cases[] = {
        {"ISO week 53", 31, iso53},     {"New Year", 32, newYear}, {"75 days", 33, seventyFive},
        {"early years", 34, early},     {"all of them", 35, mixed}, {"no readings", 36, {}},
        {"one reading", 37, {{{2024, 2, 29, 23, 59, 59}}}},
    };
    // All signs are loaded before any check, so each sign's lists must leave out the other signs'
    // readings.
    for (const auto& c : cases)
        addReadings(c.sign, c.readings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The oracle reads the same readings before the update runs.
        const OraclePeriods o = oraclePeriods(radar->Connection(), c.sign);
        radar->UpdateAvailableDatabasePeriods(c.sign);
        EXPECT_EQ(radar->ReportDateMin(), o.min);
        EXPECT_EQ(radar->ReportDateMax(), o.max);
        EXPECT_EQ(periods(PERIOD_DAYS), o.days);
        EXPECT_EQ(periods(PERIOD_WEEKS), o.weeks);
        EXPECT_EQ(periods(PERIOD_MONTHS), o.months);
        EXPECT_EQ(periods(PERIOD_YEARS), o.years);
        // Also checks the oracle itself: it lists no day only when the sign has no readings.
        EXPECT_EQ(o.days.empty(), c.readings.empty());
    }
}

TEST_F(AvailablePeriodsTest, LastDayOfTheCalendarEndsTheWalk)
{
    // Readings on the last two days of 9999 and the first day of 9998; the lists must end at
    // 9999-12-31, the last day of the calendar.
    addReadings(38, {{{9999, 12, 31, 23, 59, 59}}, {{9999, 12, 30, 0, 0, 0}}, {{9998, 1, 1, 0, 0, 0}}});
    radar->UpdateAvailableDatabasePeriods(38);
    EXPECT_EQ(periods(PERIOD_DAYS), (std::vector<std::string>{"9999-12-31", "9999-12-30", "9998-01-01"}));
    // 9999-12-30 and 9999-12-31 share ISO week 52, so there are two weeks for three days.
    EXPECT_EQ(periods(PERIOD_WEEKS), (std::vector<std::string>{"9999-52", "9998-01"}));
    EXPECT_EQ(periods(PERIOD_MONTHS), (std::vector<std::string>{"9999-12", "9998-01"}));
    EXPECT_EQ(periods(PERIOD_YEARS), (std::vector<std::string>{"9999", "9998"}));
    EXPECT_EQ(radar->ReportDateMax(), (DateTime{9999, 12, 31}));
}

} // namespace

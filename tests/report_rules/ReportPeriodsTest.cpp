/*
 * Tests the report-period rules. QuickSelectionPeriod turns a period type and an item text into
 * the first and last day that item names, returns nothing when there is no period to pick, or
 * throws ReportPeriodError with a message. InitialReportRange picks the opening range from the
 * first and last reading days. ReportPeriodBounds stretches two dates to whole days. Each table
 * test runs its rows under SCOPED_TRACE, so a failure names its item.
 */
#include "workstation/rules/ReportPeriods.h"
#include "workstation/store/RadarReports.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace velomet;

// Lets gtest print a DateTime in failure messages by its toString text.
inline void PrintTo(const DateTime& t, std::ostream* os) { *os << t.toString(); }

namespace {

// One row: the period type, the item text as picked, and the first and last day it should give.
struct QuickCase {
    int type;
    const char* item;
    DateTime from;
    DateTime to;
};

TEST(QuickSelectionPeriodTest, ItemsGiveTheirFirstAndLastDay)
{
    // Weeks are numbered from Monday, as in ISO 8601. So week 1 of 2025 starts on 2024-12-30, and
    // week 53 of 2020 and of 2026 runs into January. February covers a leap year and 2100, a
    // century year that is not a leap year.
    const QuickCase cases[] = {
        {PERIOD_DAYS, "2024-09-15", {2024, 9, 15}, {2024, 9, 15}},
        {PERIOD_DAYS, "2024-02-29", {2024, 2, 29}, {2024, 2, 29}},
        {PERIOD_WEEKS, "2024-36", {2024, 9, 2}, {2024, 9, 8}},
        {PERIOD_WEEKS, "2020-53", {2020, 12, 28}, {2021, 1, 3}},
        {PERIOD_WEEKS, "2025-01", {2024, 12, 30}, {2025, 1, 5}},
        {PERIOD_WEEKS, "2026-53", {2026, 12, 28}, {2027, 1, 3}},
        {PERIOD_WEEKS, "2024-01", {2024, 1, 1}, {2024, 1, 7}},
        {PERIOD_MONTHS, "2024-02", {2024, 2, 1}, {2024, 2, 29}},
        {PERIOD_MONTHS, "2023-02", {2023, 2, 1}, {2023, 2, 28}},
        {PERIOD_MONTHS, "2100-02", {2100, 2, 1}, {2100, 2, 28}},
        {PERIOD_MONTHS, "2023-09", {2023, 9, 1}, {2023, 9, 30}},
        {PERIOD_MONTHS, "2024-12", {2024, 12, 1}, {2024, 12, 31}},
        {PERIOD_YEARS, "2023", {2023, 1, 1}, {2023, 12, 31}},
    };
    for (const QuickCase& c : cases) {
        SCOPED_TRACE(c.item);
        const auto period = QuickSelectionPeriod(c.type, c.item);
        // Stops this row before an empty optional would be dereferenced.
        ASSERT_TRUE(period.has_value());
        EXPECT_EQ(period->From, c.from);
        EXPECT_EQ(period->To, c.to);
    }
}

TEST(QuickSelectionPeriodTest, CustomUnknownTypesAndNoItemGiveNoPeriod)
{
    // These inputs give nullopt instead of throwing.
    EXPECT_EQ(QuickSelectionPeriod(PERIOD_CUSTOM, "2024-09-15"), std::nullopt);
    EXPECT_EQ(QuickSelectionPeriod(PERIOD_HEALTH_MONTHS, "2024-09"), std::nullopt);
    EXPECT_EQ(QuickSelectionPeriod(-1, "2024"), std::nullopt);
    EXPECT_EQ(QuickSelectionPeriod(PERIOD_DAYS, ""), std::nullopt);
}

TEST(QuickSelectionPeriodTest, ItemsThatNameNoPeriodAreRefusedWithTheirReason)
{
    // Each message shows the fields as parsed. "2023-53" fails because 2023 has only 52 weeks, and
    // "2024-9-15" fails because the month field is read as "9-".
    const struct {
        int type;
        const char* item;
        const char* message;
    } cases[] = {
        {PERIOD_WEEKS, "2023-53", "(2023, 53, 1) is not a valid DateWeek triplet"},
        {PERIOD_WEEKS, "2024-00", "(2024, 0, 1) is not a valid DateWeek triplet"},
        {PERIOD_WEEKS, "0000-01", "(0, 1, 1) is not a valid DateWeek triplet"},
        {PERIOD_MONTHS, "2024-13", "(2024, 13, 1) is not a valid date"},
        {PERIOD_DAYS, "2023-02-29", "(2023, 2, 29) is not a valid date"},
        {PERIOD_DAYS, "2024-9-15", "'9-' is not a valid integer value"},
        {PERIOD_YEARS, "20x4", "'20x4' is not a valid integer value"},
        {PERIOD_WEEKS, "2024", "'' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        try {
            QuickSelectionPeriod(c.type, c.item);
            // Reached only when no ReportPeriodError was thrown.
            ADD_FAILURE() << "no error";
        } catch (const ReportPeriodError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(InitialReportRangeTest, LastReadingDayAndUpToSevenDaysBefore)
{
    const struct {
        DateTime min, max, from;
    } cases[] = {
        {{2024, 8, 1}, {2024, 9, 15}, {2024, 9, 8}},   // more than seven days of readings
        {{2024, 9, 12}, {2024, 9, 15}, {2024, 9, 12}}, // fewer
        {{2024, 9, 8}, {2024, 9, 15}, {2024, 9, 8}},   // exactly seven days before
        {{2024, 9, 15}, {2024, 9, 15}, {2024, 9, 15}}, // one day
        {{2025, 2, 20}, {2025, 3, 3}, {2025, 2, 24}},  // across the end of February
        {DateTime::zero(), DateTime::zero(), DateTime::zero()}, // no readings
    };
    // From is the last day minus seven, held at the first reading day. For example, 2025-03-03
    // minus 7 days gives 2025-02-24. Zero dates give a zero range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min.dateText() + " " + c.max.dateText());
        EXPECT_EQ(InitialReportRange(c.min, c.max), (ReportPeriod{c.from, c.max}));
    }
}

TEST(ReportPeriodBoundsTest, FirstDayFromMidnightLastDayToItsLastMillisecond)
{
    // Times of day in the inputs are dropped: the start is midnight of the first day and the end
    // is 23:59:59.999 of the last.
    const auto [start, end] = ReportPeriodBounds({2024, 9, 1, 13, 5, 7, 12}, {2024, 9, 30, 8, 0, 0, 0});
    EXPECT_EQ(start, (DateTime{2024, 9, 1, 0, 0, 0, 0}));
    EXPECT_EQ(end, (DateTime{2024, 9, 30, 23, 59, 59, 999}));
}

} // namespace

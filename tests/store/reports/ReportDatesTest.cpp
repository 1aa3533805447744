/*
 * Checks the ISO 8601 week helpers and the fixed-width period texts. Dates are mapped to their
 * week-based year, week number and zero-padded "year-week" text. A year's week count must match
 * its first weekday. Mondays are looked up by year and week, and impossible weeks are refused.
 * Every day over three decades must come back from its week's Monday, the month and year texts
 * must keep their width, and today's date must carry no time of day.
 */
#include "workstation/store/ReportDates.h"

#include <gtest/gtest.h>

#include <string>

using namespace velomet;

namespace {

// One date with the week-based year and week it must map to, and the zero-padded "year-week" text
// of that week.
struct WeekCase {
    DateTime date;
    int year;
    int week;
    const char* text;
};

class IsoWeekOfTest : public ::testing::TestWithParam<WeekCase> {};

TEST_P(IsoWeekOfTest, GivesTheWeekAfterItsWeekBasedYear)
{
    const WeekCase& c = GetParam();
    EXPECT_EQ(IsoWeekOf(c.date), (IsoWeek{c.year, c.week})) << c.date.dateText();
    EXPECT_EQ(IsoWeekText(c.date), c.text);
}

// The week-based year can differ from the calendar year near New Year. 2024-12-30 is a Monday, so
// it starts week 1 of 2025. 2027-01-01 to 2027-01-03 end week 53 of 2026, because 2026 begins on a
// Thursday. Year 1 and year 9999 cover both ends of the calendar.
INSTANTIATE_TEST_SUITE_P(Dates, IsoWeekOfTest,
                         ::testing::Values(WeekCase{{2024, 12, 30}, 2025, 1, "2025-01"},
                                           WeekCase{{2024, 12, 31}, 2025, 1, "2025-01"},
                                           WeekCase{{2024, 12, 29}, 2024, 52, "2024-52"},
                                           WeekCase{{2024, 1, 1}, 2024, 1, "2024-01"},
                                           WeekCase{{2024, 1, 2}, 2024, 1, "2024-01"},
                                           WeekCase{{2024, 3, 5}, 2024, 10, "2024-10"},
                                           WeekCase{{2024, 9, 8}, 2024, 36, "2024-36"},
                                           WeekCase{{2027, 1, 1}, 2026, 53, "2026-53"},
                                           WeekCase{{2027, 1, 2}, 2026, 53, "2026-53"},
                                           WeekCase{{2027, 1, 3}, 2026, 53, "2026-53"},
                                           WeekCase{{2027, 1, 4}, 2027, 1, "2027-01"},
                                           WeekCase{{2021, 1, 3}, 2020, 53, "2020-53"},
                                           WeekCase{{2020, 12, 28}, 2020, 53, "2020-53"},
                                           WeekCase{{2008, 12, 29}, 2009, 1, "2009-01"},
                                           WeekCase{{1, 1, 1}, 1, 1, "0001-01"},
                                           WeekCase{{9999, 12, 31}, 9999, 52, "9999-52"}));

// 2100 is not a leap year because it is divisible by 100 and not by 400, so it needs no Wednesday
// rule.
TEST(IsoWeeksInYear, FiftyThreeWhenTheYearBeginsOnThursdayOrOnWednesdayOfALeapYear)
{
    struct Case {
        int year;
        int weeks;
    } const cases[] = {
        {2015, 53}, // 1 January a Thursday
        {2020, 53}, // leap year, 1 January a Wednesday
        {2026, 53}, {2004, 53}, {1992, 53},
        {2019, 52}, // 1 January a Tuesday
        {2021, 52}, {2024, 52}, // leap year, 1 January a Monday
        {2014, 52}, // 1 January a Wednesday, not a leap year
        {2100, 52},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsoWeeksInYear(c.year), c.weeks) << c.year;
}

TEST(IsoWeekMonday, GivesTheMondayOfTheWeek)
{
    struct Case {
        int year;
        int week;
        DateTime monday;
    } const cases[] = {
        {2024, 36, {2024, 9, 2}}, {2020, 53, {2020, 12, 28}}, {2025, 1, {2024, 12, 30}},
        {2026, 53, {2026, 12, 28}}, {2024, 1, {2024, 1, 1}}, {2009, 1, {2008, 12, 29}},
        {1, 1, {1, 1, 1}}, {9999, 52, {9999, 12, 27}},
    };
    for (const Case& c : cases) {
        const std::optional<DateTime> monday = IsoWeekMonday(c.year, c.week);
        ASSERT_TRUE(monday) << c.year << "-" << c.week;
        EXPECT_EQ(*monday, c.monday) << c.year << "-" << c.week;
    }
}

// The refused cases are week 0, a negative week, week 53 in a 52-week year, week 54, and years 0
// and 10000, which lie outside 1 to 9999. Each must give an empty optional, not a clamped date.
TEST(IsoWeekMonday, RefusesAWeekThatTheYearDoesNotHave)
{
    struct Case {
        int year;
        int week;
    } const cases[] = {{2021, 53}, {2024, 53}, {2024, 0}, {2024, -1}, {2020, 54}, {0, 1}, {10000, 1}};
    for (const Case& c : cases)
        EXPECT_FALSE(IsoWeekMonday(c.year, c.week)) << c.year << "-" << c.week;
}

// Spans every day from 1999-12-01 up to 2031-02-01, crossing more than thirty year boundaries.
// ASSERT stops at the first bad day so one error does not flood the output.
TEST(IsoWeek, EveryDayLiesInTheWeekOfItsMonday)
{
    for (DateTime d{1999, 12, 1}; d < DateTime{2031, 2, 1}; d = d.addDays(1)) {
        const IsoWeek w = IsoWeekOf(d);
        ASSERT_GE(w.week, 1) << d.dateText();
        ASSERT_LE(w.week, IsoWeeksInYear(w.year)) << d.dateText();
        const std::optional<DateTime> monday = IsoWeekMonday(w.year, w.week);
        ASSERT_TRUE(monday) << d.dateText();
        // isoDayOfWeek is 1 for Monday, so the Monday plus (day - 1) gives the date back. For
        // example, 2027-01-03 is a Sunday (7) in week 53 of 2026, whose Monday is 2026-12-28, and
        // 2026-12-28 plus 6 days is 2027-01-03.
        ASSERT_EQ(monday->addDays(d.isoDayOfWeek() - 1), d);
    }
}

TEST(PeriodTexts, MonthsAndYearsHaveFixedWidth)
{
    // Months take two digits and years four, so year 987 becomes "0987".
    EXPECT_EQ(MonthText({2024, 3, 9}), "2024-03");
    EXPECT_EQ(MonthText({2024, 12, 31}), "2024-12");
    EXPECT_EQ(YearText({2024, 3, 9}), "2024");
    EXPECT_EQ(YearText({987, 3, 9}), "0987");
}

TEST(TodayDate, HasNoTimeOfDay)
{
    const DateTime today = TodayDate();
    EXPECT_TRUE(today.isValid());
    EXPECT_EQ(today, today.dateOnly());
    // The lower bound on the year catches a default or epoch value that would still be a valid
    // date with no time.
    EXPECT_GE(today.year, 2024);
}

} // namespace

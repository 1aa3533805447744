/*
 * Tests DateTime's validation, its day and millisecond conversions, its ordering and arithmetic,
 * and its text and weekday output. The valid years run from 1 to 9999, and day 0 is 1970-01-01.
 */
#include "common/DateTime.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTime, ValidDates)
{
    struct Case {
        int y, m, d;
        bool valid;
    };
    // Leap years follow the Gregorian rule: 2000 is a leap year and 2100 is not.
    const Case cases[] = {
        {2000, 2, 29, true},  {2024, 2, 29, true},  {2023, 2, 29, false}, {2100, 2, 29, false},
        {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 0, 1, false},  {2024, 13, 1, false},
        {2024, 1, 0, false},  {1, 1, 1, true},      {9999, 12, 31, true}, {0, 1, 1, false},
        {10000, 1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTime::isValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
    // Hours run 0 to 23, minutes and seconds 0 to 59, and milliseconds 0 to 999.
    EXPECT_FALSE(DateTime::make(2024, 1, 1, 24).has_value());
    EXPECT_FALSE(DateTime::make(2024, 1, 1, 0, 60).has_value());
    EXPECT_FALSE(DateTime::make(2024, 1, 1, 0, 0, 60).has_value());
    EXPECT_FALSE(DateTime::make(2024, 1, 1, 0, 0, 0, 1000).has_value());
    EXPECT_TRUE(DateTime::make(2024, 1, 1, 23, 59, 59, 999).has_value());
}

TEST(DateTime, DaysRoundTripAcrossTheWholeRange)
{
    EXPECT_EQ(DateTime::daysFromCivil(1970, 1, 1), 0);
    // 1899-12-30, the date of DateTime::zero(), lies 25569 days before 1970-01-01.
    EXPECT_EQ(DateTime::daysFromCivil(1899, 12, 30), -25569);
    // A stride of 97 days visits about 37,650 days across the whole range and lands on varied days
    // of the month and of the year.
    for (std::int64_t d = DateTime::daysFromCivil(1, 1, 1); d <= DateTime::daysFromCivil(9999, 12, 31); d += 97) {
        const DateTime t = DateTime::fromDays(d);
        ASSERT_TRUE(t.isValid());
        ASSERT_EQ(t.days(), d);
    }
}

TEST(DateTime, MillisecondsRoundTripAndOrder)
{
    const DateTime t{1969, 12, 31, 23, 59, 59, 999};
    // One millisecond before 1970 is -1, so negative values round toward earlier times.
    EXPECT_EQ(t.toMsecs(), -1);
    EXPECT_EQ(DateTime::fromMsecs(-1), t);
    const DateTime u{2024, 9, 5, 13, 45, 1, 7};
    EXPECT_EQ(DateTime::fromMsecs(u.toMsecs()), u);
    EXPECT_LT(t, u);
    EXPECT_LT((DateTime{2024, 9, 5, 13, 45, 1, 6}), u);
    EXPECT_EQ(u.addMsecs(1000).second, 2);
    // Crosses into 29 February of the leap year 2024 and keeps the hour.
    EXPECT_EQ((DateTime{2024, 2, 28, 10}).addDays(1), (DateTime{2024, 2, 29, 10}));
    EXPECT_EQ((DateTime{2023, 12, 31}).addDays(1), (DateTime{2024, 1, 1}));
}

TEST(DateTime, ZeroAndText)
{
    EXPECT_TRUE(DateTime::zero().isZero());
    EXPECT_EQ(DateTime::zero().toString(), "1899-12-30 00:00:00.000");
    EXPECT_EQ((DateTime{2024, 9, 5, 13, 45, 1, 7}).toString(), "2024-09-05 13:45:01.007");
    EXPECT_EQ((DateTime{2024, 9, 5}).dateText(), "2024-09-05");
}

TEST(DateTime, IsoDayOfWeek)
{
    EXPECT_EQ((DateTime{1970, 1, 1}).isoDayOfWeek(), 4);
    EXPECT_EQ((DateTime{2024, 12, 30}).isoDayOfWeek(), 1);
    EXPECT_EQ((DateTime{2027, 1, 3}).isoDayOfWeek(), 7);
    // 1899-12-30 was a Saturday, and Monday is 1.
    EXPECT_EQ((DateTime{1899, 12, 30}).isoDayOfWeek(), 6);
}

} // namespace

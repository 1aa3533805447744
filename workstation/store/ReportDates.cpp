/*
 * Computes ISO weeks and the texts that label periods: IsoWeekOf finds a date's week through its
 * Thursday, IsoWeekMonday maps a year and week back to that week's Monday, and the text functions
 * format years, months and weeks as zero-padded numbers.
 */
#include "workstation/store/ReportDates.h"

#include <cstdio>
#include <ctime>

namespace velomet {

namespace {

// Monday of the ISO week that holds 4 January of year, as days since 1970-01-01.
std::int64_t firstMonday(int year)
{
    const DateTime jan4{year, 1, 4};
    return jan4.days() - (jan4.isoDayOfWeek() - 1);
}

} // namespace

IsoWeek IsoWeekOf(const DateTime& date)
{
    // The week belongs to the year of its Thursday.
    const std::int64_t thursday = date.days() - (date.isoDayOfWeek() - 1) + 3;
    const int year = DateTime::fromDays(thursday).year;
    // A Thursday three days after the first Monday gives 3 / 7 + 1, week 1; ten days after gives
    // week 2.
    return {year, static_cast<int>((thursday - firstMonday(year)) / 7) + 1};
}

int IsoWeeksInYear(int year)
{
    const int jan1 = DateTime{year, 1, 1}.isoDayOfWeek();
    // 53 weeks when 1 January is a Thursday, or a Wednesday in a leap year; otherwise 52.
    return jan1 == 4 || (jan1 == 3 && DateTime::isLeapYear(year)) ? 53 : 52;
}

std::optional<DateTime> IsoWeekMonday(int year, int week)
{
    // A week past the year's last gives no value rather than a Monday of the next year.
    if (year < 1 || year > 9999 || week < 1 || week > IsoWeeksInYear(year))
        return std::nullopt;
    return DateTime::fromDays(firstMonday(year) + 7 * static_cast<std::int64_t>(week - 1));
}

std::string IsoWeekText(const DateTime& date)
{
    const IsoWeek w = IsoWeekOf(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d", w.year, w.week);
    return buf;
}

std::string MonthText(const DateTime& date)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d", date.year, date.month);
    return buf;
}

std::string YearText(const DateTime& date)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", date.year);
    return buf;
}

DateTime TodayDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Without local time, the day is whole days since 1970 from the raw clock, with no time zone
    // applied.
    if (!::localtime_r(&now, &local))
        return DateTime::fromDays(now / 86400);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace velomet

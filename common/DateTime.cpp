/*
 * Implements the calendar checks and conversions of DateTime. A date maps to a day count from
 * 1970-01-01 and back, and a date-time maps to a millisecond count and back. Day-of-week and day
 * or millisecond arithmetic go through those counts. The conversions do not check validity; make
 * is the checked constructor.
 */
#include "common/DateTime.h"

#include <cstdio>

bool DateTime::isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DateTime::daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    // February has 29 days in a leap year: 2000 and 2024 qualify, 1900 does not.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

bool DateTime::isValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && d >= 1 && d <= daysInMonth(y, m); }

bool DateTime::isValidTime(int h, int mi, int s, int ms)
{
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

bool DateTime::isValid() const { return isValidDate(year, month, day) && isValidTime(hour, minute, second, msec); }

std::optional<DateTime> DateTime::make(int y, int m, int d, int h, int mi, int s, int ms)
{
    DateTime t{y, m, d, h, mi, s, ms};
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// Howard Hinnant's days-from-civil algorithm (proleptic Gregorian calendar).
std::int64_t DateTime::daysFromCivil(int y, int m, int d)
{
    // January and February count as months of the previous year, so a leap day falls at the end of
    // the counted year. Example 1970-01-01: yy 1969, era 4, yoe 369, doy 306, doe 135080, and 4 ×
    // 146097 + 135080 − 719468 = 0.
    const std::int64_t yy = y - (m <= 2 ? 1 : 0);
    const std::int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const std::int64_t yoe = yy - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DateTime DateTime::fromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return DateTime{y, m, d, 0, 0, 0, 0};
}

std::int64_t DateTime::toMsecs() const
{
    return days() * 86400000LL + ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
}

DateTime DateTime::fromMsecs(std::int64_t ms)
{
    std::int64_t days = ms / 86400000LL;
    // Division truncates toward zero, so a negative remainder moves one day back. ms = −1 gives
    // day −1 and rest 86399999, which is 1969-12-31 23:59:59.999.
    std::int64_t rest = ms % 86400000LL;
    if (rest < 0) {
        rest += 86400000LL;
        --days;
    }
    DateTime t = fromDays(days);
    t.msec = static_cast<int>(rest % 1000);
    rest /= 1000;
    t.second = static_cast<int>(rest % 60);
    rest /= 60;
    t.minute = static_cast<int>(rest % 60);
    t.hour = static_cast<int>(rest / 60);
    return t;
}

int DateTime::isoDayOfWeek() const
{
    // 1970-01-01 was a Thursday (4).
    const std::int64_t r = ((days() % 7) + 7 + 3) % 7; // 0 = Monday
    return static_cast<int>(r) + 1;
}

DateTime DateTime::addDays(std::int64_t n) const
{
    // The time of day is copied back because fromDays always yields midnight.
    DateTime t = fromDays(days() + n);
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.msec = msec;
    return t;
}

std::string DateTime::dateText() const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string DateTime::toString() const
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute, second, msec);
    return buf;
}

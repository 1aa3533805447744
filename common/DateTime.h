#pragma once
// A calendar date and time of day with milliseconds, years 1 to 9999, no time zone.
// Ordered chronologically; the zero date-time is 1899-12-30 00:00:00.000.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;

    static DateTime zero() { return DateTime{}; }
    bool isZero() const { return *this == zero(); }

    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month); // 0 for a month outside 1..12
    static bool isValidDate(int year, int month, int day);
    static bool isValidTime(int hour, int minute, int second, int msec);
    bool isValid() const;

    // A checked date-time; nullopt when any field is out of range.
    static std::optional<DateTime> make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                        int msec = 0);

    // Days since 1970-01-01 for a valid date (negative before it), and back.
    static std::int64_t daysFromCivil(int year, int month, int day);
    static DateTime fromDays(std::int64_t days);
    std::int64_t days() const { return daysFromCivil(year, month, day); }

    // Milliseconds since 1970-01-01 00:00:00.000, and back.
    std::int64_t toMsecs() const;
    static DateTime fromMsecs(std::int64_t ms);

    // 1 = Monday ... 7 = Sunday.
    int isoDayOfWeek() const;

    DateTime dateOnly() const { return DateTime{year, month, day, 0, 0, 0, 0}; }
    DateTime addDays(std::int64_t n) const;
    DateTime addMsecs(std::int64_t n) const { return fromMsecs(toMsecs() + n); }

    std::string dateText() const; // "yyyy-mm-dd"
    std::string toString() const; // "yyyy-mm-dd hh:nn:ss.zzz"

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

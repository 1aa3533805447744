#pragma once
// Calendar helpers of the report periods: ISO 8601 weeks (weeks begin on Monday; week 1 is the week
// that holds the year's first Thursday) and the texts that name a period.

#include "common/DateTime.h"

#include <optional>
#include <string>

namespace velomet {

// An ISO 8601 week: its week-based year and its number, 1 to 53.
struct IsoWeek {
    int year = 0;
    int week = 0;
    friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};

// The ISO week of a date. The week-based year differs from the calendar year for a few days around
// New Year: 2024-12-31 lies in week 1 of 2025, 2027-01-02 in week 53 of 2026.
IsoWeek IsoWeekOf(const DateTime& date);

// Number of ISO weeks of a week-based year: 53 when 1 January is a Thursday, or a Wednesday in a
// leap year; 52 otherwise.
int IsoWeeksInYear(int year);

// The Monday of ISO week `week` of week-based year `year` (time 00:00); nullopt when the year lies
// outside 1..9999 or the week outside 1..IsoWeeksInYear(year).
std::optional<DateTime> IsoWeekMonday(int year, int week);

// Period texts, as the lists of available periods hold them.
std::string IsoWeekText(const DateTime& date); // "YYYY-WW" of the date's ISO week
std::string MonthText(const DateTime& date);   // "YYYY-MM"
std::string YearText(const DateTime& date);    // "YYYY"

// The local calendar date of today, time 00:00.
DateTime TodayDate();

} // namespace velomet

/*
 * Turns the Report tab's starting range, the items of the quick-selection lists and a chosen
 * period into days and into the bounds handed on. Items are read at fixed character positions by
 * numberAt. The numbers become dates through checkedDate or IsoWeekMonday. Any item that gives no
 * date ends in a ReportPeriodError whose text the user sees.
 */
#include "workstation/rules/ReportPeriods.h"

#include "workstation/store/ReportDates.h"
#include "workstation/store/RadarReports.h"

#include <algorithm>
#include <string>
#include <utility>

namespace velomet {

namespace {

// The decimal number in characters [first, first + count) of item (counted from 0).
int numberAt(std::string_view item, std::size_t first, std::size_t count)
{
    // A first position past the end gives an empty part, which throws. A part cut short by the end
    // keeps what is there: "202" read with first 0 and count 4 gives 202.
    const std::string_view part = first < item.size() ? item.substr(first, count) : std::string_view{};
    int value = 0;
    bool digits = !part.empty();
    for (char c : part) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!digits)
        throw ReportPeriodError("'" + std::string(part) + "' is not a valid integer value");
    return value;
}

DateTime checkedDate(int year, int month, int day)
{
    if (const auto date = DateTime::make(year, month, day))
        return *date;
    throw ReportPeriodError("(" + std::to_string(year) + ", " + std::to_string(month) + ", " + std::to_string(day) +
                            ") is not a valid date");
}

} // namespace

ReportPeriod InitialReportRange(const DateTime& dateMin, const DateTime& dateMax)
{
    const DateTime weekBefore = dateMax.dateOnly().addDays(-7);
    // With readings that began three days before dateMax, From is dateMin. With readings that
    // began a month before, From is dateMax minus 7 days.
    return {std::max(dateMin.dateOnly(), weekBefore), dateMax.dateOnly()};
}

std::optional<ReportPeriod> QuickSelectionPeriod(int periodType, std::string_view item)
{
    if (item.empty())
        return std::nullopt;
    switch (periodType) {
    case PERIOD_DAYS: {
        // The year is read at 0–3, the month at 5–6 and the day at 8–9. The separators are never
        // checked. checkedDate throws for a month of 13 or a day the month lacks.
        const DateTime day = checkedDate(numberAt(item, 0, 4), numberAt(item, 5, 2), numberAt(item, 8, 2));
        return ReportPeriod{day, day};
    }
    case PERIOD_WEEKS: {
        const int year = numberAt(item, 0, 4);
        const int week = numberAt(item, 5, 2);
        const auto monday = IsoWeekMonday(year, week);
        if (!monday)
            throw ReportPeriodError("(" + std::to_string(year) + ", " + std::to_string(week) +
                                    ", 1) is not a valid DateWeek triplet");
        // Monday plus 6 days is that week's Sunday, so the period covers seven days.
        return ReportPeriod{*monday, monday->addDays(6)};
    }
    case PERIOD_MONTHS: {
        const int year = numberAt(item, 0, 4);
        const int month = numberAt(item, 5, 2);
        const DateTime first = checkedDate(year, month, 1);
        // checkedDate on day 1 has already thrown for a bad month, so daysInMonth only sees valid
        // months.
        return ReportPeriod{first, DateTime{year, month, DateTime::daysInMonth(year, month)}};
    }
    case PERIOD_YEARS: {
        const int year = numberAt(item, 0, 4);
        // checkedDate rejects a year that DateTime::make refuses. For an accepted year, 31
        // December exists.
        return ReportPeriod{checkedDate(year, 1, 1), DateTime{year, 12, 31}};
    }
    default:
        return std::nullopt;
    }
}

std::pair<DateTime, DateTime> ReportPeriodBounds(const DateTime& from, const DateTime& to)
{
    DateTime end = to.dateOnly();
    // The time of `to` is overwritten so that readings from anywhere in the last day fall inside
    // the bounds.
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
    end.msec = 999;
    return {from.dateOnly(), end};
}

} // namespace velomet

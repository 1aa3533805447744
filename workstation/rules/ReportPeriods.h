#pragma once
// The dates of a report period: the range the Report tab starts with for a sign, and the dates of an
// item of a quick-selection list. Dates are days (time 00:00); a report covers From at 00:00:00.000
// to To at 23:59:59.999.

#include "common/DateTime.h"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace velomet {

struct ReportPeriod {
    DateTime From; // first day
    DateTime To;   // last day
    friend bool operator==(const ReportPeriod&, const ReportPeriod&) = default;
};

// A quick-selection item that cannot be turned into dates; what() is the message for the user.
class ReportPeriodError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The range of the first showing of the Report tab for a sign whose readings run from the day
// dateMin to the day dateMax: From is the later of dateMin and dateMax minus 7 days, To is dateMax.
ReportPeriod InitialReportRange(const DateTime& dateMin, const DateTime& dateMax);

// The days of a quick-selection item of a period type (PERIOD_DAYS "yyyy-mm-dd", PERIOD_WEEKS
// "YYYY-WW" as an ISO 8601 week, PERIOD_MONTHS "YYYY-MM", PERIOD_YEARS "YYYY"). Only the positions
// that name the year, the week, the month and the day are read. nullopt for PERIOD_CUSTOM, any other
// type and an empty item. Throws ReportPeriodError for an item that names no period, among them a
// week that its week-based year does not have: "(2023, 53, 1) is not a valid DateWeek triplet".
std::optional<ReportPeriod> QuickSelectionPeriod(int periodType, std::string_view item);

// The bounds handed to the working table: From at 00:00:00.000 and To at 23:59:59.999; the times of
// the two dates are replaced.
std::pair<DateTime, DateTime> ReportPeriodBounds(const DateTime& from, const DateTime& to);

} // namespace velomet

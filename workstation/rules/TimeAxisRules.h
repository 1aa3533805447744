#pragma once
// Labels of a time axis: wall-clock times without a zone, stepped by whole units a reader expects
// (1, 2, 3, 6 and 12 hours, a day, two days, a week, then whole weeks) and starting on a day
// boundary, so that no label overlaps the next.

#include "common/DateTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velomet {

inline constexpr std::int64_t MsecsPerHour = 3600000;

// The steps below a week, in hours; longer axes step by whole weeks.
inline constexpr std::array<int, 8> TimeLabelStepsHours = {1, 2, 3, 6, 12, 24, 48, 168};

// Where a time sits on a time axis: hours since 1970-01-01 00:00, counted on the calendar alone
// (no zone, no daylight saving), and back.
double TimeAxisHours(const DateTime& t);
DateTime TimeOfAxisHours(double hours);

// The step in hours between two labels: the shortest of the list (or a whole number of weeks), no
// shorter than `shortestHours`, that lays labels at least their extent apart on an axis of
// `axisLength` showing `spanHours`. A label's extent along the axis includes the room it wants
// beside it; `dayLabelExtent` is that of the labels of steps of a day or more (a date without its
// time may be shorter). The shortest allowed step when nothing is known of the axis.
int TimeLabelStepHours(double spanHours, double axisLength, double hourLabelExtent, double dayLabelExtent,
                       int shortestHours = 1);

// The label times from `first` to `last` (both included) every `stepHours`: a step shorter than a day
// counts from each midnight, a longer step from the first midnight at or after `first`.
std::vector<DateTime> TimeLabelTimes(const DateTime& first, const DateTime& last, int stepHours);

// How the labels of a time axis write their times, longest first.
enum class TimeLabelForm {
    DateAndHour, // "yyyy-mm-dd hh:00" at every label
    DateOrHour,  // "yyyy-mm-dd" at midnight, "hh:00" between: an hour's day is the date before it
    MonthDayOrHour, // "mm-dd" at midnight, "hh:00" between (the year is the title's)
    Date,        // "yyyy-mm-dd"
    MonthDay,    // "mm-dd"
    Hour,        // "hh:00", the hours of one day
    None,        // no label has room: the axis shows none
};

// The label of a time in a form (empty for None).
std::string TimeLabelText(TimeLabelForm form, const DateTime& t);

// The length of the longest label text of each form, along the text, in the units of the axis.
struct TimeLabelLengths {
    double DateAndHour = 0;
    double Date = 0;
    double MonthDay = 0;
    double Hour = 0;
};

struct TimeAxisLabelling {
    int StepHours = 1;
    TimeLabelForm Form = TimeLabelForm::None;
    friend bool operator==(const TimeAxisLabelling&, const TimeAxisLabelling&) = default;
};

// The labels of a time axis of `axisLength` showing `spanHours`, whose labels stand across it (turned
// a quarter): the step lays them `labelSpacing` apart (see TimeLabelStepHours); the form is the first
// of `forms` (longest first) whose texts fit in the `room` the axis has beside its line, or None when
// none fits. The spacing of turned labels does not depend on their form. Steps of whole days, which
// label midnights, write the date without the hour.
TimeAxisLabelling ChooseTimeLabels(double spanHours, double axisLength, double labelSpacing, double room,
                                   const std::vector<TimeLabelForm>& forms, const TimeLabelLengths& lengths,
                                   int shortestHours = 1);

} // namespace velomet

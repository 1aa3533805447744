/*
 * Maps wall-clock times to hours on a linear axis and back, picks the step between labels, lists
 * the label times and writes their texts. ChooseTimeLabels picks a step with TimeLabelStepHours
 * and the first form whose longest text fits the room. A view then passes that step to
 * TimeLabelTimes and that form to TimeLabelText for each time. All arithmetic works on the
 * milliseconds of DateTime::toMsecs, so no zone or daylight saving enters.
 */
#include "workstation/rules/TimeAxisRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velomet {

double TimeAxisHours(const DateTime& t) { return static_cast<double>(t.toMsecs()) / MsecsPerHour; }

DateTime TimeOfAxisHours(double hours)
{
    // Rounding to the nearest millisecond lets a time sent to hours and back return to the same
    // millisecond, despite floating-point error.
    return DateTime::fromMsecs(static_cast<std::int64_t>(std::llround(hours * MsecsPerHour)));
}

int TimeLabelStepHours(double spanHours, double axisLength, double hourLabelExtent, double dayLabelExtent,
                       int shortestHours)
{
    // A shortestHours of 0 or below becomes 1, so the step is never 0, which TimeLabelTimes would
    // answer with no labels.
    shortestHours = std::max(1, shortestHours);
    // The negated tests also send a NaN span or length to the shortest step.
    if (!(spanHours > 0) || !(axisLength > 0))
        return shortestHours;
    const auto fits = [&](int step) {
        const double extent = step >= 24 ? dayLabelExtent : hourLabelExtent;
        // The axis length per hour times the step is the gap between labels. With an axis of 600
        // over 48 hours and an extent of 40, a step of 3 gives 37.5 and fails, while 6 gives 75
        // and is chosen.
        return step * axisLength / spanHours >= extent;
    };
    for (int step : TimeLabelStepsHours)
        if (step >= shortestHours && fits(step))
            return step;
    constexpr int week = 168;
    // The fewest weeks whose gap reaches the day extent. With a span of 8760 hours, an axis of 500
    // and an extent of 30, the result is ceil(3.13) = 4 weeks, 672 hours.
    const int weeks = std::max(1, static_cast<int>(std::ceil(dayLabelExtent * spanHours / axisLength / week)));
    // The max keeps a shortestHours longer than the chosen number of weeks.
    return std::max(shortestHours, weeks * week);
}

std::vector<DateTime> TimeLabelTimes(const DateTime& first, const DateTime& last, int stepHours)
{
    std::vector<DateTime> times;
    if (stepHours < 1 || last < first)
        return times;
    const std::int64_t step = stepHours * MsecsPerHour;
    const std::int64_t from = first.toMsecs();
    const std::int64_t to = last.toMsecs();
    const std::int64_t midnight = first.dateOnly().toMsecs();
    // The first label: the first step from midnight at or after `first`, or for steps of a day or
    // more the first midnight at or after it.
    const std::int64_t unit = stepHours < 24 ? step : 24 * MsecsPerHour;
    // Rounds the offset from midnight up to a whole unit. The offset is never negative, so integer
    // division works as a ceiling. For example, a first time of 07:30 with a step of 6 gives
    // 12:00. A time exactly on a unit is kept.
    std::int64_t t = midnight + (from - midnight + unit - 1) / unit * unit;
    for (; t <= to; t += step)
        times.push_back(DateTime::fromMsecs(t));
    return times;
}

namespace {

std::string hourText(const DateTime& t)
{
    char text[16];
    // Pads the hour to two digits, so hour 7 becomes "07:00".
    std::snprintf(text, sizeof text, "%2.2d:00", t.hour);
    return text;
}

// Drops the first five characters of the date text, its year and dash.
std::string monthDayText(const DateTime& t) { return t.dateText().substr(5); }

// The longest text of a form; negative for None, which always fits.
double longestOf(TimeLabelForm form, const TimeLabelLengths& lengths)
{
    switch (form) {
    case TimeLabelForm::DateAndHour:
        return lengths.DateAndHour;
    case TimeLabelForm::DateOrHour:
        return std::max(lengths.Date, lengths.Hour);
    case TimeLabelForm::MonthDayOrHour:
        return std::max(lengths.MonthDay, lengths.Hour);
    case TimeLabelForm::Date:
        return lengths.Date;
    case TimeLabelForm::MonthDay:
        return lengths.MonthDay;
    case TimeLabelForm::Hour:
        return lengths.Hour;
    case TimeLabelForm::None:
        break;
    }
    // -1 lets None pass any room of 0 or more.
    return -1;
}

} // namespace

std::string TimeLabelText(TimeLabelForm form, const DateTime& t)
{
    // Seconds are ignored, so 00:00:30 still counts as midnight.
    const bool midnight = t.hour == 0 && t.minute == 0;
    switch (form) {
    case TimeLabelForm::DateAndHour:
        return t.dateText() + " " + hourText(t);
    case TimeLabelForm::DateOrHour:
        return midnight ? t.dateText() : hourText(t);
    case TimeLabelForm::MonthDayOrHour:
        return midnight ? monthDayText(t) : hourText(t);
    case TimeLabelForm::Date:
        return t.dateText();
    case TimeLabelForm::MonthDay:
        return monthDayText(t);
    case TimeLabelForm::Hour:
        return hourText(t);
    case TimeLabelForm::None:
        break;
    }
    return {};
}

TimeAxisLabelling ChooseTimeLabels(double spanHours, double axisLength, double labelSpacing, double room,
                                   const std::vector<TimeLabelForm>& forms, const TimeLabelLengths& lengths,
                                   int shortestHours)
{
    TimeAxisLabelling labelling;
    // Both the hour and the day extent are labelSpacing, because the gap between turned labels
    // does not depend on their text.
    labelling.StepHours = TimeLabelStepHours(spanHours, axisLength, labelSpacing, labelSpacing, shortestHours);
    const auto fits = std::find_if(forms.begin(), forms.end(),
                                   [&](TimeLabelForm form) { return longestOf(form, lengths) <= room; });
    // An empty forms list also gives None.
    labelling.Form = fits == forms.end() ? TimeLabelForm::None : *fits;
    // Steps of whole days label midnights: their dates tell all.
    if (labelling.Form == TimeLabelForm::DateAndHour && labelling.StepHours % 24 == 0)
        labelling.Form = TimeLabelForm::DateOrHour;
    return labelling;
}

} // namespace velomet

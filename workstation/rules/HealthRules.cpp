/*
 * Computes what the Health tab's grid and captions show from hourly samples. GridRowOf turns each
 * sample into a HealthGridRow, rounding the LDR reading to a whole number and the battery voltage
 * to integer hundredths. CellText and CellColour then index kHealthColumns by column and call that
 * column's text function or colour rule. The colour rules therefore compare the same integers the
 * cells show. Month items of the list are parsed here into year and month for the chart title.
 */
#include "workstation/rules/HealthRules.h"

#include "workstation/rules/Palette.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace velomet {

namespace health {

namespace {

// NaN gives 0, and values beyond the int range saturate before lround, whose result for an
// out-of-range value would be unspecified.
int roundClamped(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (value <= lo)
        return std::numeric_limits<int>::min();
    if (value >= hi)
        return std::numeric_limits<int>::max();
    return static_cast<int>(std::lround(value));
}

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Its only caller checks allDigits and a length of four or two first, so the value cannot
// overflow.
int digitsValue(std::string_view text)
{
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace

int WholeNumber(float value) { return roundClamped(value); }

// A float times 100 is exact in a double, so the rounding sees the stored value itself.
int VoltageHundredths(float volts) { return roundClamped(static_cast<double>(volts) * 100.0); }

std::string FormatHundredths(int hundredths, std::string_view decimalSeparator)
{
    // Widened to 64 bits so negating INT_MIN cannot overflow. The sign is written apart from the
    // magnitude, so -5 gives whole "-0" and fraction "05", that is -0.05.
    const std::int64_t v = hundredths;
    const std::int64_t magnitude = v < 0 ? -v : v;
    char whole[32];
    char fraction[8];
    std::snprintf(whole, sizeof whole, "%s%lld", v < 0 ? "-" : "", static_cast<long long>(magnitude / 100));
    std::snprintf(fraction, sizeof fraction, "%02lld", static_cast<long long>(magnitude % 100));
    std::string text = whole;
    text += decimalSeparator;
    text += fraction;
    return text;
}

int BrightnessLevel(int ldr)
{
    if (ldr <= 332)
        return 4;
    if (ldr <= 1658)
        return 3;
    if (ldr <= 2756)
        return 2;
    return 1;
}

std::optional<Colour> BatteryColour(int ldr, int voltageHundredths)
{
    const int v = voltageHundredths;
    // The dark rules need v strictly below or strictly above 1250, and the general rules strictly
    // above or below 1200. In the dark, exactly 1250 falls through to kBatteryAbove12, while 1200
    // is kBatteryLowInDark. At LDR 90 or more, exactly 1200 gets no colour.
    if (ldr < 90 && v < 1250)
        return palette::kBatteryLowInDark;
    if (ldr < 90 && v > 1250)
        return palette::kBatteryHighInDark;
    if (v > 1200)
        return palette::kBatteryAbove12;
    if (v < 1200)
        return palette::kBatteryBelow12;
    return std::nullopt;
}

std::optional<Colour> HourGapColour(int day, int hour, int previousDay, int previousHour)
{
    // Day 3 hour 5 after day 3 hour 3 is flagged. Day 4 hour 2 after day 3 hour 23 is not, because
    // across days either end matching clears the flag.
    if (day == previousDay) {
        if (hour != previousHour + 1)
            return palette::kHourGap;
        return std::nullopt;
    }
    if (hour != 0 && previousHour != 23)
        return palette::kHourGap;
    return std::nullopt;
}

HealthGridRow GridRowOf(const HealthRow& sample)
{
    HealthGridRow row;
    row.Day = sample.HEALTH_DAY;
    row.Hour = sample.HEALTH_HOUR;
    row.VoltageHundredths = VoltageHundredths(sample.ADC_VBATT);
    row.Ldr = WholeNumber(sample.ADC_LDR);
    row.DisplayCount = sample.DISPLAY_COUNT;
    return row;
}

std::string CellText(const HealthGridRow& row, int column, std::string_view decimalSeparator)
{
    if (column < 0 || column >= ColumnCount)
        return {};
    return kHealthColumns[static_cast<std::size_t>(column)].Text(row, decimalSeparator);
}

std::optional<Colour> CellColour(std::span<const HealthGridRow> rows, std::size_t row, int column)
{
    if (row >= rows.size() || column < 0 || column >= ColumnCount)
        return std::nullopt;
    const auto rule = kHealthColumns[static_cast<std::size_t>(column)].CellColour;
    // Day, LDR and display count have a null rule and stay uncoloured; the row check above is what
    // lets the rules index rows[row] and rows[row - 1] without checking.
    return rule ? rule(rows, row) : std::nullopt;
}

HealthMonth ParseHealthMonth(std::string_view item)
{
    // substr clamps to the item's length, so a short item yields short pieces that fail the size
    // checks. Character 5 and anything past 7 are not looked at: "2024x03" and "2024-03-15" both
    // give 2024, 3.
    const std::string_view year = item.substr(0, 4);
    const std::string_view month = item.size() > 5 ? item.substr(5, 2) : std::string_view{};
    if (!allDigits(year) || year.size() != 4 || !allDigits(month) || month.size() != 2)
        throw std::invalid_argument("'" + std::string(item) + "' is not a valid month (yyyy-mm)");
    return {digitsValue(year), digitsValue(month)};
}

std::string HealthChartTitle(const HealthMonth& month)
{
    char buf[32];
    // Precision on %d pads with zeros, so year 7 month 3 gives 0007-03.
    std::snprintf(buf, sizeof buf, "%4.4d-%2.2d", month.Year, month.Month);
    return buf;
}

std::string HealthDataCaption(std::string_view deviceName, std::string_view monthItem)
{
    std::string caption(deviceName);
    caption += " - ";
    caption += monthItem;
    return caption;
}

} // namespace health

} // namespace velomet

#pragma once
// What the Health tab shows for one month of hourly samples: the grid's cell texts and colours, the
// brightness level of a light-sensor reading, the chart title and the data caption. The colour rules
// read the numbers as the grid shows them: whole numbers, and the battery voltage rounded to two
// decimals and held in integer hundredths, so that 12.00 and 12.50 compare exactly.

#include "workstation/rules/Colour.h"
#include "workstation/store/RadarData.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velomet {

namespace health {

// A reading held in a float as a whole number: rounded to the nearest, clamped to the int range; not
// a number reads as 0.
int WholeNumber(float value);

// A voltage rounded to two decimals (half away from zero), in hundredths of a volt; not a number
// reads as 0.
int VoltageHundredths(float volts);

// Hundredths of a volt written with exactly two decimals and the given decimal separator ("12.50").
std::string FormatHundredths(int hundredths, std::string_view decimalSeparator = ".");

// Brightness level of the display for a light-sensor reading: 4 up to 332, 3 up to 1658, 2 up to
// 2756, 1 above.
int BrightnessLevel(int ldr);

// Colour of a battery-voltage cell from the row's LDR reading and shown voltage; none when the grid's
// default stays.
std::optional<Colour> BatteryColour(int ldr, int voltageHundredths);

// Colour of an hour cell from its day and hour and those of the row above. Within one day any hour
// other than the next is flagged; across days only a row that neither follows hour 23 nor starts at
// hour 0 is flagged, so a gap at the turn of a day goes unflagged.
std::optional<Colour> HourGapColour(int day, int hour, int previousDay, int previousHour);

// One grid row: the numbers its cells show.
struct HealthGridRow {
    int Day = 0;
    int Hour = 0;
    int VoltageHundredths = 0;
    int Ldr = 0;
    int DisplayCount = 0;
};

HealthGridRow GridRowOf(const HealthRow& sample);

// One grid column: the sample field it shows, its header once a month is loaded (the text of a key of
// the window's translation table, or for a column without a key a fixed text in every language), the
// text of its cells and, for a coloured column, the colour of the cell at data row `row`.
struct HealthColumn {
    std::string_view Field;
    std::string_view HeaderKey;
    std::string_view Header;
    std::string (*Text)(const HealthGridRow& row, std::string_view decimalSeparator);
    std::optional<Colour> (*CellColour)(std::span<const HealthGridRow> rows, std::size_t row);
};

// The grid's columns, left to right. The hour column is coloured from the second sample on by the
// hour-gap rule, the voltage column by the battery rule.
inline constexpr std::array<HealthColumn, 5> kHealthColumns = {{
    {"HEALTH_DAY", "SID_DAY", "", [](const HealthGridRow& r, std::string_view) { return std::to_string(r.Day); },
     nullptr},
    {"HEALTH_HOUR", "SID_HOUR", "", [](const HealthGridRow& r, std::string_view) { return std::to_string(r.Hour); },
     [](std::span<const HealthGridRow> rows, std::size_t row) -> std::optional<Colour> {
         if (row == 0)
             return std::nullopt;
         return HourGapColour(rows[row].Day, rows[row].Hour, rows[row - 1].Day, rows[row - 1].Hour);
     }},
    {"ADC_VBATT", "SID_VOLTAGE", "",
     [](const HealthGridRow& r, std::string_view separator) {
         return FormatHundredths(r.VoltageHundredths, separator);
     },
     [](std::span<const HealthGridRow> rows, std::size_t row) {
         return BatteryColour(rows[row].Ldr, rows[row].VoltageHundredths);
     }},
    {"ADC_LDR", "", "LDR", [](const HealthGridRow& r, std::string_view) { return std::to_string(r.Ldr); }, nullptr},
    {"DISPLAY_COUNT", "", "DCount",
     [](const HealthGridRow& r, std::string_view) { return std::to_string(r.DisplayCount); }, nullptr},
}};

// The position of the column of a sample field; fails to compile for a field the grid does not show.
consteval int HealthColumnOf(std::string_view field)
{
    for (std::size_t c = 0; c < kHealthColumns.size(); ++c)
        if (kHealthColumns[c].Field == field)
            return static_cast<int>(c);
    throw "the health grid shows no such field";
}

inline constexpr int ColDay = HealthColumnOf("HEALTH_DAY");
inline constexpr int ColHour = HealthColumnOf("HEALTH_HOUR");
inline constexpr int ColVoltage = HealthColumnOf("ADC_VBATT");
inline constexpr int ColLdr = HealthColumnOf("ADC_LDR");
inline constexpr int ColDisplayCount = HealthColumnOf("DISPLAY_COUNT");
inline constexpr int ColumnCount = static_cast<int>(kHealthColumns.size());

// Text of one cell of a data row; empty for a column the grid does not have.
std::string CellText(const HealthGridRow& row, int column, std::string_view decimalSeparator = ".");

// Colour of the cell at data row `row` (0 = the first sample) and `column`, by the column's rule; none
// past the last row or in a column without a rule.
std::optional<Colour> CellColour(std::span<const HealthGridRow> rows, std::size_t row, int column);

// A month item "yyyy-mm" of the month list.
struct HealthMonth {
    int Year = 0;
    int Month = 0;
};
// Year from the item's characters 1-4, month from 6-7; std::invalid_argument when either is not all
// digits.
HealthMonth ParseHealthMonth(std::string_view item);

// Chart title of a loaded month: "yyyy-mm".
std::string HealthChartTitle(const HealthMonth& month);

// Caption of the health data: sign name, " - ", the month item.
std::string HealthDataCaption(std::string_view deviceName, std::string_view monthItem);

} // namespace health

} // namespace velomet

#pragma once
// What the Health tab shows for one month of hourly samples: the grid's cell texts and colours, the
// brightness level of a light-sensor reading, the chart title and the data caption. The colour rules
// read the numbers as the grid shows them: whole numbers, and the battery voltage rounded to two
// decimals and held in integer hundredths, so that 12.00 and 12.50 compare exactly.

#include "workstation/rules/Colour.h"
#include "workstation/store/RadarData.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace health {

// Grid columns.
inline constexpr int ColDay = 0;
inline constexpr int ColHour = 1;
inline constexpr int ColVoltage = 2;
inline constexpr int ColLdr = 3;
inline constexpr int ColDisplayCount = 4;
inline constexpr int ColumnCount = 5;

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

// Text of one cell of a data row.
std::string CellText(const HealthGridRow& row, int column, std::string_view decimalSeparator = ".");

// Colour of the cell at data row `row` (0 = the first sample) and `column`: the hour-gap rule in the
// hour column from the second sample on, the battery rule in the voltage column; no other cell is
// coloured.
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

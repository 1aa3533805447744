/*
 * Checks the pure health rules that the Health tab builds on: a brightness level from an LDR
 * reading, rounding of stored float readings, voltages shown in hundredths, battery and hour-gap
 * cell colours, the text colour for each cell colour, grid cell texts and colours, and month
 * parsing with its titles. Each test is a table of inputs and expected outputs, checked in a loop
 * with a streamed message that names the failing input. PrintTo makes failure messages show
 * colours, including those held in std::optional, as RGB triples.
 */
#include "workstation/rules/HealthRules.h"
#include "workstation/rules/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velomet;

namespace velomet {
// gtest uses this overload whenever it prints a Colour, so a mismatch reads as RGB(r,g,b) rather
// than raw bytes.
inline void PrintTo(const Colour& c, std::ostream* os) { *os << "RGB(" << c.Red << "," << c.Green << "," << c.Blue << ")"; }
} // namespace velomet

namespace {

using Rgb = Colour;

// Level 4 covers everything up to 332, negative readings included. Level 3 runs from 333 to 1658,
// level 2 from 1659 to 2756, and level 1 from 2757 up. Each boundary is tested on both sides.
TEST(HealthRules, BrightnessLevelAtEachBoundary)
{
    const struct {
        int ldr;
        int level;
    } cases[] = {
        {-5, 4}, {0, 4}, {332, 4}, {333, 3}, {1658, 3}, {1659, 2}, {2756, 2}, {2757, 1}, {4095, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(health::BrightnessLevel(c.ldr), c.level) << "LDR " << c.ldr;
}

// Halves round away from zero (332.5 to 333, -0.5 to -1). Values beyond the int range saturate to
// its limits, and NaN gives 0.
TEST(HealthRules, WholeNumberRoundsTheStoredReading)
{
    const struct {
        float value;
        int whole;
    } cases[] = {
        {332.0f, 332}, {332.4f, 332}, {332.5f, 333}, {-0.5f, -1}, {1e20f, std::numeric_limits<int>::max()},
        {-1e20f, std::numeric_limits<int>::min()}, {std::nanf(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(health::WholeNumber(c.value), c.whole) << c.value;
}

// Each case is checked twice: once as the integer in hundredths and once as the text built from
// that integer. The shown text therefore always comes from the same rounded number the colours
// use.
TEST(HealthRules, ShownVoltageIsRoundedToHundredths)
{
    const struct {
        float volts;
        int hundredths;
        const char* text;
    } cases[] = {
        {12.496f, 1250, "12.50"}, {12.494f, 1249, "12.49"}, {12.5f, 1250, "12.50"}, {12.0f, 1200, "12.00"},
        {11.995f, 1199, "11.99"}, // the float lies just below 11.995
        {0.125f, 13, "0.13"},     // exact halves round away from zero
        {0.0f, 0, "0.00"},        {7.05f, 705, "7.05"},  {-0.05f, -5, "-0.05"}, {-1.25f, -125, "-1.25"},
        {std::nanf(""), 0, "0.00"},
    };
    for (const auto& c : cases) {
        const int h = health::VoltageHundredths(c.volts);
        EXPECT_EQ(h, c.hundredths) << c.volts;
        EXPECT_EQ(health::FormatHundredths(h), c.text) << c.volts;
    }
    // The second argument replaces the decimal point, as a French locale needs.
    EXPECT_EQ(health::FormatHundredths(1250, ","), "12,50");
}

// Below LDR 90 the sign is dark and 12.5 V decides first: below it is tomato, above it is green.
// Exactly 12.50 drops to the light rule. In the light, above 12.00 is light green, below it is
// yellow, and exactly 12.00 has no colour.
TEST(HealthRules, BatteryColourAtEachBoundary)
{
    const std::optional<Rgb> none;
    const struct {
        int ldr;
        float volts;
        std::optional<Rgb> colour;
    } cases[] = {
        // Dark: the voltage against 12.5 V first.
        {89, 12.49f, palette::kTomato},
        {89, 12.50f, palette::kLightGreen}, // neither below nor above 12.5: falls through to the 12.0 lines
        {89, 12.51f, palette::kGreen},
        {0, 0.0f, palette::kTomato},
        {89, 12.496f, palette::kLightGreen}, // shown as 12.50, coloured as 12.50
        {89, 12.494f, palette::kTomato},
        // Light: the voltage against 12.0 V only.
        {90, 12.01f, palette::kLightGreen},
        {90, 11.99f, palette::kYellow},
        {90, 12.00f, none},
        {90, 11.996f, none}, // shown as 12.00
        {90, 12.49f, palette::kLightGreen},
        {90, 12.51f, palette::kLightGreen},
        {3000, 14.2f, palette::kLightGreen},
        {3000, 3.0f, palette::kYellow},
    };
    // The voltage goes in as hundredths, so 12.496 V is coloured as the 12.50 it is shown as.
    for (const auto& c : cases)
        EXPECT_EQ(health::BatteryColour(c.ldr, health::VoltageHundredths(c.volts)), c.colour)
            << "LDR " << c.ldr << ", " << c.volts << " V";
}

// Within a day, any hour other than the previous hour plus one is yellow, including a repeat or a
// step back. After the previous day's hour 22 or 23, a later day's hour 0 or 1 is not flagged.
TEST(HealthRules, HourGapColourAcrossHoursAndDays)
{
    const std::optional<Rgb> none;
    const auto yellow = std::optional<Rgb>(palette::kYellow);
    const struct {
        int previousDay, previousHour, day, hour;
        std::optional<Rgb> colour;
    } cases[] = {
        {3, 5, 3, 6, none},
        {3, 5, 3, 7, yellow},
        {3, 5, 3, 5, yellow}, // a second sample within minute 0 of the same hour
        {3, 6, 3, 5, yellow},
        {3, 22, 3, 23, none},
        {3, 23, 4, 0, none},
        {3, 22, 4, 0, none}, // the missing 23:00 is not flagged
        {3, 23, 4, 1, none}, // nor the missing 00:00
        {3, 22, 4, 1, yellow},
        {3, 23, 5, 3, none}, // a whole day missing after 23:00
        {3, 10, 5, 0, none},
        {30, 4, 1, 5, yellow},
    };
    // The call takes the current day and hour first, then the previous ones, which is the reverse
    // of the table's field order.
    for (const auto& c : cases)
        EXPECT_EQ(health::HourGapColour(c.day, c.hour, c.previousDay, c.previousHour), c.colour)
            << "day " << c.previousDay << " hour " << c.previousHour << " then day " << c.day << " hour " << c.hour;
}

// The two grey cases pin the switch between white and black text to a one-step change in red.
TEST(HealthRules, CellTextStandsOutFromEveryCellColour)
{
    const struct {
        Rgb cell;
        Rgb text;
    } cases[] = {
        {palette::kGreen, palette::kWhite},      {palette::kTomato, palette::kBlack},
        {palette::kLightGreen, palette::kBlack}, {palette::kYellow, palette::kBlack},
        {{127, 128, 128}, palette::kWhite},      {{128, 128, 128}, palette::kBlack}, // the luma boundary
        {palette::kBlack, palette::kWhite},      {palette::kWhite, palette::kBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cell));
        EXPECT_EQ(palette::TextColourOn(c.cell), c.text);
    }
}

// Fills both HEALTH_DATE and the separate HEALTH_DAY and HEALTH_HOUR fields so they agree. Every
// sample falls on minute 0 of a September 2024 hour.
HealthRow sample(int day, int hour, float volts, float ldr, int count = 0)
{
    HealthRow r;
    r.HEALTH_DATE = DateTime{2024, 9, day, hour, 0, 0, 0};
    r.HEALTH_DAY = day;
    r.HEALTH_HOUR = hour;
    r.ADC_VBATT = volts;
    r.ADC_LDR = ldr;
    r.DISPLAY_COUNT = count;
    return r;
}

// Row 2 (hour 12 after hour 10) gets a yellow hour. Its LDR of 88.6 is shown as 89, which is dark,
// so 12.00 V there is below 12.5 and tomato. Row 1 at LDR 2000 is light, and 11.2 V is yellow.
TEST(HealthRules, CellsOfAGridShowAndColourTheRoundedNumbers)
{
    const std::vector<health::HealthGridRow> rows = {
        health::GridRowOf(sample(3, 9, 12.496f, 89.4f, 17)), // first row: hour never coloured
        health::GridRowOf(sample(3, 10, 11.2f, 2000.0f)),
        health::GridRowOf(sample(3, 12, 12.0f, 88.6f)), // LDR shown as 89
    };
    EXPECT_EQ(health::CellText(rows[0], health::ColDay), "3");
    EXPECT_EQ(health::CellText(rows[0], health::ColHour), "9");
    EXPECT_EQ(health::CellText(rows[0], health::ColVoltage), "12.50");
    EXPECT_EQ(health::CellText(rows[0], health::ColVoltage, ","), "12,50");
    EXPECT_EQ(health::CellText(rows[0], health::ColLdr), "89");
    EXPECT_EQ(health::CellText(rows[0], health::ColDisplayCount), "17");
    EXPECT_EQ(health::CellText(rows[0], 5), "");

    const std::optional<Rgb> none;
    const struct {
        std::size_t row;
        int column;
        std::optional<Rgb> colour;
    } cases[] = {
        {0, health::ColHour, none},
        {0, health::ColVoltage, palette::kLightGreen},
        {1, health::ColHour, none},
        {1, health::ColVoltage, palette::kYellow},
        {2, health::ColHour, palette::kYellow},
        {2, health::ColVoltage, palette::kTomato},
        {2, health::ColDay, none},
        {2, health::ColLdr, none},
        {2, health::ColDisplayCount, none},
        {3, health::ColVoltage, none}, // past the last row
    };
    // CellColour takes the whole row list because the hour colour compares each row with the one
    // before it. An index past the end gives no colour.
    for (const auto& c : cases)
        EXPECT_EQ(health::CellColour(rows, c.row, c.column), c.colour) << "row " << c.row << " column " << c.column;

    // The first row's hour is never coloured, whatever it is.
    const std::vector<health::HealthGridRow> single = {health::GridRowOf(sample(1, 17, 13.0f, 500.0f))};
    EXPECT_EQ(health::CellColour(single, 0, health::ColHour), none);
}

// The year is zero-padded to four digits in the title. The caption joins the serial and the month
// text with " - ".
TEST(HealthRules, MonthItemsTitlesAndCaption)
{
    const health::HealthMonth m = health::ParseHealthMonth("2024-09");
    EXPECT_EQ(m.Year, 2024);
    EXPECT_EQ(m.Month, 9);
    EXPECT_EQ(health::HealthChartTitle(m), "2024-09");
    EXPECT_EQ(health::HealthChartTitle({987, 3}), "0987-03");
    EXPECT_EQ(health::HealthDataCaption("KES123456", "2024-09"), "KES123456 - 2024-09");

    // A leading space, a minus sign in place of a digit, a one-digit month and non-digits are all
    // rejected with std::invalid_argument.
    for (const char* bad : {"", "2024", "2024-", "2024-9", "202a-09", "2024-0x", " 2024-09", "-202-09"})
        EXPECT_THROW(health::ParseHealthMonth(bad), std::invalid_argument) << '"' << bad << '"';
    // Only characters 1-4 and 6-7 are read.
    const health::HealthMonth extra = health::ParseHealthMonth("2023/12 trailing");
    EXPECT_EQ(extra.Year, 2023);
    EXPECT_EQ(extra.Month, 12);
}

} // namespace

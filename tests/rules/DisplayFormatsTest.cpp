/*
 * Checks the display text helpers: coordinates printed with at least two integer digits, six
 * decimals and a chosen separator, timestamps cut to seconds or minutes, English and French labels
 * of the device columns, and the column table behind the sign grid.
 */
#include "workstation/rules/DisplayFormats.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

using namespace velomet;

TEST(DisplayFormats, CoordinatesShowTwoIntegerDigitsAndSixDecimals)
{
    // Worked cases: -7.25 is padded after its sign to -07.250000; a value that rounds to zero at
    // six decimals prints with no minus sign; -123.5 shows two digits are a minimum, not a cap; an
    // empty optional gives empty text.
    const std::pair<std::optional<float>, const char*> cases[] = {
        {12.5f, "12.500000"},   {-7.25f, "-07.250000"},     {0.0f, "00.000000"},
        {-0.0000001f, "00.000000"}, {-123.5f, "-123.500000"}, {std::nullopt, ""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatCoordinate(value), text);
    // The interface language's separator, whatever the process's locale writes.
    EXPECT_EQ(FormatCoordinate(-7.25f, ","), "-07,250000");
    EXPECT_EQ(FormatCoordinate(45.5f, ","), "45,500000");
    // DeviceFieldText finds the column by name and formats coordinate columns like
    // FormatCoordinate, with the same optional separator and a point by default.
    DeviceRow sign;
    sign.LATITUDE = 45.5f;
    sign.LONGITUDE = -3.25f;
    EXPECT_EQ(DeviceFieldText(sign, "LATITUDE", ","), "45,500000");
    EXPECT_EQ(DeviceFieldText(sign, "LONGITUDE", ","), "-03,250000");
    EXPECT_EQ(DeviceFieldText(sign, "LONGITUDE"), "-03.250000");
    // The captured time keeps seconds and drops the 999 milliseconds without rounding up; the
    // health date stops at minutes.
    EXPECT_EQ(FormatCapturedTime(DateTime{2024, 3, 5, 7, 8, 9, 999}), "2024-03-05 07:08:09");
    EXPECT_EQ(FormatHealthDate(DateTime{2024, 3, 5, 7, 8, 9}), "2024-03-05 07:08");
}

TEST(DisplayFormats, DeviceFieldsHaveEnglishAndFrenchLabels)
{
    // Language 1 selects the English label and 2 the French one.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"DEV_NAME", 1, "Device name"},         {"DEV_NAME", 2, "Nom de l'appareil"},
        {"SERIAL_NUMBER", 2, "N° série"},       {"LATITUDE", 2, "Latitude"},
        {"UPDATED_DATE", 1, "Last update"},     {"UPDATED_DATE", 2, "Dernière mise à jour"},
        {"RADARLOCATION", 2, "Emplacement"},
        {"ID", 2, "ID"}, // hidden fields keep their column name
        {"DEV_PARAMETERS", 1, "DEV_PARAMETERS"}, // not read: its name, and no text
    };
    for (const auto& [column, language, label] : cases)
        EXPECT_EQ(DeviceFieldLabel(column, language), label) << column << " " << language;
    // A column with no display text gives an empty string even for a default row.
    EXPECT_EQ(DeviceFieldText(DeviceRow{}, "DEV_PARAMETERS"), "");
}

TEST(DisplayFormats, TheSignGridShowsNameIdentifierLocationAndLastUpdate)
{
    std::vector<std::string_view> grid;
    // Grid entries point into the column records; each needs a positive width and both labels.
    for (const DeviceColumn* column : kDeviceGridColumns) {
        grid.push_back(column->field);
        EXPECT_GT(column->width, 0) << column->field;
        EXPECT_FALSE(column->english.empty()) << column->field;
        EXPECT_FALSE(column->french.empty()) << column->field;
    }
    // The vector comparison is element by element, so the grid's column order is checked too.
    EXPECT_EQ(grid, (std::vector<std::string_view>{"DEV_NAME", "DEV_IDENT", "RADARLOCATION", "UPDATED_DATE"}));
    // Each DEVICES column has one record, found by its name.
    for (const DeviceColumn& column : kDeviceColumns)
        EXPECT_EQ(FindDeviceColumn(column.field), &column) << column.field;
}

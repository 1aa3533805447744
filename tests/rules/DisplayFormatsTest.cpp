#include "workstation/rules/DisplayFormats.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <utility>

TEST(DisplayFormats, CoordinatesShowTwoIntegerDigitsAndSixDecimals)
{
    const std::pair<std::optional<float>, const char*> cases[] = {
        {12.5f, "12.500000"},   {-7.25f, "-07.250000"},     {0.0f, "00.000000"},
        {-0.0000001f, "00.000000"}, {-123.5f, "-123.500000"}, {std::nullopt, ""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatCoordinate(value), text);
    EXPECT_EQ(FormatCapturedTime(DateTime{2024, 3, 5, 7, 8, 9, 999}), "2024-03-05 07:08:09");
    EXPECT_EQ(FormatHealthDate(DateTime{2024, 3, 5, 7, 8, 9}), "2024-03-05 07:08");
}

TEST(DisplayFormats, DeviceFieldsHaveEnglishAndFrenchLabels)
{
    const std::tuple<const char*, int, const char*> cases[] = {
        {"DEV_NAME", 1, "Device name"},         {"DEV_NAME", 2, "Nom de l'appareil"},
        {"SERIAL_NUMBER", 2, "N° série"},       {"LATITUDE", 2, "Latitude"},
        {"UPDATED_DATE", 1, "Last update"},     {"UPDATED_DATE", 2, "Dernière mise à jour"},
        {"ID", 2, "ID"}, // hidden fields keep their column name
    };
    for (const auto& [column, language, label] : cases)
        EXPECT_EQ(DeviceFieldLabel(column, language), label) << column << " " << language;
    EXPECT_EQ(kDeviceFieldLabels.text("queryDevicesRADARLOCATION", translation::French), "Emplacement");
    int visible = 0;
    for (const DeviceField& f : kDeviceFields)
        visible += f.visible;
    EXPECT_EQ(visible, 3); // name, identifier, last update
}

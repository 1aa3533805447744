#pragma once
// How the workstation shows stored values: coordinates, dates and times, and the sign list's fields
// (their labels, texts and which of them the sign grid shows).

#include "common/DateTime.h"
#include "common/Translation.h"
#include "workstation/rules/MapRules.h"
#include "workstation/store/RadarData.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velomet {

// Display formats.
// "00.000000" with the given decimal separator; "" for NULL.
std::string FormatCoordinate(std::optional<float> degrees, std::string_view decimalSeparator = ".");
std::string FormatDeviceDate(const std::optional<DateTime>& value);  // "yyyy-mm-dd hh:nn:ss"; "" for NULL
std::string FormatCapturedTime(const DateTime& value);               // "yyyy-mm-dd hh:nn:ss"
std::string FormatHealthDate(const DateTime& value);                 // "yyyy-mm-dd hh:nn"

// One field of the sign list: its DEVICES column, its label in each language (no English label: the
// column name shows; no French label: the English one), the text of its value as the sign list and
// the selected-sign panel show it, and whether the sign grid shows it, at what stored width.
struct DeviceColumn {
    std::string_view field;
    std::string_view english;
    std::string_view french;
    std::string (*text)(const DeviceRow& row, std::string_view decimalSeparator);
    bool shown;
    int width; // pixels; 0 for a field the grid does not show
};

// The sign list's fields in DEVICES column order. DEV_PARAMETERS is not read.
inline constexpr std::array<DeviceColumn, 11> kDeviceColumns = {{
    {"ID", "", "", [](const DeviceRow& r, std::string_view) { return std::to_string(r.ID); }, false, 0},
    {"DEV_NAME", "Device name", "Nom de l'appareil", [](const DeviceRow& r, std::string_view) { return r.DEV_NAME; }, true, 110},
    {"DEV_TYPE", "", "", [](const DeviceRow& r, std::string_view) { return std::to_string(r.DEV_TYPE); }, false, 0},
    {"DEV_IDENT", "Identifier", "Identifiant", [](const DeviceRow& r, std::string_view) { return r.DEV_IDENT; }, true, 79},
    {"SERIAL_NUMBER", "Serial N°", "N° série", [](const DeviceRow& r, std::string_view) { return r.SERIAL_NUMBER; }, false, 0},
    {"LATITUDE", "Latitude", "Latitude", [](const DeviceRow& r, std::string_view sep) { return FormatCoordinate(r.LATITUDE, sep); }, false, 0},
    {"LONGITUDE", "Longitude", "Longitude", [](const DeviceRow& r, std::string_view sep) { return FormatCoordinate(r.LONGITUDE, sep); }, false,
     0},
    {"RADARLOCATION", "Location", "Emplacement", [](const DeviceRow& r, std::string_view) { return maprules::PlainAddress(r.RADARLOCATION); },
     true, 193},
    {"MANUAL_POSITION", "", "", [](const DeviceRow& r, std::string_view) { return std::to_string(r.MANUAL_POSITION); }, false, 0},
    {"IS_INACTIVE", "", "", [](const DeviceRow& r, std::string_view) { return std::to_string(r.IS_INACTIVE); }, false, 0},
    {"UPDATED_DATE", "Last update", "Dernière mise à jour",
     [](const DeviceRow& r, std::string_view) { return FormatDeviceDate(r.UPDATED_DATE); }, true, 123},
}};

// The sign grid's fields, left to right: the shown ones in table order.
inline constexpr auto kDeviceGridColumns = [] {
    std::array<const DeviceColumn*, std::ranges::count_if(kDeviceColumns, &DeviceColumn::shown)> grid{};
    std::size_t n = 0;
    for (const DeviceColumn& column : kDeviceColumns)
        if (column.shown)
            grid[n++] = &column;
    return grid;
}();

// The record of a DEVICES column; nullptr for a column the sign list does not hold.
const DeviceColumn* FindDeviceColumn(std::string_view field);

// Display label of a field for language 1 (English) or 2 (French).
std::string DeviceColumnLabel(const DeviceColumn& column, int language);
// The same by column name; a column the sign list does not hold shows its name.
std::string DeviceFieldLabel(std::string_view column, int language);

// Text of one column of a sign row; empty for a column the sign list does not hold.
std::string DeviceFieldText(const DeviceRow& row, std::string_view column, std::string_view decimalSeparator = ".");

} // namespace velomet

#pragma once
// How the workstation shows stored values: coordinates, dates and times, the sign list's fields, which of
// them a grid shows, and their labels.

#include "common/DateTime.h"
#include "common/Translation.h"
#include "workstation/store/RadarData.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The sign list's fields in column order, with the field name and whether a grid shows it by default.
struct DeviceField {
    const char* column;
    const char* field;
    bool visible;
};
extern const std::array<DeviceField, 12> kDeviceFields;

// Display labels of the device fields, keyed by field name ("queryDevices" + column).
extern const translation::Table kDeviceFieldLabels;

// Display label of a device column for language 1 (English) or 2 (French); a field without a label
// shows its column name.
std::string DeviceFieldLabel(std::string_view column, int language);

// Display formats.
std::string FormatCoordinate(std::optional<float> degrees);         // "00.000000"; "" for NULL
std::string FormatDeviceDate(const std::optional<DateTime>& value);  // "yyyy-mm-dd hh:nn:ss"; "" for NULL
std::string FormatCapturedTime(const DateTime& value);               // "yyyy-mm-dd hh:nn:ss"
std::string FormatHealthDate(const DateTime& value);                 // "yyyy-mm-dd hh:nn"
// Text of one column of a sign row as the list and the selected-sign panel show it.
std::string DeviceFieldText(const DeviceRow& row, std::string_view column);

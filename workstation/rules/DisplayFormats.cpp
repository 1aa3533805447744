#include "workstation/rules/DisplayFormats.h"
#include "workstation/rules/MapRules.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr translation::Entry DeviceFieldLabelEntries[] = {
    {"queryDevicesDEV_NAME", "Device name", "Nom de l'appareil"},
    {"queryDevicesDEV_IDENT", "Identifier", "Identifiant"},
    {"queryDevicesSERIAL_NUMBER", "Serial N°", "N° série"},
    {"queryDevicesLATITUDE", "Latitude", "Latitude"},
    {"queryDevicesLONGITUDE", "Longitude", "Longitude"},
    {"queryDevicesRADARLOCATION", "Location", "Emplacement"},
    {"queryDevicesUPDATED_DATE", "Last update", "Dernière mise à jour"},
};

std::string twoDigitTime(const DateTime& t, bool seconds)
{
    char buf[48];
    if (seconds)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return buf;
}

} // namespace

const std::array<DeviceField, 12> kDeviceFields = {{
    {"ID", "queryDevicesID", false},
    {"DEV_NAME", "queryDevicesDEV_NAME", true},
    {"DEV_TYPE", "queryDevicesDEV_TYPE", false},
    {"DEV_IDENT", "queryDevicesDEV_IDENT", true},
    {"SERIAL_NUMBER", "queryDevicesSERIAL_NUMBER", false},
    {"LATITUDE", "queryDevicesLATITUDE", false},
    {"LONGITUDE", "queryDevicesLONGITUDE", false},
    {"RADARLOCATION", "queryDevicesRADARLOCATION", false},
    {"MANUAL_POSITION", "queryDevicesMANUAL_POSITION", false},
    {"DEV_PARAMETERS", "queryDevicesDEV_PARAMETERS", false},
    {"IS_INACTIVE", "queryDevicesIS_INACTIVE", false},
    {"UPDATED_DATE", "queryDevicesUPDATED_DATE", true},
}};

const translation::Table kDeviceFieldLabels{DeviceFieldLabelEntries};

std::string DeviceFieldLabel(std::string_view column, int language)
{
    const translation::Entry* label = kDeviceFieldLabels.find("queryDevices" + std::string(column));
    if (!label)
        return std::string(column);
    return std::string(language == translation::French && !label->french.empty() ? label->french : label->english);
}

std::string FormatCoordinate(std::optional<float> degrees)
{
    if (!degrees)
        return {};
    const double v = *degrees;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(v));
    std::string s = buf;
    const std::size_t point = s.find_first_not_of("0123456789");
    if (point < 2)
        s.insert(0, 2 - point, '0');
    const bool zero = s.find_first_of("123456789") == std::string::npos;
    return (v < 0 && !zero ? "-" : "") + s;
}

std::string FormatDeviceDate(const std::optional<DateTime>& value)
{
    return value ? twoDigitTime(*value, true) : std::string();
}

std::string FormatCapturedTime(const DateTime& value) { return twoDigitTime(value, true); }

std::string FormatHealthDate(const DateTime& value) { return twoDigitTime(value, false); }

std::string DeviceFieldText(const DeviceRow& row, std::string_view column)
{
    if (column == "ID")
        return std::to_string(row.ID);
    if (column == "DEV_NAME")
        return row.DEV_NAME;
    if (column == "DEV_TYPE")
        return std::to_string(row.DEV_TYPE);
    if (column == "DEV_IDENT")
        return row.DEV_IDENT;
    if (column == "SERIAL_NUMBER")
        return row.SERIAL_NUMBER;
    if (column == "LATITUDE")
        return FormatCoordinate(row.LATITUDE);
    if (column == "LONGITUDE")
        return FormatCoordinate(row.LONGITUDE);
    if (column == "RADARLOCATION")
        return maprules::PlainAddress(row.RADARLOCATION);
    if (column == "MANUAL_POSITION")
        return std::to_string(row.MANUAL_POSITION);
    if (column == "IS_INACTIVE")
        return std::to_string(row.IS_INACTIVE);
    if (column == "UPDATED_DATE")
        return FormatDeviceDate(row.UPDATED_DATE);
    return {};
}

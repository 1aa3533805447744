/*
 * Formats the values the workstation shows and looks up the sign list's field records in
 * kDeviceColumns. Dates and times go through one snprintf helper, with or without seconds.
 * Coordinates are written to six decimals, and the decimal separator is then swapped in. Labels
 * and texts are found by column name: a name the table does not hold shows as its own label and
 * gets an empty text.
 */
#include "workstation/rules/DisplayFormats.h"

#include <cmath>
#include <cstdio>

namespace velomet {

namespace {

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

const DeviceColumn* FindDeviceColumn(std::string_view field)
{
    // Linear search on the field name; the first match wins.
    const auto it = std::ranges::find(kDeviceColumns, field, &DeviceColumn::field);
    return it == kDeviceColumns.end() ? nullptr : &*it;
}

std::string DeviceColumnLabel(const DeviceColumn& column, int language)
{
    if (column.english.empty())
        return std::string(column.field);
    // A French request falls back to English when the French label is empty; any other language
    // number gives English.
    return std::string(language == translation::French && !column.french.empty() ? column.french : column.english);
}

std::string DeviceFieldLabel(std::string_view column, int language)
{
    const DeviceColumn* record = FindDeviceColumn(column);
    return record ? DeviceColumnLabel(*record, language) : std::string(column);
}

std::string FormatCoordinate(std::optional<float> degrees, std::string_view decimalSeparator)
{
    if (!degrees)
        return {};
    const double v = *degrees;
    char buf[64];
    // The magnitude is formatted and the sign added last, so a value that rounds to zero, such as
    // -0.0000001, shows as 00.000000 with no minus.
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(v));
    std::string s = buf;
    // The C library writes the separator of the process's locale: whatever it is, it is replaced.
    std::size_t point = s.find_first_not_of("0123456789");
    // Pads the integer part to two digits: 5.5 gives "5.500000" with the separator at 1, so one
    // '0' is inserted, giving 05.500000; 123.4 keeps its three digits.
    if (point < 2) {
        s.insert(0, 2 - point, '0');
        point = 2;
    }
    // True when every digit is 0 after rounding to six decimals.
    const bool zero = s.find_first_of("123456789") == std::string::npos;
    s.replace(point, 1, decimalSeparator);
    return (v < 0 && !zero ? "-" : "") + s;
}

std::string FormatDeviceDate(const std::optional<DateTime>& value)
{
    return value ? twoDigitTime(*value, true) : std::string();
}

std::string FormatCapturedTime(const DateTime& value) { return twoDigitTime(value, true); }

std::string FormatHealthDate(const DateTime& value) { return twoDigitTime(value, false); }

std::string DeviceFieldText(const DeviceRow& row, std::string_view column, std::string_view decimalSeparator)
{
    const DeviceColumn* record = FindDeviceColumn(column);
    return record ? record->text(row, decimalSeparator) : std::string();
}

} // namespace velomet

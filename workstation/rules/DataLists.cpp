/*
 * Turns one row of the Data tab's raw or health list into a cell value or a cell text, by column
 * index. The Cell functions map each index to a field and widen numbers to double, passing the
 * health floats through ShortestDouble. The Text functions format the date column themselves and,
 * for raw rows, pass DIRECTION through unchanged. Every other cell is written by NumberText from
 * the Cell function's double. An index past the last column throws std::out_of_range from the Cell
 * function.
 */
#include "workstation/rules/DataLists.h"

#include "workstation/rules/DisplayFormats.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace velomet {

namespace {

std::out_of_range badColumn(std::size_t column)
{
    return std::out_of_range("Column " + std::to_string(column) + " does not exist");
}

} // namespace

double ShortestDouble(float value)
{
    char buf[32];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // float, and reading that text as a double drops the float's binary tail; if the conversion
    // fails, the plain widening stays.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    double d = value;
    if (ec == std::errc())
        std::from_chars(buf, end, d);
    return d;
}

std::string NumberText(double value, std::string_view decimalSeparator)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // A failed conversion gives an empty text rather than a partial one.
    if (ec != std::errc())
        return {};
    std::string text(buf, end);
    // Only the first '.' is replaced; an exponent form such as 1e+20 keeps its 'e'.
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, decimalSeparator);
    return text;
}

DataCell RawDataCell(const RawDataRow& row, std::size_t column)
{
    switch (column) {
    case 0:
        return row.CAPTURED_TIME;
    case 1:
        return double(row.SPEED_LIMIT);
    case 2:
        return double(row.SPEED_MAX);
    case 3:
        return double(row.SPEED_MIN);
    case 4:
        return double(row.SPEED_AVG);
    case 5:
        return row.DIRECTION;
    default:
        throw badColumn(column);
    }
}

DataCell HealthDataCell(const HealthRow& row, std::size_t column)
{
    switch (column) {
    case 0:
        return row.HEALTH_DATE;
    case 1:
        return double(row.HEALTH_DAY);
    case 2:
        return double(row.HEALTH_HOUR);
    case 3:
        return double(row.DISPLAY_COUNT);
    case 4:
        return ShortestDouble(row.ADC_VBATT);
    case 5:
        return ShortestDouble(row.ADC_LDR);
    case 6:
        return ShortestDouble(row.ADC_TEMP);
    default:
        throw badColumn(column);
    }
}

std::string RawDataText(const RawDataRow& row, std::size_t column, std::string_view decimalSeparator)
{
    if (column == 0)
        return FormatCapturedTime(row.CAPTURED_TIME);
    if (column == 5)
        return row.DIRECTION;
    // Columns 1 to 4 hold doubles in RawDataCell, so std::get cannot throw for them; an index
    // above 5 throws out_of_range from RawDataCell.
    return NumberText(std::get<double>(RawDataCell(row, column)), decimalSeparator);
}

std::string HealthDataText(const HealthRow& row, std::size_t column, std::string_view decimalSeparator)
{
    if (column == 0)
        return FormatHealthDate(row.HEALTH_DATE);
    return NumberText(std::get<double>(HealthDataCell(row, column)), decimalSeparator);
}

} // namespace velomet

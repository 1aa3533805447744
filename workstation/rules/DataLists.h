#pragma once
// The two lists of the Data tab (raw readings of the report working table, hourly health samples):
// their columns, and each cell's value and text as the lists show them and the spreadsheet export
// writes them.

#include "common/DateTime.h"
#include "workstation/store/RadarData.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace velomet {

enum class DataCellKind { Number, DateTime, Text };

struct DataColumn {
    const char* field; // the header: the field's name
    int width;         // pixels in the list
    DataCellKind kind; // numbers are right-aligned in the list
};

inline constexpr std::array<DataColumn, 6> kRawDataColumns = {{
    {"CAPTURED_TIME", 140, DataCellKind::DateTime},
    {"SPEED_LIMIT", 84, DataCellKind::Number},
    {"SPEED_MAX", 84, DataCellKind::Number},
    {"SPEED_MIN", 84, DataCellKind::Number},
    {"SPEED_AVG", 84, DataCellKind::Number},
    {"DIRECTION", 70, DataCellKind::Text},
}};

inline constexpr std::array<DataColumn, 7> kHealthDataColumns = {{
    {"HEALTH_DATE", 140, DataCellKind::DateTime},
    {"HEALTH_DAY", 84, DataCellKind::Number},
    {"HEALTH_HOUR", 100, DataCellKind::Number},
    {"DISPLAY_COUNT", 106, DataCellKind::Number},
    {"ADC_VBATT", 84, DataCellKind::Number},
    {"ADC_LDR", 69, DataCellKind::Number},
    {"ADC_TEMP", 77, DataCellKind::Number},
}};

// A cell's value; the alternative matches the column's kind.
using DataCell = std::variant<double, DateTime, std::string>;

// Value of column `column` (an index into the column list above) of a row.
DataCell RawDataCell(const RawDataRow& row, std::size_t column);
DataCell HealthDataCell(const HealthRow& row, std::size_t column);

// Text a list shows for a cell: CAPTURED_TIME "yyyy-mm-dd hh:nn:ss", HEALTH_DATE "yyyy-mm-dd hh:nn",
// numbers in their shortest form with the given decimal separator ("55", "12.3", "12,3").
std::string RawDataText(const RawDataRow& row, std::size_t column, std::string_view decimalSeparator = ".");
std::string HealthDataText(const HealthRow& row, std::size_t column, std::string_view decimalSeparator = ".");

// A single-precision value as the double its shortest decimal text denotes: 12.3f gives 12.3, not
// 12.300000190734863.
double ShortestDouble(float value);
// Shortest text that reads back as the same double; integers without a decimal point.
std::string NumberText(double value, std::string_view decimalSeparator = ".");

} // namespace velomet

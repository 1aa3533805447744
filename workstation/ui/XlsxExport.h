#pragma once
// Spreadsheet export of a list: an ".xlsx" workbook with one sheet, the header row from A1 and one row
// per record, written with libxlsxwriter in its constant-memory mode (one row in memory at a time).
// The workbook is written to a temporary file in the target folder and renamed over the chosen name
// only when complete: an existing file of that name is replaced, and a failed export leaves it as it
// was. Plain code, no Qt.

#include "workstation/rules/DataLists.h"
#include "workstation/store/RadarData.h"

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace xlsx {

// Records a sheet holds below its header row.
inline constexpr std::uint64_t kMaxRecords = 1'048'575;

// Number format of date-time cells.
inline constexpr const char* kDateTimeFormat = "yyyy-mm-dd hh:mm";

// A list longer than a sheet holds; thrown before anything is written.
class TooManyRecords : public std::runtime_error {
public:
    explicit TooManyRecords(std::uint64_t records);
    std::uint64_t records() const { return records_; }

private:
    std::uint64_t records_;
};

// What a sheet is made of. Cells are written by their alternative: numbers as numbers, date-times as
// date-time values in kDateTimeFormat, texts as texts (never as formulas).
struct SheetSource {
    std::vector<std::string> headers;
    std::vector<int> columnWidths; // pixels, as in the list; a column without one keeps the default
    std::uint64_t recordCount = 0; // checked against kMaxRecords before anything is written
    // Calls `record` once per record with its cells in column order.
    std::function<void(const std::function<void(std::span<const DataCell>)>& record)> forEachRecord;
};

// Writes the workbook. Throws TooManyRecords, or std::runtime_error naming fileName when it cannot be
// written (the file of that name, if any, is then unchanged and no temporary file is left).
void ExportWorkbook(const std::string& fileName, const std::string& sheetName, const SheetSource& source);

// The Data tab's lists as sheets: every row of the report working table, counted now and walked once
// when written (the module must outlive the source); a copy of the health rows (one month: small).
SheetSource RawDataSheet(TdmRadar& radar);
SheetSource HealthDataSheet(std::vector<HealthRow> rows);
// The raw list's header row alone: the sheet of a raw list that is not open.
SheetSource EmptyRawDataSheet();

} // namespace xlsx

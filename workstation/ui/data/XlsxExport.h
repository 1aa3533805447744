#pragma once
// Spreadsheet export of a list: an ".xlsx" workbook with one sheet, the header row from A1 and one row
// per record, its parts (content types, relationships, workbook, styles, sheet) written through the
// project's ZIP writer, the sheet streamed as the records are walked (a few rows in memory at a time).
// The workbook is written into a temporary file beside the chosen one, locked while it is written,
// flushed to disk and only then renamed over the chosen name, keeping the permission bits of the file it
// replaces; a failed export leaves that file as it was and nothing of its own behind, no file and no open
// descriptor; a temporary file that an export killed on the way left in the folder is removed by the
// next export into it. Plain code, no Qt.

#include "workstation/rules/DataLists.h"
#include "workstation/store/RadarData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace velomet {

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

// A workbook that could not be written: the chosen name and why, a system error when one is known,
// else a detail.
class WriteError : public std::runtime_error {
public:
    WriteError(std::string fileName, std::error_code reason, std::string detail);
    const std::string& fileName() const { return fileName_; }
    const std::error_code& reason() const { return reason_; }
    const std::string& detail() const { return detail_; }
    // "Cannot write "<file>": <reason>" in a language (what() gives the English one).
    std::string message(int language) const;

private:
    std::string fileName_;
    std::error_code reason_;
    std::string detail_;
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

// Writes the workbook. Throws TooManyRecords, or WriteError when it cannot be written (the file of that
// name, if any, is then unchanged, and no temporary file or descriptor is left).
void ExportWorkbook(const std::string& fileName, const std::string& sheetName, const SheetSource& source);

// The Data tab's lists as sheets: every row of a report's raw list, counted now and walked once when
// written; a copy of the health rows (one month: small).
SheetSource RawDataSheet(std::shared_ptr<ReportResult> report);
SheetSource HealthDataSheet(std::vector<HealthRow> rows);
// The raw list's header row alone: the sheet of a raw list that is not open.
SheetSource EmptyRawDataSheet();

} // namespace xlsx

} // namespace velomet

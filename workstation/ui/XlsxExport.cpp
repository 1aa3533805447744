/*
 * Turns a list into a one-sheet workbook: the three sheet builders fill a SheetSource with
 * headers, pixel widths, a record count and a record walker, and ExportWorkbook consumes it.
 * ExportWorkbook checks the count, reserves a temporary name beside the target and writes the
 * sheet through the Workbook wrapper. It then closes and flushes the file, renames it onto the
 * target and flushes the folder. Any failure before the rename removes the temporary file and
 * rethrows.
 */
#include "workstation/ui/XlsxExport.h"

#include "common/SafeFile.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace xlsx {

namespace {

// Groups digits by three from the right: 1048575 has 7 digits, so commas go in at 4 then 1, giving
// "1,048,575"; numbers under 1000 stay as they are.
std::string thousands(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

[[noreturn]] void fail(const std::string& fileName, const std::string& reason)
{
    throw std::runtime_error("Cannot write \"" + fileName + "\": " + reason);
}

void check(lxw_error err, const std::string& fileName)
{
    if (err != LXW_NO_ERROR)
        fail(fileName, lxw_strerror(err));
}

// The workbook while it is written; freed without saving unless closed.
class Workbook {
public:
    // Constant-memory mode keeps one row in memory and spills the rest to temporary files in
    // tmpdir, here the target folder; a null handle is left for the caller to test.
    Workbook(const std::string& path, const std::string& tmpdir)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char*>(tmpdir.c_str());
        wb_ = workbook_new_opt(path.c_str(), &options);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    ~Workbook()
    {
        if (wb_)
            lxw_workbook_free(wb_);
    }
    lxw_workbook* get() const { return wb_; }
    // Clears wb_ before closing, so the destructor does not free a workbook that workbook_close
    // has already taken over.
    lxw_error close()
    {
        lxw_workbook* wb = wb_;
        wb_ = nullptr;
        return workbook_close(wb);
    }

private:
    lxw_workbook* wb_ = nullptr;
};

// Excel date-times carry fractional seconds, so the milliseconds join the seconds: 30 s and 250 ms
// become 30.25.
lxw_datetime toExcel(const DateTime& t)
{
    return lxw_datetime{t.year, t.month, t.day, t.hour, t.minute, t.second + t.msec / 1000.0};
}

// Flushes a written file to disk, so the rename never publishes a workbook whose data is still in
// the page cache only.
void syncFile(const std::string& path, const std::string& fileName)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(fileName, std::strerror(errno));
    const int r = ::fsync(fd);
    // errno is saved before close, which could overwrite it, so the message names the fsync
    // failure.
    const int err = errno;
    ::close(fd);
    if (r != 0)
        fail(fileName, std::strerror(err));
}

void writeSheet(lxw_workbook* wb, const std::string& fileName, const std::string& sheetName,
                const SheetSource& source)
{
    check(workbook_validate_sheet_name(wb, sheetName.c_str()), fileName);
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.c_str());
    if (!ws)
        fail(fileName, "the sheet \"" + sheetName + "\" cannot be added");
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, kDateTimeFormat);

    // Example: 75 pixels give (75 - 5) / 7 = 10 characters; 5 pixels or fewer give 0.
    for (std::size_t c = 0; c < source.columnWidths.size(); ++c) {
        // Excel measures widths in characters of the default font, about 7 pixels plus 5 of padding.
        const double chars = source.columnWidths[c] > 5 ? (source.columnWidths[c] - 5) / 7.0 : 0.0;
        check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), chars, nullptr),
              fileName);
    }
    for (std::size_t c = 0; c < source.headers.size(); ++c)
        check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), source.headers[c].c_str(), nullptr), fileName);

    lxw_row_t row = 0;
    // row counts the records written so far and is raised before each write, so the first record
    // lands on row 1 under the header. Past kMaxRecords, for example when the table grew after
    // recordCount was read, the 1,048,576th record throws before it is written.
    const auto writeRecord = [&](std::span<const DataCell> cells) {
        if (row >= kMaxRecords)
            throw TooManyRecords(std::uint64_t{row} + 1);
        ++row;
        lxw_col_t col = 0;
        for (const DataCell& cell : cells) {
            lxw_error err = LXW_NO_ERROR;
            if (const double* n = std::get_if<double>(&cell)) {
                err = worksheet_write_number(ws, row, col, *n, nullptr);
            } else if (const DateTime* t = std::get_if<DateTime>(&cell)) {
                lxw_datetime v = toExcel(*t);
                err = worksheet_write_datetime(ws, row, col, &v, dateTime);
            } else {
                // A plain string cell: Excel never evaluates it, even when it begins with "=".
                const std::string& text = std::get<std::string>(cell);
                // An empty text is not written, which leaves the cell blank.
                if (!text.empty())
                    err = worksheet_write_string(ws, row, col, text.c_str(), nullptr);
            }
            // The first failing cell aborts the export; ExportWorkbook then deletes the temporary
            // file.
            check(err, fileName);
            ++col;
        }
    };
    // A source without a walker, such as EmptyRawDataSheet, yields the header row alone.
    if (source.forEachRecord)
        source.forEachRecord(writeRecord);

    // In constant-memory mode the rows go to a temporary file whose write errors the library does not
    // report: flush the last row and look at that file's state, so a full disk is never a success.
    lxw_worksheet_write_single_row(ws);
    if (ws->optimize_tmpfile) {
        // errno is cleared first so that a stream error which set none is reported as EIO.
        errno = 0;
        if (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile))
            fail(fileName, std::strerror(errno ? errno : EIO));
    }
}

} // namespace

TooManyRecords::TooManyRecords(std::uint64_t records)
    : std::runtime_error("The list holds " + thousands(records) + " records, more than a sheet holds (" +
                         thousands(kMaxRecords) + "): nothing was exported."),
      records_(records)
{
}

void ExportWorkbook(const std::string& fileName, const std::string& sheetName, const SheetSource& source)
{
    if (source.recordCount > kMaxRecords)
        throw TooManyRecords(source.recordCount);

    const std::string folder = safefile::parentDirectory(fileName);
    std::string tempPath;
    try {
        // The temporary file sits in the target's folder so the final rename stays within one file
        // system; its descriptor is closed at once because the library opens the path itself.
        safefile::TempFile temp = safefile::createTempFile(folder, ".xlsx.tmp");
        tempPath = temp.path;
        temp.fd.reset();
    } catch (const std::system_error& e) {
        fail(fileName, e.code().message());
    }

    try {
        Workbook wb(tempPath, folder);
        if (!wb.get())
            fail(fileName, "the workbook cannot be created");
        writeSheet(wb.get(), fileName, sheetName, source);
        check(wb.close(), fileName);
        syncFile(tempPath, fileName);
        if (std::rename(tempPath.c_str(), fileName.c_str()) != 0)
            fail(fileName, std::strerror(errno));
    } catch (...) {
        // Any exception, TooManyRecords from writeSheet included, removes the temporary file and
        // is rethrown unchanged.
        safefile::removeFile(tempPath);
        throw;
    }
    try {
        safefile::fsyncDirectory(folder);
    } catch (const std::system_error&) {
        // The workbook is complete under its name; only its durability across a power cut is unsure.
    }
}

SheetSource EmptyRawDataSheet()
{
    SheetSource s;
    for (const DataColumn& c : kRawDataColumns) {
        s.headers.emplace_back(c.field);
        s.columnWidths.push_back(c.width);
    }
    return s;
}

SheetSource RawDataSheet(TdmRadar& radar)
{
    SheetSource s = EmptyRawDataSheet();
    // The count is read now and the rows only when the workbook is written; the walker holds radar
    // by reference.
    s.recordCount = radar.ReportRawDataCount();
    s.forEachRecord = [&radar](const std::function<void(std::span<const DataCell>)>& record) {
        // One cell array is refilled for each row, so the span given to record is valid only
        // during that call.
        std::array<DataCell, kRawDataColumns.size()> cells;
        radar.ForEachReportRawData([&](const RawDataRow& r) {
            for (std::size_t c = 0; c < cells.size(); ++c)
                cells[c] = RawDataCell(r, c);
            record(cells);
        });
    };
    return s;
}

SheetSource HealthDataSheet(std::vector<HealthRow> rows)
{
    SheetSource s;
    for (const DataColumn& c : kHealthDataColumns) {
        s.headers.emplace_back(c.field);
        s.columnWidths.push_back(c.width);
    }
    s.recordCount = rows.size();
    // The rows are moved into the walker, so the source owns them and can outlive the caller's
    // vector.
    s.forEachRecord = [rows = std::move(rows)](const std::function<void(std::span<const DataCell>)>& record) {
        std::array<DataCell, kHealthDataColumns.size()> cells;
        for (const HealthRow& r : rows) {
            for (std::size_t c = 0; c < cells.size(); ++c)
                cells[c] = HealthDataCell(r, c);
            record(cells);
        }
    };
    return s;
}

} // namespace xlsx

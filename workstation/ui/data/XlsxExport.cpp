#include "workstation/ui/data/XlsxExport.h"

#include "common/SafeFile.h"
#include "common/Translation.h"
#include "common/Zip.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velomet {

namespace xlsx {

namespace {

// The name of the export's own folder beside the workbook, followed by six random characters.
constexpr const char* kWorkFolderPrefix = ".xlsx-";

std::string thousands(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// errno as the reason of a failed write when it names one; the library leaves errno as its last failed
// call set it.
std::error_code fileError(int err)
{
    switch (err) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
    case EMFILE:
    case ENFILE:
        return {err, std::generic_category()};
    default:
        return {};
    }
}

[[noreturn]] void fail(const std::string& fileName, std::error_code reason, const std::string& detail)
{
    throw WriteError(fileName, reason, detail);
}

void check(lxw_error err, const std::string& fileName)
{
    if (err != LXW_NO_ERROR)
        fail(fileName, fileError(errno), lxw_strerror(err));
}

// The workbook while it is written; freed without saving unless closed.
class Workbook {
public:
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
    lxw_error close()
    {
        lxw_workbook* wb = wb_;
        wb_ = nullptr;
        return workbook_close(wb);
    }

private:
    lxw_workbook* wb_ = nullptr;
};

lxw_datetime toExcel(const DateTime& t)
{
    return lxw_datetime{t.year, t.month, t.day, t.hour, t.minute, t.second + t.msec / 1000.0};
}

// The rows of the sheet that hold a cell (the library writes no empty row): how many, and the last one.
struct WrittenRows {
    std::uint64_t count = 0;
    lxw_row_t last = 0;
};

WrittenRows writeSheet(lxw_workbook* wb, const std::string& fileName, const std::string& sheetName,
                       const SheetSource& source)
{
    errno = 0; // what a failed call leaves here names its reason
    check(workbook_validate_sheet_name(wb, sheetName.c_str()), fileName);
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.c_str());
    if (!ws)
        fail(fileName, fileError(errno), "the sheet \"" + sheetName + "\" cannot be added");
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, kDateTimeFormat);

    for (std::size_t c = 0; c < source.columnWidths.size(); ++c) {
        // Excel measures widths in characters of the default font, about 7 pixels plus 5 of padding.
        const double chars = source.columnWidths[c] > 5 ? (source.columnWidths[c] - 5) / 7.0 : 0.0;
        check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), chars, nullptr),
              fileName);
    }
    WrittenRows written;
    for (std::size_t c = 0; c < source.headers.size(); ++c)
        check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), source.headers[c].c_str(), nullptr), fileName);
    if (!source.headers.empty())
        written.count = 1;

    lxw_row_t row = 0;
    const auto writeRecord = [&](std::span<const DataCell> cells) {
        if (row >= kMaxRecords)
            throw TooManyRecords(std::uint64_t{row} + 1);
        ++row;
        lxw_col_t col = 0;
        bool any = false;
        for (const DataCell& cell : cells) {
            lxw_error err = LXW_NO_ERROR;
            if (const double* n = std::get_if<double>(&cell)) {
                err = worksheet_write_number(ws, row, col, *n, nullptr);
                any = true;
            } else if (const DateTime* t = std::get_if<DateTime>(&cell)) {
                // The sign's wall-clock time as it stands: no time zone takes part.
                lxw_datetime v = toExcel(*t);
                err = worksheet_write_datetime(ws, row, col, &v, dateTime);
                any = true;
            } else {
                // A plain string cell: Excel never evaluates it, even when it begins with "=".
                const std::string& text = std::get<std::string>(cell);
                if (!text.empty()) {
                    err = worksheet_write_string(ws, row, col, text.c_str(), nullptr);
                    any = true;
                }
            }
            check(err, fileName);
            ++col;
        }
        if (any) {
            ++written.count;
            written.last = row;
        }
    };
    if (source.forEachRecord)
        source.forEachRecord(writeRecord);

    // In constant-memory mode the rows go to a temporary file whose write errors the library does not
    // report: flush the last row and look at that file's state, so a full disk is found early.
    errno = 0;
    lxw_worksheet_write_single_row(ws);
    if (ws->optimize_tmpfile && (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile))) {
        const std::error_code reason = fileError(errno);
        fail(fileName, reason ? reason : std::make_error_code(std::errc::io_error), {});
    }
    return written;
}

// The end of an XML part: whether its root element is closed.
class XmlEnd {
public:
    void feed(const unsigned char* data, std::size_t size)
    {
        const std::string_view piece(reinterpret_cast<const char*>(data), size);
        if (head_.size() < kKeep)
            head_.append(piece.substr(0, kKeep - head_.size()));
        tail_.append(piece.size() > kKeep ? piece.substr(piece.size() - kKeep) : piece);
        if (tail_.size() > 2 * kKeep)
            tail_.erase(0, tail_.size() - kKeep);
    }
    bool closed() const
    {
        std::size_t open = 0;
        while ((open = head_.find('<', open)) != std::string::npos &&
               (open + 1 >= head_.size() || head_[open + 1] == '?' || head_[open + 1] == '!'))
            ++open;
        if (open == std::string::npos)
            return false;
        std::size_t end = open + 1;
        while (end < head_.size() && !std::isspace(static_cast<unsigned char>(head_[end])) && head_[end] != '>' &&
               head_[end] != '/')
            ++end;
        if (end >= head_.size())
            return false;
        std::string_view tail = tail_;
        while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back())))
            tail.remove_suffix(1);
        return tail.ends_with("</" + head_.substr(open + 1, end - open - 1) + ">");
    }

private:
    static constexpr std::size_t kKeep = 512;
    std::string head_;
    std::string tail_;
};

// The row numbers of a sheet part, in order.
class RowScan {
public:
    void feed(const unsigned char* data, std::size_t size)
    {
        static constexpr std::string_view kRow = "<row r=\"";
        carry_.append(reinterpret_cast<const char*>(data), size);
        std::size_t done = 0;
        std::size_t keep = carry_.size() > kRow.size() ? carry_.size() - kRow.size() : 0;
        for (std::size_t at; (at = carry_.find(kRow, done)) != std::string::npos;) {
            const std::size_t digits = at + kRow.size();
            const std::size_t quote = carry_.find('"', digits);
            if (quote == std::string::npos) {
                keep = at;
                break;
            }
            std::uint64_t r = 0;
            for (std::size_t i = digits; i < quote; ++i)
                r = r * 10 + std::uint64_t(carry_[i] - '0');
            ordered_ = ordered_ && r > last_;
            last_ = r;
            ++count_;
            done = quote + 1;
            keep = std::max(keep, done);
        }
        carry_.erase(0, std::min(keep, carry_.size()));
    }
    bool holds(const WrittenRows& rows) const
    {
        return ordered_ && count_ == rows.count && (rows.count == 0 || last_ == std::uint64_t{rows.last} + 1);
    }

private:
    std::string carry_;
    std::uint64_t count_ = 0;
    std::uint64_t last_ = 0;
    bool ordered_ = true;
};

// Reads the closed workbook back: every part whole with its check sum, every XML part ending with the
// closing tag of its root element, the sheet holding exactly the rows written. A write the library
// did not see fail leaves a part short; this finds it. Throws std::runtime_error.
void checkWorkbook(const std::string& path, const WrittenRows& rows)
{
    zip::ZipReader reader(path);
    bool sheetSeen = false;
    for (std::size_t i = 0; i < reader.members().size(); ++i) {
        const std::string& name = reader.members()[i].name;
        const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
        const bool sheet = name == "xl/worksheets/sheet1.xml";
        XmlEnd end;
        RowScan scan;
        reader.readMember(i, [&](const unsigned char* data, std::size_t size) {
            if (xml)
                end.feed(data, size);
            if (sheet)
                scan.feed(data, size);
        });
        if (xml && !end.closed())
            throw std::runtime_error("the part \"" + name + "\" is incomplete");
        if (sheet && !scan.holds(rows))
            throw std::runtime_error("the sheet lacks rows");
        sheetSeen = sheetSeen || sheet;
    }
    if (!sheetSeen)
        throw std::runtime_error("the workbook has no sheet");
}

} // namespace

WriteError::WriteError(std::string fileName, std::error_code reason, std::string detail)
    : std::runtime_error(translation::cannotWriteText(
          fileName, reason ? translation::systemErrorText(reason, translation::English)
                           : "the workbook could not be completed (" + detail + ")",
          translation::English)),
      fileName_(std::move(fileName)), reason_(reason), detail_(std::move(detail))
{
}

std::string WriteError::message(int language) const
{
    std::string why;
    if (reason_)
        why = translation::systemErrorText(reason_, language);
    else if (language == translation::French)
        why = "le classeur n'a pas pu être achevé (" + detail_ + ")";
    else
        why = "the workbook could not be completed (" + detail_ + ")";
    return translation::cannotWriteText(fileName_, why, language);
}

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

    // The library's own temporary files and the new workbook live in a folder of the export's own, so that
    // whatever the library leaves open on a failure can be found and let go. Such folders that an export
    // ended early (killed) left here go first.
    const std::string folder = safefile::parentDirectory(fileName);
    safefile::removeTempFolderLeftovers(folder, kWorkFolderPrefix);
    safefile::TempFolder work;
    try {
        work = safefile::createTempFolder(folder, kWorkFolderPrefix);
    } catch (const std::system_error& e) {
        fail(fileName, e.code(), {});
    }
    // Runs once the workbook below is freed: the library has let go of its streams by then.
    struct Cleanup {
        safefile::TempFolder& folder;
        ~Cleanup() { safefile::removeTempFolder(folder); }
    } cleanup{work};

    const std::string temp = safefile::joinPath(work.path, "workbook.xlsx");
    WrittenRows rows;
    int closeErrno = 0;
    {
        errno = 0;
        Workbook wb(temp, work.path);
        if (!wb.get())
            fail(fileName, fileError(errno), "the workbook cannot be created");
        rows = writeSheet(wb.get(), fileName, sheetName, source);
        errno = 0;
        const lxw_error err = wb.close();
        closeErrno = errno;
        if (err != LXW_NO_ERROR)
            fail(fileName, fileError(closeErrno), lxw_strerror(err));
    }

    safefile::UniqueFd fd(::open(temp.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        fail(fileName, std::error_code(errno, std::generic_category()), {});
    try {
        checkWorkbook(temp, rows);
    } catch (const std::exception& e) {
        fail(fileName, fileError(closeErrno), e.what());
    }
    try {
        safefile::replaceWithTemp(fd.get(), temp, std::uint64_t(st.st_size), fileName);
    } catch (const std::system_error& e) {
        fail(fileName, e.code(), {});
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

SheetSource RawDataSheet(std::shared_ptr<ReportResult> report)
{
    SheetSource s = EmptyRawDataSheet();
    s.recordCount = report->RawDataCount();
    s.forEachRecord = [report](const std::function<void(std::span<const DataCell>)>& record) {
        std::array<DataCell, kRawDataColumns.size()> cells;
        report->ForEachRawData([&](const RawDataRow& r) {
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

} // namespace velomet

/*
 * Writes a one-sheet ".xlsx" workbook as a ZIP archive of fixed XML parts plus a sheet part
 * streamed from a SheetSource, and builds the SheetSources of the raw and health lists.
 * ExportWorkbook checks the record count and sheet name, then writes every part into a locked
 * temporary file beside the target and replaces the target with it only after the archive is
 * closed. SheetWriter fills a buffer row by row and hands it to the archive's sink in chunks of
 * about kChunkBytes, so memory stays bounded whatever the record count. Any failure reaches the
 * caller as WriteError or TooManyRecords, and the Discard guard removes the temporary file.
 */
#include "workstation/ui/data/XlsxExport.h"

#include "common/SafeFile.h"
#include "common/Translation.h"
#include "common/Utf8.h"
#include "common/Zip.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace velomet {

namespace xlsx {

namespace {

// The temporary file of an export beside the workbook: this prefix and six random characters.
constexpr const char* kTempPrefix = ".xlsx-";

// Pieces of the sheet handed to the archive at a time.
constexpr std::size_t kChunkBytes = 64 * 1024;

// Every part added through addPart starts with this declaration, and the sheet writes it itself in
// begin.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Each Override names a part that ExportWorkbook adds under the same path, so a part added or
// renamed there needs its entry here too.
constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

// The package's root relationship: the reader finds the workbook part through it.
constexpr std::string_view kPackageRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// rId1 is the id that workbookXml gives the sheet, and rId2 links the styles part that holds the
// date-time cell style.
constexpr std::string_view kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

// Shared by the workbook and the worksheet roots; the r prefix is what the workbook's r:id
// attribute uses.
constexpr std::string_view kMainNamespaces =
    " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string thousands(std::uint64_t n)
{
    // Inserts a comma every three digits from the right; 1048575 gives "1048,575" at i = 4, then
    // "1,048,575" at i = 1, and numbers of three digits or fewer are left as they are.
    std::string digits = std::to_string(n);
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// Every write failure leaves through here, so the caller sees one exception type with the target's
// name, not the temporary file's.
[[noreturn]] void fail(const std::string& fileName, std::error_code reason, const std::string& detail)
{
    throw WriteError(fileName, reason, detail);
}

// Text as XML character data. A control character XML does not allow is written as Excel's escape
// "_xHHHH_".
void appendEscaped(std::string& out, std::string_view text)
{
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Tab and newline are allowed in XML and stay as they are; carriage return and the
            // other codes below 0x20 become, for example, 0x01 as "_x0001_". Bytes of 0x80 and up
            // are UTF-8 continuation or lead bytes and pass through unchanged.
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') {
                static constexpr char hex[] = "0123456789ABCDEF";
                out += "_x00";
                out += hex[static_cast<unsigned char>(ch) >> 4];
                out += hex[ch & 0xf];
                out += '_';
            } else {
                out += ch;
            }
        }
    }
}

// A sheet name Excel accepts: 1 to 31 characters, none of []:*?/\, no apostrophe at either end.
bool isValidSheetName(const std::string& name)
{
    // Counts characters, not bytes, so a 31-character name in a non-Latin script passes. An empty
    // optional fails the check, and a length of at least 1 makes front and back safe to read.
    const std::optional<std::size_t> length = utf8::length(name);
    return length && *length >= 1 && *length <= 31 && name.find_first_of("[]:*?/\\") == std::string::npos &&
           name.front() != '\'' && name.back() != '\'';
}

// The column's letters: A to Z, AA to ZZ, AAA on.
std::string columnName(std::size_t column)
{
    std::string name;
    // Bijective base 26: column 0 gives "A", 25 gives "Z", 26 gives "AA" (n = 27, then 1), and 701
    // gives "ZZ".
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

// The day number of a date-time with its time as the fraction, counted from 1899-12-30 as Excel's
// dates are from 1900-03-01 on.
double excelSerial(const DateTime& t)
{
    // With days() counted from 1970-01-01, that day at 12:00 gives 25569.5 and 1970-01-02 06:00
    // gives 25570.25.
    constexpr std::int64_t kUnixEpoch = 25569; // 1970-01-01
    const double msecs = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.msec;
    return double(t.days() + kUnixEpoch) + msecs / 86'400'000.0;
}

// The sheet's XML, written piece by piece: the column widths, then one row per row that holds a cell
// (an empty text is no cell). Numbers are written in their shortest exact form.
class SheetWriter {
public:
    // The sink is held by reference and must outlive the writer. The extra reserve gives room for
    // the row that pushes the buffer past a chunk.
    explicit SheetWriter(const zip::ZipWriter::Sink& write) : write_(write) { buf_.reserve(kChunkBytes + 4096); }

    // Must be called once before any row; the cols element is written only when at least one width
    // is positive. For example, 100 pixels gives floor(3657.14) / 256, about 14.285 characters.
    void begin(const std::vector<int>& columnWidths)
    {
        buf_ += kXmlDeclaration;
        buf_ += "<worksheet";
        buf_ += kMainNamespaces;
        buf_ += "><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                "<sheetFormatPr defaultRowHeight=\"15\"/>";
        bool any = false;
        for (std::size_t c = 0; c < columnWidths.size(); ++c) {
            if (columnWidths[c] <= 0)
                continue;
            buf_ += any ? "" : "<cols>";
            any = true;
            // Excel's width is in characters of the default font's digit, 7 pixels, in 1/256ths.
            const double width = std::floor(columnWidths[c] * 256.0 / 7.0) / 256.0;
            buf_ += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) + "\" width=\"";
            appendNumber(width);
            buf_ += "\" customWidth=\"1\"/>";
        }
        if (any)
            buf_ += "</cols>";
        buf_ += "<sheetData>";
    }

    // Rows must come with rising numbers, as writeSheet gives them: the header as 1 and records
    // from 2.
    void row(std::uint64_t number, std::span<const DataCell> cells)
    {
        // Marks where this row starts so that a row with no cell can be undone entirely and the
        // sheet holds no empty row elements.
        const std::size_t start = buf_.size();
        char digits[24];
        // The row number is formatted once and reused as the digit part of every cell reference in
        // this row.
        const std::string_view r(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
        buf_ += "<row r=\"";
        buf_ += r;
        buf_ += "\">";
        bool any = false;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // A DataCell is a number, a DateTime or a text: std::get on the last branch relies on
            // there being no fourth alternative.
            if (const double* n = std::get_if<double>(&cells[c])) {
                if (std::isfinite(*n)) {
                    beginCell(c, r, nullptr);
                    appendNumber(*n);
                    buf_ += "</v></c>";
                } else { // a value no cell holds as a number
                    // These three texts are never empty, which text needs to read their first and
                    // last characters.
                    text(c, r, std::isnan(*n) ? "NaN" : *n > 0 ? "INF" : "-INF");
                }
                any = true;
            } else if (const DateTime* t = std::get_if<DateTime>(&cells[c])) {
                // The sign's wall-clock time as it stands: no time zone takes part. Style 1: the date-time format.
                beginCell(c, r, " s=\"1\"");
                appendNumber(excelSerial(*t));
                buf_ += "</v></c>";
                any = true;
            } else if (const std::string& s = std::get<std::string>(cells[c]); !s.empty()) {
                // An inline string: Excel never evaluates it, even when it begins with "=".
                text(c, r, s);
                any = true;
            }
        }
        // Also drops a header row whose texts are all empty, so the first records then stand below
        // an empty row 1.
        if (!any) {
            buf_.resize(start);
            return;
        }
        buf_ += "</row>";
        // Flushing only between whole rows keeps each chunk at or above kChunkBytes, except the
        // last one, which end writes.
        if (buf_.size() >= kChunkBytes)
            flush();
    }

    void end()
    {
        buf_ += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                "footer=\"0.3\"/></worksheet>";
        flush();
    }

private:
    // The buffer keeps its capacity after clear, so later rows do not allocate again.
    void flush()
    {
        write_(buf_.data(), buf_.size());
        buf_.clear();
    }
    // names_ caches the letters of each column up to the highest one used, so every cell reference
    // after the first row costs an append rather than a conversion.
    void reference(std::size_t column, std::string_view row)
    {
        while (names_.size() <= column)
            names_.push_back(columnName(names_.size()));
        buf_ += names_[column];
        buf_ += row;
    }
    // A null style means the default cell format, index 0 of cellXfs.
    void beginCell(std::size_t column, std::string_view row, const char* style)
    {
        buf_ += "<c r=\"";
        reference(column, row);
        buf_ += '"';
        if (style)
            buf_ += style;
        buf_ += "><v>";
    }
    // value must not be empty: its first and last characters are read. Leading or trailing spaces
    // get xml:space="preserve" so that readers keep them.
    void text(std::size_t column, std::string_view row, std::string_view value)
    {
        buf_ += "<c r=\"";
        reference(column, row);
        buf_ += "\" t=\"inlineStr\"><is><t";
        if (std::isspace(static_cast<unsigned char>(value.front())) || std::isspace(static_cast<unsigned char>(value.back())))
            buf_ += " xml:space=\"preserve\"";
        buf_ += '>';
        appendEscaped(buf_, value);
        buf_ += "</t></is></c>";
    }
    // to_chars without a format gives the shortest text that reads back to the same double, for
    // example 0.1 stays "0.1" and not 0.1000000000000000055.
    void appendNumber(double v)
    {
        char digits[32];
        buf_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }

    // Borrowed from the archive's producer callback and valid only while that callback runs.
    const zip::ZipWriter::Sink& write_;
    std::string buf_;
    std::vector<std::string> names_; // column letters
};

// Runs inside the archive's producer for the sheet part. An exception thrown here, TooManyRecords
// included, leaves ExportWorkbook and the temporary file is discarded.
void writeSheet(const zip::ZipWriter::Sink& write, const SheetSource& source)
{
    SheetWriter sheet(write);
    sheet.begin(source.columnWidths);
    // The headers become text cells, so an empty header leaves its cell out.
    std::vector<DataCell> headers(source.headers.begin(), source.headers.end());
    sheet.row(1, headers);
    // An empty forEachRecord, as in EmptyRawDataSheet, writes the header row alone.
    std::uint64_t records = 0;
    if (source.forEachRecord)
        source.forEachRecord([&](std::span<const DataCell> cells) {
            // recordCount was checked before writing, but the walk can yield more rows than were
            // counted; the 1,048,576th record throws with that count.
            if (records >= kMaxRecords)
                throw TooManyRecords(records + 1);
            ++records;
            sheet.row(records + 1, cells);
        });
    sheet.end();
}

// The sheet name is escaped as an attribute value; isValidSheetName has already limited its length
// and characters.
std::string workbookXml(const std::string& sheetName)
{
    std::string xml = "<workbook";
    xml += kMainNamespaces;
    xml += "><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/>"
           "</bookViews><sheets><sheet name=\"";
    appendEscaped(xml, sheetName);
    xml += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    return xml;
}

std::string stylesXml()
{
    // Custom number formats take ids from 164 up. The second cellXfs entry, index 1, applies that
    // format and is the style s="1" that date-time cells refer to.
    std::string xml = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"";
    appendEscaped(xml, kDateTimeFormat);
    xml += "\"/></numFmts>"
           "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
    return xml;
}

// A part whose XML is `body`, after the XML declaration.
void addPart(zip::ZipWriter& book, const std::string& name, std::string_view body)
{
    // The producer writes the declaration and then the body to the archive's sink; the body is
    // read by reference during this call.
    book.addData(name, [&](const zip::ZipWriter::Sink& write) {
        write(kXmlDeclaration.data(), kXmlDeclaration.size());
        write(body.data(), body.size());
    });
}

} // namespace

// what() is built in English at construction; a system error's text takes precedence over the
// detail.
WriteError::WriteError(std::string fileName, std::error_code reason, std::string detail)
    : std::runtime_error(translation::cannotWriteText(
          fileName, reason ? translation::systemErrorText(reason, translation::English)
                           : "the workbook could not be completed (" + detail + ")",
          translation::English)),
      fileName_(std::move(fileName)), reason_(reason), detail_(std::move(detail))
{
}

// Only French and English have their own detail texts; any other language gets the English one,
// while the system error text and frame come from the translation module for that language.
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

// The message uses the thousands separator, for example "The list holds 1,048,576 records, more
// than a sheet holds (1,048,575)".
TooManyRecords::TooManyRecords(std::uint64_t records)
    : std::runtime_error("The list holds " + thousands(records) + " records, more than a sheet holds (" +
                         thousands(kMaxRecords) + "): nothing was exported."),
      records_(records)
{
}

void ExportWorkbook(const std::string& fileName, const std::string& sheetName, const SheetSource& source)
{
    // Both checks run before any file is touched, so a rejected export changes nothing in the
    // folder.
    if (source.recordCount > kMaxRecords)
        throw TooManyRecords(source.recordCount);
    // An empty error code makes WriteError report the detail instead of a system error.
    if (!isValidSheetName(sheetName))
        fail(fileName, {}, "the sheet name \"" + sheetName + "\" is not allowed");

    // The workbook is written into a temporary file beside it, locked while it is written; such files that
    // an export ended early (killed) left here go first.
    const std::string folder = safefile::parentDirectory(fileName);
    // Removes temporary files with kTempPrefix that earlier exports into this folder left behind.
    safefile::removeTempFileLeftovers(folder, kTempPrefix);
    // If creating the file fails, fail throws before Discard exists, and there is nothing to
    // remove.
    safefile::TempFile temp;
    try {
        temp = safefile::createLockedTempFile(folder, kTempPrefix);
    } catch (const std::system_error& e) {
        fail(fileName, e.code(), {});
    }
    // Unless it became the workbook, the temporary file goes: its name first, then its lock.
    struct Discard {
        // Declared after temp, so it is destroyed first: the file's name is removed while its
        // descriptor is still open, then the descriptor is closed.
        safefile::TempFile& file;
        bool kept = false;
        ~Discard()
        {
            if (!kept)
                safefile::removeFile(file.path);
            file.fd.reset();
        }
    } discard{temp};

    // Parts go into the archive in this order: content types, package relationships, workbook, its
    // relationships, styles, then the sheet, which is streamed last.
    try {
        zip::ZipWriter book(temp.path, temp.fd.get());
        addPart(book, "[Content_Types].xml", kContentTypes);
        addPart(book, "_rels/.rels", kPackageRels);
        addPart(book, "xl/workbook.xml", workbookXml(sheetName));
        addPart(book, "xl/_rels/workbook.xml.rels", kWorkbookRels);
        addPart(book, "xl/styles.xml", stylesXml());
        book.addData("xl/worksheets/sheet1.xml",
                     [&](const zip::ZipWriter::Sink& write) { writeSheet(write, source); });
        // close finishes the archive before its size is read; without it the file would hold no
        // central directory.
        book.close();
        // The size of the finished archive, read from the open descriptor, is passed to
        // replaceWithTemp.
        struct stat st {};
        if (::fstat(temp.fd.get(), &st) != 0)
            throw std::system_error(errno, std::generic_category());
        safefile::replaceWithTemp(temp.fd.get(), temp.path, std::uint64_t(st.st_size), fileName);
        // Set only after the replace succeeded: the temporary file's name is then the workbook's
        // and must not be removed, though its descriptor is still closed.
        discard.kept = true;
    } catch (const zip::ZipError& e) {
        fail(fileName, e.code(), "its archive could not be written");
    } catch (const std::system_error& e) {
        fail(fileName, e.code(), {});
    }
}

// A header row with no records: recordCount stays 0 and forEachRecord stays empty.
SheetSource EmptyRawDataSheet()
{
    SheetSource s;
    for (const DataColumn& c : kRawDataColumns) {
        s.headers.emplace_back(c.field);
        s.columnWidths.push_back(c.width);
    }
    return s;
}

// report must not be null; the lambda holds a copy of the shared pointer, so the report lives as
// long as the SheetSource.
SheetSource RawDataSheet(std::shared_ptr<ReportResult> report)
{
    SheetSource s = EmptyRawDataSheet();
    // Counted when the source is built; writeSheet checks again as it walks.
    s.recordCount = report->RawDataCount();
    s.forEachRecord = [report](const std::function<void(std::span<const DataCell>)>& record) {
        // One array of cells is reused for every row and passed as a span, so a record callback
        // must not keep it.
        std::array<DataCell, kRawDataColumns.size()> cells;
        report->ForEachRawData([&](const RawDataRow& r) {
            for (std::size_t c = 0; c < cells.size(); ++c)
                cells[c] = RawDataCell(r, c);
            record(cells);
        });
    };
    return s;
}

// The rows are moved into the lambda, and the walk reads that copy, not the Health tab's vector.
SheetSource HealthDataSheet(std::vector<HealthRow> rows)
{
    SheetSource s;
    for (const DataColumn& c : kHealthDataColumns) {
        s.headers.emplace_back(c.field);
        s.columnWidths.push_back(c.width);
    }
    s.recordCount = rows.size();
    // Each call walks the same rows again, so the source can be exported more than once.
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

// Export of the raw-data list to an ".xlsx" workbook, beside the same sheet written directly in the same
// run, with the peak memory of each:
//
//   bench_export [readings] [rounds]     (defaults: 1000000, 3)
//
// The working table of a copy of the template database is filled with the readings. Three figures per
// size, each the best of the rounds:
//   - walk:   one read of every row of the working table (what the export must read anyway);
//   - direct: the same rows read from the working table in the same walk and written straight as the
//             same sheet XML (the same rows, cells, references and number forms), compressed with zlib
//             as the workbook's sheet is (raw Deflate at the default level, with its CRC-32) into a plain
//             file: the least any writer of these rows does, with no archive around the sheet, no other
//             part and no flush to disk;
//   - export: the export as the Data tab runs it (count, walk, typed cells, the workbook's parts through
//             the project's ZIP writer, temporary file, flush to disk, rename).
// Peak memory is the growth of the resident set's high-water mark during one run (reset before each
// run through /proc/self/clear_refs); it is run at a tenth of the size too, to show it stays flat.

#include "BenchDatabase.h"

#include "workstation/store/RadarData.h"
#include "workstation/ui/data/XlsxExport.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace velomet;

namespace {

struct Run {
    double seconds = 1e30;
    long peakGrowthKiB = 0;
};

// Best time of the rounds, and the largest growth of the peak resident set over the resident set at start.
Run measure(int rounds, const std::function<void()>& f)
{
    Run r;
    for (int i = 0; i < rounds; ++i) {
        bench::resetPeak();
        const long before = bench::residentKiB();
        r.seconds = std::min(r.seconds, bench::timeIt(f));
        r.peakGrowthKiB = std::max(r.peakGrowthKiB, bench::peakKiB() - before);
    }
    return r;
}

// A raw list of `rows` made-up readings: a report's working table filled by hand.
std::shared_ptr<ReportResult> fillWorkingTable(TdmRadar& radar, long rows)
{
    std::shared_ptr<ReportResult> list = radar.CreateReport({0, {2024, 9, 1}, {2024, 9, 1}, 'B', -1, REPORT_DIR_BOTH});
    list->WorkingConnection().executeAutoCommit(
        "execute block as declare i integer = 0; begin while (i < " + std::to_string(rows) +
        ") do begin insert into TEMP_RPT_DATA values (dateadd(:i second to timestamp '2024-09-01 00:00:00'), 50, "
        "40 + mod(:i, 50), 30 + mod(:i, 20), 35 + mod(:i, 40), iif(mod(:i, 3) = 0, 'R', 'A')); i = i + 1; end end");
    return list;
}

// The rows of the list written directly: read in one walk, their sheet XML deflated into a file.
void writeDirect(const std::string& file, ReportResult& list)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot create " + file);
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    uLong crc = crc32(0, nullptr, 0);
    std::vector<unsigned char> packed(64 * 1024);
    const auto deflateSome = [&](std::string& xml, int flush) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(xml.data()), uInt(xml.size()));
        z.next_in = reinterpret_cast<Bytef*>(xml.data());
        z.avail_in = uInt(xml.size());
        do {
            z.next_out = packed.data();
            z.avail_out = uInt(packed.size());
            deflate(&z, flush);
            std::fwrite(packed.data(), 1, packed.size() - z.avail_out, out);
        } while (z.avail_out == 0);
        xml.clear();
    };
    const auto number = [](std::string& xml, double v) {
        char digits[32];
        xml.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                      "<row r=\"1\">";
    const char* headers[] = {"CAPTURED_TIME", "SPEED_LIMIT", "SPEED_MAX", "SPEED_MIN", "SPEED_AVG", "DIRECTION"};
    for (int c = 0; c < 6; ++c)
        xml += std::string("<c r=\"") + char('A' + c) + "1\" t=\"inlineStr\"><is><t>" + headers[c] + "</t></is></c>";
    xml += "</row>";
    long i = 0;
    list.ForEachRawData([&](const RawDataRow& row) {
        const DateTime& t = row.CAPTURED_TIME;
        const std::string r = std::to_string(++i + 1);
        xml += "<row r=\"" + r + "\"><c r=\"A" + r + "\" s=\"1\"><v>";
        number(xml, double(t.days() + 25569) +
                        (((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.msec) / 86'400'000.0);
        const int values[] = {row.SPEED_LIMIT, row.SPEED_MAX, row.SPEED_MIN, row.SPEED_AVG};
        for (int c = 0; c < 4; ++c) {
            xml += std::string("</v></c><c r=\"") + char('B' + c) + r + "\"><v>";
            number(xml, values[c]);
        }
        xml += "</v></c><c r=\"F" + r + "\" t=\"inlineStr\"><is><t>" + row.DIRECTION + "</t></is></c></row>";
        if (xml.size() >= 64 * 1024)
            deflateSome(xml, Z_NO_FLUSH);
    });
    xml += "</sheetData></worksheet>";
    deflateSome(xml, Z_FINISH);
    deflateEnd(&z);
    if (crc == 0 || std::fclose(out) != 0)
        throw std::runtime_error("direct write failed");
}

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    try {
        const testsupport::TempDir folder;
        const std::string path = folder / "velomet2024.fdb";
        bench::copyTemplate(VELOMET_TEMPLATE_DB, path);
        TdmRadar radar(path);
        if (!radar.CreationError().empty())
            throw std::runtime_error(radar.CreationError());

        std::printf("%10s %-7s %12s %12s %14s %12s\n", "readings", "run", "seconds", "rows/s", "peak growth", "file");
        for (const long n : {rows / 10, rows}) {
            const std::shared_ptr<ReportResult> list = fillWorkingTable(radar, n);
            const std::string direct = folder / "direct.xlsx";
            const std::string exported = folder / "export.xlsx";
            long walked = 0;
            const Run walk = measure(rounds, [&] {
                walked = 0;
                list->ForEachRawData([&](const RawDataRow&) { ++walked; });
            });
            const Run straight = measure(rounds, [&] { writeDirect(direct, *list); });
            const Run ours = measure(rounds, [&] { xlsx::ExportWorkbook(exported, "Data", xlsx::RawDataSheet(list)); });
            if (walked != n)
                throw std::runtime_error("the walk read " + std::to_string(walked) + " rows");
            auto line = [&](const char* name, const Run& r, const std::string& file) {
                std::printf("%10ld %-7s %12.3f %12.0f %11ld KiB %9.1f MB\n", n, name, r.seconds, n / r.seconds,
                            r.peakGrowthKiB,
                            file.empty() ? 0.0 : double(std::filesystem::file_size(file)) / 1e6);
            };
            line("walk", walk, "");
            line("direct", straight, direct);
            line("export", ours, exported);
            std::printf("%10ld export / direct time: %.2f\n", n, ours.seconds / straight.seconds);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

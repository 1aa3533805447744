// Export of the raw-data list to an ".xlsx" workbook, beside libxlsxwriter writing the same values
// directly in the same run, with the peak memory of each:
//
//   bench_export [readings] [rounds]     (defaults: 1000000, 3)
//
// The working table of a copy of the template database is filled with the readings. Three figures per
// size, each the best of the rounds:
//   - walk:   one read of every row of the working table (what the export must read anyway);
//   - direct: libxlsxwriter in constant-memory mode writing the same number of rows of the same kind
//             of values, made in a loop without the database;
//   - export: the export as the Data tab runs it (count, walk, typed cells, temporary file, rename).
// Peak memory is the growth of the resident set's high-water mark during one run (reset before each
// run through /proc/self/clear_refs); it is run at a tenth of the size too, to show it stays flat.

#include "BenchDatabase.h"

#include "workstation/store/RadarData.h"
#include "workstation/ui/data/XlsxExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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

// libxlsxwriter alone: the same columns and kinds of cells, values made in a loop.
void writeDirect(const std::string& file, long rows)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm");
    const char* headers[] = {"CAPTURED_TIME", "SPEED_LIMIT", "SPEED_MAX", "SPEED_MIN", "SPEED_AVG", "DIRECTION"};
    for (lxw_col_t c = 0; c < 6; ++c)
        worksheet_write_string(ws, 0, c, headers[c], nullptr);
    const DateTime start{2024, 9, 1, 0, 0, 0, 0};
    for (long i = 0; i < rows; ++i) {
        const DateTime t = start.addMsecs(i * 1000LL);
        lxw_datetime v{t.year, t.month, t.day, t.hour, t.minute, double(t.second)};
        const lxw_row_t r = lxw_row_t(i + 1);
        worksheet_write_datetime(ws, r, 0, &v, dateTime);
        worksheet_write_number(ws, r, 1, 50, nullptr);
        worksheet_write_number(ws, r, 2, double(40 + i % 50), nullptr);
        worksheet_write_number(ws, r, 3, double(30 + i % 20), nullptr);
        worksheet_write_number(ws, r, 4, double(35 + i % 40), nullptr);
        worksheet_write_string(ws, r, 5, i % 3 ? "A" : "R", nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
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
            const Run lxw = measure(rounds, [&] { writeDirect(direct, n); });
            const Run ours = measure(rounds, [&] { xlsx::ExportWorkbook(exported, "Data", xlsx::RawDataSheet(list)); });
            if (walked != n)
                throw std::runtime_error("the walk read " + std::to_string(walked) + " rows");
            auto line = [&](const char* name, const Run& r, const std::string& file) {
                std::printf("%10ld %-7s %12.3f %12.0f %11ld KiB %9.1f MB\n", n, name, r.seconds, n / r.seconds,
                            r.peakGrowthKiB,
                            file.empty() ? 0.0 : double(std::filesystem::file_size(file)) / 1e6);
            };
            line("walk", walk, "");
            line("direct", lxw, direct);
            line("export", ours, exported);
            std::printf("%10ld export / direct time: %.2f\n", n, ours.seconds / lxw.seconds);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

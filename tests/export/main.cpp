// The export tests' main. With VELOMET_EXPORT_PROBE set it instead exports a small sheet to the file
// that the variable names and prints the error, if any: the tests run it as another user, or under a
// file-size limit. With VELOMET_EXPORT_PROBE_HANG set too it stops after the rows, until killed.

#include "common/SafeFile.h"
#include "workstation/ui/data/XlsxExport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <unistd.h>

using namespace velomet;

namespace {

int probe(const char* target)
{
    try {
        // VELOMET_EXPORT_PROBE_ROWS rows (1 when unset) of one number each.
        const char* rows = std::getenv("VELOMET_EXPORT_PROBE_ROWS");
        const int count = rows ? std::atoi(rows) : 1;
        const bool hang = std::getenv("VELOMET_EXPORT_PROBE_HANG") != nullptr;
        xlsx::SheetSource source;
        source.headers = {"N"};
        source.recordCount = std::uint64_t(count);
        source.forEachRecord = [count, hang](const auto& record) {
            for (int i = 1; i <= count; ++i) {
                const DataCell cells[] = {double(i)};
                record(cells);
            }
            while (hang)
                ::pause();
        };
        xlsx::ExportWorkbook(target, "Data", source);
        return 0;
    } catch (const std::exception& e) {
        std::fputs(e.what(), stdout);
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // As the programs do: a file-size limit is a write error.
    safefile::reportFileSizeLimitAsError();
    if (const char* target = std::getenv("VELOMET_EXPORT_PROBE"))
        return probe(target);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

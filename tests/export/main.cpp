// The export tests' main. With VELOMET_EXPORT_PROBE set it instead exports a small sheet to the file
// that the variable names and prints the error, if any: the tests run it as another user.

#include "workstation/ui/XlsxExport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

int probe(const char* target)
{
    try {
        xlsx::SheetSource source;
        source.headers = {"N"};
        source.recordCount = 1;
        source.forEachRecord = [](const auto& record) {
            const DataCell cells[] = {1.0};
            record(cells);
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
    if (const char* target = std::getenv("VELOMET_EXPORT_PROBE"))
        return probe(target);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The spreadsheet export, read back by an independent reader (read_xlsx.py: Python's zipfile and XML
// parser on the workbook's parts).

#include "tests/common/TestSupport.h"
#include "tests/export/XlsxReadBack.h"
#include "tests/store/RadarDatabase.h"
#include "common/Translation.h"
#include "workstation/ui/data/XlsxExport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velomet;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace xlsxreadback;
using testsupport::readFile;
using testsupport::ScopedFileSizeLimit;
using testsupport::writeFile;

// Sorted names of every entry directly in dir, dot files included. A test can then compare the
// whole folder with one exact vector and catch any leftover temporary file.
std::vector<std::string> filesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A sheet of fixed rows.
xlsx::SheetSource fixedSheet(std::vector<std::string> headers, std::vector<std::vector<DataCell>> rows)
{
    xlsx::SheetSource s;
    s.headers = std::move(headers);
    // The count is read here, before rows is moved into the lambda's capture on the next line.
    s.recordCount = rows.size();
    // The callback owns the rows and replays them in order on each call, so the same source can be
    // exported many times, as ExportSweep does.
    s.forEachRecord = [rows = std::move(rows)](const auto& record) {
        for (const std::vector<DataCell>& r : rows)
            record(r);
    };
    return s;
}

xlsx::SheetSource smallSheet()
{
    // Two records of a number and a text; with the header, the sheet reads back as three rows.
    return fixedSheet({"N", "T"}, {{1.0, std::string("one")}, {2.0, std::string("two")}});
}

// Header names the raw and health sheets must carry, in column order.
const std::vector<std::string> kRawHeaders = {"CAPTURED_TIME", "SPEED_LIMIT", "SPEED_MAX",
                                              "SPEED_MIN",     "SPEED_AVG",   "DIRECTION"};
const std::vector<std::string> kHealthHeaders = {"HEALTH_DATE", "HEALTH_DAY", "HEALTH_HOUR", "DISPLAY_COUNT",
                                                 "ADC_VBATT",   "ADC_LDR",    "ADC_TEMP"};

class ExportTest : public ::testing::Test {
protected:
    // A fresh folder for each test; dir / name gives a path inside it.
    testsupport::TempDir dir;
};

TEST_F(ExportTest, CellsKeepTheirTypesAndTextsNeverBecomeFormulas)
{
    const std::string file = dir / "typed.xlsx";
    xlsx::ExportWorkbook(file, "Data",
                         fixedSheet({"WHEN", "COUNT", "VOLTS", "NAME"},
                                    {
                                        {DateTime{2024, 9, 1, 7, 8, 9, 250}, 55.0, ShortestDouble(12.3f),
                                         std::string("=SUM(B2:B3)")},
                                        {DateTime{2024, 12, 31, 23, 59, 59, 999}, -3.0, 0.5, std::string("+1")},
                                        {DateTime{2024, 2, 29, 0, 0, 0, 0}, 0.0, 1e6, std::string("Nord-Est é")},
                                    }));
    const SheetView v = onlySheet(file);
    EXPECT_EQ(v.name, "Data");
    // A text starting with = or + must stay a literal text cell; formulas counts the formula cells
    // the reader found, so it must stay zero.
    EXPECT_EQ(v.formulas, 0);
    ASSERT_EQ(v.rows.size(), 4u);
    EXPECT_EQ(headerRow(v), (std::vector<std::string>{"WHEN", "COUNT", "VOLTS", "NAME"}));

    struct Expected {
        const char* when;
        double count, volts;
        const char* name;
    };
    // Dates come back with their milliseconds even though the display format stops at minutes.
    const Expected expected[] = {
        {"2024-09-01 07:08:09.250", 55, 12.3, "=SUM(B2:B3)"},
        {"2024-12-31 23:59:59.999", -3, 0.5, "+1"},
        {"2024-02-29 00:00:00.000", 0, 1e6, "Nord-Est é"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // Row 0 is the header, so record i is read back at row i + 1.
        const std::vector<json>& r = v.rows[i + 1];
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[0]["type"], "date");
        EXPECT_EQ(r[0]["value"], expected[i].when);
        EXPECT_EQ(r[0]["format"], "yyyy-mm-dd hh:mm");
        EXPECT_EQ(r[1]["type"], "number");
        EXPECT_EQ(r[1]["value"].get<double>(), expected[i].count);
        EXPECT_EQ(r[2]["type"], "number");
        EXPECT_EQ(r[2]["value"].get<double>(), expected[i].volts); // 12.3 exactly, not 12.300000190734863
        EXPECT_EQ(r[3]["type"], "text");
        EXPECT_EQ(r[3]["value"], expected[i].name);
    }
}

TEST_F(ExportTest, TextsAreWrittenAsTheyStandAndNumbersWithoutAValueAsTexts)
{
    const std::string file = dir / "texts.xlsx";
    // NaN and infinities have no numeric cell value, so they are expected back as text.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    xlsx::ExportWorkbook(file, "Data",
                         fixedSheet({"<A & \"B\">", " C "}, {{std::string("x < y && y > z"), std::string(" both ends ")},
                                                              {nan, -inf}}));
    const SheetView v = onlySheet(file);
    ASSERT_EQ(v.rows.size(), 3u);
    EXPECT_EQ(headerRow(v), (std::vector<std::string>{"<A & \"B\">", " C "}));
    EXPECT_EQ(v.rows[1][0]["value"], "x < y && y > z");
    EXPECT_EQ(v.rows[1][1]["value"], " both ends ");
    EXPECT_EQ(v.rows[2][0]["type"], "text");
    EXPECT_EQ(v.rows[2][0]["value"], "NaN");
    // Negative infinity reads back as -INF and NaN as NaN.
    EXPECT_EQ(v.rows[2][1]["value"], "-INF");
}

TEST_F(ExportTest, ASheetNameExcelRefusesIsAnErrorAndTheExistingFileStays)
{
    const std::string file = dir / "named.xlsx";
    writeFile(file, "kept");
    // Each name here is refused: empty, one with a slash, one with square brackets, one in quotes,
    // and 32 characters. Since 31 characters is accepted below, 31 is the longest name allowed.
    for (const std::string& name : std::vector<std::string>{"", "a/b", "[x]", "'quoted'", std::string(32, 'n')}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(xlsx::ExportWorkbook(file, name, smallSheet()), xlsx::WriteError);
        // The file is still intact after each refusal, so the name is rejected before the existing
        // file is touched.
        EXPECT_EQ(readFile(file), "kept");
    }
    xlsx::ExportWorkbook(file, std::string(31, 'n'), smallSheet());
    EXPECT_EQ(onlySheet(file).name, std::string(31, 'n'));
}

TEST_F(ExportTest, TheSheetTakesTheNameItIsGivenInEitherLanguage)
{
    // Both names go to the same file, so the second export also replaces the first; the non-ASCII
    // character in Données must reach the sheet unchanged.
    for (const std::string name : {"Data", "Données"}) {
        SCOPED_TRACE(name);
        const std::string file = dir / "named.xlsx";
        xlsx::ExportWorkbook(file, name, smallSheet());
        EXPECT_EQ(onlySheet(file).name, name);
    }
}

TEST_F(ExportTest, AnExistingFileIsReplacedAndNoTemporaryFileStays)
{
    const std::string file = dir / "report.xlsx";
    writeFile(file, "an older file of the same name");
    xlsx::ExportWorkbook(file, "Data", smallSheet());
    const SheetView v = onlySheet(file);
    ASSERT_EQ(v.rows.size(), 3u);
    EXPECT_EQ(v.rows[2][1]["value"], "two");
    // Only the workbook remains: the older file was replaced and no temporary file is left in the
    // folder.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"report.xlsx"});
}

TEST_F(ExportTest, AListLongerThanASheetIsRefusedBeforeAnythingIsWritten)
{
    const std::string file = dir / "big.xlsx";
    writeFile(file, "kept");
    bool walked = false;
    xlsx::SheetSource big;
    big.headers = {"N"};
    // One more than the limit. The message below shows that kMaxRecords + 1 is 1,048,576, so the
    // limit is 1,048,575.
    big.recordCount = xlsx::kMaxRecords + 1;
    // Set only if the export walks the records; staying false proves the count is checked before
    // any record is read.
    big.forEachRecord = [&](const auto&) { walked = true; };
    try {
        xlsx::ExportWorkbook(file, "Data", big);
        // Reached only if the export did not throw.
        FAIL() << "no error";
    } catch (const xlsx::TooManyRecords& e) {
        EXPECT_EQ(e.records(), xlsx::kMaxRecords + 1);
        EXPECT_STREQ(e.what(), "The list holds 1,048,576 records, more than a sheet holds (1,048,575): nothing was "
                               "exported.");
    }
    EXPECT_FALSE(walked);
    EXPECT_EQ(readFile(file), "kept");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"big.xlsx"});

    // A list of exactly the limit is accepted.
    xlsx::SheetSource full = smallSheet();
    // Only the declared count is checked against the limit here; the source still yields just its
    // two records.
    full.recordCount = xlsx::kMaxRecords;
    EXPECT_NO_THROW(xlsx::ExportWorkbook(file, "Data", full));
}

// Runs the export probe (see main.cpp) writing to target, as an unprivileged user when the tests run as
// root (root writes into any folder). Returns the probe's message and exit status.
std::pair<std::string, int> probeAsUser(const std::string& target)
{
    // Runs this same test binary as a child; run returns the child's output and exit status as a
    // pair.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string command = "VELOMET_EXPORT_PROBE=" + quoted(target) + " ";
    // As root the folder's permissions would not stop the write, so the probe switches to another
    // user and group id and drops its supplementary groups.
    if (::geteuid() == 0)
        command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    return run(command + quoted(self));
}

TEST_F(ExportTest, AnUnwritableFolderIsReportedAndTheExistingFileStaysUnchanged)
{
    // The test folder itself must be readable and enterable by other users, or the probe could not
    // reach the locked folder inside it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path folder = dir.path() / "locked";
    fs::create_directory(folder);
    const std::string file = (folder / "data.xlsx").string();
    writeFile(file, "the previous workbook");
    // The file is writable by others, so the refusal expected below cannot come from the file
    // itself. It must come from the folder, where the export has to create a new file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read | fs::perms::others_write);
    // Read and enter only, for everyone including the owner, so no file can be created in the
    // folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    const auto [message, status] = probeAsUser(file);
    // Owner rights are restored right after the probe and before any check, so the temporary
    // folder can still be removed.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(status, 1);
    // The whole message must match: the path in quotes, then the system's text for the error.
    EXPECT_EQ(message, "Cannot write \"" + file + "\": Permission denied");
    EXPECT_TRUE(readFile(file) == "the previous workbook") << "the existing file was changed";
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"data.xlsx"});

    // The same probe into a folder open to everyone succeeds: the refusal came from the folder.
    const fs::path open = dir.path() / "open";
    fs::create_directory(open);
    // The folder is writable by everyone, so the same probe, run as the same user, now succeeds.
    fs::permissions(open, fs::perms::all);
    const auto [okMessage, okStatus] = probeAsUser((open / "data.xlsx").string());
    EXPECT_EQ(okStatus, 0) << okMessage;
}

TEST_F(ExportTest, AWriteFailingHalfWayLeavesTheExistingFileAndNoTemporaryFile)
{
    const std::string file = dir / "data.xlsx";
    writeFile(file, "the previous workbook");
    std::vector<std::vector<DataCell>> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back({DateTime{2024, 9, 1, 0, 0, 0, 0}.addMsecs(i * 60'000LL), double(i), std::string("A")});
    const xlsx::SheetSource source = fixedSheet({"T", "N", "D"}, std::move(rows));
    // Limits of 100, 20,000 and 150,000 bytes stop the write at different points. Each must give a
    // message and leave the previous file.
    for (const std::uint64_t limit : {100u, 20'000u, 150'000u}) {
        SCOPED_TRACE(limit);
        std::string message;
        {
            // The limit ends with this block, before the checks below read and list files.
            ScopedFileSizeLimit full(limit);
            try {
                xlsx::ExportWorkbook(file, "Data", source);
            } catch (const std::runtime_error& e) {
                message = e.what();
            }
        }
        // rfind from position 0 is a prefix test: it returns 0 only when message starts with the
        // given text.
        EXPECT_EQ(message.rfind("Cannot write \"" + file + "\": ", 0), 0u) << message;
        EXPECT_TRUE(readFile(file) == "the previous workbook") << "the existing file was changed";
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"data.xlsx"});
    }
}

// Descriptors of this process open on a file in or below `dir`, also on a removed one.
std::vector<std::string> descriptorsUnder(const fs::path& dir)
{
    // canonical resolves any links in the temporary path, because descriptor targets are resolved
    // paths. The trailing slash keeps a sibling folder with the same prefix from matching.
    const std::string prefix = fs::canonical(dir).string() + "/";
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The error_code form skips a descriptor that closed or cannot be read, instead of
        // throwing.
        const std::string target = fs::read_symlink(e.path(), ec).string();
        if (!ec && target.starts_with(prefix))
            found.push_back(target);
    }
    return found;
}

// Readings of one a minute from 2024-09-01: time, number, direction.
xlsx::SheetSource readings(int count)
{
    std::vector<std::vector<DataCell>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({DateTime{2024, 9, 1, 0, 0, 0, 0}.addMsecs(i * 60'000LL), double(i), std::string(i % 2 ? "A" : "R")});
    return fixedSheet({"T", "N", "D"}, std::move(rows));
}

// Exports of `rows` readings, one after the other, over a workbook that exists: each must either write
// a complete workbook with every row (read back by the independent reader) or fail with a message,
// leaving the file as it was.
class ExportSweep {
public:
    // The readings are built once and reused by every export of the sweep.
    ExportSweep(std::string file, int rows) : file_(std::move(file)), rows_(rows), source_(readings(rows))
    {
        // Starts from a real workbook, so the file a failed export must leave untouched is a valid
        // workbook; previous_ holds its bytes.
        xlsx::ExportWorkbook(file_, "Data", smallSheet());
        previous_ = readFile(file_);
    }
    // One export; the message of its failure, empty when it succeeded.
    std::string exportOnce() const
    {
        // Only WriteError is caught, so any other exception escapes and fails the test.
        try {
            xlsx::ExportWorkbook(file_, "Data", source_);
        } catch (const xlsx::WriteError& e) {
            return e.what();
        }
        return {};
    }
    // Checks the outcome of one export: a failure's message must start with `messageStart`.
    void check(const std::string& message, const std::string& messageStart)
    {
        if (message.empty()) {
            ++successes;
            const SheetView v = onlySheet(file_);
            // The header plus every reading: 6000 readings read back as 6001 rows.
            ASSERT_EQ(v.rows.size(), std::size_t(rows_ + 1));
            // The last record must be number rows_ - 1 at rows_ - 1 minutes after the start, so a
            // sheet cut short is caught.
            EXPECT_EQ(v.rows.back()[1]["value"].get<double>(), rows_ - 1);
            const DateTime last = DateTime{2024, 9, 1, 0, 0, 0, 0}.addMsecs((rows_ - 1) * 60'000LL);
            EXPECT_EQ(v.rows.back()[0]["value"], last.toString());
            // A success becomes the new reference, so a later failure is compared with the
            // workbook just written.
            previous_ = readFile(file_);
        } else {
            ++failures;
            EXPECT_EQ(message.rfind(messageStart, 0), 0u) << message;
            // A fatal failure here ends only check, and the test goes on; the counters still
            // record the outcome.
            ASSERT_TRUE(readFile(file_) == previous_) << "the existing workbook was changed";
        }
    }
    // Read by the tests to stop their sweeps and to check how many of each outcome occurred.
    int failures = 0;
    int successes = 0;

private:
    std::string file_;
    int rows_;
    xlsx::SheetSource source_;
    std::string previous_;
};

// Every write of the export meets the limit in turn, from the first bytes of the workbook to the whole
// sheet: each part, the archive's directory and its close.
TEST_F(ExportTest, AWriteFailingAtAnyPointLeavesTheOldWorkbookOrWritesACompleteOne)
{
    const std::string file = dir / "data.xlsx";
    ExportSweep sweep(file, 6000);
    // Steps of 512 bytes up to 16,384, then 4096, e.g. 0, 512, …, 16384, 20480. The sweep stops
    // after two successes, the second over the first's workbook, or at 16,000,000 bytes.
    for (std::uint64_t limit = 0; sweep.successes < 2 && limit < 16'000'000; limit += limit < 16384 ? 512 : 4096) {
        SCOPED_TRACE("file-size limit " + std::to_string(limit));
        std::string message;
        {
            ScopedFileSizeLimit full(limit);
            message = sweep.exportOnce();
        }
        // Checked at every step: no temporary file may outlive a failed or a successful export.
        ASSERT_EQ(filesIn(dir.path()), std::vector<std::string>{"data.xlsx"});
        sweep.check(message, "Cannot write \"" + file + "\": File too large");
    }
    // More than 50 failures shows the limit stopped the write at many different points.
    EXPECT_GT(sweep.failures, 50);
    EXPECT_EQ(sweep.successes, 2);
    // No descriptor of this process is left on the workbook or on a removed temporary file.
    EXPECT_EQ(descriptorsUnder(dir.path()), std::vector<std::string>{});
}

// The same on a small file system of its own, whose free space is stepped from none to enough, as on a
// nearly full disk. The file system is mounted
// in a private mount namespace, so the test runs itself again under "unshare -m" (root only).
TEST_F(ExportTest, AFullDiskAtAnyPointLeavesTheOldWorkbookOrWritesACompleteOne)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Without the variable, the test runs only itself again as a child under unshare and reports
    // the child's status. The child sees the variable, mounts the small file system and runs the
    // sweep.
    if (!std::getenv("VELOMET_EXPORT_SMALL_DISK")) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a file system of its own needs root";
        const auto [out, status] =
            run("VELOMET_EXPORT_SMALL_DISK=1 unshare -m --propagation private " + quoted(self) +
                " --gtest_filter=ExportTest.AFullDiskAtAnyPointLeavesTheOldWorkbookOrWritesACompleteOne");
        // Either text in the child's output means the namespace or the mount was not available,
        // which skips the test instead of failing it.
        if (out.find("unshare failed") != std::string::npos || out.find("cannot mount") != std::string::npos)
            GTEST_SKIP() << out;
        EXPECT_EQ(status, 0) << out;
        return;
    }
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    // A 1 MiB tmpfs mounted in the child's private mount namespace, so no other process sees it.
    if (run("mount -t tmpfs -o size=1m tmpfs " + quoted(disk)).second != 0) {
        // Printed so the parent finds this text in the child's output and skips.
        std::puts("cannot mount");
        GTEST_SKIP();
    }
    const std::string file = disk / "data.xlsx";
    // 3000 readings, half the other sweep, since the whole disk is 1 MiB.
    ExportSweep sweep(file, 3000);
    // The filler takes all the room; shortening it gives back exactly what each step needs.
    const std::string filler = disk / "filler";
    {
        std::vector<char> block(4096, 'x');
        std::FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Writes and flushes 4096-byte blocks until a write or flush falls short because the disk
        // is full; the loop has no body.
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    // The filler's size with the disk full. Each step truncates it by another 4096 bytes, e.g.
    // room 8192 leaves full - 8192 bytes.
    const std::uintmax_t full = fs::file_size(filler);
    for (std::uintmax_t room = 0; sweep.successes < 2 && room < full; room += 4096) {
        SCOPED_TRACE("free bytes " + std::to_string(room));
        fs::resize_file(filler, full - room);
        const std::string message = sweep.exportOnce();
        // Sorted, so data.xlsx comes before filler; nothing else may remain on the disk.
        ASSERT_EQ(filesIn(disk), (std::vector<std::string>{"data.xlsx", "filler"}));
        sweep.check(message, "Cannot write \"" + file + "\": ");
    }
    EXPECT_GT(sweep.failures, 20);
    EXPECT_EQ(sweep.successes, 2);
    EXPECT_EQ(descriptorsUnder(disk), std::vector<std::string>{});
}

std::size_t openDescriptors()
{
    // Counts the entries of /proc/self/fd. The iterator's own descriptor is counted in both calls,
    // so it cancels out in the comparison.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Failures at every stage the export reaches under the limit: none keeps a descriptor.
TEST_F(ExportTest, AHundredFailedExportsKeepNoDescriptor)
{
    const std::string file = dir / "data.xlsx";
    writeFile(file, "the previous workbook");
    const xlsx::SheetSource source = readings(4000);
    const std::size_t before = openDescriptors();
    int failures = 0;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // Limits of 0, 600, … up to 59,400 bytes. All 100 must fail, so the 4000 readings make a
        // workbook larger than 59,400 bytes.
        ScopedFileSizeLimit full(std::uint64_t(i) * 600);
        try {
            xlsx::ExportWorkbook(file, "Data", source);
        } catch (const xlsx::WriteError&) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 100);
    // The same number of descriptors as before: no failure kept one open.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(readFile(file) == "the previous workbook");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"data.xlsx"});
}

// An export killed half-way leaves its temporary file beside the workbook: the next export into that
// folder removes it, but never a link of such a name nor what the link names.
TEST_F(ExportTest, TheNextExportRemovesWhatAKilledExportLeft)
{
    const std::string file = dir / "data.xlsx";
    writeFile(file, "the previous workbook");
    // Names starting with .xlsx- are the export's temporary files, as this test treats them.
    const auto leftovers = [&] {
        std::vector<std::string> names;
        for (const std::string& name : filesIn(dir.path()))
            if (name.starts_with(".xlsx-"))
                names.push_back(name);
        return names;
    };

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The probe's variables are put ahead of the inherited environment copied below.
    std::vector<std::string> env = {"VELOMET_EXPORT_PROBE=" + file, "VELOMET_EXPORT_PROBE_HANG=1"};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = self;
    char* argv[] = {arg0.data(), nullptr};
    pid_t child = 0;
    // posix_spawn is used because the test needs the child's pid to kill it.
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 10 ms, for up to 60 seconds, until the hanging probe's temporary file appears.
    while (leftovers().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have been killed, not have finished, so its temporary file is what a killed
    // export leaves.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the export ended by itself";
    ASSERT_EQ(leftovers().size(), 1u);
    const std::string killed = leftovers()[0];

    // Another such file, and a link of that pattern to a file of someone else's.
    writeFile(dir / ".xlsx-Ab12Cd", "PK\x03\x04 cut short");
    const testsupport::TempDir elsewhere;
    writeFile(elsewhere / "workbook.xlsx", "not the export's");
    // A link matching the pattern, which the next export must leave in place, along with the file
    // it points to.
    fs::create_symlink(elsewhere / "workbook.xlsx", dir / ".xlsx-Zz99Yy");

    xlsx::ExportWorkbook(file, "Data", smallSheet());
    EXPECT_EQ(onlySheet(file).rows.size(), 3u);
    // The killed export's file and the planted one are both gone; only the link and the workbook
    // remain.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{".xlsx-Zz99Yy", "data.xlsx"}));
    EXPECT_TRUE(fs::is_symlink(dir / ".xlsx-Zz99Yy"));
    EXPECT_EQ(filesIn(elsewhere.path()), std::vector<std::string>{"workbook.xlsx"});
    EXPECT_EQ(readFile(elsewhere / "workbook.xlsx"), "not the export's");
}

TEST_F(ExportTest, AReplacedWorkbookKeepsItsPermissionBits)
{
    // Each mode must survive the replace. 0444 is replaced too, since the folder, not the file, is
    // written.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664), fs::perms(0444)}) {
        SCOPED_TRACE(int(mode));
        const std::string file = dir / "kept.xlsx";
        writeFile(file, "an older file");
        fs::permissions(file, mode);
        xlsx::ExportWorkbook(file, "Data", smallSheet());
        EXPECT_EQ(fs::status(file).permissions(), mode);
        EXPECT_EQ(onlySheet(file).rows.size(), 3u);
        fs::remove(file);
    }
    // A new workbook gets the mode of any new file under the user's mask.
    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        SCOPED_TRACE(mask);
        // The mask is in force only around the export and is restored before the checks.
        const mode_t before = ::umask(mask);
        const std::string created = dir / "new.xlsx";
        xlsx::ExportWorkbook(created, "Data", smallSheet());
        ::umask(before);
        // Mask 022 gives 0644, 002 gives 0664 and 077 gives 0600.
        EXPECT_EQ(fs::status(created).permissions(), fs::perms(0666 & ~mask));
        fs::remove(created);
    }
}

TEST_F(ExportTest, AFileSizeLimitSmallerThanTheWorkbookIsAMessageAndTheProgramGoesOn)
{
    const std::string file = dir / "data.xlsx";
    writeFile(file, "the previous workbook");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // 16 blocks of at most 1024 bytes: far less than 20,000 rows.
    const auto [message, status] = run("ulimit -f 16 && VELOMET_EXPORT_PROBE=" + quoted(file) +
                                       " VELOMET_EXPORT_PROBE_ROWS=20000 " + quoted(self));
    // Status 1 is the probe's own failure exit, so the exceeded limit must reach the export as an
    // error rather than end the process.
    EXPECT_EQ(status, 1) << "ended by a signal or succeeded: " << message;
    EXPECT_EQ(message, "Cannot write \"" + file + "\": File too large");
    EXPECT_TRUE(readFile(file) == "the previous workbook") << "the existing file was changed";
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"data.xlsx"});
}

TEST_F(ExportTest, DateTimesAreTheSignsWallClockTimesWhateverTheComputersZone)
{
    struct ZoneReread {
        ~ZoneReread() { ::tzset(); } // after the zone below is restored
    } reread;
    // tzset makes the C library read the new TZ value now.
    testsupport::ScopedEnv zone("TZ", "America/Toronto");
    ::tzset();
    // The hour that does not exist when the clocks go forward, and the one that comes twice when they go back.
    const std::vector<DateTime> times = {
        {2024, 3, 10, 1, 0, 0, 0},  {2024, 3, 10, 2, 0, 0, 0},  {2024, 3, 10, 2, 30, 0, 0}, {2024, 3, 10, 3, 0, 0, 0},
        {2024, 11, 3, 0, 59, 0, 0}, {2024, 11, 3, 1, 0, 0, 0},  {2024, 11, 3, 1, 0, 0, 0},  {2024, 11, 3, 1, 30, 0, 0},
        {2024, 11, 3, 2, 0, 0, 0},
    };
    std::vector<std::vector<DataCell>> rows;
    for (const DateTime& t : times)
        rows.push_back({t});
    const std::string file = dir / "times.xlsx";
    xlsx::ExportWorkbook(file, "Data", fixedSheet({"T"}, std::move(rows)));
    // Each time comes back as written, neither shifted nor merged: 02:00 and 02:30 on 10 March are
    // kept, and 01:00 on 3 November appears twice.
    const std::vector<std::string> expected = {
        "2024-03-10 01:00:00.000", "2024-03-10 02:00:00.000", "2024-03-10 02:30:00.000",
        "2024-03-10 03:00:00.000", "2024-11-03 00:59:00.000", "2024-11-03 01:00:00.000",
        "2024-11-03 01:00:00.000", "2024-11-03 01:30:00.000", "2024-11-03 02:00:00.000",
    };
    const SheetView v = onlySheet(file);
    ASSERT_EQ(v.rows.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(v.rows[i + 1][0]["type"], "date");
        EXPECT_EQ(v.rows[i + 1][0]["value"], expected[i]);
    }
}

TEST(ExportMessage, AFailedExportIsToldInTheInterfaceLanguage)
{
    // A failure from a system error: the text follows the error code and is translated for each
    // language, while what() gives the English text.
    const xlsx::WriteError full("/home/a/data.xlsx", std::make_error_code(std::errc::no_space_on_device), {});
    EXPECT_EQ(full.message(translation::English), "Cannot write \"/home/a/data.xlsx\": No space left on device");
    EXPECT_EQ(full.message(translation::French),
              "Impossible d'écrire \"/home/a/data.xlsx\" : Plus d'espace disponible sur le périphérique");
    EXPECT_STREQ(full.what(), "Cannot write \"/home/a/data.xlsx\": No space left on device");
    // Without an error code, the detail is kept as given, in parentheses after the translated
    // sentence.
    const xlsx::WriteError cut("/home/a/data.xlsx", {}, "its archive could not be written");
    EXPECT_EQ(cut.message(translation::French), "Impossible d'écrire \"/home/a/data.xlsx\" : le classeur n'a pas pu "
                                                "être achevé (its archive could not be written)");
}

// The Data tab's two lists as sheets, on a real database.
class ListSheetTest : public RadarDatabaseTest {
protected:
    void SetUp() override
    {
        // The list is made after the database is set up; TearDown releases it before the database
        // goes.
        RadarDatabaseTest::SetUp();
        list = emptyList();
    }
    void TearDown() override
    {
        // The list is released before the base teardown, so nothing still holds the database when
        // it is torn down.
        list.reset();
        RadarDatabaseTest::TearDown();
    }

    // A raw list of no reading, for rows put into its working table by hand.
    std::shared_ptr<ReportResult> list;
    testsupport::TempDir out;
};

TEST_F(ListSheetTest, RawDataSheetHoldsEveryRowOfTheWorkingTable)
{
    {
        // Rows go straight into the list's working table and are committed in one transaction
        // before the list is read.
        db::Transaction tra(list->WorkingConnection());
        db::Statement st(tra, "insert into TEMP_RPT_DATA values (?, ?, ?, ?, ?, ?)");
        // 300 rows 1.5 s apart. Maximum and minimum speeds cycle through 30 and 20 values, the
        // average is i, and the direction alternates.
        for (int i = 0; i < 300; ++i)
            st.setDateTime(0u, DateTime{2024, 9, 1, 6, 0, 0, 0}.addMsecs(i * 1500LL))
                .setInt(1u, 50)
                .setInt(2u, 40 + i % 30)
                .setInt(3u, 30 + i % 20)
                .setInt(4u, i)
                .setString(5u, i % 2 ? "A" : "R")
                .execute(tra);
        tra.commit();
    }
    // The list's own reading is the reference, so the sheet is compared with what the list shows
    // rather than with the inserted values.
    const std::vector<RawDataRow> expected = list->RawData();
    const std::string file = out / "raw.xlsx";
    xlsx::ExportWorkbook(file, "Data", xlsx::RawDataSheet(list));

    const SheetView v = onlySheet(file);
    EXPECT_EQ(headerRow(v), kRawHeaders);
    // The list's widths in pixels, 140 and 84 and 70, in characters of 7 pixels.
    EXPECT_EQ(v.widths, (std::map<std::size_t, double>{{0, 20}, {1, 12}, {2, 12}, {3, 12}, {4, 12}, {5, 10}}));
    ASSERT_EQ(v.rows.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const RawDataRow& e = expected[i];
        const std::vector<json>& r = v.rows[i + 1];
        ASSERT_EQ(r.size(), 6u);
        EXPECT_EQ(r[0]["value"], e.CAPTURED_TIME.toString());
        EXPECT_EQ(r[0]["type"], "date");
        // In sheet order after the time: limit, maximum, minimum, average.
        const int numbers[] = {e.SPEED_LIMIT, e.SPEED_MAX, e.SPEED_MIN, e.SPEED_AVG};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(r[c + 1]["type"], "number");
            EXPECT_EQ(r[c + 1]["value"].get<double>(), numbers[c]);
        }
        EXPECT_EQ(r[5]["type"], "text");
        EXPECT_EQ(r[5]["value"], e.DIRECTION);
    }
}

TEST_F(ListSheetTest, HealthSheetWritesTheSamplesAsTheListShowsThem)
{
    HealthRow h;
    h.HEALTH_DATE = DateTime{2024, 3, 5, 14, 0, 0, 0};
    h.HEALTH_DAY = 5;
    h.HEALTH_HOUR = 14;
    h.DISPLAY_COUNT = 360;
    // A float such as 12.3f must read back as exactly 12.3, as the numbers below expect.
    h.ADC_VBATT = 12.3f;
    h.ADC_LDR = 512.0f;
    h.ADC_TEMP = -5.25f;
    const std::string file = out / "health.xlsx";
    xlsx::ExportWorkbook(file, "Données", xlsx::HealthDataSheet({h}));

    const SheetView v = onlySheet(file);
    EXPECT_EQ(v.name, "Données");
    EXPECT_EQ(headerRow(v), kHealthHeaders);
    ASSERT_EQ(v.rows.size(), 2u);
    const std::vector<json>& r = v.rows[1];
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0]["value"], "2024-03-05 14:00:00.000");
    const double numbers[] = {5, 14, 360, 12.3, 512, -5.25};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(r[c + 1]["type"], "number");
        EXPECT_EQ(r[c + 1]["value"].get<double>(), numbers[c]);
    }
}

TEST_F(ListSheetTest, AnEmptyListGivesTheHeaderRowOnly)
{
    struct Case {
        const char* name;
        xlsx::SheetSource source;
        // A reference to the header vectors, which live for the whole program.
        const std::vector<std::string>& headers;
    };
    const Case cases[] = {
        {"raw", xlsx::RawDataSheet(list), kRawHeaders},
        {"health", xlsx::HealthDataSheet({}), kHealthHeaders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = out / (std::string(c.name) + ".xlsx");
        xlsx::ExportWorkbook(file, "Data", c.source);
        const SheetView v = onlySheet(file);
        // Only the header row, with the same headers as a list that has records.
        EXPECT_EQ(v.rows.size(), 1u);
        EXPECT_EQ(headerRow(v), c.headers);
    }
}

} // namespace

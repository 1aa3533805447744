/*
 * Tests SpeedLogReader and HealthLogReader on files written into a temporary directory. Opening
 * reads the header, and the record count and trailing bytes come from the file size. next() then
 * hands out whole records in order. A file that cannot be opened or is too small, and one cut
 * while it is being read, throw LogFileError with a cause and a message that names the path.
 */
#include "sign/LogFiles.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace logfiles;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory; write() puts raw bytes into a named file there and
// returns its path.
class LogFileReaderTest : public testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

    testsupport::TempDir tmp_;
    // Declared after tmp_, so the temporary directory exists before its path is read.
    fs::path dir_ = tmp_.path();
};

// Record i differs per index: seconds i mod 60, min i, max i + 10, average i + 5, trend -i,
// direction 'A' for odd i and 'R' for even.
TSpeedLogRecord speedRecord(int i)
{
    TSpeedLogRecord r;
    r.RecTime = TAtTime{2024, 9, 5, 13, 45, static_cast<std::uint8_t>(i % 60)};
    r.RecSpeedLimit = 50;
    r.RecSpeedMin = static_cast<std::uint8_t>(i);
    r.RecSpeedMax = static_cast<std::uint8_t>(i + 10);
    r.RecSpeedAvg = static_cast<std::uint8_t>(i + 5);
    r.RecSpeedTrend = static_cast<std::int8_t>(-i);
    r.RecDirection = i % 2 ? 'A' : 'R';
    return r;
}

// Header, then records 0 to records - 1 back to back, then `trailing` bytes of 0x77, too few to
// form a record.
std::vector<std::uint8_t> speedFile(const TSpeedLogHeader& h, int records, std::size_t trailing)
{
    std::vector<std::uint8_t> b(TSpeedLogHeader::Size);
    h.encode(b.data());
    for (int i = 0; i < records; ++i) {
        const std::size_t at = b.size();
        b.resize(at + TSpeedLogRecord::Size);
        speedRecord(i).encode(b.data() + at);
    }
    b.insert(b.end(), trailing, 0x77);
    return b;
}

} // namespace

TEST_F(LogFileReaderTest, WalksWholeRecordsInOrderAndIgnoresTheRest)
{
    TSpeedLogHeader h;
    h.Latitude = 45.5f;
    h.Longitude = -73.25f;
    h.VehicleCnt = 999; // disagrees with the size: not used
    const std::string path = write("ABC123_2024-09-05_134500_speed.log", speedFile(h, 3, 5));

    SpeedLogReader reader(path);
    EXPECT_EQ(reader.header(), h);
    // A 26-byte header plus 3 records of 13 bytes plus 5 leftovers gives 70; the 5 count as
    // trailing bytes, not as a record.
    EXPECT_EQ(reader.fileSize(), 26u + 3 * 13 + 5);
    EXPECT_EQ(reader.recordCount(), 3u);
    EXPECT_EQ(reader.trailingBytes(), 5u);

    TSpeedLogRecord r;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(reader.next(r));
        EXPECT_EQ(r, speedRecord(i));
    }
    // Past the end, next keeps returning false.
    EXPECT_FALSE(reader.next(r));
    EXPECT_FALSE(reader.next(r));
    EXPECT_EQ(reader.recordsRead(), 3u);
}

TEST_F(LogFileReaderTest, HeaderOnlyFileHasNoRecord)
{
    THealthLogHeader h;
    h.HealthCnt = 7;
    std::vector<std::uint8_t> bytes(THealthLogHeader::Size);
    h.encode(bytes.data());
    HealthLogReader reader(write("h_health.log", bytes));
    EXPECT_EQ(reader.recordCount(), 0u);
    THealthLogRecord r;
    EXPECT_FALSE(reader.next(r));
}

TEST_F(LogFileReaderTest, FilesThatCannotBeReadGiveClearErrors)
{
    auto errorOf = [](const std::string& path) -> std::string {
        try {
            SpeedLogReader reader(path);
        } catch (const LogFileError& e) {
            return e.what();
        }
        return "no error";
    };
    auto causeOf = [](const std::string& path) -> std::optional<LogFileError::Cause> {
        try {
            SpeedLogReader reader(path);
        } catch (const LogFileError& e) {
            return e.cause();
        }
        return std::nullopt;
    };
    // 25 bytes is one short of the 26-byte speed header, so opening fails with cause Short, and
    // the message says "too small" and names the path.
    const std::string shortFile = write("short_speed.log", std::vector<std::uint8_t>(25, 0));
    EXPECT_NE(errorOf(shortFile).find("too small"), std::string::npos) << errorOf(shortFile);
    EXPECT_EQ(causeOf(shortFile), LogFileError::Cause::Short);
    EXPECT_EQ(causeOf((dir_ / "missing_speed.log").string()), LogFileError::Cause::Open);
    EXPECT_NE(errorOf(shortFile).find(shortFile), std::string::npos);

    const std::string missing = (dir_ / "missing_speed.log").string();
    EXPECT_NE(errorOf(missing).find(missing), std::string::npos) << errorOf(missing);

    // A directory with a log file's name is refused as not a regular file.
    fs::create_directories(dir_ / "folder_speed.log");
    EXPECT_NE(errorOf((dir_ / "folder_speed.log").string()).find("not a regular file"), std::string::npos);
}

TEST_F(LogFileReaderTest, FileCutAfterOpeningIsAnErrorNotAShortSuccess)
{
    // Large enough that the cut lies beyond what the stream has buffered.
    const int records = 20000;
    const std::string path = write("cut_speed.log", speedFile(TSpeedLogHeader{}, records, 0));
    SpeedLogReader reader(path);
    ASSERT_EQ(reader.recordCount(), static_cast<std::uint64_t>(records));
    // After opening has counted 20000 records, the file shrinks to 26 + 1300 + 6 = 1332 bytes, so
    // reading runs into bytes that are gone.
    fs::resize_file(path, TSpeedLogHeader::Size + 100 * TSpeedLogRecord::Size + 6);

    TSpeedLogRecord r;
    try {
        // A plain false here would pass the cut file off as complete; only a LogFileError with
        // cause Short and "cut" in its message passes.
        while (reader.next(r)) {
        }
        FAIL() << "the cut file was read as complete";
    } catch (const LogFileError& e) {
        EXPECT_LT(reader.recordsRead(), static_cast<std::uint64_t>(records));
        EXPECT_NE(std::string(e.what()).find("cut"), std::string::npos) << e.what();
        EXPECT_EQ(e.cause(), LogFileError::Cause::Short);
    }
}

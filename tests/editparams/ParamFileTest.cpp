/*
 * Tests saving and loading a display configuration as a parameters file with
 * paramfile::WriteParamsFile and ReadParamsFile; each returns false and fills an error text when
 * it fails. Every test works in its own temporary folder and writes or reads raw bytes directly.
 * After saves, tests list the folder to check that no extra file is left. Failure cases check that
 * a failed read leaves the record unchanged, and that a failed save keeps an older file's bytes.
 */
#include "sign/ParamFile.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ParamFile : public testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static void writeBytes(const std::string& file, const Bytes& b)
    {
        // Raw bytes with no record framing, so tests can make files of any length or content.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    static Bytes readBytes(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        // Reads to the end of the file; a file that cannot be opened yields an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the folder, so a test sees a temporary file left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // Sorted, so comparisons do not depend on the directory's iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Each byte is 7 more than the last, modulo 256: with start 0xF0 the bytes run F0, F7, FE, 05,
    // so a shifted byte shows.
    static Bytes sequence(std::size_t n, std::uint8_t start)
    {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(start + 7 * i);
        return b;
    }
    // The buffers passed here always hold at least TDisplayConfig::Size bytes.
    static TDisplayConfig configOf(const Bytes& b) { return TDisplayConfig::decode(b.data()); }

    testsupport::TempDir tmp_;
    // Members are initialised in declaration order, so tmp_ must come first for its folder to
    // exist here.
    fs::path dir_ = tmp_.path();
};

TEST_F(ParamFile, SavedFileHoldsExactlyTheRecordAndReadsBackTheSame)
{
    // A record whose bytes all differ, so a swapped or shifted byte changes the file.
    const TDisplayConfig dc = configOf(sequence(TDisplayConfig::Size, 0xF0));
    std::string error;
    ASSERT_TRUE(paramfile::WriteParamsFile(path("a.kpar40"), dc, error)) << error;
    const auto expected = dc.bytes();
    EXPECT_EQ(readBytes(path("a.kpar40")), Bytes(expected.begin(), expected.end()));
    // Only the target is listed, so the save leaves no temporary file behind.
    EXPECT_EQ(entries(), std::vector<std::string>{"a.kpar40"});

    TDisplayConfig back;
    ASSERT_TRUE(paramfile::ReadParamsFile(path("a.kpar40"), back, error)) << error;
    EXPECT_EQ(back, dc);
}

TEST_F(ParamFile, SavingReplacesAnExistingFile)
{
    // A 100-byte older file, longer than a record: after the save only the record's bytes may
    // remain.
    writeBytes(path("a.kpar40"), Bytes(100, 0xAA));
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);
    std::string error;
    ASSERT_TRUE(paramfile::WriteParamsFile(path("a.kpar40"), dc, error)) << error;
    EXPECT_EQ(readBytes(path("a.kpar40")).size(), TDisplayConfig::Size);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.kpar40"});
}

TEST_F(ParamFile, LongerFileLoadsFromItsFirst27Bytes)
{
    const Bytes content = sequence(40, 3);
    writeBytes(path("long.kpar40"), content);
    TDisplayConfig dc;
    std::string error;
    ASSERT_TRUE(paramfile::ReadParamsFile(path("long.kpar40"), dc, error)) << error;
    // Bytes after the record are ignored.
    EXPECT_EQ(dc, configOf(content));
}

TEST_F(ParamFile, ShortMissingOrUnreadableFileIsRefusedAndLeavesTheRecordUnchanged)
{
    writeBytes(path("empty.kpar40"), {});
    writeBytes(path("short.kpar40"), sequence(26, 1));
    // A folder named like a parameters file: the path exists but cannot be read as a file.
    fs::create_directory(path("folder.kpar40"));
    for (const char* name : {"empty.kpar40", "short.kpar40", "folder.kpar40", "missing.kpar40"}) {
        TDisplayConfig dc;
        SetDefaultDisplayConfig(dc);
        // A byte unlike the defaults, so resetting the record to defaults would also be caught.
        dc.RadCfg.byDemoMode = 9;
        const TDisplayConfig before = dc;
        std::string error;
        EXPECT_FALSE(paramfile::ReadParamsFile(path(name), dc, error)) << name;
        EXPECT_EQ(dc, before) << name;
        // The error text has to name the file that failed.
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

TEST_F(ParamFile, SaveIntoAMissingFolderOrOverAFolderFailsAndLeavesNothingBehind)
{
    fs::create_directory(path("taken.kpar40"));
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);
    for (const std::string& target : {path("no/such/folder/a.kpar40"), path("taken.kpar40")}) {
        std::string error;
        EXPECT_FALSE(paramfile::WriteParamsFile(target, dc, error)) << target;
        EXPECT_NE(error.find(target), std::string::npos) << error;
    }
    // The folder in the way is neither removed nor replaced.
    EXPECT_TRUE(fs::is_directory(path("taken.kpar40")));
    EXPECT_EQ(entries(), std::vector<std::string>{"taken.kpar40"});
}

// A full disk, made by a file-size limit smaller than the record: the write stops half way.
TEST_F(ParamFile, FailedWriteKeepsTheOldFile)
{
    const Bytes old = sequence(27, 0x40);
    writeBytes(path("keep.kpar40"), old);
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);

    std::string error;
    bool written = false;
    {
        // A 10-byte limit, smaller than the record; it is lifted at the end of this block, before
        // the old file is read back.
        testsupport::ScopedFileSizeLimit full(10);
        written = paramfile::WriteParamsFile(path("keep.kpar40"), dc, error);
    }

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readBytes(path("keep.kpar40")), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.kpar40"});
}

TEST_F(ParamFile, ReadOnlyFolderRefusesTheSaveAndKeepsTheOldFile)
{
    // The super-user can write into a read-only folder, so the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    const Bytes old = sequence(27, 0x11);
    writeBytes(path("keep.kpar40"), old);
    // Owner read and execute only: existing files can be read, but no entry can be created,
    // renamed or removed.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);
    std::string error;
    const bool written = paramfile::WriteParamsFile(path("keep.kpar40"), dc, error);
    // Write permission is restored right away so the temporary folder can still be removed.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path("keep.kpar40")), old);
}

} // namespace

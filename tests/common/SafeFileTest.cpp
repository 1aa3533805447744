/*
 * Tests the safefile helpers on real files in temporary folders. It checks renames and creations
 * that never take an existing name, including a dangling symlink, and random temporary names. It
 * also checks whole and positioned reads and writes that loop over short transfers and return
 * error codes, and replacing a file through a temporary beside it. The last test covers cleanup,
 * which removes only unlocked regular temporaries whose names match the prefix.
 */
#include "common/SafeFile.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(SafeFile, RenameNoReplaceMovesOnlyToAFreeName)
{
    TempDir dir;
    writeFile(dir / "a", "A");
    writeFile(dir / "b", "B");

    // A taken target gives file_exists, and both files keep their content.
    EXPECT_EQ(safefile::renameNoReplace(dir / "a", dir / "b"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "a"), "A");
    EXPECT_EQ(readFile(dir / "b"), "B");

    EXPECT_FALSE(safefile::renameNoReplace(dir / "a", dir / "c"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(readFile(dir / "c"), "A");

    // A missing source gives an error code, and no target appears.
    EXPECT_EQ(safefile::renameNoReplace(dir / "absent", dir / "d"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(dir / "d"));
}

TEST(SafeFile, RenameNoReplaceRefusesADanglingLinkAsTarget)
{
    TempDir dir;
    writeFile(dir / "a", "A");
    fs::create_symlink(dir / "nowhere", dir / "link");
    // The symlink counts as taken even though it points nowhere. It is not followed, so "nowhere"
    // is never created.
    EXPECT_EQ(safefile::renameNoReplace(dir / "a", dir / "link"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "a"), "A");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(SafeFile, CreateExclusiveNeverOpensAnExistingName)
{
    TempDir dir;
    writeFile(dir / "taken", "keep");
    fs::create_symlink(dir / "nowhere", dir / "link");
    for (const std::string name : {"taken", "link"}) {
        try {
            // createExclusive reports failure by throwing std::system_error, not by returning an
            // empty descriptor.
            safefile::createExclusive(dir / name);
            ADD_FAILURE() << name;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::file_exists) << name;
        }
    }
    EXPECT_EQ(readFile(dir / "taken"), "keep");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    safefile::UniqueFd fd = safefile::createExclusive(dir / "new");
    EXPECT_TRUE(fd);
    // close returns an error code that is false on success.
    EXPECT_FALSE(fd.close());
    EXPECT_TRUE(fs::is_regular_file(dir / "new"));
}

TEST(SafeFile, TempFilesHaveRandomNamesInTheGivenFolder)
{
    TempDir dir;
    // Eight letters or digits followed by the suffix.
    const std::regex pattern("[0-9A-Za-z]{8}\\.log");
    safefile::TempFile a = safefile::createTempFile(dir.path().string(), ".log");
    // A folder given with a trailing slash yields names in the same folder.
    safefile::TempFile b = safefile::createTempFile(dir.path().string() + "/", ".log");
    EXPECT_NE(a.path, b.path);
    for (const auto* t : {&a, &b}) {
        EXPECT_TRUE(t->fd);
        EXPECT_EQ(fs::path(t->path).parent_path(), dir.path());
        EXPECT_TRUE(std::regex_match(fs::path(t->path).filename().string(), pattern)) << t->path;
        EXPECT_TRUE(fs::exists(t->path));
    }
    // unusedRandomPath only picks a name and does not create the file.
    const std::string unused = safefile::unusedRandomPath(dir / "", ".log");
    EXPECT_TRUE(std::regex_match(fs::path(unused).filename().string(), pattern)) << unused;
    EXPECT_FALSE(fs::exists(unused));

    // A missing folder makes createTempFile throw.
    EXPECT_THROW(safefile::createTempFile(dir / "missing", ".log"), std::system_error);
}

TEST(SafeFile, RemoveAndFlushHelpers)
{
    TempDir dir;
    writeFile(dir / "f", "x");
    EXPECT_TRUE(safefile::removeFile(dir / "f"));
    // Removing a file that is already gone still counts as success.
    EXPECT_TRUE(safefile::removeFile(dir / "f")); // already gone
    EXPECT_FALSE(safefile::exists(dir / "f"));
    EXPECT_NO_THROW(safefile::fsyncDirectory(dir.path().string()));
    EXPECT_THROW(safefile::fsyncDirectory(dir / "missing"), std::system_error);
    EXPECT_EQ(safefile::parentDirectory("/a/b/c.log"), "/a/b");
    // A bare name has "." as its parent, and a file at the root has "/".
    EXPECT_EQ(safefile::parentDirectory("c.log"), ".");
    EXPECT_EQ(safefile::parentDirectory("/c.log"), "/");
}

TEST(SafeFile, WholeReadsGoOnAfterShortReadsAndStopAtTheEnd)
{
    // A pipe hands over what its writer wrote so far: the reader meets short reads.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    safefile::UniqueFd readEnd(fds[0]);
    // The 20 ms pauses split the data across writes, so each readFully call below must keep
    // reading after short reads.
    std::thread writer([fd = fds[1]] {
        for (const char* piece : {"ab", "cde", "f"}) {
            EXPECT_FALSE(safefile::writeAll(fd, piece, std::strlen(piece)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    char buffer[16] = {};
    std::error_code ec;
    // "ab" and "cde" arrive separately, and readFully waits until it has 4 bytes: "abcd".
    EXPECT_EQ(safefile::readFully(readEnd.get(), buffer, 4, ec), 4u);
    EXPECT_FALSE(ec);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // It asks for 16 bytes but gets the 2 that are left once the writer closes, with no error.
    EXPECT_EQ(safefile::readFully(readEnd.get(), buffer, sizeof buffer, ec), 2u); // the end of the data
    EXPECT_FALSE(ec);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    writer.join();

    // Positioned reads and writes leave the file offset alone; errors come back as codes.
    TempDir dir;
    safefile::UniqueFd file = safefile::createExclusive(dir / "f", true);
    EXPECT_FALSE(safefile::writeAll(file.get(), "0123456789", 10));
    // Writing "XY" at offset 3 turns "0123456789" into "012XY56789".
    EXPECT_FALSE(safefile::writeAllAt(file.get(), "XY", 2, 3));
    EXPECT_EQ(safefile::readFullyAt(file.get(), buffer, 4, 2, ec), 4u);
    EXPECT_EQ(std::string(buffer, 4), "2XY5");
    // Only 4 bytes lie past offset 6 in the 10-byte file, so 4 of the 8 come back.
    EXPECT_EQ(safefile::readFullyAt(file.get(), buffer, 8, 6, ec), 4u);
    // The positioned calls did not move the offset from 10, so a plain read finds the end.
    EXPECT_EQ(safefile::readFully(file.get(), buffer, 4, ec), 0u); // still at the end of the first write
    EXPECT_FALSE(ec);
    EXPECT_EQ(readFile(dir / "f"), "012XY56789");

    // A bad descriptor is reported through the returned code or the ec argument, not by throwing.
    EXPECT_EQ(safefile::writeAll(-1, "a", 1), std::errc::bad_file_descriptor);
    EXPECT_EQ(safefile::readFully(-1, buffer, 1, ec), 0u);
    EXPECT_EQ(ec, std::errc::bad_file_descriptor);
}

// A file replaced through a temporary file beside it: whole or not at all, with its permission bits, and
// nothing left behind when the write fails.
TEST(SafeFile, WriteFileReplacingKeepsTheOldFileUnlessTheNewOneIsWhole)
{
    TempDir dir;
    const std::string file = dir / "page.pdf";
    writeFile(file, "old");
    fs::permissions(file, fs::perms(0640));
    const std::string content(20000, 'n');
    try {
        // The 10000-byte limit makes writing 20000 bytes fail with file_too_large partway through.
        testsupport::ScopedFileSizeLimit limit(10000);
        safefile::writeFileReplacing(file, content.data(), content.size());
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_too_large);
        EXPECT_EQ(std::string(e.what()).rfind("cannot write \"" + file + "\"", 0), 0u) << e.what();
    }
    EXPECT_EQ(readFile(file), "old");
    // Only the original file remains, so the failed attempt left no temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    safefile::writeFileReplacing(file, content.data(), content.size());
    EXPECT_EQ(readFile(file), content);
    // The replacement keeps the old file's 0640 permission bits.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SafeFile, LeftoverLockedTemporaryFilesAreRemovedButNothingElse)
{
    TempDir dir;
    TempDir elsewhere;
    writeFile(elsewhere / "precious", "keep");

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool removed;
    };
    // Only regular files named ".work-" plus six letters or digits are removed. Symlinks, folders,
    // fifos, wrong lengths, an underscore, another prefix and a missing dot are all kept.
    const Case cases[] = {
        {".work-Ab3dE9", [](const fs::path& p) { writeFile(p, "PK cut short"); }, true},
        {".work-Zz0000", [](const fs::path& p) { writeFile(p, ""); }, true},
        {".work-Link00", [&](const fs::path& p) { fs::create_symlink(elsewhere / "precious", p); }, false},
        {".work-Dangle", [&](const fs::path& p) { fs::create_symlink(dir / "nothing", p); }, false},
        {".work-Dir000", [](const fs::path& p) { fs::create_directory(p); }, false},
        {".work-Fifo00", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {".work-short", [](const fs::path& p) { writeFile(p, ""); }, false},
        {".work-ab_de1", [](const fs::path& p) { writeFile(p, ""); }, false},
        {".other-Ab3dE9", [](const fs::path& p) { writeFile(p, ""); }, false},
        {"work-Ab3dE9", [](const fs::path& p) { writeFile(p, ""); }, false},
    };
    for (const Case& c : cases)
        c.make(dir / c.name);
    // One in use: made and locked by createLockedTempFile, as a running export's is.
    safefile::TempFile running = safefile::createLockedTempFile(dir.path().string(), ".work-");
    EXPECT_EQ(fs::path(running.path).parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(fs::path(running.path).filename().string(), std::regex(R"(\.work-[0-9A-Za-z]{6})")));
    ASSERT_TRUE(safefile::writeAll(running.fd.get(), "being written", 13) == std::error_code{});

    const std::vector<std::string> removed = safefile::removeTempFileLeftovers(dir.path().string(), ".work-");
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status checks the link itself, so a kept dangling link still counts as existing.
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed);
        if (c.removed)
            expected.push_back(dir / c.name);
    }
    // Both lists are sorted first, so the order in which removed paths are returned does not
    // matter.
    std::vector<std::string> sortedRemoved = removed;
    std::sort(sortedRemoved.begin(), sortedRemoved.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedRemoved, expected);
    EXPECT_EQ(readFile(elsewhere / "precious"), "keep");
    EXPECT_EQ(readFile(running.path), "being written");

    // Once its descriptor is closed (its process ended), the file is a leftover too.
    running.fd.reset();
    EXPECT_EQ(safefile::removeTempFileLeftovers(dir.path().string(), ".work-"),
              std::vector<std::string>{running.path});
    EXPECT_FALSE(fs::exists(running.path));
}

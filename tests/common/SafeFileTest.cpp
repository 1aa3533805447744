#include "common/SafeFile.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

#include <fcntl.h>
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

    EXPECT_EQ(safefile::renameNoReplace(dir / "a", dir / "b"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "a"), "A");
    EXPECT_EQ(readFile(dir / "b"), "B");

    EXPECT_FALSE(safefile::renameNoReplace(dir / "a", dir / "c"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(readFile(dir / "c"), "A");

    EXPECT_EQ(safefile::renameNoReplace(dir / "absent", dir / "d"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(dir / "d"));
}

TEST(SafeFile, RenameNoReplaceRefusesADanglingLinkAsTarget)
{
    TempDir dir;
    writeFile(dir / "a", "A");
    fs::create_symlink(dir / "nowhere", dir / "link");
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
    EXPECT_FALSE(fd.close());
    EXPECT_TRUE(fs::is_regular_file(dir / "new"));
}

TEST(SafeFile, TempFilesHaveRandomNamesInTheGivenFolder)
{
    TempDir dir;
    const std::regex pattern("[0-9A-Za-z]{8}\\.log");
    safefile::TempFile a = safefile::createTempFile(dir.path().string(), ".log");
    safefile::TempFile b = safefile::createTempFile(dir.path().string() + "/", ".log");
    EXPECT_NE(a.path, b.path);
    for (const auto* t : {&a, &b}) {
        EXPECT_TRUE(t->fd);
        EXPECT_EQ(fs::path(t->path).parent_path(), dir.path());
        EXPECT_TRUE(std::regex_match(fs::path(t->path).filename().string(), pattern)) << t->path;
        EXPECT_TRUE(fs::exists(t->path));
    }
    const std::string unused = safefile::unusedRandomPath(dir / "", ".log");
    EXPECT_TRUE(std::regex_match(fs::path(unused).filename().string(), pattern)) << unused;
    EXPECT_FALSE(fs::exists(unused));

    EXPECT_THROW(safefile::createTempFile(dir / "missing", ".log"), std::system_error);
}

TEST(SafeFile, RemoveAndFlushHelpers)
{
    TempDir dir;
    writeFile(dir / "f", "x");
    EXPECT_TRUE(safefile::removeFile(dir / "f"));
    EXPECT_TRUE(safefile::removeFile(dir / "f")); // already gone
    EXPECT_FALSE(safefile::exists(dir / "f"));
    EXPECT_NO_THROW(safefile::fsyncDirectory(dir.path().string()));
    EXPECT_THROW(safefile::fsyncDirectory(dir / "missing"), std::system_error);
    EXPECT_EQ(safefile::parentDirectory("/a/b/c.log"), "/a/b");
    EXPECT_EQ(safefile::parentDirectory("c.log"), ".");
    EXPECT_EQ(safefile::parentDirectory("/c.log"), "/");
}

TEST(SafeFile, WholeReadsGoOnAfterShortReadsAndStopAtTheEnd)
{
    // A pipe hands over what its writer wrote so far: the reader meets short reads.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    safefile::UniqueFd readEnd(fds[0]);
    std::thread writer([fd = fds[1]] {
        for (const char* piece : {"ab", "cde", "f"}) {
            EXPECT_FALSE(safefile::writeAll(fd, piece, std::strlen(piece)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    char buffer[16] = {};
    std::error_code ec;
    EXPECT_EQ(safefile::readFully(readEnd.get(), buffer, 4, ec), 4u);
    EXPECT_FALSE(ec);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(safefile::readFully(readEnd.get(), buffer, sizeof buffer, ec), 2u); // the end of the data
    EXPECT_FALSE(ec);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    writer.join();

    // Positioned reads and writes leave the file offset alone; errors come back as codes.
    TempDir dir;
    safefile::UniqueFd file = safefile::createExclusive(dir / "f", true);
    EXPECT_FALSE(safefile::writeAll(file.get(), "0123456789", 10));
    EXPECT_FALSE(safefile::writeAllAt(file.get(), "XY", 2, 3));
    EXPECT_EQ(safefile::readFullyAt(file.get(), buffer, 4, 2, ec), 4u);
    EXPECT_EQ(std::string(buffer, 4), "2XY5");
    EXPECT_EQ(safefile::readFullyAt(file.get(), buffer, 8, 6, ec), 4u);
    EXPECT_EQ(safefile::readFully(file.get(), buffer, 4, ec), 0u); // still at the end of the first write
    EXPECT_FALSE(ec);
    EXPECT_EQ(readFile(dir / "f"), "012XY56789");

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
        testsupport::ScopedFileSizeLimit limit(10000);
        safefile::writeFileReplacing(file, content.data(), content.size());
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_too_large);
        EXPECT_EQ(std::string(e.what()).rfind("cannot write \"" + file + "\"", 0), 0u) << e.what();
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    safefile::writeFileReplacing(file, content.data(), content.size());
    EXPECT_EQ(readFile(file), content);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SafeFile, ATemporaryFolderGoesWithTheDescriptorsLeftOpenInIt)
{
    TempDir dir;
    const std::string folder = safefile::createTempFolder(dir.path().string(), ".work-");
    EXPECT_EQ(fs::path(folder).parent_path(), dir.path());
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
    // A file left open, and one left open after it was removed, as a library's temporary files are.
    const int open = ::open((folder + "/kept").c_str(), O_WRONLY | O_CREAT, 0600);
    const int removed = ::open((folder + "/gone").c_str(), O_WRONLY | O_CREAT, 0600);
    ::unlink((folder + "/gone").c_str());
    const int outside = ::open((dir / "outside").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(open, 0);
    ASSERT_GE(removed, 0);
    ASSERT_GE(outside, 0);

    safefile::removeTempFolder(folder);
    EXPECT_FALSE(fs::exists(folder));
    // The numbers stay taken by /dev/null: whoever still writes to them writes into nothing.
    const auto target = [](int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); };
    EXPECT_EQ(target(open), "/dev/null");
    EXPECT_EQ(target(removed), "/dev/null");
    EXPECT_EQ(::write(removed, "x", 1), 1);
    EXPECT_EQ(target(outside), dir / "outside"); // a file beside the folder stays open
    for (const int fd : {open, removed, outside})
        ::close(fd);
}

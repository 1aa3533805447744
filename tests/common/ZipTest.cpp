#include "common/Zip.h"

#include "tests/common/TestSupport.h"
#include "tests/common/ZipTestSupport.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::ScopedFileSizeLimit;
using testsupport::TempDir;
using testsupport::writeFile;
using ziptest::filesIn;

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

// Writes an archive with the given members through the project's writer, each member from a
// source file of its own.
void writeArchive(const TempDir& dir, const std::string& archive, const Members& members)
{
    zip::ZipWriter w(archive);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string src = dir / ("src" + std::to_string(i));
        writeFile(src, members[i].second);
        w.addFile(src, members[i].first);
    }
    w.close();
}

// An archive made by minizip directly, with any member names.
void writeRawArchive(const std::string& archive, const Members& members)
{
    zipFile zf = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : members) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2024;
        info.tmz_date.tm_mday = 1;
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Python's zipfile lists exactly `members` with their check sums, and unzip finds no error, where they are
// installed.
void expectOtherReadersAgree(const std::string& archive, const Members& members)
{
    if (ziptest::haveTool("python3")) {
        const auto p = ziptest::pythonZipListing(archive);
        EXPECT_EQ(p.exitCode, 0) << p.output;
        EXPECT_EQ(p.output, ziptest::expectedListing(members));
    }
    if (ziptest::haveTool("unzip")) {
        const auto t = ziptest::runCommand("unzip -t " + ziptest::shellQuote(archive));
        EXPECT_EQ(t.exitCode, 0) << t.output;
    }
}

} // namespace

TEST(ZipWriter, MembersRoundTripThroughOwnReaderUnzipAndPython)
{
    TempDir dir;
    const Members members = {
        {"ABC123_2024-09-05_134501_speed.log", randomBytes(200000, 1)},
        {"empty.log", ""},
        {"ABC123_2024-09-05_134501_health.log", std::string(100000, 'x')}, // compresses well
    };
    const std::string archive = dir / "a.ziplogs";
    writeArchive(dir, archive, members);

    zip::ZipReader r(archive);
    ASSERT_EQ(r.members().size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(r.members()[i].name, members[i].first);
        EXPECT_EQ(r.members()[i].method, 8);
        EXPECT_EQ(r.members()[i].size, members[i].second.size());
    }
    EXPECT_LT(r.members()[2].compressedSize, 2000u);

    fs::create_directory(dir / "out");
    const zip::ExtractResult x = r.extractAll(dir / "out");
    EXPECT_TRUE(x.refused.empty());
    ASSERT_EQ(x.extracted.size(), members.size());
    for (const auto& [name, data] : members)
        EXPECT_EQ(readFile(dir.path() / "out" / name), data) << name;
    EXPECT_EQ(filesIn(dir.path() / "out").size(), members.size()); // no temporary file left

    if (ziptest::haveTool("unzip")) {
        const auto t = ziptest::runCommand("unzip -t " + ziptest::shellQuote(archive));
        EXPECT_EQ(t.exitCode, 0) << t.output;
        EXPECT_NE(t.output.find("No errors detected"), std::string::npos) << t.output;
        const auto z = ziptest::runCommand("unzip -z " + ziptest::shellQuote(archive));
        EXPECT_EQ(z.output.find("comment"), std::string::npos) << z.output;
    }
    if (ziptest::haveTool("python3")) {
        const auto p = ziptest::pythonZipListing(archive);
        EXPECT_EQ(p.exitCode, 0) << p.output;
        EXPECT_EQ(p.output, ziptest::expectedListing(members));
    }
}

TEST(ZipWriter, ArchiveWithoutMembersIsAValidEmptyZip)
{
    TempDir dir;
    const std::string archive = dir / "empty.ziplogs";
    zip::ZipWriter(archive).close();

    // Only the end-of-central-directory record, without comment.
    const std::string bytes = readFile(archive);
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x05\x06", 4));
    EXPECT_TRUE(zip::ZipReader(archive).members().empty());
    if (ziptest::haveTool("python3")) {
        const auto p = ziptest::pythonZipListing(archive);
        EXPECT_EQ(p.exitCode, 0) << p.output;
        EXPECT_EQ(p.output, "");
    }
    if (ziptest::haveTool("unzip")) {
        // unzip warns (exit 1) about an empty archive, but finds no error in it.
        const auto t = ziptest::runCommand("unzip -t " + ziptest::shellQuote(archive));
        EXPECT_LE(t.exitCode, 1) << t.output;
        EXPECT_NE(t.output.find("empty"), std::string::npos) << t.output;
    }
}

TEST(ZipWriter, NeverReplacesAnExistingFileOrLink)
{
    TempDir dir;
    const std::string taken = dir / "taken.ziplogs";
    writeFile(taken, "older archive");
    const std::string link = dir / "link.ziplogs";
    fs::create_symlink(dir / "target", link); // dangling: O_EXCL must not follow it

    for (const std::string& path : {taken, link}) {
        try {
            zip::ZipWriter w(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::file_exists) << path;
        }
    }
    EXPECT_EQ(readFile(taken), "older archive");
    EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(ZipWriter, MissingFolderThrowsAndCreatesNothing)
{
    TempDir dir;
    EXPECT_THROW(zip::ZipWriter(dir / "missing/a.ziplogs"), std::system_error);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(ZipWriter, RefusedNameOrMissingSourceLeavesTheArchiveUsable)
{
    TempDir dir;
    writeFile(dir / "good", "data");
    const std::string archive = dir / "a.ziplogs";
    zip::ZipWriter w(archive);
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../x.log", "sub/x.log", "/abs.log",
                                                            "a\\b.log", "C:x.log", "a\nb.log"})
        EXPECT_THROW(w.addFile(dir / "good", name), std::invalid_argument) << name;
    EXPECT_THROW(w.addFile(dir / "absent", "absent.log"), std::system_error);
    EXPECT_FALSE(w.broken());
    w.addFile(dir / "good", "good.log");
    w.close();

    zip::ZipReader r(archive);
    ASSERT_EQ(r.members().size(), 1u);
    EXPECT_EQ(r.members()[0].name, "good.log");
}

// Members handed over piece by piece, with folders in their names, as the parts of a workbook; the writer
// works on the caller's descriptor and leaves the file to the caller.
TEST(ZipWriter, StreamedMembersMayLieInFoldersAndRoundTrip)
{
    TempDir dir;
    const Members members = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/worksheets/sheet1.xml", randomBytes(200000, 3)},
        {"xl/empty.xml", ""},
    };
    const std::string archive = dir / "book.xlsx";
    safefile::UniqueFd fd = safefile::createExclusive(archive, true);
    {
        zip::ZipWriter w(archive, fd.get());
        for (const auto& [name, data] : members)
            w.addData(name, [&data](const zip::ZipWriter::Sink& write) {
                for (std::size_t at = 0; at < data.size(); at += 70000)
                    write(data.data() + at, std::min<std::size_t>(70000, data.size() - at));
            });
        for (const std::string name : {"", "xl/", "/abs.xml", "xl//a.xml", "xl/../a.xml", "a\\b.xml", "C:a.xml"})
            EXPECT_THROW(w.addData(name, [](const zip::ZipWriter::Sink&) {}), std::invalid_argument) << name;
        EXPECT_FALSE(w.broken());
        w.close();
    }
    struct stat st {};
    ASSERT_EQ(::fstat(fd.get(), &st), 0);
    EXPECT_EQ(std::uint64_t(st.st_size), fs::file_size(archive)); // still the caller's open file

    const zip::ZipReader r(archive);
    ASSERT_EQ(r.members().size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(r.members()[i].name, members[i].first);
    expectOtherReadersAgree(archive, members);
}

// A failed write tells the system's error; a producer's own error goes through. Either breaks the writer,
// and neither removes the caller's file.
TEST(ZipWriter, AStreamedMemberThatFailsBreaksTheArchive)
{
    TempDir dir;
    const std::string big = randomBytes(300000, 7); // does not compress
    for (const bool diskFull : {true, false}) {
        SCOPED_TRACE(diskFull ? "file-size limit" : "producer fails");
        const std::string archive = dir / "book.xlsx";
        safefile::UniqueFd fd = safefile::createExclusive(archive, true);
        {
            zip::ZipWriter w(archive, fd.get());
            w.addData("a.xml", [](const zip::ZipWriter::Sink& write) { write("<a/>", 4); });
            if (diskFull) {
                ScopedFileSizeLimit full(100000);
                try {
                    w.addData("xl/big.xml", [&](const zip::ZipWriter::Sink& write) { write(big.data(), big.size()); });
                    ADD_FAILURE() << "no error";
                } catch (const zip::ZipError& e) {
                    EXPECT_EQ(e.code(), std::errc::file_too_large) << e.what();
                }
            } else {
                EXPECT_THROW(w.addData("xl/big.xml",
                                       [&](const zip::ZipWriter::Sink& write) {
                                           write(big.data(), 1000);
                                           throw std::out_of_range("the source failed");
                                       }),
                             std::out_of_range);
            }
            EXPECT_TRUE(w.broken());
            EXPECT_THROW(w.addData("b.xml", [](const zip::ZipWriter::Sink&) {}), zip::ZipError);
        }
        EXPECT_TRUE(fs::exists(archive));
        fs::remove(archive);
    }
}

TEST(ZipWriter, MemberTakesTheSourceModificationTime)
{
    TempDir dir;
    writeFile(dir / "src", "x");
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 8;
    tm.tm_mday = 5;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 2;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    const utimbuf times{t, t};
    ASSERT_EQ(::utime((dir / "src").c_str(), &times), 0);

    const std::string archive = dir / "a.ziplogs";
    zip::ZipWriter w(archive);
    w.addFile(dir / "src", "src.log");
    w.close();
    EXPECT_EQ(zip::ZipReader(archive).members().at(0).modified, (DateTime{2024, 9, 5, 13, 45, 2, 0}));
}

TEST(ZipWriter, DiskRefusingAWriteBreaksTheArchive)
{
    TempDir dir;
    writeFile(dir / "small", "small member");
    writeFile(dir / "big", randomBytes(300000, 7)); // does not compress
    const std::string archive = dir / "a.ziplogs";
    zip::ZipWriter w(archive);
    w.addFile(dir / "small", "small.log");

    {
        ScopedFileSizeLimit full(100000);
        EXPECT_THROW(w.addFile(dir / "big", "big.log"), zip::ZipError);
    }

    EXPECT_TRUE(w.broken());
    EXPECT_THROW(w.addFile(dir / "small", "again.log"), zip::ZipError);
    EXPECT_THROW(w.close(), zip::ZipError);
}

// A member that fails half-way is left out of a broken archive's directory: what close() leaves
// holds exactly the members that were complete, so no reader takes a cut member for a whole one.
TEST(ZipWriter, BrokenArchiveListsOnlyTheCompleteMembers)
{
    enum class Fault { UnreadableSource, DiskRefusesWrite };
    for (const Fault fault : {Fault::UnreadableSource, Fault::DiskRefusesWrite}) {
        SCOPED_TRACE(fault == Fault::UnreadableSource ? "unreadable source" : "disk refuses a write");
        TempDir dir;
        const Members complete = {{"one.log", randomBytes(20000, 11)}, {"two.log", std::string(5000, 'z')}};
        writeFile(dir / "one", complete[0].second);
        writeFile(dir / "two", complete[1].second);
        fs::create_directory(dir.path() / "folder"); // opens, but every read fails
        writeFile(dir / "big", randomBytes(300000, 7));
        const std::string archive = dir / "a.ziplogs";

        {
            zip::ZipWriter w(archive);
            w.addFile(dir / "one", "one.log");
            w.addFile(dir / "two", "two.log");
            if (fault == Fault::UnreadableSource) {
                EXPECT_THROW(w.addFile(dir / "folder", "cut.log"), zip::ZipError);
            } else {
                ScopedFileSizeLimit full(100000);
                EXPECT_THROW(w.addFile(dir / "big", "cut.log"), zip::ZipError);
            }
            ASSERT_TRUE(w.broken());
            EXPECT_THROW(w.close(), zip::ZipError); // still reported as a failure
        }

        zip::ZipReader r(archive);
        ASSERT_EQ(r.members().size(), complete.size());
        fs::create_directory(dir.path() / "out");
        const zip::ExtractResult x = r.extractAll(dir / "out");
        EXPECT_EQ(x.extracted.size(), complete.size());
        for (const auto& [name, data] : complete)
            EXPECT_EQ(readFile(dir.path() / "out" / name), data) << name;
        expectOtherReadersAgree(archive, complete);
    }
}

TEST(ZipReader, HostileNamesAreRefusedAndNothingLeavesTheFolder)
{
    TempDir dir;
    const std::string archive = dir / "hostile.zip";
    const Members members = {
        {"../escape.log", "a"}, {"/tmp/absolute.log", "b"}, {"sub/inner.log", "c"}, {"win\\path.log", "d"},
        {"C:drive.log", "e"},   {"..", "f"},                {"good.log", "g"},
    };
    writeRawArchive(archive, members);
    fs::create_directories(dir.path() / "work" / "deeper");
    const std::string work = dir / "work/deeper";

    zip::ZipReader r(archive);
    ASSERT_EQ(r.members().size(), members.size());
    const zip::ExtractResult x = r.extractAll(work);
    EXPECT_EQ(x.extracted, std::vector<std::string>{work + "/good.log"});
    EXPECT_EQ(x.refused, (std::vector<std::string>{"../escape.log", "/tmp/absolute.log", "sub/inner.log",
                                                   "win\\path.log", "C:drive.log", ".."}));
    EXPECT_EQ(filesIn(work), std::set<std::string>{"good.log"});
    EXPECT_EQ(filesIn(dir.path() / "work"), std::set<std::string>{"deeper"});
    EXPECT_FALSE(fs::exists("/tmp/absolute.log"));

    for (const auto& [name, data] : members) {
        if (name != "good.log") {
            EXPECT_THROW(r.extract(name, work), zip::ZipError) << name;
        }
    }
    EXPECT_EQ(filesIn(work), std::set<std::string>{"good.log"});
}

TEST(ZipReader, ExtractOneMemberReplacesOrRefusesATakenName)
{
    TempDir dir;
    const std::string archive = dir / "a.zip";
    writeArchive(dir, archive, {{"one.log", "first"}, {"two.log", "second"}});
    fs::create_directory(dir.path() / "out");
    writeFile(dir / "out/two.log", "old");

    zip::ZipReader r(archive);
    zip::ExtractOptions keep;
    keep.replaceExisting = false;
    EXPECT_THROW(r.extract("two.log", dir / "out", keep), zip::ZipError);
    EXPECT_EQ(readFile(dir / "out/two.log"), "old");

    EXPECT_EQ(r.extract("two.log", dir / "out"), dir / "out/two.log");
    EXPECT_EQ(readFile(dir / "out/two.log"), "second");
    EXPECT_THROW(r.extract("three.log", dir / "out"), zip::ZipError);
    EXPECT_EQ(filesIn(dir.path() / "out"), std::set<std::string>{"two.log"});
}

TEST(ZipReader, DamagedOrOversizedDataIsRefusedWithoutLeftovers)
{
    TempDir dir;
    const std::string archive = dir / "a.zip";
    const std::string data = randomBytes(5000, 3);
    writeArchive(dir, archive, {{"m.log", data}});
    fs::create_directory(dir.path() / "out");

    zip::ExtractOptions small;
    small.maxMemberBytes = 4999;
    EXPECT_THROW(zip::ZipReader(archive).extract("m.log", dir / "out", small), zip::ZipError);
    zip::ExtractOptions capped;
    capped.maxTotalBytes = 4999;
    EXPECT_THROW(zip::ZipReader(archive).extractAll(dir / "out", capped), zip::ZipLimitError);
    capped.maxTotalBytes = 5000;
    EXPECT_EQ(zip::ZipReader(archive).extractAll(dir / "out", capped).extracted.size(), 1U);
    fs::remove(dir.path() / "out" / "m.log");

    // Spoil one byte of the compressed data (behind the 30-byte local header and the name).
    std::string bytes = readFile(archive);
    bytes[30 + 5 + 100] = static_cast<char>(bytes[30 + 5 + 100] ^ 0x55);
    writeFile(archive, bytes);
    EXPECT_THROW(zip::ZipReader(archive).extractAll(dir / "out"), zip::ZipError);
    EXPECT_TRUE(filesIn(dir.path() / "out").empty());
}

// Stored members are copied as they lie, so only the check sum and the sizes can tell a spoilt one.
TEST(ZipReader, StoredMemberWithWrongCheckSumOrSizeIsRefused)
{
    struct Case {
        const char* name;
        std::size_t offset; // of the byte to change, from the start of the archive
        unsigned char value;
    };
    const std::string data(1000, 'd');
    // Local header 30 bytes and the name "m.log"; the directory follows the data.
    const std::size_t directory = 30 + 5 + data.size();
    const Case cases[] = {
        {"DataByte", 30 + 5 + 10, 'e'},
        {"DirectoryCheckSum", directory + 16, 0x00},
        {"DirectorySizeLarger", directory + 24 + 1, 0x04}, // 1256 uncompressed bytes in place of 1000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string archive = dir / "a.zip";
        {
            zipFile zf = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
            ASSERT_NE(zf, nullptr);
            zip_fileinfo info{};
            info.tmz_date.tm_year = 2024;
            info.tmz_date.tm_mday = 1;
            ASSERT_EQ(zipOpenNewFileInZip(zf, "m.log", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0), ZIP_OK);
            ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
            ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
            ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
        }
        EXPECT_EQ(readFile(dir / "a.zip").substr(30 + 5, data.size()), data); // stored as it is
        std::string bytes = readFile(archive);
        ASSERT_LT(c.offset, bytes.size());
        ASSERT_NE(static_cast<unsigned char>(bytes[c.offset]), c.value);
        bytes[c.offset] = static_cast<char>(c.value);
        writeFile(archive, bytes);

        fs::create_directory(dir.path() / "out");
        try {
            zip::ZipReader r(archive);
            EXPECT_THROW(r.extractAll(dir / "out"), zip::ZipError);
            EXPECT_THROW(r.readMember(0, [](const unsigned char*, std::size_t) {}), zip::ZipError);
        } catch (const zip::ZipError&) {
            // refused when the directory is read: as good
        }
        EXPECT_TRUE(filesIn(dir.path() / "out").empty());
    }
}

TEST(ZipReader, NotAZipFileIsRefused)
{
    TempDir dir;
    writeFile(dir / "plain.ziplogs", "this is not an archive");
    EXPECT_THROW(zip::ZipReader(dir / "plain.ziplogs"), zip::ZipError);
    EXPECT_THROW(zip::ZipReader(dir / "absent.ziplogs"), zip::ZipError);
}

// ZIP64 archives as Info-ZIP's "zip -fz" writes them: the sizes of the members are in ZIP64 extra
// fields, the 32-bit fields hold 0xFFFFFFFF.
TEST(ZipReader, Zip64MembersAreListedWithTheirSizesAndExtracted)
{
    TempDir dir;
    const Members members = {{"one.log", randomBytes(3000, 4)}, {"two.log", std::string(70000, 'x')}};
    const std::string archive = dir / "a.zip";
    writeFile(archive, ziptest::zip64Archive(members));
    if (ziptest::haveTool("python3")) {
        const ziptest::CommandResult py = ziptest::pythonZipListing(archive);
        ASSERT_EQ(py.exitCode, 0) << py.output; // the fixture is a sound archive
        EXPECT_EQ(py.output, ziptest::expectedListing(members));
    }

    zip::ZipReader r(archive);
    ASSERT_EQ(r.members().size(), 2U);
    EXPECT_EQ(r.members()[0].size, 3000U);
    EXPECT_EQ(r.members()[1].size, 70000U);
    EXPECT_LT(r.members()[1].compressedSize, 70000U);
    fs::create_directory(dir.path() / "out");
    zip::ExtractOptions capped;
    capped.maxTotalBytes = 73000;
    const zip::ExtractResult x = r.extractAll(dir / "out", capped);
    EXPECT_EQ(x.extracted.size(), 2U);
    EXPECT_TRUE(x.damaged.empty());
    EXPECT_EQ(readFile(dir / "out/one.log"), members[0].second);
    EXPECT_EQ(readFile(dir / "out/two.log"), members[1].second);

    // The check sum is still checked: a spoilt member is damaged, the other extracted.
    std::string bytes = readFile(archive);
    const std::size_t data = 30 + 7 + 20; // local header, name, ZIP64 extra field
    bytes[data + 1500] = static_cast<char>(bytes[data + 1500] ^ 0x55);
    bytes[data + 1501] = static_cast<char>(bytes[data + 1501] ^ 0x55);
    writeFile(archive, bytes);
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    zip::ExtractOptions skip;
    skip.skipDamaged = true;
    const zip::ExtractResult spoilt = zip::ZipReader(archive).extractAll(dir / "out", skip);
    ASSERT_EQ(spoilt.damaged.size(), 1U);
    EXPECT_EQ(spoilt.damaged[0].name, "one.log");
    EXPECT_EQ(filesIn(dir.path() / "out"), std::set<std::string>{"two.log"});
}

// Other writers put the compressed size of a ZIP64 member only in the extra field too: each member is
// read within the compressed size the directory gives, never past its end.
TEST(ZipReader, Zip64MembersWithBothSizesOnlyInExtraFieldsAreExtractedIntact)
{
    TempDir dir;
    const Members members = {{"one.log", randomBytes(3000, 6)},
                             {"two.log", std::string(70000, 'x')},
                             {"three.log", randomBytes(150000, 7)},
                             {"four.log", "a little"}};
    const std::string archive = dir / "a.zip";
    ziptest::Zip64Layout layout;
    layout.bothSizesInExtraFields = true;
    writeFile(archive, ziptest::zip64Archive(members, layout));
    if (ziptest::haveTool("python3")) {
        const ziptest::CommandResult py = ziptest::pythonZipListing(archive);
        ASSERT_EQ(py.exitCode, 0) << py.output; // the fixture is a sound archive
        EXPECT_EQ(py.output, ziptest::expectedListing(members));
    }

    zip::ZipReader r(archive);
    ASSERT_EQ(r.members().size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].first);
        EXPECT_EQ(r.members()[i].size, members[i].second.size());
        std::string read;
        r.readMember(i, [&](const unsigned char* data, std::size_t size) { read.append(reinterpret_cast<const char*>(data), size); });
        EXPECT_TRUE(read == members[i].second);
    }
    fs::create_directory(dir.path() / "out");
    zip::ExtractOptions skip;
    skip.skipDamaged = true;
    const zip::ExtractResult x = r.extractAll(dir / "out", skip);
    EXPECT_EQ(x.extracted.size(), members.size());
    EXPECT_TRUE(x.damaged.empty()) << x.damaged[0].name << ": " << x.damaged[0].reason;
    for (const auto& [name, data] : members)
        EXPECT_TRUE(readFile(dir / ("out/" + name)) == data) << name;
}

// The declared sizes are added so that they cannot wrap: a ZIP64 member declaring nearly 2^64 bytes
// does not bring the sum back under the limit, and nothing is written.
TEST(ZipReader, DeclaredSizesThatWouldWrapAroundAreOverTheLimit)
{
    TempDir dir;
    const std::string big(1 << 20, 'b');
    const std::string archive = dir / "a.zip";
    ziptest::Zip64Layout layout;
    layout.declaredSizes = {big.size(), UINT64_MAX - big.size() + 1001}; // the two add up to 2^64 + 1000
    writeFile(archive, ziptest::zip64Archive({{"big.log", big}, {"huge.log", "h"}}, layout));
    fs::create_directory(dir.path() / "out");

    zip::ZipReader r(archive);
    ASSERT_EQ(r.members().size(), 2U);
    EXPECT_EQ(r.members()[1].size, layout.declaredSizes[1]);
    zip::ExtractOptions capped;
    capped.maxTotalBytes = 100000;
    capped.skipDamaged = true;
    try {
        r.extractAll(dir / "out", capped);
        ADD_FAILURE() << "accepted";
    } catch (const zip::ZipLimitError& e) {
        EXPECT_EQ(std::string(e.what()), "\"" + archive +
                                             "\" would extract more than 18446744073709551615 bytes, more than the "
                                             "limit of 100000 bytes");
    }
    EXPECT_TRUE(filesIn(dir.path() / "out").empty());
}

// The bytes written count against the limit whatever the directory declares: a member holding far
// more than it declares is stopped there, its partial file removed, and the extraction ends.
TEST(ZipReader, BytesWrittenCountAgainstTheLimitWhateverTheDirectoryDeclares)
{
    TempDir dir;
    const Members members = {{"first.log", randomBytes(3000, 8)},
                             {"second.log", std::string(1 << 20, '\0')},
                             {"third.log", "t"}};
    const std::string archive = dir / "a.zip";
    ziptest::Zip64Layout layout;
    layout.declaredSizes = {3000, 1000, 1};
    writeFile(archive, ziptest::zip64Archive(members, layout));
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);

    zip::ExtractOptions capped;
    capped.maxTotalBytes = 5000; // above the 4001 bytes declared
    capped.skipDamaged = true;
    try {
        zip::ZipReader(archive).extractAll(out, capped);
        ADD_FAILURE() << "accepted";
    } catch (const zip::ZipLimitError& e) {
        EXPECT_EQ(std::string(e.what()), "\"" + archive +
                                             "\" would extract more than the limit of 5000 bytes (\"second.log\" "
                                             "holds more data than its directory says)");
    }
    EXPECT_EQ(filesIn(out), std::set<std::string>{"first.log"});
    EXPECT_EQ(readFile(out / "first.log"), members[0].second);

    // With room for what it holds, the member is damaged as its declared size says; the others go in.
    fs::remove(out / "first.log");
    capped.maxTotalBytes = 2 << 20;
    const zip::ExtractResult x = zip::ZipReader(archive).extractAll(out, capped);
    ASSERT_EQ(x.damaged.size(), 1U);
    EXPECT_EQ(x.damaged[0].name, "second.log");
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"first.log", "third.log"}));
}

TEST(ZipReader, ArchiveOfInfoZipWithZip64RecordsIsExtracted)
{
    if (!ziptest::haveTool("zip"))
        GTEST_SKIP() << "Info-ZIP's zip is not installed";
    TempDir dir;
    fs::create_directory(dir.path() / "src");
    const Members members = {{"a.log", randomBytes(2000, 5)}, {"b.log", std::string(50000, 'b')}};
    for (const auto& [name, data] : members)
        writeFile(dir / ("src/" + name), data);
    const std::string archive = dir / "z64.zip";
    const ziptest::CommandResult made =
        ziptest::runCommand("cd " + ziptest::shellQuote(dir / "src") + " && zip -q -fz " + ziptest::shellQuote(archive) + " a.log b.log");
    ASSERT_EQ(made.exitCode, 0) << made.output;

    zip::ZipReader r(archive);
    ASSERT_EQ(r.members().size(), 2U);
    EXPECT_EQ(r.members()[1].size, 50000U);
    fs::create_directory(dir.path() / "out");
    EXPECT_EQ(r.extractAll(dir / "out").extracted.size(), 2U);
    EXPECT_EQ(readFile(dir / "out/a.log"), members[0].second);
    EXPECT_EQ(readFile(dir / "out/b.log"), members[1].second);
}

// A member whose name the file system refuses, or whose name a folder holds, is damaged for the
// extraction; the other members are written.
TEST(ZipReader, MemberThatCannotBeWrittenUnderItsNameIsReportedAsDamaged)
{
    TempDir dir;
    const std::string longName(5000, 'n');
    const std::string archive = dir / "a.zip";
    writeRawArchive(archive, {{"first.log", "1"}, {longName, "2"}, {"taken.log", "3"}, {"last.log", "4"}});
    fs::create_directories(dir.path() / "out/taken.log");
    zip::ExtractOptions skip;
    skip.skipDamaged = true;
    const zip::ExtractResult x = zip::ZipReader(archive).extractAll(dir / "out", skip);
    ASSERT_EQ(x.damaged.size(), 2U);
    EXPECT_EQ(x.damaged[0].name, longName);
    EXPECT_EQ(x.damaged[1].name, "taken.log");
    EXPECT_NE(x.damaged[1].reason.find("cannot be written under its name"), std::string::npos) << x.damaged[1].reason;
    EXPECT_EQ(filesIn(dir.path() / "out"), (std::set<std::string>{"first.log", "taken.log", "last.log"}));
    EXPECT_TRUE(fs::is_directory(dir.path() / "out/taken.log"));
    EXPECT_EQ(readFile(dir / "out/last.log"), "4");
}

// The leftovers of interrupted extractions, as deep as a member's folder can lie, are removed with the
// folders they leave empty; a user's files, links and what lies deeper are left alone.
TEST(ZipReader, LeftoversOfAnInterruptedExtractionAreRemovedAndNothingElse)
{
    TempDir dir;
    const fs::path out = dir.path() / "out";
    const std::vector<std::string> leftovers = {"Ab3dE6gH.part", "sub/00000000.part", "a/b/c/Zz9Zz9Zz.part"};
    const std::vector<std::string> kept = {"notes.part", "Ab3dE6g_.part", "Ab3dE6gH.part.log", "sub/x_speed.log",
                                           "a/b/c/d/Yy8Yy8Yy.part"};
    for (const std::string& name : leftovers)
        writeFile(out / name, "piece");
    for (const std::string& name : kept)
        writeFile(out / name, "keep");
    fs::create_directories(out / "empty/inner");
    fs::create_directory(dir.path() / "outside");
    writeFile(dir / "outside/Zz9Zz9Zz.part", "outside");
    fs::create_directory_symlink(dir.path() / "outside", out / "link");
    fs::create_directory(dir.path() / "emptyOutside");
    fs::create_directory_symlink(dir.path() / "emptyOutside", out / "emptyLink");
    // A deep tree (as an archive could make before names were bounded) is not walked.
    fs::path deep = out / "deep";
    for (int i = 0; i < 200; ++i)
        deep /= "a";
    fs::create_directories(deep);

    std::size_t steps = 0;
    const std::vector<std::string> removed = zip::removeExtractionLeftovers(out, [&] { ++steps; });
    EXPECT_EQ(std::set<std::string>(removed.begin(), removed.end()),
              (std::set<std::string>{out / "Ab3dE6gH.part", out / "sub/00000000.part", out / "a/b/c/Zz9Zz9Zz.part",
                                     out / "empty/inner", out / "empty"}));
    EXPECT_GT(steps, removed.size());
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fs::exists(out / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(out / name)) << name;
    EXPECT_TRUE(fs::exists(dir.path() / "outside/Zz9Zz9Zz.part")); // never through a link
    EXPECT_TRUE(fs::is_symlink(out / "emptyLink"));
    EXPECT_TRUE(fs::is_directory(deep));
}

// The removal opens each folder from its parent and holds a few descriptors at most: with no more than
// that allowed, it still removes every leftover of a wide tree.
TEST(ZipReader, LeftoversAreAllRemovedWithFewDescriptorsAllowed)
{
    TempDir dir;
    const fs::path out = dir.path() / "out";
    // In each of 40 trees f<i>/g/h a piece on every level, and one beside them; f0/g/h keeps a log.
    const int trees = 40;
    for (int i = 0; i < trees; ++i) {
        const std::string piece = "Piece" + std::to_string(100 + i) + ".part";
        const std::string f = "f" + std::to_string(i) + "/";
        for (const std::string& at : {std::string(), f, f + "g/", f + "g/h/"})
            writeFile(out / (at + piece), "p");
    }
    writeFile(out / "f0/g/h/keep.log", "keep");
    const std::size_t removable = trees * 4 + (trees - 1) * 3; // the pieces, and the folders they leave empty

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the standard streams stay open, and a handful more may be opened.
        ::closefrom(3);
        const rlimit few{3 + zip::MaxMemberDepth + 1, 3 + zip::MaxMemberDepth + 1};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            ::_exit(2);
        try {
            ::_exit(zip::removeExtractionLeftovers(out).size() == removable ? 0 : 3);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::size_t left = 0;
    for (const auto& e : fs::recursive_directory_iterator(out))
        left += e.path().extension() == ".part";
    EXPECT_EQ(left, 0U);
    EXPECT_TRUE(fs::exists(out / "f0/g/h/keep.log"));
    EXPECT_EQ(filesIn(out), std::set<std::string>{"f0"});
}

// A sign's archive holds bare names: a member may lie at most four levels deep (three folders) and its
// name have at most sixteen parts, "." and ".." included; beyond, it is refused like an unsafe name.
TEST(ZipReader, MemberNamesBeyondTheDepthOrPartsBoundAreRefused)
{
    struct Case {
        std::string name;
        std::optional<std::vector<std::string>> parts;
    };
    using Parts = std::vector<std::string>;
    const Case cases[] = {
        {"x.log", Parts{"x.log"}},
        {"a/b/c/x.log", Parts{"a", "b", "c", "x.log"}},
        {"a/b/c/", Parts{"a", "b", "c", ""}},
        {"a\\b\\c\\d\\x.log", std::nullopt},
        {"a/b/c/d/", std::nullopt},
        {"a/b/c/d/../x.log", Parts{"a", "b", "c", "x.log"}},
        {"./././././././././././././././x.log", Parts{"x.log"}},     // 16 parts
        {"././././././././././././././././x.log", std::nullopt},     // 17 parts
        {"a//////////////////x.log", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zip::memberPathParts(c.name), c.parts);
    }

    TempDir dir;
    const std::string archive = dir / "deep.zip";
    std::string deep = "d0/";
    for (int i = 0; i < 2000; ++i)
        deep += "a/";
    writeRawArchive(archive, {{deep + "x", "deep"}, {"a/b/c/d/e/", ""}, {"good.log", "g"}});
    fs::create_directory(dir.path() / "out");
    zip::ExtractOptions sub;
    sub.subFolders = true;
    const zip::ExtractResult x = zip::ZipReader(archive).extractAll(dir / "out", sub);
    EXPECT_EQ(x.refused, (std::vector<std::string>{deep + "x", "a/b/c/d/e/"}));
    EXPECT_EQ(filesIn(dir.path() / "out"), std::set<std::string>{"good.log"});
}

// Each folder the member names make counts against the limit as one block of the file system: an archive
// of little data and many folders is refused before anything is written.
TEST(ZipReader, FoldersCountAgainstTheLimitAsOneBlockEach)
{
    TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(out.c_str(), &vfs), 0);
    const std::uint64_t block = vfs.f_frsize;
    const std::string archive = dir / "folders.zip";
    // Five folders ("a", "a/b", "a/b/c", "e", "f"; "a" and "a/b" once each) and ten bytes of data.
    writeRawArchive(archive, {{"a/b/c/", ""}, {"a/b/x.log", "0123456789"}, {"e/", ""}, {"f/./", ""}});
    zip::ExtractOptions capped;
    capped.subFolders = true;
    capped.maxTotalBytes = 5 * block + 9;
    try {
        zip::ZipReader(archive).extractAll(out, capped);
        ADD_FAILURE() << "accepted";
    } catch (const zip::ZipLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("5 folders counted as " + std::to_string(block) + " bytes each"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(filesIn(out).empty());

    capped.maxTotalBytes = 5 * block + 10;
    const zip::ExtractResult x = zip::ZipReader(archive).extractAll(out, capped);
    EXPECT_EQ(x.extracted, std::vector<std::string>{(out / "a/b/x.log").string()});
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"a", "e", "f"}));
    EXPECT_TRUE(fs::is_directory(out / "a/b/c"));
}

// A member that cannot be written for want of room fails the extraction with an error naming the
// archive and the member; the members before it stay, no temporary piece is left.
TEST(ZipReader, MemberThatFindsNoRoomNamesTheArchiveAndTheMember)
{
    TempDir dir;
    const std::string archive = dir / "a.zip";
    writeArchive(dir, archive, {{"first.log", randomBytes(3000, 1)}, {"second.log", randomBytes(9000, 2)}, {"third.log", "t"}});
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    zip::ExtractOptions skip;
    skip.skipDamaged = true;
    try {
        const ScopedFileSizeLimit limit(5000);
        zip::ZipReader(archive).extractAll(out, skip);
        ADD_FAILURE() << "accepted";
    } catch (const zip::ZipWriteError& e) {
        EXPECT_EQ(e.archive(), archive);
        EXPECT_EQ(e.member(), "second.log");
        EXPECT_TRUE(e.noRoom());
        EXPECT_EQ(e.code(), std::errc::file_too_large);
        EXPECT_EQ(std::string(e.what()).rfind("cannot unpack \"second.log\" of \"" + archive + "\": ", 0), 0U) << e.what();
    }
    EXPECT_EQ(filesIn(out), std::set<std::string>{"first.log"});
}

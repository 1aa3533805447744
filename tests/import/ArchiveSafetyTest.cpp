// What an archive can and cannot make the import write.

#include "tests/common/ZipTestSupport.h"
#include "tests/import/ImportFixture.h"

using namespace velomet;

using namespace importtest;

namespace {

const std::string kFirst = "ABC123_2024-09-06_080000_speed.log";
const std::string kSecond = "ABC123_2024-09-07_080000_speed.log";
const std::string kThird = "ABC123_2024-09-08_080000_speed.log";

std::string logOf(int records, int day) { return speedLog(45.0f, -73.0f, speedRecords(records, stamp(2024, 9, day, 8))); }

// Offset of the n-th (from 0) occurrence of a 4-byte signature.
std::size_t findSignature(const std::string& bytes, const char* signature, int n)
{
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i, ++at) {
        at = bytes.find(std::string(signature, 4), at);
        if (at == std::string::npos)
            throw std::runtime_error("signature not found");
    }
    return at - 1;
}

void putLe32(std::string& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i, v >>= 8)
        bytes[at + i] = static_cast<char>(v & 0xff);
}

// The import of the archive is refused with the extraction limit's message.
void expectOverTheLimit(logimport::LogImporter importer, const std::string& archive)
{
    try {
        importer.ImportArchive(archive);
        ADD_FAILURE() << "accepted";
    } catch (const zip::ZipLimitError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("more than the limit"), std::string::npos) << what;
        EXPECT_NE(what.find("Import/MaxExtractRatio"), std::string::npos) << what;
    }
}

} // namespace

TEST_F(ImportTest, DamagedMemberIsReportedAndTheOthersImported)
{
    const std::string archive = root / "Downloads/ABC123_2024-09-08_080000.ziplogs";
    writeArchive(archive, {{kFirst, logOf(200, 6)}, {kSecond, logOf(200, 7)}, {kThird, logOf(200, 8)}});
    std::string bytes = readFile(archive);
    const std::size_t local = findSignature(bytes, "PK\x03\x04", 1);
    const std::size_t data = local + 30 + kSecond.size();
    for (std::size_t i = 20; i < 40; ++i)
        bytes[data + i] = static_cast<char>(bytes[data + i] ^ 0x5a);
    writeFile(archive, bytes);

    const logimport::ImportResult result = importer().ImportArchive(archive);
    ASSERT_EQ(result.Damaged.size(), 1u);
    EXPECT_EQ(result.Damaged[0].name, kSecond);
    EXPECT_EQ(result.FilesImported, 2);
    EXPECT_EQ(importedLogs(), (std::vector<std::string>{kFirst, kThird}));
    EXPECT_EQ(count("select count(*) from VEHICLES"), 400);
    EXPECT_TRUE(filesIn(work()).empty()); // no partial file under any name
    EXPECT_EQ(host.log.front(), logimport::lines::MemberDamaged + kSecond);
}

TEST_F(ImportTest, HostileMemberNamesStayInsideTheWorkFolder)
{
    const std::string inSub = "ABC123_2024-09-09_080000_speed.log";
    const Members members = {
        {"../" + kSecond, logOf(1, 7)},
        {"/tmp/" + kSecond, logOf(1, 7)},
        {"C:" + kSecond, logOf(1, 7)},
        {"sub\\..\\..\\" + kSecond, logOf(1, 7)},
        {std::string("bad\x01") + "_speed.log", logOf(1, 7)},
        {"link_" + kSecond, "/etc/passwd"},
        {"sub/" + inSub, logOf(2, 9)},
        {"empty/", ""},
        {"a/./../" + kThird, logOf(3, 8)},
        {kFirst, logOf(4, 6)},
    };
    const std::string archive = root / "Downloads/hostile.ziplogs";
    writeArchive(archive, members, {"link_" + kSecond});
    const logimport::ImportResult result = importer().ImportArchive(archive);

    EXPECT_EQ(result.Refused, (std::vector<std::string>{"../" + kSecond, "/tmp/" + kSecond, "C:" + kSecond,
                                                        "sub\\..\\..\\" + kSecond, std::string("bad\x01_speed.log"),
                                                        "link_" + kSecond}));
    EXPECT_FALSE(fs::exists(root / kSecond));
    EXPECT_FALSE(fs::exists("/tmp/" + kSecond));
    // Folder parts make sub-folders, whose files the passes do not take; "a/./../" is the work folder.
    EXPECT_EQ(filesIn(work()), (std::set<std::string>{"empty", "sub"}));
    EXPECT_EQ(filesIn(work("sub")), std::set<std::string>{inSub});
    EXPECT_EQ(importedLogs(), (std::vector<std::string>{kFirst, kThird}));
    EXPECT_EQ(count("select count(*) from VEHICLES"), 7);
}

TEST_F(ImportTest, ExtractionNeverWritesThroughALink)
{
    const testsupport::TempDir outside;
    writeFile(outside / "target.log", "outside");
    fs::create_symlink(outside / "target.log", work(kFirst));
    const std::string archive = root / "Downloads/a.ziplogs";
    writeArchive(archive, {{kFirst, logOf(2, 6)}});
    importer().ImportArchive(archive);
    EXPECT_EQ(readFile(outside / "target.log"), "outside"); // the link itself was replaced
    EXPECT_EQ(count("select count(*) from VEHICLES"), 2);

    fs::create_directory_symlink(outside.path(), work("sub"));
    writeArchive(root / "Downloads/b.ziplogs", {{"sub/" + kSecond, logOf(2, 7)}});
    EXPECT_THROW(importer().ImportArchive(root / "Downloads/b.ziplogs"), std::system_error);
    EXPECT_EQ(filesIn(outside.path()), std::set<std::string>{"target.log"});
}

// A directory whose entries overlap or point outside the archive could make a small file unpack into a
// great deal of data: the archive is refused before anything is written.
TEST_F(ImportTest, MembersOverlappingOrOutsideTheArchiveAreRefused)
{
    struct Case {
        const char* what;
        std::size_t fieldInEntry; // offset inside the second member's directory entry
        std::function<std::uint32_t(const std::string& bytes, std::size_t entry)> value;
    };
    const Case cases[] = {
        {"second member at the first's offset", 42, [](const std::string&, std::size_t) { return 0u; }},
        {"second member beyond the end", 42,
         [](const std::string& bytes, std::size_t) { return static_cast<std::uint32_t>(bytes.size() + 100); }},
        {"second member's data runs into the directory", 20,
         [](const std::string&, std::size_t entry) {
             return static_cast<std::uint32_t>(entry); // compressed size as long as everything in front
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = root / "Downloads/crafted.ziplogs";
        fs::remove(archive);
        writeArchive(archive, {{kFirst, logOf(50, 6)}, {kSecond, logOf(50, 7)}});
        std::string bytes = readFile(archive);
        const std::size_t entry = findSignature(bytes, "PK\x01\x02", 1);
        putLe32(bytes, entry + c.fieldInEntry, c.value(bytes, entry));
        writeFile(archive, bytes);

        try {
            importer().ImportArchive(archive);
            ADD_FAILURE() << "accepted";
        } catch (const zip::ZipError& e) {
            EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(filesIn(work()).empty());
        EXPECT_EQ(count("select count(*) from VEHICLES"), 0);
        EXPECT_TRUE(host.events.empty()); // not even the sign list is re-read
    }
}

TEST_F(ImportTest, TotalUnpackedIsCappedWithAClearMessage)
{
    const std::string archive = root / "Downloads/a.ziplogs";
    // Identical records compress far beyond a ratio of 3.
    writeArchive(archive, {{kFirst, speedLog(1, 2, std::vector<TSpeedLogRecord>(5000, speed(stamp(2024, 9, 6))))}});
    logimport::ImportOptions options;
    options.MaxExtractRatio = 3;
    expectOverTheLimit(importer(options), archive);
    EXPECT_TRUE(filesIn(work()).empty());

    options.MaxExtractRatio = 1000;
    importer(options).ImportArchive(archive);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 5000);
}

// A member declaring nearly 2^64 bytes makes the declared sizes pass any limit, not wrap below it: the
// archive is refused with the limit's message and nothing is written, not even the honest member.
TEST_F(ImportTest, DeclaredSizesThatWouldWrapAroundAreRefusedWithTheLimitsMessage)
{
    const std::string archive = root / "Downloads/wrap.ziplogs";
    const std::string honest = speedLog(1, 2, std::vector<TSpeedLogRecord>(20000, speed(stamp(2024, 9, 6))));
    ziptest::Zip64Layout layout;
    layout.declaredSizes = {honest.size(), UINT64_MAX - honest.size() + 1};
    writeFile(archive, ziptest::zip64Archive({{kFirst, honest}, {kSecond, logOf(1, 7)}}, layout));
    expectOverTheLimit(importer(), archive);
    EXPECT_TRUE(filesIn(work()).empty());
    EXPECT_EQ(count("select count(*) from VEHICLES"), 0);
}

// ZIP64 members whose sizes, the compressed one too, stand only in their extra fields: every one is
// read within its own data and imported.
TEST_F(ImportTest, Zip64MembersWithBothSizesInExtraFieldsAreAllImported)
{
    const std::string fourth = "ABC123_2024-09-09_080000_speed.log";
    const Members members = {
        {kFirst, logOf(300, 6)}, {kSecond, logOf(2000, 7)}, {kThird, logOf(10, 8)}, {fourth, logOf(700, 9)}};
    ziptest::Zip64Layout layout;
    layout.bothSizesInExtraFields = true;
    const std::string archive = root / "Downloads/ABC123_2024-09-09_080000.ziplogs";
    writeFile(archive, ziptest::zip64Archive(members, layout));

    const logimport::ImportResult result = importer().ImportArchive(archive);
    EXPECT_TRUE(result.Damaged.empty());
    EXPECT_EQ(result.FilesImported, 4);
    EXPECT_EQ(importedLogs(), (std::vector<std::string>{kFirst, kSecond, kThird, fourth}));
    EXPECT_EQ(count("select count(*) from VEHICLES"), 3010);
    EXPECT_TRUE(filesIn(work()).empty());
}

namespace {

// The room the entries below a folder take on its disk, the folder's own included.
std::uint64_t diskUsage(const fs::path& dir)
{
    const auto used = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
    };
    std::uint64_t total = used(dir);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        total += used(e.path());
    return total;
}

} // namespace

// Archives whose names make folders: thousands of nested parts (refused), or many folders within the
// depth a name may have (each counted as a block of the disk). Either costs the work folder no more than
// the cap, and the next import of an ordinary archive finds the work folder as usual.
TEST_F(ImportTest, FolderEntriesCostNoMoreThanTheCapAndTheNextImportIsOrdinary)
{
    struct Case {
        const char* what;
        std::function<Members()> members;
        std::size_t refused;
    };
    const Case cases[] = {
        {"three names of 20,000 nested folders",
         [] {
             Members m;
             for (int i = 0; i < 3; ++i) {
                 std::string name = "d" + std::to_string(i) + "/";
                 for (int k = 0; k < 20000; ++k)
                     name += "a/";
                 m.push_back({name + "x", "x"});
             }
             m.push_back({kFirst, logOf(20, 6)});
             return m;
         },
         3},
        {"10,000 names of three folders each",
         [] {
             Members m;
             char name[32];
             for (int i = 0; i < 10000; ++i) {
                 std::snprintf(name, sizeof name, "p%05d/q/r/", i);
                 m.push_back({name, ""});
             }
             m.push_back({kFirst, logOf(20, 6)});
             return m;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = root / "Downloads/folders.ziplogs";
        fs::remove(archive);
        writeArchive(archive, c.members());
        const std::uint64_t before = diskUsage(work());
        bool capped = false;
        try {
            const logimport::ImportResult result = importer().ImportArchive(archive);
            EXPECT_EQ(result.Refused.size(), c.refused);
            EXPECT_EQ(result.FilesImported, 1);
        } catch (const zip::ZipLimitError& e) {
            capped = true;
            EXPECT_NE(std::string(e.what()).find("folders counted as"), std::string::npos) << e.what();
        }
        EXPECT_LE(diskUsage(work()), before + 100 * fs::file_size(archive)) << (capped ? "capped" : "imported");
        for (const std::string& name : host.log)
            EXPECT_EQ(name.find(std::string(20, 'a')), std::string::npos);

        // The next import: nothing of the last one is left in the work folder.
        host = {};
        radar->Connection().executeAutoCommit("delete from IMPORTED_LOGS");
        const logimport::ImportResult next = importArchive({{kSecond, logOf(5, 7)}});
        EXPECT_EQ(next.FilesImported, 1);
        EXPECT_TRUE(next.Refused.empty());
        EXPECT_TRUE(filesIn(work()).empty());
    }
}

// The work folder is on a small disk with 0 to 384 KB free: the unpacking stops with an error that
// names the archive and the member that found no room, the members unpacked before stay whole and no
// piece is left; once there is room, the same archive imports everything. The file system is mounted
// in a private mount namespace, so the test runs itself again under "unshare -m" (root only).
TEST_F(ImportTest, UnpackingOntoAFullDiskNamesTheArchiveAndTheMember)
{
    if (!std::getenv("VELOMET_IMPORT_SMALL_DISK")) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a file system of its own needs root";
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const ziptest::CommandResult r =
            ziptest::runCommand("VELOMET_IMPORT_SMALL_DISK=1 unshare -m --propagation private " + ziptest::shellQuote(self) +
                                " --gtest_filter=ImportTest.UnpackingOntoAFullDiskNamesTheArchiveAndTheMember");
        if (r.output.find("unshare failed") != std::string::npos || r.output.find("cannot mount") != std::string::npos)
            GTEST_SKIP() << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return;
    }
    if (ziptest::runCommand("mount -t tmpfs -o size=1m tmpfs " + ziptest::shellQuote(work())).exitCode != 0) {
        std::puts("cannot mount");
        GTEST_SKIP();
    }
    struct Unmount {
        std::string at;
        ~Unmount() { ziptest::runCommand("umount " + ziptest::shellQuote(at)); }
    } unmount{work()};
    const Members members = {{kFirst, logOf(20000, 6)}, {kSecond, logOf(20000, 7)}, {kThird, logOf(20000, 8)}};
    const std::string archive = root / "Downloads/ABC123_2024-09-08_080000.ziplogs";
    writeArchive(archive, members);
    const std::string filler = work("filler");
    {
        std::FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    const std::uintmax_t full = fs::file_size(filler);
    for (std::uintmax_t room = 0; room <= 384 * 1024; room += 64 * 1024) {
        SCOPED_TRACE("free bytes " + std::to_string(room));
        for (const std::string& name : filesIn(work()))
            if (name != "filler")
                fs::remove(work(name));
        fs::resize_file(filler, full - room);
        try {
            importer().ImportArchive(archive);
            ADD_FAILURE() << "imported";
        } catch (const zip::ZipWriteError& e) {
            EXPECT_EQ(e.archive(), archive);
            EXPECT_TRUE(e.member() == kFirst || e.member() == kSecond || e.member() == kThird) << e.member();
            EXPECT_TRUE(e.noRoom()) << e.what();
            const std::string what = e.what();
            EXPECT_NE(what.find(archive), std::string::npos) << what;
            EXPECT_NE(what.find(e.member()), std::string::npos) << what;
            // The members in front of it are whole; nothing else is there.
            std::set<std::string> before{"filler"};
            for (const auto& [name, data] : members) {
                if (name == e.member())
                    break;
                before.insert(name);
                EXPECT_EQ(readFile(work(name)), data);
            }
            EXPECT_EQ(filesIn(work()), before);
        }
        EXPECT_EQ(count("select count(*) from VEHICLES"), 0);
    }

    fs::remove(filler);
    const logimport::ImportResult result = importer().ImportArchive(archive);
    EXPECT_EQ(result.FilesImported, 3);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 60000);
    EXPECT_TRUE(filesIn(work()).empty());
}

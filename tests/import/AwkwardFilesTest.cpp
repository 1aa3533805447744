// Files and archive members that the import cannot take as they are: names that are not UTF-8 or
// count their positions in characters, members that cannot be written, pieces of an interrupted
// extraction, and archives in the ZIP64 form. None of them keeps the other files from being imported.

#include "tests/common/ZipTestSupport.h"
#include "tests/import/ImportFixture.h"

using namespace velomet;

using namespace importtest;
namespace lines = logimport::lines;

namespace {

std::string speedOf(int records, int day) { return speedLog(45.0f, -73.0f, speedRecords(records, stamp(2024, 7, day, 10))); }
std::string healthOf(int records, int day)
{
    std::vector<THealthLogRecord> r;
    for (int i = 0; i < records; ++i)
        r.push_back(health(stamp(2024, 7, day, 10, i)));
    return healthLog(45.0f, -73.0f, r);
}

} // namespace

// One archive with bad names among good files, then an archive of another sign, then a third
// import: the good files of both archives are imported in full, each bad name is discarded with its
// log line and stays, and nothing stops the later imports.
TEST_F(ImportTest, BadNamesAreDiscardedAndTheImportGoesOn)
{
    const std::string accentInSerial = "ABCDE\xc3\xa9" "2024-07-11_100000_speed.log"; // positions shift by one
    const std::string latin1 = "ABCDE\xe9_2024-07-11_100000_speed.log";
    const std::string badAfter24 = "ABC123_2024-07-11_100000\xff\xfe_speed.log";
    const std::string badHealth = "ABC123_2024-07-11_100000\x80_health.log";
    const std::string goodSpeed = "ABC123_2024-07-11_100000_speed.log";
    const std::string goodHealth = "ABC123_2024-07-10_100000_health.log";
    const std::string accentGood = "ABCDE\xc3\xa9_2024-07-12_100000_speed.log"; // the identifier "ABCDEé"
    const std::vector<std::string> bad = {accentInSerial, latin1, badAfter24, badHealth};

    importArchive({{accentInSerial, speedOf(5, 11)},
                   {latin1, speedOf(5, 11)},
                   {goodSpeed, speedOf(40, 11)},
                   {badAfter24, speedOf(5, 11)},
                   {badHealth, healthOf(3, 11)},
                   {goodHealth, healthOf(30, 10)},
                   {accentGood, speedOf(7, 12)}},
                  "ABC123_2024-07-12_120000.ziplogs");
    for (const std::string& name : bad)
        EXPECT_EQ(linesFor(host.log, name), std::vector<std::string>{lines::FilenameError}) << name;
    EXPECT_EQ(linesFor(host.log, goodSpeed), std::vector<std::string>{});
    EXPECT_EQ(count("select count(*) from VEHICLES"), 47);
    EXPECT_EQ(count("select count(*) from HEALTHS"), 30);
    ASSERT_TRUE(device("ABCDE\xc3\xa9"));
    EXPECT_EQ(device("ABCDE\xc3\xa9")->DEV_NAME, "KESABCDE\xc3\xa9");
    EXPECT_EQ(count("select count(*) from VEHICLES where EX_DEVICE_ID = " + std::to_string(device("ABCDE\xc3\xa9")->ID)), 7);
    EXPECT_EQ(filesIn(work()), std::set<std::string>(bad.begin(), bad.end()));

    host = {};
    const logimport::ImportResult second =
        importArchive({{"XYZ789_2024-07-13_080000_speed.log", speedLog(46.0f, -72.0f, speedRecords(120, stamp(2024, 7, 13, 8)))},
                       {"XYZ789_2024-07-13_080000_health.log", healthOf(12, 13)}},
                      "XYZ789_2024-07-13_090000.ziplogs");
    EXPECT_EQ(second.FilesImported, 2);
    EXPECT_TRUE(second.Failed.empty());
    const std::string xyz = std::to_string(device("XYZ789")->ID);
    EXPECT_EQ(count("select count(*) from VEHICLES where EX_DEVICE_ID = " + xyz), 120);
    EXPECT_EQ(count("select count(*) from HEALTHS where EX_DEVICE_ID = " + xyz), 12);
    for (const std::string& name : bad)
        EXPECT_EQ(linesFor(host.log, name), std::vector<std::string>{lines::FilenameError}) << name;
    EXPECT_EQ(filesIn(work()), std::set<std::string>(bad.begin(), bad.end()));

    host = {};
    EXPECT_EQ(importArchive({{"XYZ789_2024-07-14_080000_speed.log", speedOf(9, 14)}}, "third.ziplogs").FilesImported, 1);
    EXPECT_EQ(count("select count(*) from VEHICLES where EX_DEVICE_ID = " + xyz), 129);
}

// The archive's own name only serves to choose a sign beforehand: whatever it holds, the archive is imported.
TEST_F(ImportTest, ArchiveNamesThatAreNoSerialNumberImport)
{
    const std::string names[] = {"Relev\xc3\xa9 septembre.ziplogs", "Relev\xe9 septembre.ziplogs", "\xc3\xa9.ziplogs",
                                 "\xff\xfe\xfd\xfc\xfb\xfa\xf9.ziplogs"};
    int day = 1;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string log = "ABC123_2024-07-0" + std::to_string(day) + "_100000_speed.log";
        const logimport::ImportResult result = importArchive({{log, speedOf(3, day)}}, name);
        EXPECT_EQ(result.FilesImported, 1);
        EXPECT_TRUE(result.Failed.empty());
        EXPECT_EQ(count("select count(*) from VEHICLES"), 3 * day);
        ++day;
    }
}

// A file whose failure is not about its records (here the review folder cannot take it) is reported
// and stays; the files after it are imported.
TEST_F(ImportTest, AFailingFileDoesNotStopTheFilesAfterIt)
{
    const RefusedReadings refused(*radar);
    fs::remove_all(review());
    writeFile(root / "ToReview", "a file where the review folder should be");

    std::vector<TSpeedLogRecord> failing = speedRecords(10, stamp(2024, 7, 1, 8));
    failing[3].RecSpeedAvg = 251;
    const std::string failingName = "ABC123_2024-07-01_080000_speed.log";
    const std::string nextName = "ABC123_2024-07-02_080000_speed.log";
    const logimport::ImportResult result =
        importArchive({{failingName, speedLog(45.0f, -73.0f, failing)}, {nextName, speedOf(6, 2)}});

    ASSERT_EQ(result.Failed.size(), 1U);
    EXPECT_EQ(result.Failed[0].name, failingName);
    const std::vector<std::string> failLines = linesFor(host.log, failingName);
    ASSERT_EQ(failLines.size(), 1U);
    EXPECT_EQ(failLines[0].rfind(lines::FileFailed, 0), 0U) << failLines[0];
    EXPECT_EQ(result.FilesImported, 1);
    EXPECT_EQ(importedLogs(), std::vector<std::string>{nextName});
    EXPECT_EQ(count("select count(*) from VEHICLES"), 6);
    EXPECT_EQ(filesIn(work()), std::set<std::string>{failingName});
    EXPECT_EQ(host.events.back(), "reload first"); // the import ran to its end
}

// A member name too long for the file system, and a log name that a folder holds in the work folder
// (as an earlier archive can leave): each is reported as damaged, the others are imported, every time.
TEST_F(ImportTest, MembersThatCannotBeWrittenAreReportedAndTheOthersImported)
{
    const std::string longName = std::string(4990, 'L') + "_speed.log";
    const std::string taken = "ABC123_2024-07-02_100000_speed.log";
    writeFile(work(taken) + "/inside/" + taken, speedOf(1, 2));
    const std::string first = "ABC123_2024-07-01_100000_speed.log";
    const std::string last = "ABC123_2024-07-03_100000_speed.log";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        host = {};
        const logimport::ImportResult result =
            importArchive({{first, speedOf(4, 1)}, {longName, speedOf(5, 1)}, {taken, speedOf(6, 2)}, {last, speedOf(7, 3)}},
                          "ABC123_2024-07-03_120000.ziplogs");
        ASSERT_EQ(result.Damaged.size(), 2U);
        EXPECT_EQ(result.Damaged[0].name, longName);
        EXPECT_EQ(result.Damaged[1].name, taken);
        EXPECT_NE(std::find(host.log.begin(), host.log.end(), lines::MemberDamaged + longName), host.log.end());
        EXPECT_NE(std::find(host.log.begin(), host.log.end(), lines::MemberDamaged + taken), host.log.end());
        EXPECT_EQ(result.FilesImported, round == 1 ? 2 : 0); // the second time: already imported
        EXPECT_EQ(count("select count(*) from VEHICLES"), 11);
        EXPECT_TRUE(fs::is_directory(work(taken) + "/inside"));
        fs::remove(work(first));
        fs::remove(work(last));
    }
}

// An extraction that was killed leaves its temporary pieces; the next import removes them and the
// folders they leave empty before it unpacks, and leaves everything else.
TEST_F(ImportTest, PiecesOfAKilledExtractionAreRemovedByTheNextImport)
{
    writeFile(work("q7Rt2ZpX.part"), "piece of a member");
    fs::create_directories(work("sub"));
    writeFile(work("sub/0aB1cD2e.part"), "piece of a member in a sub-folder");
    writeFile(work("readme.part"), "a user's file");
    const logimport::ImportResult result = importArchive({{"ABC123_2024-07-01_100000_speed.log", speedOf(2, 1)}});
    EXPECT_EQ(result.FilesImported, 1);
    EXPECT_EQ(filesIn(work()), std::set<std::string>{"readme.part"});
}

// Archives in the ZIP64 form ("zip -fz") are read with the sizes of their ZIP64 fields.
TEST_F(ImportTest, Zip64ArchiveIsImported)
{
    const Members members = {{"ABC123_2024-07-01_100000_health.log", healthOf(20, 1)},
                             {"ABC123_2024-07-01_100000_speed.log", speedOf(300, 1)}};
    const std::string archive = root / "Downloads/ABC123_2024-07-01_120000.ziplogs";
    writeFile(archive, ziptest::zip64Archive(members));
    const logimport::ImportResult result = importer().ImportArchive(archive);
    EXPECT_TRUE(result.Damaged.empty());
    EXPECT_EQ(result.FilesImported, 2);
    EXPECT_EQ(count("select count(*) from HEALTHS"), 20);
    EXPECT_EQ(count("select count(*) from VEHICLES"), 300);
    EXPECT_TRUE(filesIn(work()).empty());
}

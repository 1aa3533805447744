#include "linktool/LogDownload.h"
#include "sign/LogArchive.h"

#include "common/Zip.h"
#include "tests/common/TestSupport.h"
#include "tests/logfiles/LogBytes.h"
#include "tests/logdownload/LogDownloadStandIns.h"
#include "tests/common/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using logbytes::logFile;
using logbytes::stamp;
using logdownload::Result;
using logfiles::LogKind;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The archive names these tests expect carry this moment, so a file stamped with it gives a member
// whose name shares the archive's date and time.
const TAtTime Sep5 = stamp(2024, 9, 5, 13, 45, 1);

class LogDownloadTest : public testing::Test {
protected:
    LogDownloadTest() { fs::create_directory(downloads()); }

    fs::path downloads() const { return tmp_.path() / "Downloads"; }

    Result run()
    {
        // The folder is passed with a trailing slash, and the "Files kept in" message repeats it
        // unchanged.
        logdownload::LogDownload d(sign_, files_, clock_, ui_, downloads().string() + "/");
        Result r = d.DownloadDataFiles();
        // Every way out of the download, failures included, must clear the busy flag and hide the
        // progress panel, so each run checks both.
        EXPECT_FALSE(ui_.busy) << "the busy flag stays set";
        EXPECT_FALSE(ui_.progressShown) << "the progress panel stays shown";
        return r;
    }

    // The events that start with one of the prefixes, in order.
    standins::Events only(std::initializer_list<std::string> prefixes) const
    {
        standins::Events out;
        // Events drive the outer loop, so the result keeps the order in which the events happened.
        for (const auto& e : events_)
            for (const auto& p : prefixes)
                if (e.rfind(p, 0) == 0)
                    out.push_back(e);
        return out;
    }

    std::set<std::string> downloadsContent() const { return ziptest::filesIn(downloads()); }

    // Members of an archive with their bytes, in archive order.
    std::vector<std::pair<std::string, std::string>> membersOf(const std::string& archive) const
    {
        // Each call empties the extraction folder first, so members of an archive read earlier
        // cannot be mixed into the result.
        const fs::path out = tmp_.path() / "extracted";
        fs::remove_all(out);
        fs::create_directory(out);
        zip::ZipReader reader(archive);
        reader.extractAll(out.string());
        std::vector<std::pair<std::string, std::string>> members;
        // The reader's member list gives the archive order, and each member's bytes are read back
        // from its extracted file.
        for (const auto& m : reader.members())
            members.emplace_back(m.name, readFile(out / m.name));
        return members;
    }

    // A listed file gets a link line in the sign's index page, so the download finds it there. An
    // unlisted one, such as the current files speed.lo$ and health.lo$, can only be fetched by its
    // fixed name.
    void putFile(const std::string& name, const std::string& bytes, bool listed = true)
    {
        sign_.files[name] = bytes;
        // The index must hold a value here; tests that reset it to report a failure do not call
        // putFile afterwards, and the loops reassign it before calling this.
        if (listed)
            *sign_.index += "<a href=\"/" + name + "\">" + name + "</a>\n";
    }

    TempDir tmp_;
    standins::Events events_;
    standins::MemorySign sign_{events_};
    standins::TestFiles files_{events_};
    standins::TestClock clock_{events_};
    standins::TestUi ui_{events_};
};

} // namespace

// With nothing listed, the two current files are still requested, and a run with no members still
// creates and closes an empty archive.
TEST_F(LogDownloadTest, IndexNamingNothingAndNoCurrentFilesLeavesAnEmptyArchive)
{
    const Result r = run();

    EXPECT_EQ(r.end, Result::End::Completed);
    EXPECT_EQ(only({"SN", "INDEX", "GET", "DELETE", "CREATE", "CLOSE"}),
              (standins::Events{"SN", "INDEX", "CREATE ABC123_2024-09-05_134501.ziplogs", "GET speed.lo$",
                                "GET health.lo$", "CLOSE"}));
    // Expects 33 pauses of 250 ms each.
    EXPECT_EQ(clock_.pauses, std::vector<int>(33, 250));
    EXPECT_TRUE(membersOf(r.archivePath).empty());
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_FALSE(r.failed);
}

TEST_F(LogDownloadTest, ListedAndCurrentFilesGoIntoTheArchiveInOrderAndLeaveTheSign)
{
    // The last argument differs for each file, so every file has distinct bytes and a member
    // cannot be matched with the wrong source.
    const std::string speed05 = logFile(LogKind::Speed, Sep5, 40, 1);
    const std::string health05 = logFile(LogKind::Health, Sep5, 29 + 29 * 3, 2);
    const std::string speedCur = logFile(LogKind::Speed, stamp(2024, 9, 6, 0, 0, 7), 26 + 13 * 10, 3);
    const std::string healthCur = logFile(LogKind::Health, stamp(2024, 9, 6, 1, 2, 3), 29 + 29, 4);
    putFile("speed05.log", speed05);
    putFile("health05.log", health05);
    putFile("speed.lo$", speedCur, false);
    putFile("health.lo$", healthCur, false);

    const Result r = run();

    EXPECT_EQ(r.end, Result::End::Completed);
    // Each file is fetched, added and then deleted before the next one is fetched. Members are
    // named from the file's own first stamp, not the archive's: the stamp 2024-09-06 00:00:07
    // gives ABC123_2024-09-06_000007_speed.log.
    EXPECT_EQ(only({"GET", "ADD", "DELETE"}),
              (standins::Events{"GET speed05.log", "ADD ABC123_2024-09-05_134501_speed.log", "DELETE speed05.log",
                                "GET health05.log", "ADD ABC123_2024-09-05_134501_health.log", "DELETE health05.log",
                                "GET speed.lo$", "ADD ABC123_2024-09-06_000007_speed.log", "DELETE speed.lo$",
                                "GET health.lo$", "ADD ABC123_2024-09-06_010203_health.log", "DELETE health.lo$"}));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ABC123_2024-09-05_134501_speed.log", speed05},
        {"ABC123_2024-09-05_134501_health.log", health05},
        {"ABC123_2024-09-06_000007_speed.log", speedCur},
        {"ABC123_2024-09-06_010203_health.log", healthCur},
    };
    EXPECT_EQ(membersOf(r.archivePath), expected);
    // Nothing is left on the sign, and no temporary or local copy is left beside the archive.
    EXPECT_TRUE(sign_.files.empty());
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(r.filesLeftOnSign, 0);
}

// Only the numbered names matter here; each case sets the whole index text directly instead of
// adding links.
TEST_F(LogDownloadTest, OnlyNamesInTheIndexTextAreRequested)
{
    struct Case {
        std::string index;
        standins::Events numberedRequests;
    };
    // Names need two digits. A name found inside longer text still counts, as in
    // "speed05.log.bak", and so do two names run together. Requests go from the highest number
    // down, with speed before health for the same number.
    const Case cases[] = {
        {"speed5.log health7.log speed.log", {}},
        {"speed05.log.bak", {"GET speed05.log"}},
        {"SPEED05.LOG", {}}, // the test is case-sensitive
        {"health32.logspeed00.log", {"GET health32.log", "GET speed00.log"}},
        {"health03.log speed03.log speed10.log", {"GET speed10.log", "GET speed03.log", "GET health03.log"}},
    };
    for (const auto& c : cases) {
        events_.clear();
        sign_.index = c.index;
        clock_.now.second += 1; // a new archive each time
        run();
        standins::Events numbered;
        // The two current files are requested on every run, so they are dropped before the
        // comparison.
        for (const auto& e : only({"GET"}))
            if (e != "GET speed.lo$" && e != "GET health.lo$")
                numbered.push_back(e);
        EXPECT_EQ(numbered, c.numberedRequests) << c.index;
    }
}

// A file too short to hold its first stamp is neither archived nor deleted.
TEST_F(LogDownloadTest, FilesWithoutATimeStampStayOnTheSign)
{
    struct Case {
        LogKind kind;
        std::size_t size;
        bool archived;
    };
    // Speed files start being archived at 34 bytes and health files at 37 bytes; the sizes just
    // below each limit must stay on the sign.
    const Case cases[] = {
        {LogKind::Speed, 1, false},   {LogKind::Speed, 26, false},  {LogKind::Speed, 33, false},
        {LogKind::Speed, 34, true},   {LogKind::Health, 36, false}, {LogKind::Health, 37, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size));
        events_.clear();
        sign_.files.clear();
        sign_.index = "";
        clock_.now.second += 1;
        const std::string name = logarchive::numberedFileName(c.kind, 12);
        // With its state cleared first, the sign holds only this one numbered file.
        putFile(name, logFile(c.kind, Sep5, c.size));

        const Result r = run();

        EXPECT_EQ(r.members.size(), c.archived ? 1u : 0u);
        EXPECT_EQ(only({"DELETE"}), c.archived ? standins::Events{"DELETE " + name} : standins::Events{});
        EXPECT_EQ(sign_.files.count(name), c.archived ? 0u : 1u);
        EXPECT_EQ(membersOf(r.archivePath).size(), r.members.size());
        EXPECT_TRUE(ui_.messages.empty()); // not a failure: a later download meets the file again
        // Whatever was tried, no temporary file may be left in Downloads; only archives may
        // remain.
        for (const auto& f : downloadsContent())
            EXPECT_NE(f.find(".ziplogs"), std::string::npos) << f;
    }
}

// The stamp's fields are written into the name as they are, with no range check.
TEST_F(LogDownloadTest, TimeStampIsWrittenAsItIsEvenWhenInvalid)
{
    // Month 0 and hour 25 give 2024-00-05_250000.
    putFile("speed01.log", logFile(LogKind::Speed, stamp(2024, 0, 5, 25, 0, 0), 50));
    // A five-digit year gives 12345-09-05.
    putFile("health01.log", logFile(LogKind::Health, stamp(12345, 9, 5, 13, 45, 1), 50));
    const Result r = run();
    EXPECT_EQ(r.members,
              (std::vector<std::string>{"ABC123_2024-00-05_250000_speed.log", "ABC123_12345-09-05_134501_health.log"}));
}

// The serial number is the first part of every name, so an empty one leaves the names starting
// with the separator.
TEST_F(LogDownloadTest, EmptySerialNumberGivesNamesBeginningWithUnderscore)
{
    sign_.serial = "";
    putFile("speed.lo$", logFile(LogKind::Speed, Sep5, 40), false);
    const Result r = run();
    EXPECT_EQ(fs::path(r.archivePath).filename(), "_2024-09-05_134501.ziplogs");
    EXPECT_EQ(r.members, std::vector<std::string>{"_2024-09-05_134501_speed.log"});
}

// The suffix counts up past each taken name: the plain name and -2 exist, so the new archive is
// -3. Neither existing file is overwritten.
TEST_F(LogDownloadTest, TakenArchiveNameGetsASuffixAndTheOlderArchiveIsKept)
{
    writeFile(downloads() / "ABC123_2024-09-05_134501.ziplogs", "first");
    writeFile(downloads() / "ABC123_2024-09-05_134501-2.ziplogs", "second");
    putFile("speed.lo$", logFile(LogKind::Speed, Sep5, 40), false);

    const Result r = run();

    EXPECT_EQ(fs::path(r.archivePath).filename(), "ABC123_2024-09-05_134501-3.ziplogs");
    EXPECT_EQ(membersOf(r.archivePath).size(), 1u);
    EXPECT_EQ(readFile(downloads() / "ABC123_2024-09-05_134501.ziplogs"), "first");
    EXPECT_EQ(readFile(downloads() / "ABC123_2024-09-05_134501-2.ziplogs"), "second");
}

// A file in Downloads that already has a member's final name is left alone, and the member still
// gets the sign's bytes.
TEST_F(LogDownloadTest, LeftoverOfAFinalNameStaysUnchangedAndTheSignFileIsArchivedAnyway)
{
    writeFile(downloads() / "ABC123_2024-09-05_134501_speed.log", "older copy");
    const std::string speed05 = logFile(LogKind::Speed, Sep5, 40);
    putFile("speed05.log", speed05);
    putFile("health05.log", logFile(LogKind::Health, Sep5, 40));

    const Result r = run();

    EXPECT_EQ(r.end, Result::End::Completed);
    EXPECT_EQ(r.members, (std::vector<std::string>{"ABC123_2024-09-05_134501_speed.log",
                                                   "ABC123_2024-09-05_134501_health.log"}));
    // The first member holds the sign's bytes, not "older copy".
    EXPECT_EQ(membersOf(r.archivePath)[0].second, speed05);
    EXPECT_EQ(only({"DELETE"}), (standins::Events{"DELETE speed05.log", "DELETE health05.log"}));
    EXPECT_TRUE(sign_.files.empty());
    EXPECT_EQ(readFile(downloads() / "ABC123_2024-09-05_134501_speed.log"), "older copy");
    EXPECT_EQ(downloadsContent(),
              (std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs", "ABC123_2024-09-05_134501_speed.log"}));
    EXPECT_TRUE(ui_.messages.empty());
}

// Both files share the same first stamp, so they would share a member name. Only the first one
// requested, speed05 with the higher number, is archived. The other is counted in the message.
TEST_F(LogDownloadTest, SecondFileOfTheSameNameStaysOnTheSign)
{
    putFile("speed05.log", logFile(LogKind::Speed, Sep5, 40, 1));
    putFile("speed04.log", logFile(LogKind::Speed, Sep5, 40, 2)); // a clock set back: same first stamp

    const Result r = run();

    EXPECT_EQ(r.members, std::vector<std::string>{"ABC123_2024-09-05_134501_speed.log"});
    EXPECT_EQ(only({"DELETE"}), standins::Events{"DELETE speed05.log"});
    EXPECT_EQ(sign_.files.count("speed04.log"), 1u);
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"1 files stay on the sign."});
}

// Runs with an empty index: the bar goes up one step at a time to its maximum of 64, and the four
// further updates stay at 64.
TEST_F(LogDownloadTest, ProgressRunsToFullAndStaysFullToTheEnd)
{
    const Result r = run();
    EXPECT_EQ(ui_.caption, "Downloading...");
    EXPECT_EQ(ui_.maximum, 64);
    ASSERT_EQ(ui_.positions.size(), 1u + 68u); // the reset to 0, then one per step
    EXPECT_EQ(ui_.positions[0], 0);
    for (int i = 1; i <= 64; ++i)
        EXPECT_EQ(ui_.positions[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(ui_.positions[64], 64); // after 32 complete passes
    for (std::size_t i = 65; i < ui_.positions.size(); ++i)
        EXPECT_EQ(ui_.positions[i], 64);
    // One processing call is expected for each position update, the reset included.
    EXPECT_EQ(ui_.processed, 1 + 68);
    EXPECT_EQ(r.end, Result::End::Completed);
}

// When the UI refuses to go busy, the download stops before touching the sign, so no event at all
// is recorded.
TEST_F(LogDownloadTest, BusyOperationRefusesTheDownload)
{
    ui_.refuseBusy = true;
    const Result r = run();
    EXPECT_EQ(r.end, Result::End::Refused);
    EXPECT_TRUE(events_.empty());
}

// ---- Failures ------------------------------------------------------------------------------

TEST_F(LogDownloadTest, SerialNumberCommandFailingEndsSilently)
{
    // With no serial number the run stops right after asking for it, shows no message and creates
    // nothing.
    sign_.serial.reset();
    const Result r = run();
    EXPECT_EQ(r.end, Result::End::NoSerialNumber);
    EXPECT_EQ(events_, (standins::Events{"BUSY", "SN", "IDLE"}));
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(downloadsContent().empty());
}

TEST_F(LogDownloadTest, UnusableSerialNumberIsRefusedBeforeAnythingHappens)
{
    // A serial number holding path parts is refused before the index is read, so no file in
    // Downloads is named after it and the sign's file stays.
    sign_.serial = "../../x";
    putFile("speed.lo$", logFile(LogKind::Speed, Sep5, 40), false);
    const Result r = run();
    EXPECT_EQ(r.end, Result::End::BadSerialNumber);
    EXPECT_EQ(events_, (standins::Events{"BUSY", "SN", "MESSAGE", "IDLE"}));
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Unusable serial number."});
    EXPECT_TRUE(downloadsContent().empty());
    EXPECT_TRUE(fs::is_empty(tmp_.path() / "Downloads"));
    EXPECT_EQ(sign_.files.size(), 1u);
}

TEST_F(LogDownloadTest, IndexPageFailingShowsItsMessageAndCreatesNothing)
{
    // A failing index page ends the run before the progress bar is set up or any archive is
    // created.
    sign_.index.reset();
    const Result r = run();
    EXPECT_EQ(r.end, Result::End::IndexFailed);
    EXPECT_EQ(events_, (standins::Events{"BUSY", "SN", "INDEX", "MESSAGE", "IDLE"}));
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Unable to get available file list\nconnection refused"});
    EXPECT_TRUE(ui_.positions.empty());
    EXPECT_TRUE(downloadsContent().empty());
}

TEST_F(LogDownloadTest, MissingDownloadFolderEndsWithTheErrorAndTheCount)
{
    // The archive cannot be created, so nothing is fetched or deleted and no archive path is
    // returned.
    fs::remove(downloads());
    putFile("speed05.log", logFile(LogKind::Speed, Sep5, 40));
    const Result r = run();
    EXPECT_EQ(r.end, Result::End::ArchiveFailed);
    EXPECT_EQ(only({"GET", "DELETE", "CLOSE"}), standins::Events{});
    EXPECT_TRUE(r.archivePath.empty());
    EXPECT_EQ(r.filesLeftOnSign, 3); // speed05.log and the two current files
    ASSERT_EQ(ui_.messages.size(), 1u);
    // The system error text is followed by the count of files left on the sign.
    EXPECT_NE(ui_.messages[0].find("No such file or directory"), std::string::npos) << ui_.messages[0];
    EXPECT_NE(ui_.messages[0].find("\n3 files stay on the sign."), std::string::npos) << ui_.messages[0];
    EXPECT_EQ(events_.back(), "IDLE");
    // The download does not create the missing folder.
    EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(LogDownloadTest, NumberedFileCutMidBodyEndsOnlyItsPass)
{
    // The first two arguments give each file its first stamp and its size.
    putFile("speed06.log", logFile(LogKind::Speed, Sep5, 40, 1));
    putFile("speed05.log", logFile(LogKind::Speed, stamp(2024, 9, 5, 14, 0, 0), 400, 2));
    putFile("health05.log", logFile(LogKind::Health, stamp(2024, 9, 5, 14, 0, 0), 400, 3));
    putFile("speed04.log", logFile(LogKind::Speed, stamp(2024, 9, 5, 15, 0, 0), 40, 4));
    // speed05.log breaks after 200 of its 400 bytes. That ends the pass for number 05, so
    // health05.log is never requested, and the passes for 04 and the current files still run.
    sign_.cutAfter["speed05.log"] = 200;

    const Result r = run();

    EXPECT_EQ(r.end, Result::End::Completed);
    EXPECT_EQ(only({"GET", "DELETE"}),
              (standins::Events{"GET speed06.log", "DELETE speed06.log", "GET speed05.log", "GET speed04.log",
                                "DELETE speed04.log", "GET speed.lo$", "GET health.lo$"}));
    EXPECT_EQ(clock_.pauses.size(), 32u); // the failed pass makes no pause
    // The failed pass leaves out two progress updates, giving 67 in all.
    EXPECT_EQ(ui_.positions.size(), 1u + 68u - 2u);
    // speed06 carries the Sep5 stamp and speed04 carries 15:00:00, which gives the two member
    // names.
    EXPECT_EQ(r.members, (std::vector<std::string>{"ABC123_2024-09-05_134501_speed.log",
                                                   "ABC123_2024-09-05_150000_speed.log"}));
    EXPECT_EQ(sign_.files.count("speed05.log") + sign_.files.count("health05.log"), 2u);
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
    // speed05 and health05 both stay on the sign. This is a partial result, so the run still ends
    // as Completed.
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"2 files stay on the sign."});
}

TEST_F(LogDownloadTest, RefusedDeletionIsReportedAndTheMemberStays)
{
    putFile("speed05.log", logFile(LogKind::Speed, Sep5, 40));
    putFile("health05.log", logFile(LogKind::Health, Sep5, 40));
    // When the sign refuses to delete a file, the file is still archived, and it is counted as
    // left on the sign.
    sign_.refuseDelete.insert("speed05.log");

    const Result r = run();

    EXPECT_EQ(r.members.size(), 2u);
    EXPECT_EQ(membersOf(r.archivePath).size(), 2u);
    EXPECT_EQ(sign_.files.count("speed05.log"), 1u);
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"1 files stay on the sign."});
}

TEST_F(LogDownloadTest, FailingCurrentFileStillLetsTheOtherOneIntoTheClosedArchive)
{
    // Each case breaks one of the two current files and expects the other one to be fetched and
    // deleted anyway.
    const struct {
        const char* failing;
        const char* other;
        const char* otherMember;
    } cases[] = {
        {"speed.lo$", "health.lo$", "ABC123_2024-09-05_134501_health.log"},
        {"health.lo$", "speed.lo$", "ABC123_2024-09-05_134501_speed.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        events_.clear();
        ui_.messages.clear();
        fs::remove_all(downloads());
        fs::create_directory(downloads());
        sign_.files.clear();
        // An engaged empty index is needed so that putFile can append links to it.
        sign_.index = std::string();
        sign_.cutAfter.clear();
        putFile("speed05.log", logFile(LogKind::Speed, stamp(2024, 9, 4, 0, 0, 0), 40));
        putFile("speed.lo$", logFile(LogKind::Speed, Sep5, 400), false);
        putFile("health.lo$", logFile(LogKind::Health, Sep5, 400), false);
        // Only 100 of the 400 bytes arrive for the failing file.
        sign_.cutAfter[c.failing] = 100;

        const Result r = run();

        // A failing current file ends the run as Aborted, unlike a failing numbered file.
        EXPECT_EQ(r.end, Result::End::Aborted);
        const std::string failing = c.failing, other = c.other;
        // The archive is closed before the progress panel is hidden and the message is shown. The
        // ternaries put the other current file's request and deletion where each case expects
        // them.
        EXPECT_EQ(only({"GET", "DELETE", "CLOSE", "HIDE", "MESSAGE", "IDLE"}),
                  (standins::Events{"GET speed05.log", "DELETE speed05.log", "GET speed.lo$",
                                    failing == "speed.lo$" ? "GET health.lo$" : "DELETE speed.lo$",
                                    failing == "speed.lo$" ? "DELETE health.lo$" : "GET health.lo$", "CLOSE", "HIDE",
                                    "MESSAGE", "IDLE"}));
        // The numbered file stamped Sep 4 comes first, then the current file that arrived whole.
        EXPECT_EQ(r.members, (std::vector<std::string>{"ABC123_2024-09-04_000000_speed.log", c.otherMember}));
        EXPECT_EQ(membersOf(r.archivePath).size(), 2u);
        EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
        EXPECT_EQ(sign_.files.count(failing), 1u);
        EXPECT_EQ(sign_.files.count(other), 0u);
        EXPECT_EQ(ui_.messages,
                  std::vector<std::string>{"connection closed during the transfer\n1 files stay on the sign."});
    }
}

TEST_F(LogDownloadTest, BothCurrentFilesFailingAreBothTriedAndCounted)
{
    putFile("speed.lo$", logFile(LogKind::Speed, Sep5, 400), false);
    putFile("health.lo$", logFile(LogKind::Health, Sep5, 400), false);
    // Both current files are cut, so nothing is deleted. The empty archive is still kept, and the
    // message counts both files.
    sign_.cutAfter["speed.lo$"] = 100;
    sign_.cutAfter["health.lo$"] = 100;

    const Result r = run();

    EXPECT_EQ(r.end, Result::End::Aborted);
    EXPECT_EQ(only({"GET", "DELETE"}), (standins::Events{"GET speed.lo$", "GET health.lo$"}));
    EXPECT_TRUE(membersOf(r.archivePath).empty());
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
    EXPECT_EQ(ui_.messages,
              std::vector<std::string>{"connection closed during the transfer\n2 files stay on the sign."});
}

TEST_F(LogDownloadTest, ArchiveThatCannotBeWrittenKeepsTheArchivedCopiesLocally)
{
    const std::string speed06 = logFile(LogKind::Speed, Sep5, 40, 1);
    putFile("speed06.log", speed06);
    putFile("health06.log", logFile(LogKind::Health, Sep5, 40, 2));
    putFile("speed05.log", logFile(LogKind::Speed, stamp(2024, 9, 5, 14, 0, 0), 40, 3));
    files_.breakAtMember = 1; // the disk refuses the second member

    const Result r = run();

    EXPECT_EQ(r.end, Result::End::ArchiveFailed);
    // The second member fails to be written. After that no deletion happens and speed05 is never
    // requested; the archive is still closed.
    EXPECT_EQ(only({"GET", "ADD", "DELETE", "CLOSE"}),
              (standins::Events{"GET speed06.log", "ADD ABC123_2024-09-05_134501_speed.log", "DELETE speed06.log",
                                "GET health06.log", "ADD ABC123_2024-09-05_134501_health.log", "CLOSE"}));
    // speed06 already left the sign when the archive failed, so its local copy stays under its
    // final name.
    EXPECT_TRUE(r.localCopiesKept);
    // The file deleted on the sign is still here; the one that failed is still on the sign.
    EXPECT_EQ(readFile(downloads() / "ABC123_2024-09-05_134501_speed.log"), speed06);
    EXPECT_EQ(downloadsContent(),
              (std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs", "ABC123_2024-09-05_134501_speed.log"}));
    EXPECT_EQ(sign_.files.size(), 2u);
    EXPECT_EQ(r.filesLeftOnSign, 4); // health06, speed05 and the two current files
    ASSERT_EQ(ui_.messages.size(), 1u);
    // The message joins three lines: the write error, the count left on the sign, and the folder
    // holding the kept copies.
    EXPECT_EQ(ui_.messages[0], "cannot write the archive: No space left on device\n4 files stay on the sign.\n"
                               "Files kept in " + downloads().string() + "/");
}

TEST_F(LogDownloadTest, DiskRefusingAMemberHalfWayLeavesAReadableArchiveOfTheMembersBefore)
{
    const std::string speed06 = logFile(LogKind::Speed, Sep5, 40, 1);
    const std::string health06 = logFile(LogKind::Health, Sep5, 300000, 2); // random bytes: no compression
    putFile("speed06.log", speed06);
    putFile("health06.log", health06);
    putFile("speed05.log", logFile(LogKind::Speed, stamp(2024, 9, 5, 14, 0, 0), 40, 3));
    // Here the write of the second member runs out of space part way through, instead of being
    // refused at its start.
    files_.diskFullAtMember = 1;

    const Result r = run();

    EXPECT_EQ(r.end, Result::End::ArchiveFailed);
    // Only the member written in full was followed by a deletion on the sign.
    EXPECT_EQ(only({"DELETE"}), standins::Events{"DELETE speed06.log"});
    EXPECT_EQ(sign_.files.count("health06.log"), 1u);
    // What stays of the archive lists the one complete member, whole; the cut one is not in it.
    const std::vector<std::pair<std::string, std::string>> before = {{"ABC123_2024-09-05_134501_speed.log", speed06}};
    EXPECT_EQ(membersOf(r.archivePath), before);
    // When the system unzip tool is present, it must also accept what is left of the archive.
    if (ziptest::haveTool("unzip")) {
        const auto t = ziptest::runCommand("unzip -t " + ziptest::shellQuote(r.archivePath));
        EXPECT_EQ(t.exitCode, 0) << t.output;
    }
    // The archive was not completed: the copy of the file that left the sign stays beside it.
    EXPECT_TRUE(r.localCopiesKept);
    EXPECT_EQ(downloadsContent(),
              (std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs", "ABC123_2024-09-05_134501_speed.log"}));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].find("4 files stay on the sign."), std::string::npos) << ui_.messages[0];
}

// Every member was added and every file deleted, but closing the archive fails. The archive cannot
// be relied on, so every archived file keeps its local copy.
TEST_F(LogDownloadTest, ArchiveThatCannotBeClosedKeepsEveryArchivedCopy)
{
    putFile("speed06.log", logFile(LogKind::Speed, Sep5, 40));
    putFile("speed.lo$", logFile(LogKind::Speed, stamp(2024, 9, 6, 0, 0, 0), 40), false);
    files_.failClose = true;

    const Result r = run();

    EXPECT_EQ(r.end, Result::End::ArchiveFailed);
    EXPECT_TRUE(sign_.files.empty());
    EXPECT_EQ(downloadsContent(),
              (std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs", "ABC123_2024-09-05_134501_speed.log",
                                     "ABC123_2024-09-06_000000_speed.log"}));
    ASSERT_EQ(ui_.messages.size(), 1u);
    // The message must start with this text, and its count of zero still comes with the
    // kept-copies line.
    EXPECT_EQ(ui_.messages[0].rfind("cannot complete the archive", 0), 0u) << ui_.messages[0];
    EXPECT_NE(ui_.messages[0].find("0 files stay on the sign.\nFiles kept in "), std::string::npos);
}

TEST_F(LogDownloadTest, FailedRenameStillArchivesTheFileFromItsTemporaryName)
{
    const std::string health09 = logFile(LogKind::Health, Sep5, 60);
    putFile("health09.log", health09);
    // The rename to the final name fails, yet the member gets that name inside the archive, and
    // the temporary file is not left in Downloads.
    files_.refuseRenameTo.insert("ABC123_2024-09-05_134501_health.log");
    const Result r = run();
    const std::vector<std::pair<std::string, std::string>> members = {{"ABC123_2024-09-05_134501_health.log", health09}};
    EXPECT_EQ(membersOf(r.archivePath), members);
    EXPECT_EQ(only({"DELETE"}), standins::Events{"DELETE health09.log"});
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
    EXPECT_TRUE(ui_.messages.empty());
}

// ---- A process killed in the middle ---------------------------------------------------------

namespace {

// A sign whose files lie in a folder, so that what it deleted can be seen from another process.
class FolderSign : public logdownload::Sign {
public:
    // A killAtDelete of 0 never matches, because the count starts at one.
    FolderSign(fs::path dir, int killAtDelete) : dir_(std::move(dir)), killAtDelete_(killAtDelete) {}

    bool GetSerialNumber(std::string& SN) override
    {
        SN = "ABC123";
        return true;
    }
    // The index page is every file name in the folder, one per line.
    std::string ReadIndexPage() override
    {
        std::string page;
        for (const auto& e : fs::directory_iterator(dir_))
            page += e.path().filename().string() + "\n";
        return page;
    }
    std::int64_t DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName) override
    {
        // The local file is created exclusively before the remote file is checked, so a missing
        // remote file still leaves an empty local file and a result of 0.
        safefile::UniqueFd fd = safefile::createExclusive(FileName);
        if (!fs::exists(dir_ / RemoteFile))
            return 0;
        const std::string bytes = readFile(dir_ / RemoteFile);
        // A short write throws instead of returning a smaller size.
        if (::write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("short write");
        return static_cast<std::int64_t>(bytes.size());
    }
    bool DeleteRemoteFile(const std::string& Filename) override
    {
        // The file is removed before the process may exit, so a kill at the nth deletion leaves
        // that deletion done.
        fs::remove(dir_ / Filename);
        // _exit ends the child at once, skipping destructors and exit handlers, with status 0 to
        // show that it was killed as planned.
        if (++deletes_ == killAtDelete_)
            ::_exit(0);
        return true;
    }

private:
    fs::path dir_;
    int killAtDelete_;
    int deletes_ = 0;
};

// Returns a fixed local time, and ends the process at the chosen pause, counted from one.
class KillingClock : public logdownload::Clock {
public:
    explicit KillingClock(int killAtPause) : killAtPause_(killAtPause) {}
    DateTime localNow() override { return DateTime{2024, 9, 5, 13, 45, 1, 0}; }
    void sleepMs(int) override
    {
        if (++pauses_ == killAtPause_)
            ::_exit(0);
    }

private:
    int killAtPause_;
    int pauses_ = 0;
};


} // namespace

TEST(LogDownloadKilled, NoFileLeavesTheSignWithoutItsBytesOnTheDisk)
{
    struct Case {
        int killAtPause; // 0: never
        int killAtDelete;
    };
    // Each case kills the child at one point: at the first or third pause, or right after the
    // first, fourth or seventh deletion.
    const Case cases[] = {{1, 0}, {3, 0}, {0, 1}, {0, 4}, {0, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE("pause " + std::to_string(c.killAtPause) + ", delete " + std::to_string(c.killAtDelete));
        TempDir tmp;
        const fs::path signDir = tmp.path() / "sign";
        const fs::path downloads = tmp.path() / "Downloads";
        fs::create_directories(signDir);
        fs::create_directories(downloads);
        std::map<std::string, std::string> original;
        // Five numbers, 32 down to 28, each with a speed file and a health file, each seeded with
        // its own number so that all bytes differ.
        for (int i = 32; i >= 28; --i) {
            const auto t = stamp(2024, 9, 5, 10, i, 0);
            original["speed" + std::to_string(i) + ".log"] = logFile(LogKind::Speed, t, 3000, static_cast<unsigned>(i));
            original["health" + std::to_string(i) + ".log"] = logFile(LogKind::Health, t, 900, static_cast<unsigned>(i));
        }
        for (const auto& [name, bytes] : original)
            writeFile(signDir / name, bytes);

        // The child runs the download on the real disk; the parent checks the folders after the
        // child ends.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FolderSign sign(signDir, c.killAtDelete);
            logdownload::DiskFiles files;
            KillingClock clock(c.killAtPause);
            standins::SilentUi ui;
            // A download that ends without being killed falls through to _exit(1), which fails the
            // status check below. _exit also keeps the child's copy of tmp from removing the
            // folders the parent still reads.
            logdownload::LogDownload(sign, files, clock, ui, downloads.string()).DownloadDataFiles();
            ::_exit(1); // not killed: the case is wrong
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Only a child that exited normally with status 0, meaning it was killed at the planned
        // point, is accepted.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        // Local files are matched by their bytes, because their names differ from the sign's
        // names; the .ziplogs archive is skipped by its extension.
        std::multiset<std::string> local;
        for (const auto& e : fs::directory_iterator(downloads))
            if (e.path().extension() == ".log")
                local.insert(readFile(e.path()));
        int gone = 0;
        for (const auto& [name, bytes] : original) {
            if (fs::exists(signDir / name))
                continue;
            ++gone;
            // Each file gone from the sign must exist exactly once among the local .log files.
            EXPECT_EQ(local.count(bytes), 1u) << name << " left the sign and is nowhere on the disk";
        }
        // Each case must have removed at least one file from the sign before the kill, or the
        // check above would prove nothing.
        EXPECT_GT(gone, 0);
    }
}

TEST(LogDownloadSettings, FileSizeCapComesFromTheSettingsWithAGenerousDefault)
{
    TempDir tmp;
    const std::string ini = tmp / "settings.conf";
    // The settings path is taken from this environment variable.
    testsupport::ScopedEnv env("VELOMET_SETTINGS", ini);
    // The default is 256 MiB, that is 268435456 bytes.
    constexpr std::uint64_t def = 256ULL * 1024 * 1024;
    // Only a positive number is used. An empty file, 0, a negative value or text all give the
    // default.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"", def}, {"[Sign]\nMaxFileBytes=1000\n", 1000}, {"[Sign]\nMaxFileBytes=0\n", def},
        {"[Sign]\nMaxFileBytes=-5\n", def}, {"[Sign]\nMaxFileBytes=lots\n", def},
    };
    for (const auto& [content, expected] : cases) {
        writeFile(ini, content);
        EXPECT_EQ(logdownload::maxFileBytesSetting(), expected) << content;
    }
}

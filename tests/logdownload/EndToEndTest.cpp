// The download against the fake sign over its real command link and web server.

#include "linktool/LogDownload.h"

#include "common/Zip.h"
#include "sign/CommData.h"
#include "sign/LogArchive.h"
#include "tests/common/TestSupport.h"
#include "tests/fakesign/FakeSign.h"
#include "tests/httpdownload/DownloadFixture.h"
#include "tests/logfiles/LogBytes.h"
#include "tests/logdownload/LogDownloadStandIns.h"
#include "tests/common/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using fakesign::HttpFault;
using fakesign::HttpFaultSpec;
using logdownload::Result;
using logfiles::LogKind;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Returns the same fixed time as the window tests and counts pauses without waiting, so passes run
// back to back.
class NoPauseClock : public logdownload::Clock {
public:
    DateTime localNow() override { return DateTime{2024, 9, 5, 13, 45, 1, 0}; }
    void sleepMs(int) override { ++pauses; }
    int pauses = 0;
};

// A fake sign, a command link to it (DownloadFixture) and its folder dir_ as
// the download folder.
class EndToEndTest : public DownloadFixture {
protected:
    fs::path downloads() const { return dir_; }

    // Runs one download over the fixture's link with the real disk operations; maxFileBytes, when
    // given, caps the size of a file the sign may send. The sign is built at each call, so a test
    // that replaces comm_ beforehand is picked up.
    Result run(std::optional<std::uint64_t> maxFileBytes = std::nullopt)
    {
        auto sign = maxFileBytes ? std::make_unique<logdownload::CommSign>(*comm_, *maxFileBytes)
                                 : std::make_unique<logdownload::CommSign>(*comm_);
        logdownload::DiskFiles files;
        logdownload::LogDownload d(*sign, files, clock_, ui_, downloads().string());
        return d.DownloadDataFiles();
    }

    void put(const std::string& name, const std::string& bytes)
    {
        putFile(name, fakesign::Bytes(bytes.begin(), bytes.end()));
    }
    // Names of the files still on the fake sign; files deleted after archiving no longer appear.
    std::set<std::string> signFiles() const
    {
        std::set<std::string> names;
        for (const auto& [name, bytes] : sign_.state().Files)
            names.insert(name);
        return names;
    }
    std::set<std::string> downloadsContent() const { return ziptest::filesIn(downloads()); }

    standins::Events events_;
    NoPauseClock clock_;
    standins::TestUi ui_{events_};
};

} // namespace

TEST_F(EndToEndTest, FullSignEmptiesIntoOneArchiveByteForByte)
{
    // The serial set here starts the archive and member names; tests that leave it expect KS4001
    // instead.
    sign_.modify([](fakesign::State& s) { s.SerialNumber = "ABC123"; });
    std::vector<std::pair<std::string, std::string>> expected;
    // Requests expected in order: the index page first, then one GET per file in the order added
    // below.
    std::vector<std::string> expectedRequests = {"/"};
    unsigned seed = 1;
    auto add = [&](const std::string& remote, LogKind kind, int minute, std::size_t size) {
        // Minute from the caller and seconds from seed % 60 keep the stamps apart: speed32 with
        // seed 1 gets 12:32:01 and health32 with seed 2 gets 12:32:02.
        const auto t = logbytes::stamp(2024, 9, 5, 12, minute, seed % 60);
        const std::string bytes = logbytes::logFile(kind, t, size, seed++);
        put(remote, bytes);
        expected.emplace_back(logfiles::logFileName("ABC123", t, kind), bytes);
        expectedRequests.push_back("/" + remote);
    };
    // Numbered files 32 down to 0, speed then health per number, then the two current files at
    // minute 40: 68 files, the member count checked below.
    for (int i = 32; i >= 0; --i) {
        add(logarchive::numberedFileName(LogKind::Speed, i), LogKind::Speed, i, 26 + 13 * (50 + 37 * i));
        add(logarchive::numberedFileName(LogKind::Health, i), LogKind::Health, i, 29 + 29 * (20 + 5 * i));
    }
    add("speed.lo$", LogKind::Speed, 40, 26 + 13 * 3);
    add("health.lo$", LogKind::Health, 40, 29 + 29);

    const Result r = run();

    EXPECT_EQ(r.end, Result::End::Completed);
    EXPECT_TRUE(ui_.messages.empty());
    // The request order is the download order: numbered files highest first, then speed.lo$ and
    // health.lo$.
    EXPECT_EQ(sign_.httpRequests(), expectedRequests);
    EXPECT_TRUE(signFiles().empty());
    // 33 pauses, as many as the numbered pairs.
    EXPECT_EQ(clock_.pauses, 33);
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});

    // The project's own reader.
    zip::ZipReader reader(r.archivePath);
    ASSERT_EQ(reader.members().size(), 68u);
    TempDir tmp;
    const fs::path out = tmp.path() / "out";
    fs::create_directory(out);
    reader.extractAll(out.string());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reader.members()[i].name, expected[i].first);
        // Method 8 is deflate in the zip format: every member is compressed.
        EXPECT_EQ(reader.members()[i].method, 8);
        EXPECT_EQ(readFile(out / expected[i].first), expected[i].second) << expected[i].first;
    }
}

TEST_F(EndToEndTest, IndexPageThatCannotBeReadCreatesNothing)
{
    // One byte above the largest index page the download accepts.
    const std::string oversized(logdownload::MaxIndexPageBytes + 1, 'x');
    const struct {
        const char* what;
        HttpFaultSpec fault;
        std::optional<std::string> page;
    } cases[] = {
        {"refused", HttpFaultSpec{.kind = HttpFault::Refuse}, {}},
        {"500", HttpFaultSpec{.kind = HttpFault::Status, .status = 500}, {}},
        {"stall", HttpFaultSpec{.kind = HttpFault::Stall}, {}},
        {"silent", HttpFaultSpec{.kind = HttpFault::Silent}, {}},
        {"over the size cap", HttpFaultSpec{}, oversized},
    };
    put("speed.lo$", logbytes::logFile(LogKind::Speed, logbytes::stamp(2024, 9, 5, 1, 2, 3), 40));
    // Keeps the stall and silent cases from waiting a full-length time-out.
    useShortSilenceTimeout();
    // Each case resets the messages, fault, page and request log, so no trace of one case leaks
    // into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.messages.clear();
        sign_.setHttpFault(c.fault);
        // Only the last case serves a page; the others leave IndexPage unset.
        sign_.modify([&](fakesign::State& s) { s.IndexPage = c.page; });
        sign_.clearHttpRequests();

        const Result r = run();

        EXPECT_EQ(r.end, Result::End::IndexFailed);
        ASSERT_EQ(ui_.messages.size(), 1u);
        // rfind at position 0 checks a prefix: the message starts with the list error on its own
        // line.
        EXPECT_EQ(ui_.messages[0].rfind("Unable to get available file list\n", 0), 0u) << ui_.messages[0];
        // Something must follow the newline, so the failure's cause is included.
        EXPECT_GT(ui_.messages[0].size(), std::string("Unable to get available file list\n").size());
        EXPECT_TRUE(downloadsContent().empty());
        EXPECT_EQ(signFiles(), std::set<std::string>{"speed.lo$"});
        // A refused connection never reaches the sign's web server, so only the other cases record
        // a request, and it must be the index alone.
        if (c.fault.kind != HttpFault::Refuse) {
            EXPECT_TRUE(sign_.waitHttpRequests(1)); // after a time-out the sign may read it only now
            EXPECT_EQ(sign_.httpRequests(), std::vector<std::string>{"/"});
        }
    }
}

TEST_F(EndToEndTest, FileOverTheSizeCapOrCutStaysOnTheSign)
{
    const auto t = logbytes::stamp(2024, 9, 5, 1, 2, 3);
    put("speed07.log", logbytes::logFile(LogKind::Speed, t, 5000));
    put("health07.log", logbytes::logFile(LogKind::Health, t, 500));
    put("speed06.log", logbytes::logFile(LogKind::Speed, t, 4000));
    put("health06.log", logbytes::logFile(LogKind::Health, t, 500));
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::CutBody, .onlyPath = std::string("/speed06.log")});
    // Cap of 4500 bytes: speed07.log at 5000 is over it and speed06.log at 4000 fits but is cut,
    // so both numbers fail.
    const Result r = run(4500);

    EXPECT_EQ(r.end, Result::End::Completed);
    // Each failure ends its pass: the health file of the same number is not asked for.
    EXPECT_EQ(sign_.httpRequests(),
              (std::vector<std::string>{"/", "/speed07.log", "/speed06.log", "/speed.lo$", "/health.lo$"}));
    EXPECT_EQ(signFiles(), (std::set<std::string>{"speed07.log", "health07.log", "speed06.log", "health06.log"}));
    EXPECT_TRUE(r.members.empty());
    // No member made it in, yet an archive named with serial KS4001 is still left in the folder.
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"KS4001_2024-09-05_134501.ziplogs"});
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"4 files stay on the sign."});
}

TEST_F(EndToEndTest, FileTheSignCannotServeIsReportedAndStaysOnTheSign)
{
    const auto t = logbytes::stamp(2024, 9, 5, 1, 2, 3);
    put("speed07.log", logbytes::logFile(LogKind::Speed, t, 500));
    put("health07.log", logbytes::logFile(LogKind::Health, t, 500));
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::Status, .status = 500, .onlyPath = std::string("/speed07.log")});
    const Result r = run();

    EXPECT_EQ(r.end, Result::End::Completed);
    // A 500 on speed07.log keeps its health partner on the sign too, as a failed pass does with
    // the cap or a cut body.
    EXPECT_EQ(signFiles(), (std::set<std::string>{"speed07.log", "health07.log"}));
    EXPECT_TRUE(r.members.empty());
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"2 files stay on the sign."});
}

TEST_F(EndToEndTest, AbsentCurrentFilesAreNoFailure)
{
    const auto t = logbytes::stamp(2024, 9, 5, 1, 2, 3);
    put("speed07.log", logbytes::logFile(LogKind::Speed, t, 500));
    const Result r = run(); // neither current file exists: both answer 404

    EXPECT_EQ(r.end, Result::End::Completed);
    // The only member is speed07.log under serial KS4001 and its stamp 01:02:03; the absent
    // health07.log adds nothing and is not counted as left behind.
    EXPECT_EQ(r.members, std::vector<std::string>{"KS4001_2024-09-05_010203_speed.log"});
    EXPECT_TRUE(signFiles().empty());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(EndToEndTest, ErrorStatusForTheCurrentSpeedLogStillTakesTheCurrentHealthLog)
{
    const auto t = logbytes::stamp(2024, 9, 5, 1, 2, 3);
    const std::string health = logbytes::logFile(LogKind::Health, t, 29 * 4);
    put("speed.lo$", logbytes::logFile(LogKind::Speed, t, 26 + 13 * 4));
    put("health.lo$", health);
    // Only speed.lo$ fails; unlike a numbered pass, the current health log is still asked for.
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::Status, .status = 500, .onlyPath = std::string("/speed.lo$")});

    const Result r = run();

    EXPECT_EQ(sign_.httpRequests(), (std::vector<std::string>{"/", "/speed.lo$", "/health.lo$"}));
    EXPECT_EQ(signFiles(), std::set<std::string>{"speed.lo$"});
    zip::ZipReader reader(r.archivePath);
    ASSERT_EQ(reader.members().size(), 1u);
    EXPECT_EQ(reader.members()[0].name, "KS4001_2024-09-05_010203_health.log");
    TempDir tmp;
    reader.extractAll(tmp.path().string());
    EXPECT_EQ(readFile(tmp.path() / "KS4001_2024-09-05_010203_health.log"), health);
    EXPECT_EQ(downloadsContent(), std::set<std::string>{"KS4001_2024-09-05_134501.ziplogs"});
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].find("HTTP status 500 for speed.lo$"), std::string::npos) << ui_.messages[0];
    // The message gives the failure's cause, then on its own line the count of files left.
    EXPECT_NE(ui_.messages[0].find("\n1 files stay on the sign."), std::string::npos) << ui_.messages[0];
}

TEST_F(EndToEndTest, TricklingIndexPageIsCutByTheRateFloor)
{
    TdmComm::Options o = options();
    // Floor of 1000 bytes per second over a 300 ms window; the link is rebuilt with it before run,
    // which reads comm_ at each call.
    o.HttpMinRateBytesPerSecond = 1000;
    o.HttpMinRateWindowMs = 300;
    comm_ = std::make_unique<TdmComm>(o);
    sign_.modify([](fakesign::State& s) { s.IndexPage = std::string(1 << 20, 'x'); });
    // A 1 MiB page sent slowly (delayMs 100) on the index only stays below the floor long before
    // any time-out.
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::Trickle, .delayMs = 100, .onlyPath = std::string("/")});

    const Result r = run();

    // The message names the floor's window: the floor, not a time-out, cut the page.
    EXPECT_EQ(r.end, Result::End::IndexFailed);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].find("bytes received in 300 ms"), std::string::npos) << ui_.messages[0];
    EXPECT_TRUE(downloadsContent().empty());
}

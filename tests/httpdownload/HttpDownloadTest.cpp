/*
 * Tests the link's download of one file from the fake sign's web server, each test shaping the
 * sign's next answers with a store entry or an HTTP fault before calling DownloadHTTPDFile. In the
 * cases shown, a success stores the body and returns its size, while an error status or redirect
 * returns 0 and leaves an empty file. A failed transfer throws http::TransferError and leaves no
 * file at all. A bad remote name or an uncreatable local file is refused before any request
 * reaches the sign. Further tests cover how the base address is built and the floor on the
 * transfer rate.
 */
#include "sign/HttpClient.h"
#include "tests/httpdownload/DownloadFixture.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;
using fakesign::HttpFault;
using fakesign::HttpFaultSpec;

namespace {

class HttpDownloadTest : public DownloadFixture {
protected:
    void attachSink()
    {
        // The lambda captures this, so lines_ fills only while this fixture lives; call it before
        // the download whose debug lines the test checks.
        comm_->SetDebugMemo([this](const std::string& line) { lines_.push_back(line); });
    }
    std::vector<std::string> lines_;
};

} // namespace

// ---- Success --------------------------------------------------------------------------------

struct StoredCase {
    const char* remote;
    std::size_t size;
};

// Each StoredCase below runs the same test once, with its own remote name and body size.
class StoredFileTest : public HttpDownloadTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredFileTest, FileIsStoredByteForByteAndItsSizeReturned)
{
    // A fixed seed makes the body the same on every run, so a failure can be repeated.
    const auto body = randomBytes(GetParam().size, 7);
    putFile(GetParam().remote, body);
    attachSink();

    // The local name differs from the remote one, showing that the caller's path alone decides
    // where the file goes.
    const std::string path = local("a1B2c3D4.log");
    EXPECT_EQ(comm_->DownloadHTTPDFile(GetParam().remote, path), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(readAll(path), body);
    // The name goes on the wire as it is ("$" included), one request, no debug line.
    EXPECT_EQ(sign_.httpRequests(), std::vector<std::string>{std::string("/") + GetParam().remote});
    EXPECT_TRUE(lines_.empty());
}

// Sizes run from 1 byte to 1 << 20 = 1048576 bytes, and two of the names end in "$".
INSTANTIATE_TEST_SUITE_P(Bodies, StoredFileTest,
                         testing::Values(StoredCase{"speed.lo$", 1}, StoredCase{"health.lo$", 36},
                                         StoredCase{"speed05.log", 70001}, StoredCase{"health32.log", 1 << 20}));

// Lengthless and trickled bodies must still come out whole, with the full 60-byte size returned.
TEST_F(HttpDownloadTest, BodiesWithoutLengthOrSentSlowlyAreStoredWhole)
{
    const auto body = randomBytes(60, 3);
    putFile("speed.lo$", body);
    const struct {
        HttpFaultSpec fault;
        const char* file;
    } cases[] = {
        {HttpFaultSpec{.kind = HttpFault::NoLength}, "nolength.log"},
        // each byte arrives well within the time-out on silence, the whole body takes longer
        {HttpFaultSpec{.kind = HttpFault::Trickle, .delayMs = 25}, "trickle.log"},
    };
    // The same remote file is fetched once per fault; each setHttpFault call replaces the previous
    // fault.
    for (const auto& c : cases) {
        sign_.setHttpFault(c.fault);
        EXPECT_EQ(comm_->DownloadHTTPDFile("speed.lo$", local(c.file)), 60) << c.file;
        EXPECT_EQ(readAll(local(c.file)), body) << c.file;
    }
}

TEST_F(HttpDownloadTest, EmptyBodyGivesZeroAndAnEmptyFile)
{
    putFile("speed.lo$", fakesign::Bytes(100, 1));
    // The store holds 100 bytes but the sign sends none, so the result 0 matches what a missing
    // file returns.
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::EmptyBody});
    EXPECT_EQ(comm_->DownloadHTTPDFile("speed.lo$", local("t.log")), 0);
    EXPECT_TRUE(fs::exists(local("t.log")));
    EXPECT_EQ(fs::file_size(local("t.log")), 0u);
}

// ---- Error statuses ---------------------------------------------------------------------------

TEST_F(HttpDownloadTest, MissingFileGivesZeroAndTheDebugLine)
{
    // Nothing was put in the store, so the sign answers the request with 404.
    attachSink();
    EXPECT_EQ(comm_->DownloadHTTPDFile("speed.lo$", local("t.log")), 0);
    EXPECT_TRUE(fs::exists(local("t.log")));
    EXPECT_EQ(fs::file_size(local("t.log")), 0u); // the 404 page is not stored
    EXPECT_EQ(lines_, std::vector<std::string>{"speed.lo$ does not exists"});

    // A null memo removes the sink: the second missing file adds no line, so lines_ keeps its
    // single entry.
    comm_->SetDebugMemo(nullptr); // without a sink only the result tells
    EXPECT_EQ(comm_->DownloadHTTPDFile("health.lo$", local("u.log")), 0);
    EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(HttpDownloadTest, OtherErrorStatusesAndRedirectsGiveZeroAndStoreNothing)
{
    putFile("speed05.log", fakesign::Bytes(500, 0x42));
    putFile("moved.log", fakesign::Bytes(700, 0x43));
    attachSink();
    const HttpFaultSpec faults[] = {
        {.kind = HttpFault::Status, .status = 500},
        {.kind = HttpFault::Status, .status = 403},
        {.kind = HttpFault::Status, .status = 503},
        {.kind = HttpFault::Redirect, .location = "/moved.log"},
    };
    // n numbers the local files t1.log to t4.log, so each fault's result is checked in its own
    // file.
    int n = 0;
    for (const auto& fault : faults) {
        // Clearing first leaves only this fault's requests, so a followed redirect would show up
        // as a second entry.
        sign_.clearHttpRequests();
        sign_.setHttpFault(fault);
        const std::string path = local("t" + std::to_string(++n) + ".log");
        EXPECT_EQ(comm_->DownloadHTTPDFile("speed05.log", path), 0) << n;
        EXPECT_TRUE(fs::exists(path)) << n;
        EXPECT_EQ(fs::file_size(path), 0u) << n; // no error page, no redirected file
        EXPECT_EQ(sign_.httpRequests(), std::vector<std::string>{"/speed05.log"}) << "redirect followed? " << n;
    }
    // Unlike a 404, none of these statuses writes a debug line.
    EXPECT_TRUE(lines_.empty());
}

// ---- Transfer failures ------------------------------------------------------------------------

TEST_F(HttpDownloadTest, TransferFailuresRaiseWithinTheTimeOutAndLeaveNoFile)
{
    putFile("speed.lo$", randomBytes(4000, 11));
    const struct {
        const char* what;
        HttpFaultSpec fault;
        bool silence; // ended by the idle time-out
    } cases[] = {
        {"cut body", {.kind = HttpFault::CutBody, .count = 1000}, false},
        {"cut before any body byte", {.kind = HttpFault::CutBody, .count = 0}, false},
        {"stall inside the body", {.kind = HttpFault::Stall, .count = 1000}, true},
        {"silence after the request", {.kind = HttpFault::Silent}, true},
        {"refused connection", {.kind = HttpFault::Refuse}, false},
    };
    // This must come before the next line, which reads the idle time-out from the new comm_; with
    // the short time-out the expected text becomes "no data received for 1000 ms".
    useShortSilenceTimeout();
    const std::string silence = "no data received for " + std::to_string(comm_->options().HttpIdleTimeoutMs) + " ms";
    for (const auto& c : cases) {
        sign_.setHttpFault(c.fault);
        const std::string path = local("t.log");
        std::string error;
        // If nothing is thrown, error stays empty and the check below fails for that case.
        try {
            comm_->DownloadHTTPDFile("speed.lo$", path);
        } catch (const http::TransferError& e) {
            error = e.what();
        }
        EXPECT_NE(error, "") << c.what;
        // The injected time-out, not the long default, ended a silent transfer.
        EXPECT_EQ(error.find(silence) != std::string::npos, c.silence) << c.what << ": " << error;
        // A failed transfer removes its file, whereas an error status leaves an empty one.
        EXPECT_FALSE(fs::exists(path)) << c.what;
    }
}

TEST_F(HttpDownloadTest, BodyOverTheSizeCapIsRefusedWithOrWithoutAnnouncedLength)
{
    // A separate link with a 1000-byte cap; comm_ keeps the fixture's defaults.
    TdmComm::Options o = options();
    o.HttpMaxFileBytes = 1000;
    TdmComm comm(o);
    putFile("speed.lo$", randomBytes(1001, 5));
    putFile("health.lo$", randomBytes(1000, 6));

    // 1001 bytes with an announced length is one byte over the cap.
    EXPECT_THROW(comm.DownloadHTTPDFile("speed.lo$", local("a.log")), http::TransferError);
    EXPECT_FALSE(fs::exists(local("a.log")));
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::NoLength});
    // Without a length the cap must be enforced while bytes arrive, and the partial file is still
    // removed.
    EXPECT_THROW(comm.DownloadHTTPDFile("speed.lo$", local("b.log")), http::TransferError);
    EXPECT_FALSE(fs::exists(local("b.log")));
    sign_.clearHttpFault();
    // Exactly 1000 bytes passes, so the cap is inclusive.
    EXPECT_EQ(comm.DownloadHTTPDFile("health.lo$", local("c.log")), 1000); // at the cap

    // A cap given with the call replaces the link's own.
    EXPECT_EQ(comm.DownloadHTTPDFile("speed.lo$", local("d.log"), 1001), 1001);
    // A cap of 999 on the 1000-byte file fails, even though the link's own cap would allow it.
    EXPECT_THROW(comm.DownloadHTTPDFile("health.lo$", local("e.log"), 999), http::TransferError);
    EXPECT_FALSE(fs::exists(local("e.log")));
}

// ---- Refusals before anything is created or sent ----------------------------------------------

TEST_F(HttpDownloadTest, HostileRemoteNamesAreRefusedBeforeAnyFileIsCreated)
{
    // These cover empty names, parent steps, slashes, percent escapes, spaces, query and fragment
    // marks, a backslash, an embedded line break and non-ASCII bytes.
    const char* names[] = {"",          "..",       "../etc/passwd", "a/b",     "/speed.lo$", "speed..log",
                           "%2e%2e",    "a b",      "name?x=1",      "name#top", "a\\b",       "speed.log\r\nX: 1",
                           "sp\xc3\xa9"};
    // Taking std::string by value turns each const char* into the type both calls expect.
    for (const std::string name : names) {
        EXPECT_FALSE(isValidRemoteFileName(name)) << name;
        EXPECT_THROW(comm_->DownloadHTTPDFile(name, local("t.log")), std::invalid_argument) << name;
        EXPECT_FALSE(fs::exists(local("t.log"))) << name;
    }
    // None of the refused names produced a request to the sign.
    EXPECT_TRUE(sign_.httpRequests().empty());
    // "." passes while ".." and "speed..log" are refused.
    for (const std::string name : {"speed.lo$", "health05.log", "A-b_c.9", "."})
        EXPECT_TRUE(isValidRemoteFileName(name)) << name;
}

TEST_F(HttpDownloadTest, LocalFileThatCannotBeCreatedNewFailsBeforeTheRequest)
{
    putFile("speed.lo$", fakesign::Bytes(10, 1));
    const std::string existing = local("existing.log");
    // The existing file is created new, so the next download must fail instead of overwriting it.
    std::ofstream(existing) << "keep me";

    EXPECT_THROW(comm_->DownloadHTTPDFile("speed.lo$", existing), std::system_error);
    // The old content is untouched after the refusal.
    EXPECT_EQ(readAll(existing), (fakesign::Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_THROW(comm_->DownloadHTTPDFile("speed.lo$", local("no-such-folder/t.log")), std::system_error);
    // Both local failures came before any request was sent.
    EXPECT_TRUE(sign_.httpRequests().empty());
}

// ---- Base address -----------------------------------------------------------------------------

TEST(HttpdAddress, BuiltFromTheSignAddressAndWebPort)
{
    EXPECT_EQ(TdmComm().HTTPDAddress(), "http://192.168.4.1/");
    TdmComm::Options o;
    o.Host = "127.0.0.1";
    o.HttpPort = 8081;
    EXPECT_EQ(TdmComm(o).HTTPDAddress(), "http://127.0.0.1:8081/");
    o.Host = "::1";
    // An IPv6 literal is put in brackets so its colons are not read as the port separator.
    EXPECT_EQ(TdmComm(o).HTTPDAddress(), "http://[::1]:8081/");
}

TEST(HttpdAddress, TakenFromTheSettings)
{
    // The process id keeps concurrent runs from sharing one settings file.
    const fs::path ini = fs::temp_directory_path() / ("httpdownload-settings-" + std::to_string(::getpid()) + ".conf");
    std::ofstream(ini) << "[Sign]\nAccessPointAddress=127.0.0.1\nCommandPort=40021\nHttpPort=8082\n";
    // The variable is saved and restored right after the link is built, so the tests that follow
    // see the environment unchanged.
    const char* old = std::getenv("VELOMET_SETTINGS");
    const std::string saved = old ? old : "";
    ::setenv("VELOMET_SETTINGS", ini.c_str(), 1);
    const TdmComm comm(TdmComm::optionsFromSettings());
    if (old)
        ::setenv("VELOMET_SETTINGS", saved.c_str(), 1);
    else
        ::unsetenv("VELOMET_SETTINGS");
    fs::remove(ini);
    EXPECT_EQ(comm.HTTPDAddress(), "http://127.0.0.1:8082/");
    // The command port comes from CommandPort, separate from HttpPort.
    EXPECT_EQ(comm.options().Port, 40021);
}

// ---- Floor on the transfer rate -----------------------------------------------------------------

namespace {

// A sign that sends one byte every 100 ms, far longer than any test runs (a 1 MiB file).
class TricklingSignTest : public DownloadFixture {
protected:
    static constexpr int WindowMs = 300;

    void SetUp() override
    {
        // The base SetUp runs first so that comm_ and the store exist before the file is added.
        DownloadFixture::SetUp();
        putFile("speed.lo$", randomBytes(1 << 20, 9));
        sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::Trickle, .delayMs = 100});
    }
    TdmComm::Options flooredOptions() const
    {
        TdmComm::Options o = options();
        // 1000 bytes/s × 0.3 s = 300 bytes needed per window, while a byte every 100 ms gives
        // about 3.
        o.HttpMinRateBytesPerSecond = 1000; // 300 bytes per window, against the 3 that come
        o.HttpMinRateWindowMs = WindowMs;
        return o;
    }
};

} // namespace

TEST_F(TricklingSignTest, TransferUnderTheFloorFailsWithinABoundAndLeavesNoFile)
{
    const TdmComm comm(flooredOptions());
    // comm lends its address and options to the plain GET, and files runs the download, both with
    // the same floor.
    TdmComm files(flooredOptions());
    // The GET options are copied from the link, so both cases apply the same floor and time-outs.
    http::GetOptions o;
    o.ConnectTimeoutMs = comm.options().HttpConnectTimeoutMs;
    o.IdleTimeoutMs = comm.options().HttpIdleTimeoutMs; // never reached: a byte comes every 100 ms
    o.MinRateBytesPerSecond = comm.options().HttpMinRateBytesPerSecond;
    o.MinRateWindowMs = comm.options().HttpMinRateWindowMs;

    const struct {
        const char* what;
        std::function<void()> transfer;
    } cases[] = {
        {"plain GET",
         [&] { http::get(comm.HTTPDAddress() + "speed.lo$", o, [](const std::uint8_t*, std::size_t) {}); }},
        {"file download", [&] { files.DownloadHTTPDFile("speed.lo$", local("t.log")); }},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        try {
            c.transfer();
            ADD_FAILURE() << c.what << ": the trickle was taken whole";
        } catch (const http::TransferError& e) {
            // The expected 300 ms in the message is WindowMs, so the floor set in flooredOptions
            // is what ended the transfer.
            EXPECT_NE(std::string(e.what()).find("bytes received in 300 ms"), std::string::npos) << e.what();
        }
        // One window and a little: the floor cut it, not the trickle's end or a time-out on silence.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_FALSE(fs::exists(local("t.log"))) << c.what;
    }
    // Both cut transfers closed their connections on the sign's side.
    EXPECT_TRUE(sign_.waitHttpClientsClosed());
}

TEST_F(TricklingSignTest, TransferAboveTheFloorRunsThroughManyWindows)
{
    TdmComm::Options o = flooredOptions();
    // 1 byte/s × 0.3 s is under one byte per window, while a byte every 25 ms gives 12.
    o.HttpMinRateBytesPerSecond = 1; // one byte per window, against about 12: a busy machine keeps above it
    TdmComm comm(o);
    const auto body = randomBytes(60, 4);
    putFile("health.lo$", body);
    // 60 bytes × 25 ms = 1500 ms, which is five 300 ms windows, each one checked against the
    // floor.
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::Trickle, .delayMs = 25}); // 1.5 s: five windows
    EXPECT_EQ(comm.DownloadHTTPDFile("health.lo$", local("h.log")), 60);
    EXPECT_EQ(readAll(local("h.log")), body);

    // A rate of 0 turns the floor off: 12 bytes at 100 ms take 1.2 s, about 3 bytes per window,
    // and the file still arrives whole.
    o.HttpMinRateBytesPerSecond = 0; // no floor: the 100-ms trickle is not cut in its first windows
    TdmComm unfloored(o);
    putFile("health.lo$", randomBytes(12, 5));
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::Trickle, .delayMs = 100});
    EXPECT_EQ(unfloored.DownloadHTTPDFile("health.lo$", local("u.log")), 12);
}

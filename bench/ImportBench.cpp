// Import of a log archive holding one speed log of one sign, beside the same readings inserted
// directly through the engine's object interface in the same run.
//
//   bench_import [records] [rounds]     (defaults: 1000000 records, 2 rounds)
//
// Each measurement runs in a child process of its own on a fresh database built from the schema, so
// that its peak memory (maximum resident set) is its own; the import is also run on a tenth of the
// records, to show whether its memory grows with the archive. The import's figures include unpacking
// the archive, the checks, the commit and the deletion of the file; the direct inserts include the
// commit. The longest stretch without processing pending events is timed inside the import, from
// its start to its end.

#include "BenchDatabase.h"

#include "common/Zip.h"
#include "sign/LogFiles.h"
#include "workstation/import/LogImport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velomet;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds;

const std::string kLogName = "BEN001_2024-01-01_000001_speed.log";

// The readings of the benchmark as records of a speed log, made one at a time so that no measurement
// holds them all in memory.
class RecordSource {
public:
    // Each call turns the next reading of the sequence into a speed-log record by narrowing its
    // fields. The readings fall on whole seconds, so no milliseconds are lost. Two sources give
    // the same records, so the import and the direct inserts store the same readings.
    TSpeedLogRecord next()
    {
        const bench::Reading v = readings_.next();
        const DateTime& d = v.time;
        TSpeedLogRecord r;
        r.RecTime.Year = static_cast<std::uint16_t>(d.year);
        r.RecTime.Month = static_cast<std::uint8_t>(d.month);
        r.RecTime.Day = static_cast<std::uint8_t>(d.day);
        r.RecTime.Hour = static_cast<std::uint8_t>(d.hour);
        r.RecTime.Minutes = static_cast<std::uint8_t>(d.minute);
        r.RecTime.Seconds = static_cast<std::uint8_t>(d.second);
        r.RecSpeedLimit = static_cast<std::uint8_t>(v.limit);
        r.RecSpeedMin = static_cast<std::uint8_t>(v.min);
        r.RecSpeedMax = static_cast<std::uint8_t>(v.max);
        r.RecSpeedAvg = static_cast<std::uint8_t>(v.avg);
        r.RecSpeedTrend = static_cast<std::int8_t>(v.trend);
        r.RecDirection = v.direction;
        return r;
    }

private:
    bench::ReadingSequence readings_;
};

void createDatabase(const std::string& path)
{
    // Builds a new database from the schema script and detaches the attachment at once, so that
    // each measurement attaches to the file itself.
    bench::createDatabase(path, testsupport::readFile(VELOMET_SCHEMA_SQL)).detach();
}

// The archive as the transfer tool writes it: one Deflate member.
void writeArchive(const std::string& folder, const std::string& archive, std::size_t n)
{
    RecordSource source;
    // The whole log is built in memory, header first and then record `i` at `Header::Size + i *
    // Record::Size`. Only the child processes are measured, so this buffer does not count against
    // them.
    std::vector<std::uint8_t> bytes(TSpeedLogHeader::Size + n * TSpeedLogRecord::Size);
    TSpeedLogHeader h;
    h.Latitude = 45.5f;
    h.Longitude = -73.5f;
    h.encode(bytes.data());
    for (std::size_t i = 0; i < n; ++i)
        source.next().encode(bytes.data() + TSpeedLogHeader::Size + i * TSpeedLogRecord::Size);
    const std::string log = folder + "/" + kLogName;
    {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + log);
    }
    fs::remove(archive);
    zip::ZipWriter w(archive);
    w.addFile(log, kLogName);
    w.close();
    // Only the archive stays in the folder; the loose log is deleted.
    fs::remove(log);
}

// Times the gaps between two processings of pending events.
class BenchHost : public logimport::ImportHost, public ProgressSink {
public:
    // Processing of events ends the current stretch and starts a new one through `mark`. The
    // progress calls only end a stretch.
    void ProcessPendingEvents() override { mark("events"); }
    void ProgressBegin(const std::string&, const std::string&, std::int64_t) override { mark("progress window shown"); }
    void ProgressFile(const std::string&, std::int64_t) override { mark("file started"); }
    void ProgressEnd() noexcept override { mark("progress window gone"); }
    // Only records the position; it does not end a stretch.
    void ProgressStep(std::int64_t p) override { position = p; }
    void AddLog(const std::string&) override {}
    bool HasMarker(int) override { return false; }
    void AddMarker(int, const std::string&, float, float) override {}
    void MoveMarker(int, float, float) override {}
    void SelectDevice(int) override {}
    void ReloadDevices(std::optional<int>) override {}

    // `what` ends a stretch; only the processing of events starts a new one.
    void mark(const char* what)
    {
        // The stretch since the last processing of events is compared with the longest so far, and
        // the longest is kept with its progress positions. For example, with events at 0 ms, "file
        // started" at 30 ms and events at 80 ms, two stretches of 30 and 80 ms are compared, both
        // measured from 0. The longest is then 80 ms, ended by "events".
        const Clock::time_point now = Clock::now();
        if (now - last > longest) {
            longest = now - last;
            longestEndsAt = what;
            longestFrom = positionAtLast;
            longestTo = position;
        }
        // "end" restarts the stretch too and is counted in `pumps`. It is marked once, after the
        // import returns.
        if (std::strcmp(what, "events") == 0 || std::strcmp(what, "end") == 0) {
            last = now;
            positionAtLast = position;
            ++pumps;
        }
    }
    // This is reset in `runImport` just before the import, so building the database and the
    // importer is not counted.
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    const char* longestEndsAt = "";
    // `longestFrom` and `longestTo` are the progress positions at the start and end of the longest
    // stretch.
    std::int64_t position = 0, positionAtLast = 0, longestFrom = 0, longestTo = 0;
    long pumps = 0;
};

// This is the child of "--import". It builds a fresh database and the import's folders, then times
// the import of the archive. The four figures go to stdout for the parent; the detail of the
// stretch goes to stderr, which the parent does not capture.
int runImport(const std::string& folder, const std::string& archive, std::size_t n)
{
    const std::string dbPath = folder + "/import.fdb";
    createDatabase(dbPath);
    fs::create_directories(folder + "/Work");
    fs::create_directories(folder + "/ToReview");
    TdmRadar radar(dbPath, DatabasePassword());
    if (!radar.CreationError().empty())
        throw std::runtime_error(radar.CreationError());
    BenchHost host;
    logimport::LogImporter importer(radar, host, host, {folder + "/Work/", folder + "/ToReview/"});
    host.last = Clock::now();
    const Clock::time_point start = host.last;
    const logimport::ImportResult result = importer.ImportArchive(archive);
    // Closes the last stretch, from the last processing of events to the import's end.
    host.mark("end");
    const double s = seconds(Clock::now() - start);
    std::fprintf(stderr, "    longest stretch: records %lld to %lld, ended by %s\n",
                 static_cast<long long>(host.longestFrom), static_cast<long long>(host.longestTo), host.longestEndsAt);
    // Throws; `main` catches it and exits with 1, and the parent then reports the measurement as
    // failed.
    if (result.FilesImported != 1)
        throw std::runtime_error("the log was not imported");
    // The order matches what `runChild` reads: seconds, records per second, longest stretch in ms,
    // pumps.
    std::printf("%.3f %.0f %.1f %ld\n", s, static_cast<double>(n) / s, seconds(host.longest) * 1000.0, host.pumps);
    return 0;
}

// Directly with the engine's interface; the records are made and their times read as the import does.
int runDirect(const std::string& folder, std::size_t n)
{
    // This is the child of "--direct". Building and attaching the database are outside the timing;
    // the inserts and the commit inside `insertDirect` are timed.
    const std::string dbPath = folder + "/direct.fdb";
    createDatabase(dbPath);
    RecordSource source;
    db::Attachment att = db::Attachment::attach(dbPath, bench::connectOptions());
    const double s = bench::timeIt([&] {
        bench::insertDirect(att, n, [&source] {
            const TSpeedLogRecord r = source.next();
            // Each record's time goes through the same conversion the import uses, so both sides
            // pay for it.
            return bench::Reading{*logfiles::timeStampToDateTime(r.RecTime), r.RecSpeedLimit, r.RecSpeedMin,
                                  r.RecSpeedMax, r.RecSpeedAvg, r.RecSpeedTrend, static_cast<char>(r.RecDirection)};
        });
    });
    // Zeros fill the stretch and pump fields, so the parent reads the same four numbers from
    // either mode.
    std::printf("%.3f %.0f 0 0\n", s, static_cast<double>(n) / s);
    return 0;
}

// A `seconds` of 0 means no result yet; `main` relies on this to keep the best round.
struct ChildResult {
    double seconds = 0, rate = 0, longestMs = 0;
    long pumps = 0;
    long maxRssKb = 0;
};

// Runs this program with the given arguments and reads its one line of figures.
ChildResult runChild(const std::vector<std::string>& args)
{
    // The child process re-runs this same program through /proc/self/exe with `args`, its stdout
    // sent into the pipe.
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // `execv` needs a null-terminated argument list.
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t got;
    // The parent reads to end of file before waiting, so a child that writes a lot never blocks on
    // a full pipe.
    while ((got = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a measurement failed: " + args[1]);
    ChildResult r;
    std::istringstream in(out);
    in >> r.seconds >> r.rate >> r.longestMs >> r.pumps;
    r.maxRssKb = usage.ru_maxrss;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // The child modes come first. Their exceptions become exit status 1, which `runChild`
        // turns into an error.
        if (argc >= 5 && std::string(argv[1]) == "--import")
            return runImport(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));
        if (argc >= 4 && std::string(argv[1]) == "--direct")
            return runDirect(argv[2], std::strtoul(argv[3], nullptr, 10));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    std::string folder = (fs::temp_directory_path() / "velomet-bench-import-XXXXXX").string();
    // `mkdtemp` replaces the trailing XXXXXX in place, and `folder` then names the created
    // directory.
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    int rc = 0;
    try {
        const std::string archive = folder + "/BEN001_2024-01-01_000001.ziplogs";
        const std::string smallArchive = folder + "/BEN001_2024-01-01_000002.ziplogs";
        writeArchive(folder, archive, n);
        // The tenth-size archive is what shows whether the import's peak memory grows with the
        // archive. With fewer than 10 records, it holds none.
        writeArchive(folder, smallArchive, n / 10);
        // The log's size is computed from the record count because the loose log has already been
        // deleted.
        std::printf("one speed log of %zu records (%.1f MB), archive %.1f MB, %d round(s)\n", n,
                    (26.0 + 13.0 * static_cast<double>(n)) / 1e6, static_cast<double>(fs::file_size(archive)) / 1e6,
                    rounds);

        ChildResult bestDirect, bestImport, small, smallDirect;
        for (int round = 0; round < rounds; ++round) {
            const std::string sub = folder + "/r" + std::to_string(round);
            for (int k = 0; k < 2; ++k) {
                // The order alternates: even rounds run the direct inserts first, odd rounds the
                // import first. In round 0, `k = 0` gives `doImport = (true == false) = false`, so
                // direct; in round 1, `k = 0` runs the import.
                const bool importFirst = round % 2 == 1;
                const bool doImport = (k == 0) == importFirst;
                // Each child gets an emptied folder and so a fresh database.
                fs::remove_all(sub);
                fs::create_directories(sub);
                if (doImport) {
                    const ChildResult r = runChild({"bench_import", "--import", sub, archive, std::to_string(n)});
                    std::printf("  round %d  import          %8.3f s  %10.0f records/s  peak %7.1f MB  longest "
                                "without events %6.1f ms  (%ld times)\n",
                                round + 1, r.seconds, r.rate, r.maxRssKb / 1024.0, r.longestMs, r.pumps);
                    // The best round is the one with the fewest seconds. Its memory and stretch
                    // figures come from that same round.
                    if (bestImport.seconds == 0 || r.seconds < bestImport.seconds)
                        bestImport = r;
                } else {
                    const ChildResult r = runChild({"bench_import", "--direct", sub, std::to_string(n)});
                    std::printf("  round %d  direct inserts  %8.3f s  %10.0f records/s  peak %7.1f MB\n", round + 1,
                                r.seconds, r.rate, r.maxRssKb / 1024.0);
                    if (bestDirect.seconds == 0 || r.seconds < bestDirect.seconds)
                        bestDirect = r;
                }
            }
        }
        {
            const std::string sub = folder + "/small";
            fs::create_directories(sub);
            // The tenth-size runs happen once, not as a best of rounds. The folder is emptied
            // between them so the direct inserts also start on a fresh database.
            small = runChild({"bench_import", "--import", sub, smallArchive, std::to_string(n / 10)});
            fs::remove_all(sub);
            fs::create_directories(sub);
            smallDirect = runChild({"bench_import", "--direct", sub, std::to_string(n / 10)});
        }
        std::printf("best of each:\n");
        std::printf("  direct engine interface (baseline) %10.0f records/s\n", bestDirect.rate);
        std::printf("  import of the archive              %10.0f records/s  = %.2f of the baseline (goal >= 0.9)\n",
                    bestImport.rate, bestImport.rate / bestDirect.rate);
        // The engine's page cache fills as a database grows: the direct inserts show its share.
        std::printf("  peak memory of %zu records: import %.1f MB, direct inserts %.1f MB\n", n / 10,
                    small.maxRssKb / 1024.0, smallDirect.maxRssKb / 1024.0);
        std::printf("  peak memory of %zu records: import %.1f MB, direct inserts %.1f MB\n", n,
                    bestImport.maxRssKb / 1024.0, bestDirect.maxRssKb / 1024.0);
        // The growth is the difference of the peak resident sets between the full and the
        // tenth-size runs of each kind.
        std::printf("  growth from %zu to %zu records: import %+.1f MB, direct inserts %+.1f MB (goal: flat beyond "
                    "the engine's)\n",
                    n / 10, n, (bestImport.maxRssKb - small.maxRssKb) / 1024.0,
                    (bestDirect.maxRssKb - smallDirect.maxRssKb) / 1024.0);
        std::printf("  longest stretch without processing pending events: %.1f ms with %zu records, %.1f ms with %zu "
                    "(goal < 100 ms)\n",
                    bestImport.longestMs, n, small.longestMs, n / 10);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    // The `error_code` overload keeps cleanup from throwing. It runs after success and after a
    // caught failure alike.
    fs::remove_all(folder, ec);
    return rc;
}

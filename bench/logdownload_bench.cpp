// Duration of a complete log download from a fake sign on loopback that holds about 50 MB of
// logs (33 numbered files of each kind and the two current files), with the real 200 ms pause
// after each command and the real 250 ms pause after each numbered pass. Printed beside the sum
// of those fixed pauses, and beside the same download run again without pauses.
//
// Usage: bench_logdownload [total MB, default 50]

#include "BenchSupport.h"

#include "linktool/LogDownload.h"

#include "common/DateTime.h"
#include "common/Zip.h"
#include "sign/CommData.h"
#include "sign/LogArchive.h"
#include "sign/LogFiles.h"
#include "tests/fakesign/FakeSign.h"
#include "tests/logdownload/LogDownloadStandIns.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using logfiles::LogKind;

namespace {

// Its sleepMs returns at once, so the bare run has none of the download's pass pauses.
class NoPauseClock : public logdownload::SystemClock {
public:
    void sleepMs(int) override {}
};

// A log file of about `bytes` bytes with plausible records: time advancing, speeds around 50.
fakesign::Bytes logFile(LogKind kind, std::size_t bytes, unsigned seed)
{
    // Seeded from the file's seed, so each file's content depends only on its seed.
    std::mt19937 gen(seed);
    const std::size_t header = logfiles::headerSize(kind);
    const std::size_t record = logfiles::recordSize(kind);
    // Only whole records fit: a size of the header plus 2.5 records gives 2 records. A size no
    // larger than the header gives 0 records, but the output still holds the full header.
    const std::size_t count = bytes > header ? (bytes - header) / record : 0;
    fakesign::Bytes out(header + count * record);
    for (std::size_t i = 0; i < header; ++i)
        out[i] = static_cast<std::uint8_t>(gen());
    // Times count in seconds from 2024-06-01; seed 1 starts the file on 2024-06-02.
    std::int64_t seconds = static_cast<std::int64_t>(seed) * 86400; // each file begins on a day of its own
    for (std::size_t r = 0; r < count; ++r) {
        // Each record comes 1 to 40 seconds after the one before it.
        seconds += 1 + gen() % 40;
        const DateTime t = DateTime{2024, 6, 1, 0, 0, 0, 0}.addMsecs(seconds * 1000);
        TAtTime at;
        at.Year = static_cast<std::uint16_t>(t.year);
        at.Month = static_cast<std::uint8_t>(t.month);
        at.Day = static_cast<std::uint8_t>(t.day);
        at.Hour = static_cast<std::uint8_t>(t.hour);
        at.Minutes = static_cast<std::uint8_t>(t.minute);
        at.Seconds = static_cast<std::uint8_t>(t.second);
        std::uint8_t* p = out.data() + header + r * record;
        if (kind == LogKind::Speed) {
            TSpeedLogRecord rec;
            rec.RecTime = at;
            rec.RecSpeedLimit = 50;
            // The minimum is 30 to 49, the maximum is the minimum plus 0 to 24, the average is
            // their midpoint, and the trend is -5 to 5.
            rec.RecSpeedMin = static_cast<std::uint8_t>(30 + gen() % 20);
            rec.RecSpeedMax = static_cast<std::uint8_t>(rec.RecSpeedMin + gen() % 25);
            rec.RecSpeedAvg = static_cast<std::uint8_t>((rec.RecSpeedMin + rec.RecSpeedMax) / 2);
            rec.RecSpeedTrend = static_cast<std::int8_t>(static_cast<int>(gen() % 11) - 5);
            rec.RecDirection = gen() % 2 ? 'A' : 'R';
            rec.encode(p);
        } else {
            THealthLogRecord rec;
            rec.RecTime = at;
            // The record index, truncated to 16 bits.
            rec.RecDisplayCnt = static_cast<std::uint16_t>(r);
            // The battery value is 12000 to 12799 and the temperature is 10 to 29.
            rec.RecSensorData.adc_vbatt = static_cast<std::uint16_t>(12000 + gen() % 800);
            rec.RecSensorData.adc_Temp = static_cast<std::int16_t>(10 + gen() % 20);
            rec.encode(p);
        }
    }
    return out;
}

struct Run {
    double seconds = 0;
    std::size_t members = 0;
    std::uintmax_t archiveBytes = 0;
};

Run download(fakesign::FakeSign& sign, const std::vector<std::pair<std::string, fakesign::Bytes>>& files,
             const fs::path& downloads, int commandPauseMs, logdownload::Clock& clock)
{
    // Replaces the fake sign's files with the given set, so both runs download the same content.
    sign.modify([&](fakesign::State& s) {
        s.Files.clear();
        for (const auto& [name, bytes] : files)
            s.Files[name] = bytes;
    });
    // Emptied, so archives from the previous run do not mix with this one.
    fs::remove_all(downloads);
    fs::create_directories(downloads);

    TdmComm::Options o;
    o.Host = sign.address();
    o.Port = sign.commandPort();
    o.HttpPort = sign.httpPort();
    // The pause after each command: the default for the real run, 0 for the bare run.
    o.PauseMs = commandPauseMs;
    TdmComm comm(o);
    logdownload::CommSign link(comm);
    logdownload::DiskFiles local;
    standins::SilentUi ui;
    logdownload::LogDownload d(link, local, clock, ui, downloads.string());

    logdownload::Result r;
    Run run;
    // Only the download itself is timed; building the link and the download object is not.
    run.seconds = bench::timeIt([&] { r = d.DownloadDataFiles(); });
    run.members = r.members.size();
    // archiveBytes stays 0 when no archive was written.
    if (!r.archivePath.empty())
        run.archiveBytes = fs::file_size(r.archivePath);
    for (const std::string& m : ui.messages)
        std::fprintf(stderr, "message: %s\n", m.c_str());
    // The download should leave the sign with no files. A failure is only reported, and the timing
    // is still returned.
    if (r.failed || !sign.state().Files.empty())
        std::fprintf(stderr, "the download did not empty the sign\n");
    return run;
}

// The archive alone: the same files, already on disk, into a new archive.
double archiveOnly(const std::vector<std::pair<std::string, fakesign::Bytes>>& files, const fs::path& dir)
{
    // The files are first written to disk untimed, so only the archiving is measured.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : files) {
        std::FILE* f = std::fopen((dir / name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return bench::timeIt([&] {
        zip::ZipWriter w((dir / "all.ziplogs").string());
        for (const auto& [name, bytes] : files)
            w.addFile((dir / name).string(), name);
        w.close();
    });
}

} // namespace

int main(int argc, char** argv)
{
    const double totalMb = argc > 1 ? std::atof(argv[1]) : 50.0;
    // Sixty-eight files: 33 numbered files of each of two kinds plus the two current files. The
    // default 50 MB gives 735,294 bytes requested per file.
    const std::size_t perFile = static_cast<std::size_t>(totalMb * 1e6 / 68);

    std::vector<std::pair<std::string, fakesign::Bytes>> files;
    std::uintmax_t total = 0;
    unsigned seed = 1;
    // Numbered from 32 down to 0. Seeds 1 to 66 go to the numbered files and 67 and 68 to the
    // current files, so every file has its own content and start day.
    for (int i = 32; i >= 0; --i)
        for (const LogKind kind : {LogKind::Speed, LogKind::Health})
            files.emplace_back(logarchive::numberedFileName(kind, i), logFile(kind, perFile, seed++));
    for (const LogKind kind : {LogKind::Speed, LogKind::Health})
        files.emplace_back(logarchive::currentFileName(kind), logFile(kind, perFile, seed++));
    // The actual byte count, slightly below the requested total because each file is cut down to
    // whole records.
    for (const auto& [name, bytes] : files)
        total += bytes.size();

    const fs::path downloads = fs::temp_directory_path() / ("logdownload-bench-" + std::to_string(::getpid()));
    fakesign::FakeSign sign;
    TdmComm::Options defaults;
    constexpr int passes = 33;
    // With 68 files, that is 69 commands.
    const int commands = 1 + static_cast<int>(files.size()); // serial number, one deletion per file
    // With the 250 ms pass pause and 200 ms command pause, this is 33 x 0.25 + 69 x 0.2 = 22.05 s.
    const double fixedPauses = (passes * logdownload::PassPauseMs + commands * defaults.PauseMs) / 1000.0;

    logdownload::SystemClock realClock;
    const Run real = download(sign, files, downloads, defaults.PauseMs, realClock);
    NoPauseClock noPause;
    // download() reloads the sign's files first, so this run starts from the same content with
    // zero pauses on both the connection and the clock.
    const Run bare = download(sign, files, downloads, 0, noPause);
    // Reuses the downloads folder, which archiveOnly empties first.
    const double zipSeconds = archiveOnly(files, downloads);
    fs::remove_all(downloads);

    std::printf("sign: %zu files, %.1f MB of logs; archive %.1f MB, %zu members\n", files.size(), total / 1e6,
                real.archiveBytes / 1e6, real.members);
    std::printf("complete download:              %7.2f s\n", real.seconds);
    std::printf("fixed pauses (%d x %d ms + %d x %d ms): %7.2f s\n", passes, logdownload::PassPauseMs, commands,
                defaults.PauseMs, fixedPauses);
    // Subtracting the fixed pauses leaves the time spent on transfers and archiving.
    std::printf("download less fixed pauses:     %7.2f s (%.1f MB/s)\n", real.seconds - fixedPauses,
                total / 1e6 / (real.seconds - fixedPauses));
    std::printf("same download without pauses:   %7.2f s (%.1f MB/s)\n", bare.seconds, total / 1e6 / bare.seconds);
    std::printf("of which the archive alone:     %7.2f s (%.1f MB/s)\n", zipSeconds, total / 1e6 / zipSeconds);
    return 0;
}

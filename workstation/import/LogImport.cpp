#include "workstation/import/LogImport.h"

#include "common/SafeFile.h"
#include "common/Settings.h"
#include "common/Utf8.h"
#include "workstation/store/LogReadings.h"
#include "workstation/store/RadarData.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <future>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace velomet {

namespace logimport {

namespace {

// The position of a log header, or none (0, 0), as a sign without a fix writes it, when either
// coordinate is one no place has: not a number, or beyond a pole or the antimeridian.
std::pair<float, float> headerPosition(float latitude, float longitude)
{
    const bool valid = std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0f &&
                       std::fabs(longitude) <= 180.0f;
    return valid ? std::pair{latitude, longitude} : std::pair{0.0f, 0.0f};
}

using logfiles::LogKind;

std::string bareName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The progress window of one pass, gone on every path.
class ProgressScope {
public:
    ProgressScope(ProgressSink& progress, const std::string& caption, const std::string& firstFile)
        : progress_(progress)
    {
        progress_.ProgressBegin(caption, firstFile, 0);
    }
    ~ProgressScope() { progress_.ProgressEnd(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ProgressSink& progress_;
};

// Decides when stored records are shown and pending events processed: every `records` records, or
// sooner once `interval` went by.
class Pacer {
public:
    Pacer(std::uint32_t records, std::chrono::milliseconds interval)
        : records_(std::max<std::uint32_t>(records, 1)), interval_(interval), last_(Clock::now())
    {
    }
    bool due()
    {
        const Clock::time_point now = Clock::now();
        if (++since_ < records_ && now - last_ < interval_)
            return false;
        since_ = 0;
        last_ = now;
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::uint32_t records_;
    std::chrono::milliseconds interval_;
    Clock::time_point last_;
    std::uint32_t since_ = 0;
};

// Runs work on a thread of its own while this thread processes pending events at the given interval,
// for single long steps that cannot report progress (unpacking, committing a large transaction).
// Returns when the work is done, with its exception if it threw. Events are processed once before the
// work starts, since the last time may lie up to an interval back. The work must not touch what the
// events may use: a database connection it uses is one that the window does not (see Database.h).
template <class F> void whilePumping(ProgressSink& window, std::chrono::milliseconds every, F&& work)
{
    window.ProcessPendingEvents();
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    struct Join {
        std::thread& t;
        ~Join() { t.join(); } // also when processing events throws: the work ends first
    } join{worker};
    while (finished.wait_for(every) != std::future_status::ready)
        window.ProcessPendingEvents();
    finished.get();
}

// What sets the passes apart, one specialisation per kind of log: the reader of its files, the
// caption of its progress window, and the checks and conversion of a record into a stored reading.
template <LogKind K> struct Pass;

template <> struct Pass<LogKind::Health> {
    using Reader = logfiles::HealthLogReader;
    using Record = THealthLogRecord;
    using Reading = HealthReading;
    static const std::string& Caption(const ImportOptions& o) { return o.HealthCaption; }

    // The record's reading, or nothing when it is skipped (no log line).
    static std::optional<Reading> Convert(const Record& r, const char*& /*skipLine*/)
    {
        const std::optional<DateTime> when = logfiles::timeStampToDateTime(r.RecTime);
        const TAtSensorData& s = r.RecSensorData;
        if (!when || s.adc_Temp < -50 || s.adc_Temp > 75)
            return std::nullopt;
        Reading h;
        h.HEALTH_DATE = *when;
        h.OP_ALARMS = r.RecOpAlarms;
        h.HW_ALARMS = r.RecHwAlarms;
        h.DISPLAY_COUNT = r.RecDisplayCnt > 3600 ? r.RecDisplayCnt / 10 : r.RecDisplayCnt;
        h.ADC_REF = s.adc_ref / 1000.0;
        h.ADC_VBATT = s.adc_vbatt / 1000.0;
        h.ADC_5V0 = s.adc_5V0 / 1000.0;
        h.ADC_3V8 = s.adc_3V8 / 1000.0;
        h.ADC_3V3 = s.adc_3V3 / 1000.0;
        h.ADC_P10 = s.adc_P10 / 1000.0;
        h.ADC_LDR = s.adc_LDR;
        h.ADC_TEMP = s.adc_Temp;
        return h;
    }
};

template <> struct Pass<LogKind::Speed> {
    using Reader = logfiles::SpeedLogReader;
    using Record = TSpeedLogRecord;
    using Reading = VehicleReading;
    static const std::string& Caption(const ImportOptions& o) { return o.SpeedCaption; }

    // The record's reading, or nothing with the line to log when it is skipped.
    static std::optional<Reading> Convert(const Record& r, const char*& skipLine)
    {
        const std::optional<DateTime> when = logfiles::timeStampToDateTime(r.RecTime);
        if (!when) {
            skipLine = lines::DatetimeInvalid;
            return std::nullopt;
        }
        if (r.RecSpeedMin > r.RecSpeedMax || (r.RecDirection != 'A' && r.RecDirection != 'R')) {
            skipLine = lines::InvalidValues;
            return std::nullopt;
        }
        Reading v;
        v.CAPTURED_TIME = *when;
        v.SPEED_LIMIT = r.RecSpeedLimit;
        v.SPEED_MIN = r.RecSpeedMin;
        v.SPEED_MAX = r.RecSpeedMax;
        v.SPEED_AVG = r.RecSpeedAvg;
        v.SPEED_TREND = r.RecSpeedTrend;
        v.DIRECTION = r.RecDirection == 'A' ? 'A' : 'R';
        return v;
    }
};

} // namespace

ImportOptions ImportOptions::FromSettings()
{
    ImportOptions o;
    const std::int64_t ratio = settings::readInt("Import", "MaxExtractRatio", static_cast<std::int64_t>(o.MaxExtractRatio));
    if (ratio >= 1)
        o.MaxExtractRatio = static_cast<std::uint64_t>(ratio);
    return o;
}

LogImporter::LogImporter(TdmRadar& radar, ImportHost& host, ProgressSink& progress, ImportFolders folders,
                         ImportOptions options)
    : FRadar(radar), FHost(host), FProgress(progress), FFolders(std::move(folders)), FOptions(std::move(options))
{
}

ImportResult LogImporter::ImportArchive(const std::string& archivePath)
{
    FResult = {};
    RemoveLeftovers();
    const zip::ExtractResult x = ExtractArchive(archivePath);
    FResult.Refused = x.refused;
    FResult.Damaged = x.damaged;
    for (const std::string& name : x.refused)
        AddLog(lines::MemberRefused + name);
    for (const zip::DamagedMember& m : x.damaged)
        AddLog(lines::MemberDamaged + m.name);

    // A name that is not UTF-8 names no sign.
    const std::string archiveName = bareName(archivePath);
    if (const std::optional<std::string_view> ident = utf8::prefix(archiveName, 6)) {
        if (const std::optional<int> archiveSign = FRadar.DeviceIDByIdent(std::string(*ident)))
            FHost.SelectDevice(*archiveSign);
    }

    ImportHealthLogs();
    ImportSpeedLogs();
    FHost.ReloadDevices(std::nullopt);
    return FResult;
}

zip::ExtractResult LogImporter::ExtractArchive(const std::string& archivePath)
{
    zip::ZipReader reader(archivePath);
    struct stat st {};
    const std::uint64_t archiveSize =
        ::stat(archivePath.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    zip::ExtractOptions options;
    options.subFolders = true;
    options.skipDamaged = true;
    options.replaceExisting = true;
    const std::uint64_t ratio = std::max<std::uint64_t>(FOptions.MaxExtractRatio, 1);
    options.maxTotalBytes = archiveSize > std::numeric_limits<std::uint64_t>::max() / ratio
                                ? std::numeric_limits<std::uint64_t>::max()
                                : archiveSize * ratio;
    try {
        zip::ExtractResult result;
        whilePumping(FProgress, FOptions.PumpEvery,
                     [&] { result = reader.extractAll(FFolders.WorkDir, options); });
        return result;
    } catch (const zip::ZipLimitError& e) {
        throw zip::ZipLimitError(std::string(e.what()) + " (at most " + std::to_string(ratio) +
                                 " times the archive's size; setting Import/MaxExtractRatio)");
    }
}

void LogImporter::RemoveLeftovers()
{
    // Each step is one entry of a shallow folder: the window answers between them, on its own thread.
    Pacer pacer(FOptions.PumpEveryRecords, FOptions.PumpEvery);
    zip::removeExtractionLeftovers(FFolders.WorkDir, [&] {
        if (pacer.due())
            FProgress.ProcessPendingEvents();
    });
}

void LogImporter::ImportHealthLogs() { ImportLogs(LogKind::Health); }

void LogImporter::ImportSpeedLogs() { ImportLogs(LogKind::Speed); }

std::vector<LogImporter::FileEntry> LogImporter::ListLogFiles(LogKind kind) const
{
    std::vector<FileEntry> files;
    DIR* dir = ::opendir(FFolders.WorkDir.c_str());
    if (!dir)
        throw std::system_error(errno, std::generic_category(), "cannot read the folder \"" + FFolders.WorkDir + "\"");
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{dir};
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name.front() == '.') // hidden files
            continue;
        if (logfiles::logKindOfName(name) != kind)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue; // ordinary files only: no folders, links or devices
        files.push_back({name, static_cast<std::uint64_t>(st.st_size)});
    }
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    return files;
}

void LogImporter::ImportLogs(LogKind kind)
{
    switch (kind) {
    case LogKind::Health:
        return ImportLogsOf<LogKind::Health>();
    case LogKind::Speed:
        return ImportLogsOf<LogKind::Speed>();
    }
}

template <LogKind K> void LogImporter::ImportLogsOf()
{
    const std::vector<FileEntry> files = ListLogFiles(K);
    if (files.empty())
        return;
    ProgressScope progress(FProgress, Pass<K>::Caption(FOptions), files.front().name);
    for (const FileEntry& file : files) {
        try {
            ImportFile<K>(file);
        } catch (const std::exception& e) {
            // A failed attachment stays failed: the next file gets a new one.
            if (dynamic_cast<const db::Error*>(&e))
                FReadingsConnection = db::Attachment();
            AddLog(lines::FileFailed + std::string(e.what()));
            FResult.Failed.push_back({file.name, e.what()});
        }
    }
}

template <LogKind K> void LogImporter::ImportFile(const FileEntry& file)
{
    const std::string& name = file.name;
    const std::string path = safefile::joinPath(FFolders.WorkDir, name);

    FProgress.ProgressFile(name, static_cast<std::int64_t>(logfiles::recordCount(file.size, K)));
    FProgress.ProcessPendingEvents();
    AddLog(lines::Processing + name);

    if (file.size <= logfiles::headerSize(K)) {
        AddLog(lines::TooSmall);
        return;
    }
    if (logfiles::trailingBytes(file.size, K) != 0)
        AddLog(lines::SizeInconsistent);
    // The name goes into IMPORTED_LOGS: one the column cannot hold is as bad as one that does not parse.
    const std::optional<logfiles::ParsedLogFileName> parsed = logfiles::parseLogFileName(name);
    if (!parsed || *utf8::length(name) > TdmRadar::ImportedLogNameChars) {
        AddLog(lines::FilenameError);
        return;
    }

    std::optional<typename Pass<K>::Reader> reader;
    try {
        reader.emplace(path);
    } catch (const logfiles::LogFileError& e) {
        if (e.cause() == logfiles::LogFileError::Cause::Short)
            return; // the file shrank since it was listed: nothing of it is imported, it stays
        throw;
    }
    const auto [latitude, longitude] = headerPosition(reader->header().Latitude, reader->header().Longitude);

    int id = GetDeviceIDByIdent(parsed->Ident);
    if (id == -1) {
        id = FRadar.CreateNewDevice(parsed->Ident, parsed->FileDate, latitude, longitude);
        if (id >= 1)
            AddMarkerSafely(id, "KES" + parsed->Ident, latitude, longitude);
        FHost.SelectDevice(id);
    } else {
        if (FRadar.LogImported(name)) {
            AddLog(lines::AlreadyImported);
            return;
        }
        if (UpdateDevicePosition(id, latitude, longitude, parsed->FileDate))
            FHost.ReloadDevices(id);
    }
    if (id < 1)
        return;

    const std::optional<std::string> refused = StoreRecords<K>(*reader, id, name);
    reader.reset();
    if (refused) {
        MoveToReview(name, *refused);
        return;
    }
    if (!safefile::removeFile(path))
        throw std::system_error(errno, std::generic_category(), "cannot delete \"" + path + "\"");
    ++FResult.FilesImported;
}

// Stores the good records behind the header and the file's name in one transaction. When the
// database refuses a record for what it holds, the transaction is rolled back and the refusal is
// returned. A file cut after it was opened gives the records in front of the cut. Every other
// failure throws: a read error, and an error of the database or its disk, which says nothing
// against the file.
template <LogKind K, class Reader>
std::optional<std::string> LogImporter::StoreRecords(Reader& reader, int id, const std::string& name)
{
    if (!FReadingsConnection.connected())
        FReadingsConnection = FRadar.NewConnection();
    ReadingsTransaction<typename Pass<K>::Reading> tra(FReadingsConnection, id);
    const auto rollBack = [&] { whilePumping(FProgress, FOptions.PumpEvery, [&tra] { tra.Rollback(); }); };

    std::int64_t position = 0;
    Pacer pacer(FOptions.PumpEveryRecords, FOptions.PumpEvery);
    typename Pass<K>::Record record;
    for (;;) {
        try {
            if (!reader.next(record))
                break;
        } catch (const logfiles::LogFileError& e) {
            if (e.cause() == logfiles::LogFileError::Cause::Short)
                break;
            throw;
        }
        const char* skipLine = nullptr;
        const std::optional<typename Pass<K>::Reading> reading = Pass<K>::Convert(record, skipLine);
        if (!reading) {
            if (skipLine)
                AddLog(skipLine);
            continue;
        }
        try {
            tra.Insert(*reading);
        } catch (const db::Error& e) {
            if (db::errorSource(e) != db::ErrorSource::Refused)
                throw; // the transaction is rolled back as it goes
            rollBack();
            return std::string(e.what());
        }
        ++position;
        if (pacer.due()) {
            FProgress.ProgressStep(position);
            FProgress.ProcessPendingEvents();
        }
    }
    FProgress.ProgressStep(position);

    // The name goes in with the records: a file is either wholly imported and recorded, or neither.
    tra.RecordImportedLog(name);
    whilePumping(FProgress, FOptions.PumpEvery, [&tra] { tra.Commit(); });
    return std::nullopt;
}

int LogImporter::GetDeviceIDByIdent(const std::string& ident) { return FRadar.DeviceIDByIdent(ident).value_or(-1); }

bool LogImporter::UpdateDevicePosition(int id, double latitude, double longitude, const DateTime& fileDate)
{
    const std::optional<DeviceRow> device = FRadar.DeviceByID(id);
    if (!device)
        return false;
    if (device->UPDATED_DATE.value_or(DateTime::zero()) > fileDate)
        return false;

    const bool keepPosition =
        device->MANUAL_POSITION == 1 || std::fabs(latitude) <= 1e-12 || std::fabs(longitude) <= 1e-12;
    if (keepPosition) {
        FRadar.UpdateDevice(id, fileDate);
        return true;
    }
    FRadar.UpdateDevice(id, fileDate, latitude, longitude);
    const auto lat = static_cast<float>(latitude);
    const auto lon = static_cast<float>(longitude);
    bool hasMarker = false;
    try {
        hasMarker = FHost.HasMarker(id);
    } catch (...) {
        return true; // the map cannot tell: treated as no address
    }
    if (hasMarker)
        MoveMarkerSafely(id, lat, lon);
    else
        AddMarkerSafely(id, device->DEV_NAME, lat, lon);
    return true;
}

void LogImporter::MoveToReview(const std::string& name, const std::string& reason)
{
    const std::string from = safefile::joinPath(FFolders.WorkDir, name);
    // A taken name gets "-2", "-3", ... in front of its extension: nothing there is ever replaced.
    const auto dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int n = 1;; ++n) {
        const std::string to =
            safefile::joinPath(FFolders.ToReviewDir, n == 1 ? name : stem + "-" + std::to_string(n) + ext);
        const std::error_code ec = safefile::renameNoReplace(from, to);
        if (!ec) {
            AddLog(lines::MovedToReview + bareName(to) + ": " + reason);
            FResult.MovedToReview.push_back(to);
            return;
        }
        if (ec != std::errc::file_exists || n >= 10000)
            throw std::system_error(ec, "cannot move \"" + from + "\" to \"" + FFolders.ToReviewDir + "\"");
    }
}

void LogImporter::AddMarkerSafely(int id, const std::string& name, float latitude, float longitude) noexcept
{
    try {
        FHost.AddMarker(id, name, latitude, longitude);
    } catch (...) {
        // no address: the sign has no marker
    }
}

void LogImporter::MoveMarkerSafely(int id, float latitude, float longitude) noexcept
{
    try {
        FHost.MoveMarker(id, latitude, longitude);
    } catch (...) {
        // no address: the marker stays where it was
    }
}

} // namespace logimport

} // namespace velomet

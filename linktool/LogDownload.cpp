/*
 * Downloads the sign's speed and health logs into a new ZIP archive in the downloads folder, and
 * deletes each log from the sign only once it is in the archive. CommSign, DiskFiles and
 * SystemClock adapt the sign link, the disk and the clock to the Sign, LocalFiles and Clock
 * interfaces that LogDownload works through. DownloadDataFiles resets the state and marks the Ui
 * busy. run then checks the serial number and reads the index page, and transfer fetches the
 * numbered files from the highest number down, then the current files. Each file goes to a
 * temporary name, then to its member name, then into the archive. finishArchive closes the
 * archive; onSign_ keeps the names still taken to be on the sign, and result_ gathers the outcome.
 */
#include "linktool/LogDownload.h"

#include "common/DateTime.h"
#include "common/SafeFile.h"
#include "common/Settings.h"
#include "common/Zip.h"
#include "sign/CommData.h"
#include "sign/HttpClient.h"
#include "sign/LogArchive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace logdownload {

namespace {

using logarchive::archiveName;
using logarchive::currentFileName;
using logarchive::isAcceptableSerialNumber;
using logarchive::numberedFileName;

// The order of the kinds within each pass, and of the current files at the end.
constexpr logfiles::LogKind Kinds[] = {logfiles::LogKind::Speed, logfiles::LogKind::Health};
// Numbered files are looked for from this number down to 0.
constexpr int HighestNumber = 32;
// The last archive suffix tried when names are taken.
constexpr int MaxArchiveSuffix = 999;

// Only the first "%1" is replaced; text without one comes back unchanged.
std::string replacePlaceholder(std::string text, const std::string& value)
{
    const auto at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

} // namespace

// ---- The real parts ------------------------------------------------------------------------

CommSign::CommSign(TdmComm& comm) : CommSign(comm, comm.options().HttpMaxFileBytes) {}

// Every download through this object is capped at maxFileBytes.
CommSign::CommSign(TdmComm& comm, std::uint64_t maxFileBytes) : comm_(comm), maxFileBytes_(maxFileBytes) {}

bool CommSign::GetSerialNumber(std::string& SN) { return comm_.GetSerialNumber(SN); }

// The body is gathered chunk by chunk under the page-size cap given in the options. A status other
// than success throws, and run reports that as IndexFailed.
std::string CommSign::ReadIndexPage()
{
    const http::GetOptions o = comm_.HttpGetOptions(MaxIndexPageBytes);
    std::string page;
    const http::GetResult r = http::get(comm_.HTTPDAddress(), o, [&](const std::uint8_t* p, std::size_t n) {
        page.append(reinterpret_cast<const char*>(p), n);
    });
    if (!http::isSuccess(r.Status))
        throw std::runtime_error("HTTP status " + std::to_string(r.Status));
    return page;
}

std::int64_t CommSign::DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName)
{
    const std::int64_t n = comm_.DownloadHTTPDFile(RemoteFile, FileName, maxFileBytes_);
    // 404 means the sign has no such file; any other error status is a failed transfer, so a file
    // the sign could not serve is reported instead of passing for an absent one.
    const int status = comm_.LastHTTPStatus();
    if (status != 404 && !http::isSuccess(status))
        throw std::runtime_error("the sign answered HTTP status " + std::to_string(status) + " for " + RemoteFile);
    return n;
}

bool CommSign::DeleteRemoteFile(const std::string& Filename) { return comm_.DeleteRemoteFile(Filename); }

namespace {

class ZipArchive : public ArchiveWriter {
public:
    explicit ZipArchive(const std::string& path) : zip_(path) {}
    void addFile(const std::string& path, const std::string& memberName) override { zip_.addFile(path, memberName); }
    // True when a member could not be completed; the writer then refuses further members, so the
    // download stops.
    bool broken() const override { return zip_.broken(); }
    void close() override { zip_.close(); }

private:
    zip::ZipWriter zip_;
};

} // namespace

std::unique_ptr<ArchiveWriter> DiskFiles::createArchive(const std::string& path)
{
    return std::make_unique<ZipArchive>(path);
}

std::string DiskFiles::temporaryPath(const std::string& dir, const std::string& suffix)
{
    return safefile::unusedRandomPath(dir, suffix);
}

// Returns at most n bytes; a shorter file gives a shorter string, because only a failed read
// throws, not reaching the end.
std::string DiskFiles::readHead(const std::string& path, std::size_t n)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), "cannot open \"" + path + "\"");
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    if (in.bad())
        throw std::system_error(errno, std::generic_category(), "cannot read \"" + path + "\"");
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// True when the file was renamed, which is when safefile's call reports no error.
bool DiskFiles::renameNoReplace(const std::string& from, const std::string& to)
{
    return !safefile::renameNoReplace(from, to);
}

void DiskFiles::remove(const std::string& path) { safefile::removeFile(path); }

DateTime SystemClock::localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // struct tm counts years from 1900 and months from 0; DateTime takes the full year and a month
    // from 1.
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

void SystemClock::sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::uint64_t maxFileBytesSetting()
{
    constexpr std::int64_t def = 256LL * 1024 * 1024;
    const std::int64_t v = settings::readInt("Sign", "MaxFileBytes", def);
    // A setting below 1 (0 or -5, say) gives the default of 268435456 bytes.
    return static_cast<std::uint64_t>(v < 1 ? def : v);
}

// ---- The download --------------------------------------------------------------------------

LogDownload::LogDownload(Sign& sign, LocalFiles& files, Clock& clock, Ui& ui, std::string downloadsDir)
    : sign_(sign), files_(files), clock_(clock), ui_(ui), dir_(std::move(downloadsDir))
{
    // A trailing slash lets file names be appended directly; an empty folder stays empty, so names
    // are relative to the working directory.
    if (!dir_.empty() && dir_.back() != '/')
        dir_ += '/';
}

// All state is reset so that one object can run several downloads.
Result LogDownload::DownloadDataFiles()
{
    result_ = Result{};
    archive_.reset();
    archived_.clear();
    onSign_.clear();
    detail_.clear();
    position_ = 0;
    sn_.clear();

    // When the Ui refuses to become busy, nothing starts and the empty result is returned.
    if (!ui_.SetBusy(true))
        return result_;
    try {
        run();
    } catch (...) {
        ui_.SetBusy(false);
        throw;
    }
    ui_.SetBusy(false);
    return result_;
}

void LogDownload::run()
{
    std::string sn;
    // No serial number ends the run without showing a message.
    if (!sign_.GetSerialNumber(sn)) {
        result_.end = Result::End::NoSerialNumber;
        return;
    }
    if (!isAcceptableSerialNumber(sn)) {
        result_.end = Result::End::BadSerialNumber;
        show(ui_.Text(SID_ERROR_SERIAL_NUMBER));
        return;
    }
    sn_ = sn;

    std::string index;
    try {
        index = sign_.ReadIndexPage();
    } catch (const std::exception& e) {
        result_.end = Result::End::IndexFailed;
        show(ui_.Text(SID_ERROR_GET_FILES) + "\n" + e.what());
        return;
    }

    ui_.ProgressBegin(ui_.Text(SID_DOWNLOADING), "", ProgressMax);
    ui_.ProgressStep(0);
    ui_.ProcessPendingEvents();
    try {
        transfer(index);
    } catch (...) {
        finishArchive();
        ui_.ProgressEnd();
        throw;
    }
    finishArchive();
    ui_.ProgressEnd();

    // Every name still in onSign_ counts as left on the sign, whether it failed or was never
    // deleted.
    result_.filesLeftOnSign = static_cast<int>(onSign_.size());
    if (result_.failed) {
        std::string text = detail_.empty() ? std::string() : detail_ + "\n";
        text += replacePlaceholder(ui_.Text(SID_DOWNLOAD_INCOMPLETE), std::to_string(result_.filesLeftOnSign));
        if (result_.localCopiesKept)
            text += "\n" + replacePlaceholder(ui_.Text(SID_FILES_KEPT_LOCALLY), dir_);
        show(text);
    }
}

void LogDownload::show(const std::string& text)
{
    // Every shown message marks the run as failed.
    result_.failed = true;
    result_.message = text;
    ui_.ShowMessage(text);
}

void LogDownload::fail(const std::string& detail, Result::End end)
{
    result_.failed = true;
    // Only the first detail is kept for the message, while the end reason is overwritten by each
    // later failure.
    if (detail_.empty())
        detail_ = detail;
    result_.end = end;
}

// A numbered file counts as present when its name appears anywhere in the index text; each current
// file is always assumed present.
void LogDownload::transfer(const std::string& index)
{
    // Every file the sign is taken to hold until it is deleted there or found absent.
    for (int i = HighestNumber; i >= 0; --i)
        for (const auto kind : Kinds)
            if (index.find(numberedFileName(kind, i)) != std::string::npos)
                onSign_.insert(numberedFileName(kind, i));
    for (const auto kind : Kinds)
        onSign_.insert(currentFileName(kind));

    try {
        createArchive();
    } catch (const std::exception& e) {
        fail(e.what(), Result::End::ArchiveFailed);
        return;
    }

    // Each number gives one progress step per kind, found or not: 33 numbers × 2 kinds + 2 current
    // files = 68 steps, clamped by step().
    for (int i = HighestNumber; i >= 0; --i) {
        // A failure ends the pass: its remaining files, progress steps and pause are skipped.
        try {
            for (const auto kind : Kinds) {
                const std::string name = numberedFileName(kind, i);
                if (index.find(name) != std::string::npos)
                    fetchFile(name, kind);
                step();
            }
            clock_.sleepMs(PassPauseMs);
        } catch (const std::exception& e) {
            // A failure that leaves the archive usable only marks the run failed, and the next
            // number is tried.
            result_.failed = true;
            if (archive_->broken()) {
                fail(e.what(), Result::End::ArchiveFailed);
                return;
            }
        }
    }

    // Each current file is tried whatever became of the other, so a sign that keeps failing on
    // one of them still gives up the other.
    bool currentFailed = false;
    for (const auto kind : Kinds) {
        try {
            fetchFile(currentFileName(kind), kind);
        } catch (const std::exception& e) {
            if (archive_->broken()) {
                fail(e.what(), Result::End::ArchiveFailed);
                return;
            }
            fail(e.what(), Result::End::Aborted);
            currentFailed = true;
        }
        step();
    }
    // Completed is set only when both current files were fetched without an exception.
    result_.end = currentFailed ? Result::End::Aborted : Result::End::Completed;
}

// Suffixes are tried from 1 upwards while the name is taken. The search stops at MaxArchiveSuffix,
// and any other error is rethrown at once; transfer reports it as ArchiveFailed.
void LogDownload::createArchive()
{
    const DateTime now = clock_.localNow();
    for (int suffix = 1;; ++suffix) {
        const std::string path = dir_ + archiveName(sn_, now, suffix);
        try {
            archive_ = files_.createArchive(path);
            result_.archivePath = path;
            return;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::file_exists || suffix >= MaxArchiveSuffix)
                throw;
        }
    }
}

void LogDownload::fetchFile(const std::string& remote, logfiles::LogKind kind)
{
    const std::string temp = files_.temporaryPath(dir_, ".log");
    std::int64_t n = 0;
    try {
        n = sign_.DownloadHTTPDFile(remote, temp);
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::file_exists) // a file of that name is not ours
            files_.remove(temp);
        throw;
    } catch (...) {
        files_.remove(temp);
        throw;
    }
    // A count of zero or less is taken as the sign not having the file, so it is no longer counted
    // as left.
    if (n <= 0) {
        files_.remove(temp);
        onSign_.erase(remote);
        return;
    }

    const std::size_t headLength = logarchive::memberNameHeadLength(kind);
    std::optional<std::string> name;
    // A file must be longer than the head that holds its time stamp; a file of exactly that length
    // is treated like one without a time stamp.
    if (static_cast<std::uint64_t>(n) > headLength) {
        std::string head;
        try {
            head = files_.readHead(temp, headLength);
        } catch (...) {
            files_.remove(temp);
            throw;
        }
        name = logarchive::memberName(sn_, kind, head);
    }
    if (!name) { // no time stamp yet: the file stays on the sign for a later download
        files_.remove(temp);
        return;
    }

    const std::string member = *name;
    if (std::find(result_.members.begin(), result_.members.end(), member) != result_.members.end()) {
        // A second file of the same name cannot go into this archive: it stays on the sign.
        files_.remove(temp);
        result_.failed = true;
        return;
    }
    // The copy takes its final name when that name is free. A file of that name already in the
    // folder (left by an earlier run) is neither replaced nor in the way: the copy is then archived
    // from its temporary name.
    std::string local = dir_ + member;
    // When the final name is taken, local keeps the temporary path.
    if (!files_.renameNoReplace(temp, local))
        local = temp;
    try {
        archive_->addFile(local, member);
    } catch (...) {
        // When the copy cannot be archived it is removed, and since the remote file is not deleted
        // it stays on the sign.
        files_.remove(local);
        throw;
    }
    archived_.push_back(local);
    result_.members.push_back(member);

    // Only now, with its bytes complete in the archive on disk, may the sign let go of the file.
    if (sign_.DeleteRemoteFile(remote))
        onSign_.erase(remote);
    else
        result_.failed = true;
}

void LogDownload::step()
{
    ++position_;
    // The step shown never goes past ProgressMax.
    ui_.ProgressStep(position_ < ProgressMax ? position_ : ProgressMax);
    ui_.ProcessPendingEvents();
}

void LogDownload::finishArchive()
{
    if (!archive_)
        return;
    // The local copies are removed only when the archive closed without error. Otherwise they are
    // kept and reported when there are any, because the archive may lack them.
    bool complete = false;
    try {
        archive_->close();
        complete = true;
    } catch (const std::exception& e) {
        fail(e.what(), Result::End::ArchiveFailed);
    }
    archive_.reset();
    if (complete) {
        for (const std::string& path : archived_)
            files_.remove(path);
    } else {
        result_.localCopiesKept = !archived_.empty();
    }
    archived_.clear();
}

} // namespace logdownload

#pragma once
// The log download: every speed and health log file of the sign into one new ".ziplogs"
// archive in the download folder, each file deleted on the sign once its member is complete and
// on disk. Plain code: the sign, the archive, the local files, the clock and the window are
// reached through the small interfaces below, so that the whole download runs without a window.
//
// Order of one download (DownloadDataFiles):
//   busy flag; serial number (silent end when the sign does not answer); serial number checked
//   as a name part; index page; progress panel; new archive; for i = 32 down to 0 the files
//   "speed%02d.log" and "health%02d.log" that the index page names (then a pause of 250 ms);
//   the current files "speed.lo$" and "health.lo$" whatever the index says, each one whatever
//   became of the other; archive closed;
//   local copies deleted; progress panel hidden; busy flag cleared.
// A fully successful download shows nothing. Any failure ends with one message that says how
// many files stay on the sign. The local copies of archived files are deleted only once the
// archive is complete; otherwise they stay in the download folder under their final names (or
// their temporary names where a file of the final name was already there). A file already in the
// download folder is never replaced.

#include "common/Progress.h"
#include "sign/LogFiles.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TdmComm;
struct DateTime;

namespace logdownload {

// Text identifiers of the window's translation table that the download uses.
inline constexpr std::string_view SID_DOWNLOADING = "SID_DOWNLOADING";
inline constexpr std::string_view SID_ERROR_GET_FILES = "SID_ERROR_GET_FILES";
// "%1" stands for the number of files.
inline constexpr std::string_view SID_DOWNLOAD_INCOMPLETE = "SID_DOWNLOAD_INCOMPLETE";
// "%1" stands for the download folder.
inline constexpr std::string_view SID_FILES_KEPT_LOCALLY = "SID_FILES_KEPT_LOCALLY";
inline constexpr std::string_view SID_ERROR_SERIAL_NUMBER = "SID_ERROR_SERIAL_NUMBER";

// Highest position of the progress bar.
inline constexpr int ProgressMax = 64;
// Pause after each numbered pass.
inline constexpr int PassPauseMs = 250;
// Largest index page accepted.
inline constexpr std::uint64_t MaxIndexPageBytes = 4ULL * 1024 * 1024;

// ---- What the download needs -----------------------------------------------------------------

// The sign.
class Sign {
public:
    virtual ~Sign() = default;
    // True with the serial number; false when the sign does not answer. Never throws.
    virtual bool GetSerialNumber(std::string& SN) = 0;
    // The text of the sign's file index page. Throws std::exception with a message on any failure.
    virtual std::string ReadIndexPage() = 0;
    // Stores the sign's file RemoteFile in the new local file FileName and returns the bytes
    // stored; 0 when the sign does not have it. Throws on transport failures and when FileName
    // cannot be created.
    virtual std::int64_t DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName) = 0;
    // Asks the sign to delete one of its files. Never throws.
    virtual bool DeleteRemoteFile(const std::string& Filename) = 0;
};

// The archive being written.
class ArchiveWriter {
public:
    virtual ~ArchiveWriter() = default;
    // Adds a local file under a bare member name; complete and on disk when it returns. Throws on
    // failure; broken() then tells whether the archive can take no further member.
    virtual void addFile(const std::string& path, const std::string& memberName) = 0;
    virtual bool broken() const = 0;
    // Completes the archive (on disk). Throws when it cannot.
    virtual void close() = 0;
};

// Local files in the download folder.
class LocalFiles {
public:
    virtual ~LocalFiles() = default;
    // Creates a new archive; throws std::system_error with std::errc::file_exists when the
    // name is taken, or any other error.
    virtual std::unique_ptr<ArchiveWriter> createArchive(const std::string& path) = 0;
    // A path in dir with an 8-character random name and the suffix, naming no file now.
    virtual std::string temporaryPath(const std::string& dir, const std::string& suffix) = 0;
    // Up to n first bytes of a file; throws when it cannot be opened or read.
    virtual std::string readHead(const std::string& path, std::size_t n) = 0;
    // Renames without ever replacing; false when the target exists or the rename fails.
    virtual bool renameNoReplace(const std::string& from, const std::string& to) = 0;
    // Deletes a file; never throws.
    virtual void remove(const std::string& path) = 0;
};

// The clock and the fixed pause.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime localNow() = 0;
    virtual void sleepMs(int ms) = 0;
};

// The window: busy flag, message box, texts; and, as a ProgressSink, the progress panel (a caption
// and a bar, no file name) and the processing of pending events.
class Ui : public ProgressSink {
public:
    // Starts (true) or ends (false) an operation; starting returns false when one is running.
    virtual bool SetBusy(bool busy) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // The text of an identifier in the active language.
    virtual std::string Text(std::string_view sid) = 0;
};

// ---- The real parts ----------------------------------------------------------------------------

// The sign behind the command link: commands and file transfers through TdmComm, the index page
// by a GET of the root of the sign's web server with the link's time-outs and rate floor and
// MaxIndexPageBytes.
class CommSign : public Sign {
public:
    // File transfers capped at the link's own HttpMaxFileBytes.
    explicit CommSign(TdmComm& comm);
    // File transfers capped at maxFileBytes.
    CommSign(TdmComm& comm, std::uint64_t maxFileBytes);
    bool GetSerialNumber(std::string& SN) override;
    std::string ReadIndexPage() override;
    std::int64_t DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName) override;
    bool DeleteRemoteFile(const std::string& Filename) override;

private:
    TdmComm& comm_;
    std::uint64_t maxFileBytes_;
};

// Archives by zip::ZipWriter, files by the safe file operations.
class DiskFiles : public LocalFiles {
public:
    std::unique_ptr<ArchiveWriter> createArchive(const std::string& path) override;
    std::string temporaryPath(const std::string& dir, const std::string& suffix) override;
    std::string readHead(const std::string& path, std::size_t n) override;
    bool renameNoReplace(const std::string& from, const std::string& to) override;
    void remove(const std::string& path) override;
};

// The PC's local time and a real sleep.
class SystemClock : public Clock {
public:
    DateTime localNow() override;
    void sleepMs(int ms) override;
};

// Largest log file taken from the sign: setting "Sign/MaxFileBytes", 256 MiB by default (a
// value below 1 gives the default).
std::uint64_t maxFileBytesSetting();

// ---- The download ------------------------------------------------------------------------------

// What one download did, for the caller and for tests.
struct Result {
    enum class End {
        Refused,          // busy: nothing happened
        NoSerialNumber,   // the sign did not answer: nothing created, no message
        BadSerialNumber,  // refused serial number: nothing created
        IndexFailed,      // the index page could not be read: nothing created
        ArchiveFailed,    // the archive could not be created or completed
        Aborted,          // a current file failed (the other one was still tried)
        Completed,        // every step ran (failures of single files may have happened)
    };
    End end = End::Refused;
    std::string archivePath;           // empty when none was created
    std::vector<std::string> members;  // member names in the order added
    int filesLeftOnSign = 0;           // files known to stay on the sign
    bool failed = false;               // a message was shown
    bool localCopiesKept = false;      // archived files stay in the download folder
    std::string message;               // the message shown, if any
};

class LogDownload {
public:
    // downloadsDir: the download folder (with or without a trailing "/").
    LogDownload(Sign& sign, LocalFiles& files, Clock& clock, Ui& ui, std::string downloadsDir);

    // The whole download; see the top of this file.
    Result DownloadDataFiles();

private:
    void run();
    void transfer(const std::string& index);
    void createArchive();
    void fetchFile(const std::string& remote, logfiles::LogKind kind);
    void step();
    void finishArchive();
    void fail(const std::string& detail, Result::End end);
    void show(const std::string& text);

    Sign& sign_;
    LocalFiles& files_;
    Clock& clock_;
    Ui& ui_;
    std::string dir_;

    // Working state of one download.
    std::string sn_;
    std::unique_ptr<ArchiveWriter> archive_;
    std::vector<std::string> archived_; // final local paths, in order of addition
    std::set<std::string> onSign_;      // remote names taken to stay on the sign
    std::string detail_;                // the message of the failure that ended the download
    int position_ = 0;
    Result result_;
};

} // namespace logdownload

#pragma once
// Import of a log archive (".ziplogs") into the workstation's database: the archive is unpacked
// into the work folder, then every health log and every speed log lying there is tested, its sign
// found or created, the sign's position and date refreshed, and its records checked and stored in
// one transaction per file together with the file's name in IMPORTED_LOGS.
//
// A file ends an import in one of three states: imported (its records and name committed, the file
// deleted); left in the work folder (too small, bad name, already imported, unreadable header, sign
// identifier below 1, or an error of the database, its disk or the file's reading kept it from
// being imported: met again by every later import); moved to the review folder (the database
// refused one of its records for what it holds: nothing of it stays in the reading tables).
//
// Plain code: the window takes part only through ImportHost and a ProgressSink.

#include "common/DateTime.h"
#include "common/Progress.h"
#include "common/Zip.h"
#include "sign/LogFiles.h"
#include "workstation/store/Database.h"
#include "workstation/import/ImportHost.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velomet {

class TdmRadar;

namespace logimport {

// The import's log lines, in English whatever the interface language.
namespace lines {
inline constexpr const char* Processing = "Processing: "; // followed by the bare file name
inline constexpr const char* TooSmall = "Discarding: file is too small";
inline constexpr const char* SizeInconsistent = "Warning: file size in inconsistent, expecting corruption";
inline constexpr const char* FilenameError = "Discarding: filename error";
inline constexpr const char* AlreadyImported = "File already imported";
inline constexpr const char* DatetimeInvalid = "Datetime invalid, reading droppped";
inline constexpr const char* InvalidValues = "Invalid values, reading dropped";
// + member name
inline constexpr const char* MemberRefused = "Discarding archive member: unsafe or too deep name, or link: ";
inline constexpr const char* MemberDamaged = "Discarding archive member: damaged: ";              // + member name
inline constexpr const char* FileFailed = "Error, the file stays in the work folder: "; // + the reason
// + the name in the review folder, ": " and the reason
inline constexpr const char* MovedToReview = "Error, the database refused a reading; the file was moved to the review folder as ";
} // namespace lines

struct ImportFolders {
    std::string WorkDir;     // receives the unpacked logs; scanned by the passes
    std::string ToReviewDir; // receives the files whose records could not be stored
};

struct ImportOptions {
    std::string HealthCaption = "Health";   // progress caption of the health pass
    std::string SpeedCaption = "Vehicles";  // progress caption of the speed pass
    // The unpacked members may total at most this many times the archive's size.
    std::uint64_t MaxExtractRatio = 100;
    // Pending events are processed after this many stored records (entries looked at, in the removal
    // of leftovers), or sooner once this much time went by since the last time.
    std::uint32_t PumpEveryRecords = 4096;
    std::chrono::milliseconds PumpEvery{50};

    // The defaults, with the setting Import/MaxExtractRatio (a whole number of at least 1).
    static ImportOptions FromSettings();
};

// What one archive import did beyond its log lines, for the window to tell the user.
struct ImportResult {
    std::vector<std::string> Refused;       // member names not extracted: unsafe or too deep names, links
    std::vector<zip::DamagedMember> Damaged; // members not extracted: damaged data
    std::vector<std::string> MovedToReview; // paths of the files moved to the review folder (each logged)
    struct FailedFile {
        std::string name;
        std::string reason;
    };
    std::vector<FailedFile> Failed; // log files of the work folder that an error kept from being imported
    int FilesImported = 0;
};

class LogImporter {
public:
    // progress: the progress window of each pass and the processing of the window's pending events.
    LogImporter(TdmRadar& radar, ImportHost& host, ProgressSink& progress, ImportFolders folders,
                ImportOptions options = {});

    // The whole import of a chosen archive: remove what an interrupted extraction left in the work
    // folder (RemoveLeftovers), unpack the archive there, pre-select the archive's sign (first six
    // characters of its name), run the health pass and the speed pass, reload the sign list. An archive
    // that cannot be read or unpacked throws before anything is imported (members written before the
    // failure stay in the work folder and are imported by the next import); a member that cannot be
    // written for want of room or another cause outside the archive throws zip::ZipWriteError, which
    // names the archive and the member. Damaged, unwritable and refused members are reported and the
    // others imported.
    // A failure with one log file of the work folder is logged and reported, the file stays, and the
    // pass goes on with the next file.
    ImportResult ImportArchive(const std::string& archivePath);

    // Removes the temporary files an interrupted extraction left in the work folder and the sub-folders
    // an import made and left empty, looking no deeper than a member can reach; pending events are
    // processed as it goes.
    void RemoveLeftovers();

    // Unpacks every member into the work folder (sub-folders for folder parts of names, at most
    // zip::MaxMemberDepth deep), each under a temporary name until its size and check sum are verified.
    // Throws zip::ZipError for an unreadable archive, overlapping or outlying members, or more data
    // than the cap allows (each folder made counted as one block of the disk).
    zip::ExtractResult ExtractArchive(const std::string& archivePath);

    // One pass over the health logs or the speed logs of the work folder.
    void ImportHealthLogs();
    void ImportSpeedLogs();

    // DEVICES.ID of the sign with this identifier, or -1 when there is none (or, in a database
    // without the unique index, several).
    int GetDeviceIDByIdent(const std::string& ident);
    // Refreshes a known sign from a log header: nothing when the sign's UPDATED_DATE is later than
    // fileDate (false); else the date, and the position unless it was set by hand or the header's is
    // zero, with the sign's marker added or moved (true).
    bool UpdateDevicePosition(int id, double latitude, double longitude, const DateTime& fileDate);

private:
    struct FileEntry {
        std::string name;
        std::uint64_t size;
    };
    std::vector<FileEntry> ListLogFiles(logfiles::LogKind kind) const;
    void ImportLogs(logfiles::LogKind kind);
    template <logfiles::LogKind K> void ImportLogsOf();
    template <logfiles::LogKind K> void ImportFile(const FileEntry& file);
    template <logfiles::LogKind K, class Reader>
    std::optional<std::string> StoreRecords(Reader& reader, int id, const std::string& name);
    void MoveToReview(const std::string& name, const std::string& reason);
    void AddMarkerSafely(int id, const std::string& name, float latitude, float longitude) noexcept;
    void MoveMarkerSafely(int id, float latitude, float longitude) noexcept;
    void AddLog(const std::string& line) { FHost.AddLog(line); }

    TdmRadar& FRadar;
    ImportHost& FHost;
    ProgressSink& FProgress;
    ImportFolders FFolders;
    ImportOptions FOptions;
    ImportResult FResult;
    // The readings are stored on a connection of their own: their transaction is committed on
    // another thread while the window goes on using the module's connection on its own thread.
    db::Attachment FReadingsConnection;
};

} // namespace logimport

} // namespace velomet

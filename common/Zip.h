#pragma once
// Standard ZIP archives, as the log archives (".ziplogs") use them: members with bare names,
// Deflate, no comment, no folders, no encryption.
//
// ZipWriter streams one member at a time into a new file and makes each member durable when it
// is added; an archive closed without members is a valid empty ZIP file. Members whose data is
// handed over piece by piece may sit in folders, as the parts of an ".xlsx" workbook do. ZipReader lists the
// members of an archive and extracts them into a folder, refusing names that could leave it, and
// refuses an archive whose directory makes members overlap or reach outside the file. Each member's
// data is read within the compressed size its directory entry gives, ZIP64 extra fields included.

#include "common/DateTime.h"
#include "common/SafeFile.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zip {

// The archive is not a ZIP file, is damaged, or could not be written.
class ZipError : public std::runtime_error {
public:
    explicit ZipError(const std::string& what, std::error_code code = {}) : std::runtime_error(what), code_(code) {}
    // The system's error when writing the archive failed, else empty.
    const std::error_code& code() const { return code_; }

private:
    std::error_code code_;
};

// extractAll: the members to extract hold more than ExtractOptions::maxTotalBytes.
class ZipLimitError : public ZipError {
public:
    using ZipError::ZipError;
};

// extractAll: a member could not be written for a cause outside the archive (no room left on the
// disk, a file-size limit, no permission, a link on the way); code() is the cause, what() names the
// archive and the member. The members extracted before it stay.
class ZipWriteError : public std::system_error {
public:
    ZipWriteError(const std::system_error& cause, std::string archive, std::string member);
    const char* what() const noexcept override { return what_.c_str(); }
    const std::string& archive() const noexcept { return archive_; }
    const std::string& member() const noexcept { return member_; }
    // The cause is a lack of room: a full disk or quota, or a file-size limit.
    bool noRoom() const noexcept;

private:
    std::string archive_;
    std::string member_;
    std::string what_;
};

// How deep a member may lie below the folder it is extracted into (its folders and its file, or the
// folders of a folder entry), and how many parts its name may have ("/" or "\" separated, "." and
// ".." included). A sign's archive holds bare file names; three folders leave room for an archive
// packed by hand (a folder per sign, per year), while the folders one member can make stay few and
// the removal of leftovers need not look deeper.
constexpr std::size_t MaxMemberDepth = 4;
constexpr std::size_t MaxMemberNameParts = 16;

// True for a name that may be used as a member name and extracted as it stands into a folder:
// not empty, not "." or "..", no "/", "\", ":" and no control character.
bool isSafeMemberName(const std::string& name);

class ZipWriter {
public:
    // Creates the archive file; an existing file of that name is never replaced (std::system_error
    // with std::errc::file_exists). Throws std::system_error when it cannot be created.
    explicit ZipWriter(const std::string& path);
    // Writes into `fd`, a new empty file named `path` open for reading and writing, that stays the
    // caller's: the writer works on duplicates of the descriptor, never removes the file and leaves its
    // name's durability to the caller (close() flushes the file, not its folder).
    ZipWriter(const std::string& path, int fd);
    // Closes an archive still open, as close() does; errors are dropped (call close() to see them).
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    const std::string& path() const { return path_; }
    std::size_t memberCount() const { return members_; }
    // A write failed: the archive cannot be completed and takes no further member.
    bool broken() const { return broken_; }

    // Adds the file at sourcePath as the member memberName, Deflate-compressed, with the file's
    // modification time; when it returns, the member is complete and flushed to disk.
    //  - An unsafe member name throws std::invalid_argument; a source that cannot be opened
    //    throws std::system_error. In both cases the archive is untouched and stays usable.
    //  - A failure while reading the source or writing the archive throws ZipError and leaves
    //    the writer broken().
    void addFile(const std::string& sourcePath, const std::string& memberName);

    // Hands the next piece of a member's data to the archive; throws ZipError when the write fails.
    using Sink = std::function<void(const void* data, std::size_t size)>;
    // Adds a member dated now, Deflate-compressed, whose data `produce` writes through the sink it is
    // given; when it returns, the member is complete and flushed to disk. The name may hold folders:
    // parts separated by "/", each one a safe name. Up to 4 GiB of data.
    //  - An unsafe member name throws std::invalid_argument; the archive is untouched.
    //  - A failed write throws ZipError, and what `produce` throws goes through; both leave the
    //    writer broken().
    void addData(const std::string& memberName, const std::function<void(const Sink& write)>& produce);

    // Writes the central directory and flushes the archive and its folder to disk (the folder only when
    // the writer created the file). Throws ZipError
    // when that fails or the writer is broken; the file is released in every case. A broken
    // archive is cut back to the members that were complete, with a directory of those only.
    void close();

private:
    struct Impl;
    // Adds a member with the given local time, its data written by `produce`.
    void addMember(const std::string& memberName, const std::tm& time, bool zip64,
                   const std::function<void(const Sink& write)>& produce);

    std::unique_ptr<Impl> impl_;
    std::string path_;
    std::size_t members_ = 0;
    bool broken_ = false;
};

struct MemberInfo {
    std::string name;
    std::uint64_t size = 0;           // uncompressed (ZIP64 sizes included)
    std::uint64_t compressedSize = 0;
    int method = 0;                   // 0 stored, 8 Deflate
    std::uint32_t crc32 = 0;
    DateTime modified;                // local time, to two seconds
};

// The folder parts of a member name, when it may be extracted below a folder with sub-folders: "/"
// and "\" separate folders, "." and empty parts are dropped, ".." goes one folder up. nullopt for a
// name that is empty, absolute, holds a drive letter (":"), a control character or NUL, whose ".."
// leaves the folder, that has more than MaxMemberNameParts parts or lies deeper than MaxMemberDepth.
// A name ending in a separator names a folder: its last part is empty.
std::optional<std::vector<std::string>> memberPathParts(const std::string& name);

struct ExtractOptions {
    bool replaceExisting = true;                         // false: a taken name is an error
    std::uint64_t maxMemberBytes = 4ULL * 1024 * 1024 * 1024; // larger members are refused
    // extractAll: folder parts of member names create sub-folders (see memberPathParts) instead
    // of making the name unsafe. No folder on the way is ever entered through a link.
    bool subFolders = false;
    // extractAll: the sum of the sizes of the members to extract, each folder the names make counted
    // as one block of the folder's file system (a folder takes at least that much room); a larger
    // archive throws ZipLimitError before anything is written. The bytes written and the folders made
    // are counted against it too, whatever the directory says: a member that would pass it is stopped,
    // its partial file removed, and ZipLimitError thrown (with skipDamaged as well).
    std::uint64_t maxTotalBytes = UINT64_MAX;
    // extractAll: a damaged member (bad data, check sum, size, method, encryption) is listed in
    // ExtractResult::damaged and the others are still extracted, instead of throwing.
    bool skipDamaged = false;
};

struct DamagedMember {
    std::string name;
    std::string reason;
};

struct ExtractResult {
    std::vector<std::string> extracted; // paths written, in archive order
    std::vector<std::string> refused;   // member names refused as unsafe or links, in archive order
    std::vector<DamagedMember> damaged; // with skipDamaged: members not extracted, in archive order
};

// Removes what an interrupted extraction into dir (ZipReader::extract, extractAll) can have left: the
// temporary files in dir and in its sub-folders as deep as a member's folders reach (MaxMemberDepth),
// and those sub-folders when they are left empty. Nothing else is touched and nothing deeper looked at;
// no link is followed or removed. It holds at most MaxMemberDepth + 1 descriptors at a time, each
// folder opened from its parent's. `step`, when given, is called after each entry looked at (a window
// processes its pending events there). Returns the paths removed. Throws std::system_error when dir
// cannot be read, or a folder in it for want of descriptors or memory; a folder that cannot be
// entered otherwise (no permission) is left as it is.
std::vector<std::string> removeExtractionLeftovers(const std::string& dir, const std::function<void()>& step = {});

class ZipReader {
public:
    // Opens an archive and reads its directory. Throws ZipError when it is not a readable ZIP file,
    // or when the directory places a member's data outside the archive's data area or over
    // another member's.
    explicit ZipReader(const std::string& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::string& path() const { return path_; }
    // The members in archive order.
    const std::vector<MemberInfo>& members() const { return members_; }

    // Writes the first member named memberName into dir under that name and returns the path.
    // The data is written to a temporary file in dir, checked (size, CRC) and only then renamed
    // to its name. Throws ZipError for an absent or unsafe name, damaged or unsupported data, a
    // member over the size cap, a name the file system refuses or, without replaceExisting, a
    // taken name; std::system_error when dir cannot be written. Nothing is left in dir on failure.
    std::string extract(const std::string& memberName, const std::string& dir, const ExtractOptions& options = {});

    // Extracts every member with a safe name, in archive order; unsafe names and links are skipped
    // and reported. The first other failure throws, as extract() does (see skipDamaged); members
    // already extracted stay. A member that cannot be written under its name (too long, taken by a
    // folder) fails as damaged data does; one that cannot be written for another cause (no room, a
    // link on the way to a folder) throws ZipWriteError.
    ExtractResult extractAll(const std::string& dir, const ExtractOptions& options = {});
    // Reads the member at `index` (archive order) whole, handing its data to `chunk` piece by piece,
    // and checks its size and CRC at the end. Throws ZipError when it is damaged or unsupported.
    void readMember(std::size_t index, const std::function<void(const unsigned char* data, std::size_t size)>& chunk);

private:
    // Where a member lies and what the directory read here says of it beyond MemberInfo.
    struct Place {
        std::uint64_t dataAt = 0; // offset of its compressed data in the archive
        bool encrypted = false;
        bool link = false; // stored as a symbolic link
    };

    // Reads member `index`'s data, never beyond its compressed size, inflating Deflate data, and hands
    // it to `chunk` piece by piece; checks the size and the CRC at the end. Throws ZipError.
    void readData(std::size_t index, const std::function<void(const unsigned char* data, std::size_t size)>& chunk);
    // Writes member `index` to fileName in the folder dirFd (named dir) through a temporary file;
    // `written` counts the bytes written, against `maxTotalBytes`.
    std::string extractMember(std::size_t index, int dirFd, const std::string& dir, const std::string& fileName,
                              const ExtractOptions& options, std::uint64_t maxTotalBytes, std::uint64_t& written);

    safefile::UniqueFd fd_; // the archive, read from where the directory places each member
    std::string path_;
    std::vector<MemberInfo> members_;
    std::vector<Place> places_;
};

} // namespace zip

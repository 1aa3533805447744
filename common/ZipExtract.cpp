// Reading members' data, each within the compressed size the archive's directory gives. Extraction:
// members written under temporary names, checked, then renamed; member folders made without following
// links and counted against the limit; leftovers of an interrupted extraction removed.

#include "common/SafeFile.h"
#include "common/ZipInternal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zip {

using detail::ChunkBytes;
using detail::errnoError;

namespace {

// A failure to create or name one member's file or folder. When it comes from the name (too long,
// taken by a folder or a file, refused by the file system) it concerns that member only and is a
// ZipError, as damaged data is; any other (a full disk, no permission) is a std::system_error.
[[noreturn]] void throwNamingError(int err, const std::string& what)
{
    switch (err) {
    case ENAMETOOLONG:
    case EISDIR:
    case ENOTDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EILSEQ:
    case EINVAL:
        throw ZipError(what + ": " + std::strerror(err));
    default:
        throw std::system_error(err, std::generic_category(), what);
    }
}

bool isLink(int dirFd, const std::string& name)
{
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens the folder for the member path `parts` (its last part is the file name) below the folder
// dirFd, creating the missing folders; `made` is called before each folder is created. Never follows a
// link: a link on the way is a std::system_error.
safefile::UniqueFd openMemberFolder(int dirFd, const std::vector<std::string>& parts, const std::string& where,
                                    const std::function<void()>& made)
{
    safefile::UniqueFd current(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!current)
        throw errnoError("cannot open the folder for " + where);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        struct stat st {};
        if (::fstatat(current.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                made();
            if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
                throwNamingError(errno, "cannot create the folder \"" + parts[i] + "\" for " + where);
        }
        safefile::UniqueFd next(
            ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            const int err = errno;
            if (isLink(current.get(), parts[i]))
                throw std::system_error(err, std::generic_category(),
                                        "cannot enter the folder \"" + parts[i] + "\" for " + where + ": a link");
            throwNamingError(err, "cannot enter the folder \"" + parts[i] + "\" for " + where);
        }
        current = std::move(next);
    }
    return current;
}

constexpr std::string_view TempSuffix = ".part";
constexpr std::size_t TempRandomChars = 8;

bool isExtractionTempName(const std::string& name)
{
    if (name.size() != TempRandomChars + TempSuffix.size() || name.compare(TempRandomChars, TempSuffix.size(), TempSuffix) != 0)
        return false;
    return std::all_of(name.begin(), name.begin() + TempRandomChars, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// The room a folder takes at least: one block of the file system that holds dirFd.
std::uint64_t folderBytes(int dirFd)
{
    struct statvfs vfs {};
    if (::fstatvfs(dirFd, &vfs) == 0 && vfs.f_frsize > 0)
        return vfs.f_frsize;
    struct stat st {};
    if (::fstat(dirFd, &st) == 0 && st.st_blksize > 0)
        return static_cast<std::uint64_t>(st.st_blksize);
    return 4096;
}

// Opening a folder failed for want of descriptors or memory: the removal of leftovers cannot be done.
bool outOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

struct Entry {
    std::string name;
    unsigned char type; // DT_REG, DT_DIR, ... as the folder's listing gives it
};

// The entries of the folder fd but "." and "..". The listing uses a descriptor of its own for its length.
std::vector<Entry> listFolder(int fd, const std::string& path, const std::function<void()>& step)
{
    safefile::UniqueFd listed(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* d = listed ? ::fdopendir(listed.get()) : nullptr;
    if (!d)
        throw errnoError("cannot read the folder \"" + path + "\"");
    listed.release();
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{d};
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            entries.push_back({e->d_name, e->d_type});
        if (step)
            step();
        errno = 0;
    }
    if (errno != 0)
        throw errnoError("cannot read the folder \"" + path + "\"");
    return entries;
}

// Removes the temporary files in the folder fd (named path), then looks `levels` more folders down and
// removes the sub-folders left empty. Each sub-folder is opened from fd and closed before the next.
void sweepFolder(int fd, const std::string& path, std::size_t levels, const std::function<void()>& step,
                 std::vector<std::string>& removed)
{
    for (const Entry& e : listFolder(fd, path, step)) {
        unsigned char type = e.type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        const std::string entryPath = safefile::joinPath(path, e.name);
        if (type == DT_REG && isExtractionTempName(e.name)) {
            if (::unlinkat(fd, e.name.c_str(), 0) == 0)
                removed.push_back(entryPath);
        } else if (type == DT_DIR && levels > 0) {
            {
                safefile::UniqueFd sub(::openat(fd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!sub) {
                    if (outOfResources(errno))
                        throw errnoError("cannot open the folder \"" + entryPath + "\"");
                    continue; // a link put there since the listing, no permission: left as it is
                }
                sweepFolder(sub.get(), entryPath, levels - 1, step, removed);
            }
            if (::unlinkat(fd, e.name.c_str(), AT_REMOVEDIR) == 0)
                removed.push_back(entryPath);
        }
        if (step)
            step();
    }
}

} // namespace

std::string ZipReader::extract(const std::string& memberName, const std::string& dir, const ExtractOptions& options)
{
    if (!isSafeMemberName(memberName))
        throw ZipError("refused member name \"" + memberName + "\"");
    for (std::size_t index = 0; index < members_.size(); ++index) {
        if (members_[index].name != memberName)
            continue;
        if (places_[index].link)
            throw ZipError("refused member \"" + memberName + "\": a link");
        safefile::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dirFd)
            throw errnoError("cannot open the folder \"" + dir + "\"");
        std::uint64_t written = 0;
        return extractMember(index, dirFd.get(), dir, memberName, options, UINT64_MAX, written);
    }
    throw ZipError("\"" + path_ + "\" has no member \"" + memberName + "\"");
}

std::vector<std::string> removeExtractionLeftovers(const std::string& dir, const std::function<void()>& step)
{
    safefile::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        throw errnoError("cannot open the folder \"" + dir + "\"");
    std::vector<std::string> removed;
    // A member's temporary file lies in its folder, at most MaxMemberDepth - 1 folders down.
    sweepFolder(dirFd.get(), dir, MaxMemberDepth - 1, step, removed);
    return removed;
}

ExtractResult ZipReader::extractAll(const std::string& dir, const ExtractOptions& options)
{
    ExtractResult result;
    if (members_.empty())
        return result;
    safefile::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        throw errnoError("cannot open the folder \"" + dir + "\"");
    const std::uint64_t perFolder = folderBytes(dirFd.get());

    // Which members are written, and under which folder parts; the rest is refused.
    std::vector<std::optional<std::vector<std::string>>> targets;
    std::set<std::string> folders; // each folder the names make, as its path below dir
    std::uint64_t total = 0;
    bool beyond = false; // the sizes add up to more than 64 bits hold
    const auto add = [&](std::uint64_t bytes) {
        beyond = beyond || bytes > UINT64_MAX - total;
        total += beyond ? 0 : bytes;
    };
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::string& name = members_[i].name;
        std::optional<std::vector<std::string>> parts;
        if (places_[i].link) {
            // never extracted
        } else if (options.subFolders) {
            parts = memberPathParts(name);
        } else if (isSafeMemberName(name)) {
            parts = std::vector<std::string>{name};
        }
        if (parts && !parts->back().empty())
            add(members_[i].size);
        if (parts) {
            std::string folder;
            for (std::size_t k = 0; k + 1 < parts->size(); ++k) {
                folder += "/" + (*parts)[k];
                if (folders.insert(folder).second)
                    add(perFolder);
            }
        }
        targets.push_back(std::move(parts));
    }
    if (beyond || total > options.maxTotalBytes)
        throw ZipLimitError("\"" + path_ + "\" would extract " +
                            (beyond ? "more than " + std::to_string(UINT64_MAX) : std::to_string(total)) +
                            " bytes" +
                            (folders.empty() ? std::string()
                                             : " (" + std::to_string(folders.size()) + " folders counted as " +
                                                   std::to_string(perFolder) + " bytes each)") +
                            ", more than the limit of " + std::to_string(options.maxTotalBytes) + " bytes");

    std::uint64_t written = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::string& name = members_[i].name;
        const auto& parts = targets[i];
        if (!parts) {
            result.refused.push_back(name);
            continue;
        }
        std::string folder = dir;
        for (std::size_t k = 0; k + 1 < parts->size(); ++k)
            folder = safefile::joinPath(folder, (*parts)[k]);
        // A folder made counts against the limit as the bytes written do.
        const auto folderMade = [&] {
            if (perFolder > options.maxTotalBytes - written)
                throw ZipLimitError("\"" + path_ + "\" would extract more than the limit of " +
                                    std::to_string(options.maxTotalBytes) + " bytes (its folders counted as " +
                                    std::to_string(perFolder) + " bytes each)");
            written += perFolder;
        };
        try {
            safefile::UniqueFd target = openMemberFolder(dirFd.get(), *parts, "\"" + name + "\"", folderMade);
            if (!parts->back().empty())
                result.extracted.push_back(
                    extractMember(i, target.get(), folder, parts->back(), options, options.maxTotalBytes, written));
        } catch (const ZipLimitError&) {
            throw;
        } catch (const ZipError& e) {
            if (!options.skipDamaged)
                throw;
            result.damaged.push_back({name, e.what()});
        } catch (const std::system_error& e) {
            throw ZipWriteError(e, path_, name);
        }
    }
    return result;
}

void ZipReader::readData(std::size_t index,
                         const std::function<void(const unsigned char* data, std::size_t size)>& chunk)
{
    const MemberInfo& m = members_[index];
    const Place& place = places_[index];
    const std::string where = "\"" + m.name + "\" of \"" + path_ + "\"";
    if (m.method != 0 && m.method != Z_DEFLATED)
        throw ZipError(where + " uses an unsupported compression method");
    if (place.encrypted)
        throw ZipError(where + " is encrypted");

    // The compressed data, piece by piece, never past its end.
    std::vector<unsigned char> in(ChunkBytes);
    std::uint64_t at = place.dataAt;
    std::uint64_t left = m.compressedSize;
    const auto readIn = [&]() -> std::size_t {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
        std::error_code ec;
        if (safefile::readFullyAt(fd_.get(), in.data(), n, at, ec) != n)
            throw ZipError(where + " cannot be read");
        at += n;
        left -= n;
        return n;
    };
    std::uint64_t total = 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto hand = [&](const unsigned char* data, std::size_t n) {
        if (n == 0)
            return;
        total += n;
        crc = ::crc32(crc, data, static_cast<uInt>(n));
        chunk(data, n);
    };

    if (m.method == 0) {
        while (left > 0)
            hand(in.data(), readIn());
    } else {
        z_stream z{};
        if (::inflateInit2(&z, -MAX_WBITS) != Z_OK)
            throw ZipError(where + " cannot be read");
        struct End {
            z_stream& z;
            ~End() { ::inflateEnd(&z); }
        } end{z};
        std::vector<unsigned char> out(ChunkBytes);
        for (int rc = Z_OK; rc != Z_STREAM_END;) {
            if (z.avail_in == 0 && left > 0) {
                z.avail_in = static_cast<uInt>(readIn());
                z.next_in = in.data();
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = ::inflate(&z, Z_NO_FLUSH);
            const std::size_t produced = out.size() - z.avail_out;
            // Bad data, or the compressed size ends before the Deflate stream does.
            if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) ||
                (rc != Z_STREAM_END && produced == 0 && z.avail_in == 0 && left == 0))
                throw ZipError(where + " is damaged");
            hand(out.data(), produced);
        }
    }
    if (total != m.size || crc != m.crc32)
        throw ZipError(where + " is damaged (check sum or size)");
}

void ZipReader::readMember(std::size_t index,
                           const std::function<void(const unsigned char* data, std::size_t size)>& chunk)
{
    if (index >= members_.size())
        throw ZipError("\"" + path_ + "\" has no member " + std::to_string(index));
    const MemberInfo& m = members_[index];
    std::uint64_t total = 0;
    readData(index, [&](const unsigned char* data, std::size_t size) {
        total += size;
        if (total > m.size)
            throw ZipError("\"" + m.name + "\" of \"" + path_ + "\" holds more data than its directory says");
        chunk(data, size);
    });
}

std::string ZipReader::extractMember(std::size_t index, int dirFd, const std::string& dir, const std::string& fileName,
                                     const ExtractOptions& options, std::uint64_t maxTotalBytes, std::uint64_t& written)
{
    const MemberInfo& m = members_[index];
    const std::string target = safefile::joinPath(dir, fileName);
    const std::string where = "\"" + m.name + "\" of \"" + path_ + "\"";
    if (m.size > options.maxMemberBytes)
        throw ZipError(where + " is larger than allowed");
    struct stat existing {};
    if (!options.replaceExisting && ::fstatat(dirFd, fileName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        throw ZipError("\"" + target + "\" already exists");

    // The data goes to a name that no log pattern matches, and takes its own name once checked.
    std::string tmpName;
    safefile::UniqueFd tmpFd;
    for (int attempt = 0; !tmpFd; ++attempt) {
        tmpName = safefile::randomName(TempRandomChars) + std::string(TempSuffix);
        tmpFd.reset(::openat(dirFd, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!tmpFd && (errno != EEXIST || attempt >= 100))
            throw errnoError("cannot create a temporary file in \"" + dir + "\"");
    }
    const std::string tmpPath = safefile::joinPath(dir, tmpName);
    struct Cleanup {
        int dirFd;
        const std::string& name;
        safefile::UniqueFd& fd;
        bool keep = false;
        ~Cleanup()
        {
            if (!keep) {
                fd.reset();
                ::unlinkat(dirFd, name.c_str(), 0);
            }
        }
    } cleanup{dirFd, tmpName, tmpFd};

    std::uint64_t total = 0;
    readData(index, [&](const unsigned char* data, std::size_t size) {
        // What is written counts against the limit whatever the directory declares.
        if (size > maxTotalBytes - written)
            throw ZipLimitError("\"" + path_ + "\" would extract more than the limit of " +
                                std::to_string(maxTotalBytes) + " bytes (\"" + m.name +
                                "\" holds more data than its directory says)");
        total += size;
        if (total > options.maxMemberBytes || total > m.size)
            throw ZipError(where + " holds more data than its directory says");
        if (const std::error_code ec = safefile::writeAll(tmpFd.get(), data, size))
            throw std::system_error(ec, "cannot write \"" + tmpPath + "\"");
        written += size;
    });

    safefile::fsyncFd(tmpFd.get(), tmpPath);
    if (const std::error_code ec = tmpFd.close())
        throw std::system_error(ec, "cannot write \"" + tmpPath + "\"");
    // renameat replaces a link of the target name itself, never what it points to.
    const unsigned flags = options.replaceExisting ? 0U : RENAME_NOREPLACE;
    if (::renameat2(dirFd, tmpName.c_str(), dirFd, fileName.c_str(), flags) != 0)
        throwNamingError(errno, where + " cannot be written under its name");
    cleanup.keep = true;
    return target;
}

} // namespace zip

// Reading members' data, each within the compressed size the archive's directory gives. Extraction:
// members written under temporary names, checked, then renamed; member folders made without following
// links; leftovers of an interrupted extraction removed.

#include "common/SafeFile.h"
#include "common/ZipInternal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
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
// dirFd, creating the missing folders. Never follows a link: a link on the way is a
// std::system_error.
safefile::UniqueFd openMemberFolder(int dirFd, const std::vector<std::string>& parts, const std::string& where)
{
    safefile::UniqueFd current(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!current)
        throw errnoError("cannot open the folder for " + where);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
            throwNamingError(errno, "cannot create the folder \"" + parts[i] + "\" for " + where);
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

std::vector<std::string> removeExtractionLeftovers(const std::string& dir)
{
    std::vector<std::string> removed;
    std::error_code ec;
    namespace fs = std::filesystem;
    // Links are neither followed nor removed.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statEc;
        if (isExtractionTempName(name) && it->is_regular_file(statEc) && !it->is_symlink(statEc) &&
            fs::remove(it->path(), statEc))
            removed.push_back(it->path().string());
    }
    return removed;
}

ExtractResult ZipReader::extractAll(const std::string& dir, const ExtractOptions& options)
{
    ExtractResult result;
    if (members_.empty())
        return result;
    // Which members are written, and under which folder parts; the rest is refused.
    std::vector<std::optional<std::vector<std::string>>> targets;
    std::uint64_t total = 0;
    bool beyond = false; // the sizes add up to more than 64 bits hold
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
        if (parts && !parts->back().empty()) {
            beyond = beyond || members_[i].size > UINT64_MAX - total;
            total += beyond ? 0 : members_[i].size;
        }
        targets.push_back(std::move(parts));
    }
    if (beyond || total > options.maxTotalBytes)
        throw ZipLimitError("\"" + path_ + "\" would extract " +
                            (beyond ? "more than " + std::to_string(UINT64_MAX) : std::to_string(total)) +
                            " bytes, more than the limit of " + std::to_string(options.maxTotalBytes) + " bytes");

    safefile::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        throw errnoError("cannot open the folder \"" + dir + "\"");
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
        try {
            safefile::UniqueFd target = openMemberFolder(dirFd.get(), *parts, "\"" + name + "\"");
            if (!parts->back().empty())
                result.extracted.push_back(
                    extractMember(i, target.get(), folder, parts->back(), options, options.maxTotalBytes, written));
        } catch (const ZipLimitError&) {
            throw;
        } catch (const ZipError& e) {
            if (!options.skipDamaged)
                throw;
            result.damaged.push_back({name, e.what()});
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

#include "common/Zip.h"

#include "common/SafeFile.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip {

namespace {

constexpr std::size_t ChunkBytes = 64 * 1024;

std::system_error errnoError(const std::string& what) { return {errno, std::generic_category(), what}; }

} // namespace

bool isSafeMemberName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

std::optional<std::vector<std::string>> memberPathParts(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&]() -> bool {
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == ':')
            return std::nullopt;
        if (c == '/' || c == '\\') {
            if (!endPart())
                return std::nullopt;
        } else {
            part += ch;
        }
    }
    const bool folder = part.empty() || name.back() == '/' || name.back() == '\\';
    if (!endPart())
        return std::nullopt;
    if (folder) {
        parts.emplace_back(); // a folder: nothing to write but the folders
    } else if (parts.empty()) {
        return std::nullopt; // "a/.." and the like name the folder itself
    }
    return parts;
}

// ---- Writer ---------------------------------------------------------------------------------

namespace {

std::uint32_t getLe(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void putLe(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i, v >>= 8)
        out += static_cast<char>(v & 0xff);
}

// Cuts a broken archive back to its complete members: everything from `end` on (the member that failed,
// and the directory written after it) goes, and a directory of the members whose local headers begin at
// `offsets` takes its place. Each entry repeats its local header, which holds the final sizes and check
// sum once the member is complete. When that cannot be done, the archive is left cut without a directory,
// so that no reader takes the failed member for a whole one. Throws ZipError.
void keepCompleteMembers(int fd, const std::vector<std::uint64_t>& offsets, std::uint64_t end,
                         const std::string& path)
{
    const auto fail = [&](const std::string& why) {
        return ZipError("cannot complete the archive \"" + path + "\": " + why);
    };
    constexpr std::uint32_t Big = 0xffffffffU; // sizes and offsets beyond this need ZIP64 records
    std::string directory;
    bool fits = end < Big;
    for (const std::uint64_t at : offsets) {
        unsigned char h[30];
        std::error_code ec;
        if (safefile::readFullyAt(fd, h, sizeof h, at, ec) != sizeof h || getLe(h, 4) != 0x04034b50U)
            throw fail("a member's header cannot be read back");
        std::string name(getLe(h + 26, 2), '\0');
        if (safefile::readFullyAt(fd, name.data(), name.size(), at + sizeof h, ec) != name.size())
            throw fail("a member's header cannot be read back");
        fits = fits && getLe(h + 18, 4) != Big && getLe(h + 22, 4) != Big;
        putLe(directory, 0x02014b50U, 4);
        putLe(directory, 0, 2);                                   // made by
        directory.append(reinterpret_cast<const char*>(h + 4), 24); // version needed .. name length
        putLe(directory, 0, 2);                                   // extra field length
        putLe(directory, 0, 2);                                   // comment length
        putLe(directory, 0, 2);                                   // disk number
        putLe(directory, 0, 2);                                   // internal attributes
        putLe(directory, 0, 4);                                   // external attributes
        putLe(directory, static_cast<std::uint32_t>(at), 4);
        directory += name;
    }
    const auto entries = static_cast<std::uint32_t>(offsets.size());
    const auto directorySize = static_cast<std::uint32_t>(directory.size());
    putLe(directory, 0x06054b50U, 4);
    putLe(directory, 0, 2);
    putLe(directory, 0, 2);
    putLe(directory, entries, 2);
    putLe(directory, entries, 2);
    putLe(directory, directorySize, 4);
    putLe(directory, static_cast<std::uint32_t>(end), 4);
    putLe(directory, 0, 2); // comment length
    fits = fits && entries < 0xffffU;

    if (::ftruncate(fd, static_cast<off_t>(end)) != 0)
        throw fail(std::strerror(errno));
    if (!fits) {
        ::fsync(fd);
        throw fail("too large to be completed");
    }
    if (const std::error_code ec = safefile::writeAllAt(fd, directory.data(), directory.size(), end))
        throw fail(ec.message());
    if (::fsync(fd) != 0)
        throw fail(std::strerror(errno));
}

} // namespace

// The archive's stream is a FILE opened by the writer itself on an exclusively created file;
// minizip reaches it through these callbacks, so that the writer can flush it after each member.
struct ZipWriter::Impl {
    std::FILE* fp = nullptr;
    zipFile zf = nullptr;
    int closeErrno = 0; // set by the close callback
    safefile::UniqueFd fd; // the archive, still open after fp is closed
    std::vector<std::uint64_t> completeOffsets; // local headers of the complete members
    std::uint64_t memberStart = 0;               // where the member being added begins

    static voidpf open(voidpf opaque, const void*, int) { return static_cast<Impl*>(opaque)->fp; }
    static uLong read(voidpf, voidpf stream, void* buf, uLong size)
    {
        return static_cast<uLong>(std::fread(buf, 1, size, static_cast<std::FILE*>(stream)));
    }
    static uLong write(voidpf, voidpf stream, const void* buf, uLong size)
    {
        return static_cast<uLong>(std::fwrite(buf, 1, size, static_cast<std::FILE*>(stream)));
    }
    static ZPOS64_T tell(voidpf, voidpf stream)
    {
        const off_t pos = ::ftello(static_cast<std::FILE*>(stream));
        return pos < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(pos);
    }
    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        int whence = SEEK_SET;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR)
            whence = SEEK_CUR;
        else if (origin == ZLIB_FILEFUNC_SEEK_END)
            whence = SEEK_END;
        return ::fseeko(static_cast<std::FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
    }
    // Flushes to disk before closing, so that a closed archive is durable.
    static int close(voidpf opaque, voidpf stream)
    {
        auto* self = static_cast<Impl*>(opaque);
        auto* fp = static_cast<std::FILE*>(stream);
        int err = 0;
        if (std::fflush(fp) != 0 || ::fsync(::fileno(fp)) != 0)
            err = errno;
        if (std::fclose(fp) != 0 && err == 0)
            err = errno;
        self->fp = nullptr;
        self->closeErrno = err;
        return err == 0 ? 0 : -1;
    }
    static int error(voidpf, voidpf stream) { return std::ferror(static_cast<std::FILE*>(stream)); }

    zlib_filefunc64_def functions()
    {
        zlib_filefunc64_def f{};
        f.zopen64_file = &Impl::open;
        f.zread_file = &Impl::read;
        f.zwrite_file = &Impl::write;
        f.ztell64_file = &Impl::tell;
        f.zseek64_file = &Impl::seek;
        f.zclose_file = &Impl::close;
        f.zerror_file = &Impl::error;
        f.opaque = this;
        return f;
    }
};

ZipWriter::ZipWriter(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path)
{
    safefile::UniqueFd fd = safefile::createExclusive(path, true); // read back by close() when broken
    impl_->fd.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!impl_->fd) {
        const auto err = errnoError("cannot open \"" + path + "\"");
        fd.reset();
        safefile::removeFile(path);
        throw err;
    }
    impl_->fp = ::fdopen(fd.get(), "wb");
    if (!impl_->fp) {
        const auto err = errnoError("cannot open \"" + path + "\"");
        fd.reset();
        safefile::removeFile(path);
        throw err;
    }
    fd.release();
    zlib_filefunc64_def f = impl_->functions();
    impl_->zf = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &f);
    if (!impl_->zf) {
        if (impl_->fp) // minizip may already have closed it through the close callback
            std::fclose(impl_->fp);
        impl_->fp = nullptr;
        safefile::removeFile(path);
        throw ZipError("cannot start the archive \"" + path + "\"");
    }
    // The new name must survive a crash as well as the members written under it.
    try {
        safefile::fsyncDirectory(safefile::parentDirectory(path));
    } catch (...) {
        zipClose(impl_->zf, nullptr);
        impl_->zf = nullptr;
        safefile::removeFile(path);
        throw;
    }
}

ZipWriter::~ZipWriter()
{
    if (impl_->zf) {
        try {
            close();
        } catch (...) {
        }
    }
    if (impl_->fp)
        std::fclose(impl_->fp);
}

void ZipWriter::addFile(const std::string& sourcePath, const std::string& memberName)
{
    if (!isSafeMemberName(memberName))
        throw std::invalid_argument("refused member name \"" + memberName + "\"");
    if (broken_ || !impl_->zf)
        throw ZipError("the archive \"" + path_ + "\" takes no further member");

    safefile::UniqueFd src(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!src)
        throw errnoError("cannot open \"" + sourcePath + "\"");
    struct stat st;
    if (::fstat(src.get(), &st) != 0)
        throw errnoError("cannot read \"" + sourcePath + "\"");

    zip_fileinfo info{};
    std::tm tm{};
    const std::time_t mtime = st.st_mtime;
    ::localtime_r(&mtime, &tm);
    if (tm.tm_year < 80) // DOS times begin in 1980
        tm = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);

    const int zip64 = static_cast<std::uint64_t>(st.st_size) >= 0xffffffffULL ? 1 : 0;
    const off_t start = ::ftello(impl_->fp);
    if (start < 0)
        throw errnoError("cannot write \"" + path_ + "\"");
    impl_->memberStart = static_cast<std::uint64_t>(start);
    broken_ = true; // until the member is complete and on disk
    if (zipOpenNewFileInZip64(impl_->zf, memberName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK)
        throw ZipError("cannot add \"" + memberName + "\" to \"" + path_ + "\"");

    std::vector<unsigned char> buf(ChunkBytes);
    for (;;) {
        std::error_code ec;
        const std::size_t n = safefile::readFully(src.get(), buf.data(), buf.size(), ec);
        if (ec)
            throw ZipError("cannot read \"" + sourcePath + "\": " + ec.message());
        if (n == 0)
            break;
        if (zipWriteInFileInZip(impl_->zf, buf.data(), static_cast<unsigned>(n)) != ZIP_OK)
            throw ZipError("cannot write \"" + path_ + "\": " + std::strerror(errno));
    }
    if (zipCloseFileInZip(impl_->zf) != ZIP_OK)
        throw ZipError("cannot write \"" + path_ + "\": " + std::strerror(errno));
    if (std::fflush(impl_->fp) != 0 || ::fsync(::fileno(impl_->fp)) != 0)
        throw ZipError("cannot write \"" + path_ + "\": " + std::strerror(errno));
    impl_->completeOffsets.push_back(impl_->memberStart);
    broken_ = false;
    ++members_;
}

void ZipWriter::close()
{
    if (!impl_->zf)
        throw ZipError("the archive \"" + path_ + "\" is already closed");
    const int rc = zipClose(impl_->zf, nullptr);
    impl_->zf = nullptr;
    if (impl_->fp) { // the close callback did not run
        std::fclose(impl_->fp);
        impl_->fp = nullptr;
    }
    if (broken_) {
        keepCompleteMembers(impl_->fd.get(), impl_->completeOffsets, impl_->memberStart, path_);
        impl_->fd.reset();
        throw ZipError("the archive \"" + path_ + "\" is incomplete");
    }
    impl_->fd.reset();
    if (rc != ZIP_OK || impl_->closeErrno != 0) {
        broken_ = true;
        const int err = impl_->closeErrno ? impl_->closeErrno : errno;
        throw ZipError("cannot complete the archive \"" + path_ + "\": " + std::strerror(err));
    }
    try {
        safefile::fsyncDirectory(safefile::parentDirectory(path_));
    } catch (const std::exception& e) {
        throw ZipError(e.what());
    }
}

// ---- Reader ---------------------------------------------------------------------------------

namespace {

// Exactly `size` bytes from `at`, or false.
bool preadAll(int fd, void* buf, std::size_t size, std::uint64_t at)
{
    std::error_code ec;
    return safefile::readFullyAt(fd, buf, size, at, ec) == size && !ec;
}

struct CurrentMember {
    MemberInfo info;
    bool link = false;
};

bool readCurrent(unzFile uf, CurrentMember& out)
{
    unz_file_info64 fi{};
    char name[65536];
    if (unzGetCurrentFileInfo64(uf, &fi, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    out.info.name.assign(name, std::min<std::size_t>(fi.size_filename, sizeof name - 1));
    out.info.size = fi.uncompressed_size;
    out.info.compressedSize = fi.compressed_size;
    out.info.method = static_cast<int>(fi.compression_method);
    out.info.crc32 = static_cast<std::uint32_t>(fi.crc);
    out.info.modified = DateTime{static_cast<int>(fi.tmu_date.tm_year), static_cast<int>(fi.tmu_date.tm_mon) + 1,
                                 static_cast<int>(fi.tmu_date.tm_mday), static_cast<int>(fi.tmu_date.tm_hour),
                                 static_cast<int>(fi.tmu_date.tm_min), static_cast<int>(fi.tmu_date.tm_sec), 0};
    constexpr unsigned long UnixHost = 3;
    out.link = (fi.version >> 8) == UnixHost && ((fi.external_fa >> 16) & S_IFMT) == S_IFLNK;
    return true;
}

// True for an archive without members: nothing but the end-of-central-directory record (and its
// comment). minizip's reader does not find that record at the very start of a file.
bool isEmptyArchive(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char eocd[22];
    const bool whole = std::fread(eocd, 1, sizeof eocd, f) == sizeof eocd;
    const bool seekable = std::fseek(f, 0, SEEK_END) == 0;
    const long size = seekable ? std::ftell(f) : -1;
    std::fclose(f);
    if (!whole)
        return false;
    auto u16 = [&](int at) { return eocd[at] | (eocd[at + 1] << 8); };
    const bool signature = eocd[0] == 'P' && eocd[1] == 'K' && eocd[2] == 5 && eocd[3] == 6;
    const bool noEntries = u16(4) == 0 && u16(6) == 0 && u16(8) == 0 && u16(10) == 0;
    return signature && noEntries && size == 22L + u16(20);
}

std::uint64_t getLe64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(getLe(p, 4)) | (static_cast<std::uint64_t>(getLe(p + 4, 4)) << 32);
}

struct DirectorySizes {
    std::uint64_t compressed, uncompressed;
};

// Reads the sizes of the members from the archive's directory, in directory order, the 64-bit
// values of ZIP64 extra fields included. Refuses an archive whose directory makes a member reach
// outside the data area in front of the directory, or overlap another member: such an archive could
// make an extraction write far more than the archive holds. Each member spans its local header,
// name, extra field and compressed data.
std::vector<DirectorySizes> readMemberLayout(const std::string& path)
{
    const auto refused = [&](const std::string& why) {
        return ZipError("the directory of \"" + path + "\" is refused: " + why);
    };
    safefile::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        throw ZipError("\"" + path + "\" cannot be read");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    // End of central directory record: the last one in the final 64 KiB + 22 bytes.
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, 0xffffU + 22U);
    std::vector<unsigned char> tail(tailSize);
    if (!preadAll(fd.get(), tail.data(), tail.size(), size - tailSize))
        throw ZipError("\"" + path + "\" cannot be read");
    std::uint64_t eocd = UINT64_MAX;
    for (std::uint64_t i = tailSize >= 22 ? tailSize - 22 + 1 : 0; i-- > 0;) {
        if (getLe(&tail[i], 4) == 0x06054b50U) {
            eocd = i;
            break;
        }
    }
    if (eocd == UINT64_MAX)
        throw refused("no end record");
    const unsigned char* e = &tail[eocd];
    const std::uint64_t eocdAt = size - tailSize + eocd;
    std::uint64_t entries = getLe(e + 10, 2);
    std::uint64_t dirSize = getLe(e + 12, 4);
    std::uint64_t dirAt = getLe(e + 16, 4);
    std::uint64_t dirEnd = eocdAt;
    if (entries == 0xffffU || dirSize == 0xffffffffU || dirAt == 0xffffffffU) {
        unsigned char loc[20];
        unsigned char z[56];
        if (eocdAt < 20 || !preadAll(fd.get(), loc, sizeof loc, eocdAt - 20) || getLe(loc, 4) != 0x07064b50U)
            throw refused("no ZIP64 end record");
        const std::uint64_t zAt = getLe64(loc + 8);
        if (zAt > eocdAt || eocdAt - zAt < sizeof z || !preadAll(fd.get(), z, sizeof z, zAt) ||
            getLe(z, 4) != 0x06064b50U)
            throw refused("no ZIP64 end record");
        entries = getLe64(z + 32);
        dirSize = getLe64(z + 40);
        dirAt = getLe64(z + 48);
        dirEnd = zAt;
    }
    if (dirSize > dirEnd || dirAt > dirEnd - dirSize)
        throw refused("the directory lies outside the archive");
    // Bytes in front of the archive (a prefixed archive) shift every offset, as readers allow.
    const std::uint64_t shift = dirEnd - dirSize - dirAt;
    const std::uint64_t dataEnd = shift + dirAt;

    std::vector<unsigned char> dir(static_cast<std::size_t>(dirSize));
    if (!preadAll(fd.get(), dir.data(), dir.size(), dataEnd))
        throw ZipError("\"" + path + "\" cannot be read");
    struct Span {
        std::uint64_t begin, end;
    };
    std::vector<Span> spans;
    std::vector<DirectorySizes> sizes;
    std::size_t at = 0;
    for (std::uint64_t n = 0; n < entries; ++n) {
        if (dir.size() - at < 46 || getLe(&dir[at], 4) != 0x02014b50U)
            throw refused("a directory entry is damaged");
        const unsigned char* c = &dir[at];
        std::uint64_t compressed = getLe(c + 20, 4);
        std::uint64_t uncompressed = getLe(c + 24, 4);
        std::uint64_t local = getLe(c + 42, 4);
        const std::size_t nameLen = getLe(c + 28, 2), extraLen = getLe(c + 30, 2), commentLen = getLe(c + 32, 2);
        if (dir.size() - at - 46 < nameLen + extraLen + commentLen)
            throw refused("a directory entry is damaged");
        // ZIP64 extra field: the 64-bit values of the fields that hold all ones, in this order.
        for (std::size_t x = at + 46 + nameLen, xEnd = x + extraLen; xEnd - x >= 4;) {
            const std::uint32_t id = getLe(&dir[x], 2);
            const std::size_t len = getLe(&dir[x + 2], 2);
            if (xEnd - x - 4 < len)
                break;
            if (id == 1) {
                std::size_t p = x + 4;
                const std::size_t pEnd = p + len;
                for (std::uint64_t* v : {&uncompressed, &compressed, &local}) {
                    if (*v != 0xffffffffU)
                        continue;
                    if (pEnd - p < 8)
                        throw refused("a directory entry is damaged");
                    *v = getLe64(&dir[p]);
                    p += 8;
                }
            }
            x += 4 + len;
        }
        at += 46 + nameLen + extraLen + commentLen;

        unsigned char h[30];
        const std::uint64_t begin = shift + local;
        if (local > dirAt || dirAt - local < sizeof h || !preadAll(fd.get(), h, sizeof h, begin) ||
            getLe(h, 4) != 0x04034b50U)
            throw refused("a member lies outside the archive");
        const std::uint64_t data = begin + sizeof h + getLe(h + 26, 2) + getLe(h + 28, 2);
        if (data > dataEnd || dataEnd - data < compressed)
            throw refused("a member lies outside the archive");
        spans.push_back({begin, data + compressed});
        sizes.push_back({compressed, uncompressed});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].begin < spans[i - 1].end)
            throw refused("members overlap");
    }
    return sizes;
}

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

ZipReader::ZipReader(const std::string& path) : path_(path)
{
    uf_ = unzOpen64(path.c_str());
    if (!uf_) {
        if (isEmptyArchive(path))
            return;
        throw ZipError("\"" + path + "\" is not a readable ZIP archive");
    }
    int rc = unzGoToFirstFile(uf_);
    while (rc == UNZ_OK) {
        CurrentMember m;
        if (!readCurrent(uf_, m)) {
            unzClose(uf_);
            throw ZipError("the directory of \"" + path + "\" is damaged");
        }
        members_.push_back(m.info);
        links_.push_back(m.link);
        rc = unzGoToNextFile(uf_);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        unzClose(uf_);
        throw ZipError("the directory of \"" + path + "\" is damaged");
    }
    try {
        // The sizes of ZIP64 members come from the directory as read here: minizip's may be the
        // placeholders of the 32-bit fields.
        const std::vector<DirectorySizes> sizes = readMemberLayout(path);
        if (sizes.size() != members_.size())
            throw ZipError("the directory of \"" + path + "\" is damaged");
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            members_[i].size = sizes[i].uncompressed;
            members_[i].compressedSize = sizes[i].compressed;
        }
    } catch (...) {
        unzClose(uf_);
        uf_ = nullptr;
        throw;
    }
}

ZipReader::~ZipReader()
{
    if (uf_)
        unzClose(uf_);
}

std::string ZipReader::extract(const std::string& memberName, const std::string& dir, const ExtractOptions& options)
{
    if (!isSafeMemberName(memberName))
        throw ZipError("refused member name \"" + memberName + "\"");
    int rc = uf_ ? unzGoToFirstFile(uf_) : UNZ_END_OF_LIST_OF_FILE;
    for (std::size_t index = 0; rc == UNZ_OK && index < members_.size(); ++index) {
        CurrentMember m;
        if (!readCurrent(uf_, m))
            break;
        if (m.info.name == memberName) {
            if (m.link)
                throw ZipError("refused member \"" + memberName + "\": a link");
            safefile::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!dirFd)
                throw errnoError("cannot open the folder \"" + dir + "\"");
            return extractCurrent(members_[index], dirFd.get(), dir, memberName, options);
        }
        rc = unzGoToNextFile(uf_);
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
    if (!uf_)
        return result;
    // Which members are written, and under which folder parts; the rest is refused.
    std::vector<std::optional<std::vector<std::string>>> targets;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::string& name = members_[i].name;
        std::optional<std::vector<std::string>> parts;
        if (links_[i]) {
            // never extracted
        } else if (options.subFolders) {
            parts = memberPathParts(name);
        } else if (isSafeMemberName(name)) {
            parts = std::vector<std::string>{name};
        }
        if (parts && !parts->back().empty())
            total += members_[i].size;
        targets.push_back(std::move(parts));
    }
    if (total > options.maxTotalBytes)
        throw ZipLimitError("\"" + path_ + "\" would extract " + std::to_string(total) +
                            " bytes, more than the limit of " + std::to_string(options.maxTotalBytes) + " bytes");

    safefile::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        throw errnoError("cannot open the folder \"" + dir + "\"");
    int rc = unzGoToFirstFile(uf_);
    for (std::size_t i = 0; rc == UNZ_OK; ++i) {
        CurrentMember m;
        if (i >= targets.size() || !readCurrent(uf_, m))
            throw ZipError("the directory of \"" + path_ + "\" is damaged");
        const auto& parts = targets[i];
        if (!parts) {
            result.refused.push_back(m.info.name);
        } else {
            std::string folder = dir;
            for (std::size_t k = 0; k + 1 < parts->size(); ++k)
                folder = safefile::joinPath(folder, (*parts)[k]);
            try {
                safefile::UniqueFd target = openMemberFolder(dirFd.get(), *parts, "\"" + m.info.name + "\"");
                if (!parts->back().empty())
                    result.extracted.push_back(
                        extractCurrent(members_[i], target.get(), folder, parts->back(), options));
            } catch (const ZipError& e) {
                if (!options.skipDamaged)
                    throw;
                result.damaged.push_back({m.info.name, e.what()});
            }
        }
        rc = unzGoToNextFile(uf_);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        throw ZipError("the directory of \"" + path_ + "\" is damaged");
    return result;
}

void ZipReader::readMember(std::size_t index,
                           const std::function<void(const unsigned char* data, std::size_t size)>& chunk)
{
    if (!uf_ || index >= members_.size())
        throw ZipError("\"" + path_ + "\" has no member " + std::to_string(index));
    const MemberInfo& m = members_[index];
    const std::string where = "\"" + m.name + "\" of \"" + path_ + "\"";
    int rc = unzGoToFirstFile(uf_);
    for (std::size_t i = 0; i < index && rc == UNZ_OK; ++i)
        rc = unzGoToNextFile(uf_);
    if (rc != UNZ_OK)
        throw ZipError("the directory of \"" + path_ + "\" is damaged");
    if (m.method != 0 && m.method != Z_DEFLATED)
        throw ZipError(where + " uses an unsupported compression method");
    if (unzOpenCurrentFile(uf_) != UNZ_OK)
        throw ZipError(where + " cannot be read");
    std::vector<unsigned char> buf(ChunkBytes);
    std::uint64_t total = 0;
    int n = 0;
    try {
        while ((n = unzReadCurrentFile(uf_, buf.data(), static_cast<unsigned>(buf.size()))) > 0) {
            total += static_cast<std::uint64_t>(n);
            if (total > m.size)
                throw ZipError(where + " holds more data than its directory says");
            chunk(buf.data(), static_cast<std::size_t>(n));
        }
    } catch (...) {
        unzCloseCurrentFile(uf_);
        throw;
    }
    if (n < 0) {
        unzCloseCurrentFile(uf_);
        throw ZipError(where + " is damaged");
    }
    if (unzCloseCurrentFile(uf_) != UNZ_OK || total != m.size)
        throw ZipError(where + " is damaged (check sum or size)");
}

std::string ZipReader::extractCurrent(const MemberInfo& m, int dirFd, const std::string& dir,
                                      const std::string& fileName, const ExtractOptions& options)
{
    const std::string target = safefile::joinPath(dir, fileName);
    const std::string where = "\"" + m.name + "\" of \"" + path_ + "\"";
    if (m.method != 0 && m.method != Z_DEFLATED)
        throw ZipError(where + " uses an unsupported compression method");
    unz_file_info64 fi{};
    if (unzGetCurrentFileInfo64(uf_, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK || (fi.flag & 1U) != 0)
        throw ZipError(where + " is encrypted or damaged");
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

    if (unzOpenCurrentFile(uf_) != UNZ_OK)
        throw ZipError(where + " cannot be read");
    std::vector<unsigned char> buf(ChunkBytes);
    std::uint64_t total = 0;
    int n = 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while ((n = unzReadCurrentFile(uf_, buf.data(), static_cast<unsigned>(buf.size()))) > 0) {
        total += static_cast<std::uint64_t>(n);
        crc = ::crc32(crc, buf.data(), static_cast<uInt>(n));
        if (total > options.maxMemberBytes || total > m.size) {
            unzCloseCurrentFile(uf_);
            throw ZipError(where + " holds more data than its directory says");
        }
        if (const std::error_code ec = safefile::writeAll(tmpFd.get(), buf.data(), static_cast<std::size_t>(n))) {
            unzCloseCurrentFile(uf_);
            throw std::system_error(ec, "cannot write \"" + tmpPath + "\"");
        }
    }
    if (n < 0) {
        unzCloseCurrentFile(uf_);
        throw ZipError(where + " is damaged");
    }
    // minizip checks the sum only when it knows the size, which it may not for a ZIP64 member.
    if (unzCloseCurrentFile(uf_) != UNZ_OK || total != m.size || crc != m.crc32)
        throw ZipError(where + " is damaged (check sum or size)");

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

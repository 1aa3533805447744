// Writing: a new archive streamed member by member, each member made durable when added.

#include "common/SafeFile.h"
#include "common/ZipInternal.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip {

using detail::ChunkBytes;
using detail::errnoError;
using detail::getLe;

namespace {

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

// The archive's stream is a FILE on a descriptor of the writer's own; minizip reaches it through these
// callbacks, so that the writer can flush it after each member and knows the system's error of a write.
struct ZipWriter::Impl {
    std::FILE* fp = nullptr;
    zipFile zf = nullptr;
    int writeErrno = 0; // set by the write callback when a write fails
    int closeErrno = 0; // set by the close callback
    safefile::UniqueFd fd; // the archive, still open after fp is closed
    bool ownName = false; // the writer created the file, and makes its folder durable
    std::vector<std::uint64_t> completeOffsets; // local headers of the complete members
    std::uint64_t memberStart = 0;               // where the member being added begins

    static voidpf open(voidpf opaque, const void*, int) { return static_cast<Impl*>(opaque)->fp; }
    static uLong read(voidpf, voidpf stream, void* buf, uLong size)
    {
        return static_cast<uLong>(std::fread(buf, 1, size, static_cast<std::FILE*>(stream)));
    }
    static uLong write(voidpf opaque, voidpf stream, const void* buf, uLong size)
    {
        const std::size_t n = std::fwrite(buf, 1, size, static_cast<std::FILE*>(stream));
        if (n < size)
            static_cast<Impl*>(opaque)->writeErrno = errno ? errno : EIO;
        return static_cast<uLong>(n);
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

    // Starts an archive in the new empty file open as `file`, on two duplicates of it: the stream's and
    // the one kept to read a broken archive back. Throws; nothing stays open then.
    void start(int file, const std::string& path)
    {
        fd.reset(::fcntl(file, F_DUPFD_CLOEXEC, 0));
        safefile::UniqueFd streamFd(::fcntl(file, F_DUPFD_CLOEXEC, 0));
        if (!fd || !streamFd)
            throw errnoError("cannot open \"" + path + "\"");
        fp = ::fdopen(streamFd.get(), "wb");
        if (!fp)
            throw errnoError("cannot open \"" + path + "\"");
        streamFd.release();
        zlib_filefunc64_def f = functions();
        zf = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &f);
        if (!zf) {
            if (fp) // minizip may already have closed it through the close callback
                std::fclose(fp);
            fp = nullptr;
            throw ZipError("cannot start the archive \"" + path + "\"");
        }
    }

    // The error of the write that failed (errno cleared before it): the system's when known.
    ZipError writeFailure(const std::string& path) const
    {
        const int err = writeErrno ? writeErrno : errno;
        if (err == 0)
            return ZipError("cannot write \"" + path + "\"");
        const std::error_code ec(err, std::generic_category());
        return ZipError("cannot write \"" + path + "\": " + ec.message(), ec);
    }
};

ZipWriter::ZipWriter(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path)
{
    {
        safefile::UniqueFd fd = safefile::createExclusive(path, true); // read back by close() when broken
        try {
            impl_->start(fd.get(), path);
        } catch (...) {
            fd.reset();
            safefile::removeFile(path);
            throw;
        }
    }
    // The new name must survive a crash as well as the members written under it.
    impl_->ownName = true;
    try {
        safefile::fsyncDirectory(safefile::parentDirectory(path));
    } catch (...) {
        zipClose(impl_->zf, nullptr);
        impl_->zf = nullptr;
        safefile::removeFile(path);
        throw;
    }
}

ZipWriter::ZipWriter(const std::string& path, int fd) : impl_(std::make_unique<Impl>()), path_(path)
{
    impl_->start(fd, path);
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
    std::tm tm{};
    const std::time_t mtime = st.st_mtime;
    ::localtime_r(&mtime, &tm);

    const bool zip64 = static_cast<std::uint64_t>(st.st_size) >= 0xffffffffULL;
    addMember(memberName, tm, zip64, [&](const Sink& write) {
        std::vector<unsigned char> buf(ChunkBytes);
        for (;;) {
            std::error_code ec;
            const std::size_t n = safefile::readFully(src.get(), buf.data(), buf.size(), ec);
            if (ec)
                throw ZipError("cannot read \"" + sourcePath + "\": " + ec.message());
            if (n == 0)
                break;
            write(buf.data(), n);
        }
    });
}

void ZipWriter::addData(const std::string& memberName, const std::function<void(const Sink& write)>& produce)
{
    for (std::size_t begin = 0;;) {
        const std::size_t slash = memberName.find('/', begin);
        if (!isSafeMemberName(memberName.substr(begin, slash - begin)))
            throw std::invalid_argument("refused member name \"" + memberName + "\"");
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    if (broken_ || !impl_->zf)
        throw ZipError("the archive \"" + path_ + "\" takes no further member");
    std::tm tm{};
    const std::time_t now = std::time(nullptr);
    ::localtime_r(&now, &tm);
    addMember(memberName, tm, false, produce);
}

void ZipWriter::addMember(const std::string& memberName, const std::tm& time, bool zip64,
                          const std::function<void(const Sink& write)>& produce)
{
    zip_fileinfo info{};
    std::tm tm = time;
    if (tm.tm_year < 80) // DOS times begin in 1980
        tm = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);

    const off_t start = ::ftello(impl_->fp);
    if (start < 0)
        throw errnoError("cannot write \"" + path_ + "\"");
    impl_->memberStart = static_cast<std::uint64_t>(start);
    broken_ = true; // until the member is complete and on disk
    errno = 0;
    if (zipOpenNewFileInZip64(impl_->zf, memberName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, zip64 ? 1 : 0) != ZIP_OK)
        throw ZipError("cannot add \"" + memberName + "\" to \"" + path_ + "\"", impl_->writeFailure(path_).code());

    std::uint64_t total = 0;
    produce([&](const void* data, std::size_t size) {
        total += size;
        if (!zip64 && total >= 0xffffffffULL)
            throw ZipError("cannot add \"" + memberName + "\" to \"" + path_ + "\": more than 4 GiB");
        const auto* p = static_cast<const unsigned char*>(data);
        while (size > 0) {
            const std::size_t n = std::min(size, ChunkBytes);
            errno = 0;
            if (zipWriteInFileInZip(impl_->zf, p, static_cast<unsigned>(n)) != ZIP_OK)
                throw impl_->writeFailure(path_);
            p += n;
            size -= n;
        }
    });
    errno = 0;
    if (zipCloseFileInZip(impl_->zf) != ZIP_OK || std::fflush(impl_->fp) != 0 || ::fsync(::fileno(impl_->fp)) != 0)
        throw impl_->writeFailure(path_);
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
        const int err = impl_->closeErrno ? impl_->closeErrno : impl_->writeErrno ? impl_->writeErrno : errno;
        const std::error_code ec(err ? err : EIO, std::generic_category());
        throw ZipError("cannot complete the archive \"" + path_ + "\": " + ec.message(), ec);
    }
    if (!impl_->ownName)
        return;
    try {
        safefile::fsyncDirectory(safefile::parentDirectory(path_));
    } catch (const std::system_error& e) {
        throw ZipError(e.what(), e.code());
    }
}

} // namespace zip

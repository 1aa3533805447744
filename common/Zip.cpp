#include "common/Zip.h"

#include "common/SafeFile.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip {

namespace {

constexpr std::size_t ChunkBytes = 64 * 1024;

std::string joinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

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

struct CurrentMember {
    MemberInfo info;
    bool encrypted = false;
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
    out.encrypted = (fi.flag & 1U) != 0;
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
        rc = unzGoToNextFile(uf_);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        unzClose(uf_);
        throw ZipError("the directory of \"" + path + "\" is damaged");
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
    while (rc == UNZ_OK) {
        CurrentMember m;
        if (!readCurrent(uf_, m))
            break;
        if (m.info.name == memberName)
            return extractCurrent(m.info, dir, options);
        rc = unzGoToNextFile(uf_);
    }
    throw ZipError("\"" + path_ + "\" has no member \"" + memberName + "\"");
}

ExtractResult ZipReader::extractAll(const std::string& dir, const ExtractOptions& options)
{
    ExtractResult result;
    if (!uf_)
        return result;
    int rc = unzGoToFirstFile(uf_);
    while (rc == UNZ_OK) {
        CurrentMember m;
        if (!readCurrent(uf_, m))
            throw ZipError("the directory of \"" + path_ + "\" is damaged");
        if (isSafeMemberName(m.info.name)) {
            result.extracted.push_back(extractCurrent(m.info, dir, options));
        } else {
            result.refused.push_back(m.info.name);
        }
        rc = unzGoToNextFile(uf_);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        throw ZipError("the directory of \"" + path_ + "\" is damaged");
    return result;
}

std::string ZipReader::extractCurrent(const MemberInfo& m, const std::string& dir, const ExtractOptions& options)
{
    const std::string target = joinPath(dir, m.name);
    const std::string where = "\"" + m.name + "\" of \"" + path_ + "\"";
    if (m.method != 0 && m.method != Z_DEFLATED)
        throw ZipError(where + " uses an unsupported compression method");
    unz_file_info64 fi{};
    if (unzGetCurrentFileInfo64(uf_, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK || (fi.flag & 1U) != 0)
        throw ZipError(where + " is encrypted or damaged");
    if (m.size > options.maxMemberBytes)
        throw ZipError(where + " is larger than allowed");
    if (!options.replaceExisting && safefile::exists(target))
        throw ZipError("\"" + target + "\" already exists");

    safefile::TempFile tmp = safefile::createTempFile(dir, ".part");
    struct Cleanup {
        safefile::TempFile& t;
        bool keep = false;
        ~Cleanup()
        {
            if (!keep) {
                t.fd.reset();
                safefile::removeFile(t.path);
            }
        }
    } cleanup{tmp};

    if (unzOpenCurrentFile(uf_) != UNZ_OK)
        throw ZipError(where + " cannot be read");
    std::vector<unsigned char> buf(ChunkBytes);
    std::uint64_t total = 0;
    int n = 0;
    while ((n = unzReadCurrentFile(uf_, buf.data(), static_cast<unsigned>(buf.size()))) > 0) {
        total += static_cast<std::uint64_t>(n);
        if (total > options.maxMemberBytes || total > m.size) {
            unzCloseCurrentFile(uf_);
            throw ZipError(where + " holds more data than its directory says");
        }
        if (const std::error_code ec = safefile::writeAll(tmp.fd.get(), buf.data(), static_cast<std::size_t>(n))) {
            unzCloseCurrentFile(uf_);
            throw std::system_error(ec, "cannot write \"" + tmp.path + "\"");
        }
    }
    if (n < 0) {
        unzCloseCurrentFile(uf_);
        throw ZipError(where + " is damaged");
    }
    if (unzCloseCurrentFile(uf_) != UNZ_OK || total != m.size)
        throw ZipError(where + " is damaged (check sum or size)");

    safefile::fsyncFd(tmp.fd.get(), tmp.path);
    if (const std::error_code ec = tmp.fd.close())
        throw std::system_error(ec, "cannot write \"" + tmp.path + "\"");
    if (options.replaceExisting) {
        if (::rename(tmp.path.c_str(), target.c_str()) != 0)
            throw errnoError("cannot write \"" + target + "\"");
    } else if (const std::error_code ec = safefile::renameNoReplace(tmp.path, target)) {
        throw std::system_error(ec, "cannot write \"" + target + "\"");
    }
    cleanup.keep = true;
    return target;
}

} // namespace zip

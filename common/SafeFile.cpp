/*
 * Wraps POSIX file calls so that files are created exclusively and replaced whole. UniqueFd owns
 * one descriptor, and createTempFile and createLockedTempFile make new files under random names.
 * writeFileReplacing writes a temporary file beside the target; replaceWithTemp then flushes it,
 * checks its size and renames it over the target. A locked temporary file holds an exclusive flock
 * while in use, so removeTempFileLeftovers deletes only the current user's unlocked leftovers. The
 * write and read helpers loop until every byte is transferred, retrying on EINTR.
 */
#include "common/SafeFile.h"

#include <cerrno>
#include <csignal>
#include <random>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

} // namespace

std::string joinPath(const std::string& dir, const std::string& name)
{
    // An empty folder gives the bare name, relative to the working folder. A folder that already
    // ends in "/" gets no second one.
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

std::error_code UniqueFd::close()
{
    if (fd_ < 0)
        return {};
    // The descriptor is released before closing, so the object owns nothing afterwards, whatever
    // close reports. EINTR is not passed on as an error.
    const int fd = release();
    if (::close(fd) != 0 && errno != EINTR)
        return lastError();
    return {};
}

std::error_code renameNoReplace(const std::string& from, const std::string& to) noexcept
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // Other failures, such as EEXIST when the target exists, are returned. Only a filesystem that
    // lacks RENAME_NOREPLACE support takes the link fallback.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return lastError();

    // The filesystem cannot refuse a replacing rename: a hard link can, since it never replaces.
    if (::link(from.c_str(), to.c_str()) != 0)
        return lastError();
    if (::unlink(from.c_str()) != 0) {
        const std::error_code ec = lastError();
        ::unlink(to.c_str()); // the file stays under its old name
        return ec;
    }
    return {};
}

UniqueFd createExclusive(const std::string& path, bool alsoForReading)
{
    const int access = alsoForReading ? O_RDWR : O_WRONLY;
    // O_EXCL with O_NOFOLLOW fails when anything already has this name, a symbolic link included.
    // An existing file is therefore never opened or truncated.
    const int fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        throw std::system_error(lastError(), "cannot create \"" + path + "\"");
    return UniqueFd(fd);
}

std::string randomName(std::size_t length)
{
    static constexpr char chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937 gen{std::random_device{}()};
    // sizeof chars counts the terminating NUL, so the indexes run 0..61 over the 62 letters and
    // digits.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof chars - 2);
    std::string name(length, '0');
    for (char& c : name)
        c = chars[pick(gen)];
    return name;
}

TempFile createTempFile(const std::string& dir, const std::string& suffix, std::size_t length)
{
    for (int attempt = 0;; ++attempt) {
        TempFile t;
        t.path = joinPath(dir, randomName(length) + suffix);
        const int fd = ::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            t.fd.reset(fd);
            return t;
        }
        // A name collision retries with a new random name, up to 101 tries in all. Any other error
        // throws at once.
        if (errno != EEXIST || attempt >= 100)
            throw std::system_error(lastError(), "cannot create a temporary file in \"" + dir + "\"");
    }
}

std::string unusedRandomPath(const std::string& dir, const std::string& suffix, std::size_t length)
{
    std::string path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = joinPath(dir, randomName(length) + suffix);
        // exists uses lstat, so a dangling symbolic link also counts as taken. The path is only
        // checked, not created, and after 100 taken names the last one is returned.
        if (!exists(path))
            break;
    }
    return path;
}

void fsyncFd(int fd, const std::string& whatForError)
{
    if (::fsync(fd) != 0)
        throw std::system_error(lastError(), "cannot flush \"" + whatForError + "\" to disk");
}

void fsyncDirectory(const std::string& dir)
{
    // Flushing the folder makes a create or rename inside it durable. An empty folder means the
    // working folder.
    const std::string d = dir.empty() ? "." : dir;
    UniqueFd fd(::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        throw std::system_error(lastError(), "cannot open folder \"" + d + "\"");
    fsyncFd(fd.get(), d);
}

std::string parentDirectory(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

namespace {

constexpr std::size_t LockedTempRandomChars = 6;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isLockedTempName(std::string_view name, std::string_view prefix)
{
    // Only names that createLockedTempFile could have made match: the prefix followed by exactly
    // six characters from randomName's alphabet.
    if (name.size() != prefix.size() + LockedTempRandomChars || !name.starts_with(prefix))
        return false;
    for (const char c : name.substr(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

} // namespace

TempFile createLockedTempFile(const std::string& dir, const std::string& prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempFile t;
        t.path = joinPath(dir, prefix + randomName(LockedTempRandomChars));
        t.fd.reset(::open(t.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!t.fd) {
            if (errno == EEXIST)
                continue;
            throw std::system_error(lastError(), "cannot create a temporary file in \"" + dir + "\"");
        }
        // Where the file system has no locks, a cleaner cannot lock the file either and leaves it be.
        while (::flock(t.fd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        // Another process clearing leftovers may have taken the file for one before it was locked.
        struct stat byFd {}, byName {};
        // The fstat of the descriptor and the lstat of the name must show the same device and
        // inode. If they do not, this file is dropped and a new name is tried.
        if (::fstat(t.fd.get(), &byFd) == 0 && ::lstat(t.path.c_str(), &byName) == 0 && sameFile(byFd, byName))
            return t;
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "cannot create a temporary file in \"" + dir + "\"");
}

std::vector<std::string> removeTempFileLeftovers(const std::string& dir, const std::string& prefix) noexcept
{
    std::vector<std::string> removed;
    UniqueFd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // fdopendir takes ownership of its descriptor, and closedir closes it. The listing therefore
    // uses a duplicate, while dirFd stays open for fstatat, openat and unlinkat.
    const int listFd = dirFd ? ::fcntl(dirFd.get(), F_DUPFD_CLOEXEC, 0) : -1;
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0)
            ::close(listFd);
        return removed;
    }
    // Names are collected first and deleted after closedir, so unlinking does not disturb the
    // readdir walk.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        if (isLockedTempName(e->d_name, prefix))
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
        struct stat byName {}, byFd {};
        if (::fstatat(dirFd.get(), name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(byName.st_mode) ||
            byName.st_uid != ::geteuid())
            continue;
        // O_NONBLOCK keeps the open from blocking on a FIFO put under the name after the fstatat
        // check.
        UniqueFd file(::openat(dirFd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A file still locked belongs to a process that is writing it.
        if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &byFd) != 0 ||
            !sameFile(byName, byFd))
            continue;
        // The file is unlinked while this process holds its lock. A creator still between open and
        // flock blocks on that lock, then finds the name gone and tries another name.
        if (::unlinkat(dirFd.get(), name.c_str(), 0) == 0)
            removed.push_back(joinPath(dir, name));
    }
    return removed;
}

void replaceWithTemp(int tempFd, const std::string& tempPath, std::uint64_t expectedSize, const std::string& target)
{
    struct stat old {};
    // The replacement takes the permission bits of an existing regular target. Otherwise the
    // temporary file keeps its own mode.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(tempFd, old.st_mode & 07777) != 0)
        throw std::system_error(lastError(), "cannot set the permissions of \"" + tempPath + "\"");
    // The file is flushed before the rename, so the target name never points at data that a crash
    // could lose.
    fsyncFd(tempFd, tempPath);
    struct stat written {};
    if (::fstat(tempFd, &written) != 0)
        throw std::system_error(lastError(), "cannot read the size of \"" + tempPath + "\"");
    // A size other than expectedSize, for example after a short write, stops the replacement and
    // leaves the target unchanged.
    if (std::uint64_t(written.st_size) != expectedSize)
        throw std::system_error(std::make_error_code(std::errc::io_error), "\"" + tempPath + "\" is incomplete");
    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (::rename(tempPath.c_str(), target.c_str()) != 0)
        throw std::system_error(lastError(), "cannot rename \"" + tempPath + "\"");
    try {
        fsyncDirectory(parentDirectory(target));
    } catch (const std::system_error&) {
        // The file is complete under its name; only its durability across a power cut is unsure.
    }
}

void writeFileReplacing(const std::string& target, const void* data, std::size_t size)
{
    TempFile temp;
    try {
        // The temporary file goes in the target's folder because rename cannot move a file across
        // filesystems.
        temp = createTempFile(parentDirectory(target), ".tmp");
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), "cannot write \"" + target + "\"");
    }
    try {
        if (const std::error_code ec = writeAll(temp.fd.get(), data, size))
            throw std::system_error(ec, "cannot write \"" + target + "\"");
        replaceWithTemp(temp.fd.get(), temp.path, size, target);
        // If only this close fails, the rename has already happened. The target holds the new data
        // and the temporary name is gone, yet the error is still thrown.
        if (const std::error_code ec = temp.fd.close())
            throw std::system_error(ec, "cannot write \"" + target + "\"");
    } catch (const std::system_error& e) {
        // The descriptor is closed first, then the temporary file is removed if it still has its
        // name. Failures of both steps are ignored, so the original error is the one rethrown.
        temp.fd.reset();
        if (exists(temp.path))
            removeFile(temp.path);
        throw std::system_error(e.code(), "cannot write \"" + target + "\"");
    }
}

// With SIGXFSZ ignored, a write beyond the process's file size limit fails with EFBIG instead of
// ending the process.
void reportFileSizeLimitAsError() noexcept { std::signal(SIGXFSZ, SIG_IGN); }

bool removeFile(const std::string& path) noexcept
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool exists(const std::string& path) noexcept
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// step(p, n, done) makes one write or read of at most n bytes at p, done bytes into the whole: the count,
// or -1 with errno set.
template <class Step> std::error_code writeLoop(const void* data, std::size_t size, Step step) noexcept
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = step(p + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        // A write that transfers nothing would loop forever, so it is reported as no space on the
        // device.
        if (n == 0)
            return std::make_error_code(std::errc::no_space_on_device);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

template <class Step> std::size_t readLoop(void* data, std::size_t size, std::error_code& error, Step step) noexcept
{
    error.clear();
    auto* p = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(p + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = lastError();
            break;
        }
        // At end of file the count is short and error stays clear, which tells it apart from a
        // failure.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

std::error_code writeAll(int fd, const void* data, std::size_t size) noexcept
{
    return writeLoop(data, size, [fd](const void* p, std::size_t n, std::size_t) { return ::write(fd, p, n); });
}

std::error_code writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept
{
    // pwrite at offset + done resumes each partial write at its place and leaves the file offset
    // unchanged.
    return writeLoop(data, size, [fd, offset](const void* p, std::size_t n, std::size_t done) {
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
    });
}

std::size_t readFully(int fd, void* data, std::size_t size, std::error_code& error) noexcept
{
    return readLoop(data, size, error, [fd](void* p, std::size_t n, std::size_t) { return ::read(fd, p, n); });
}

std::size_t readFullyAt(int fd, void* data, std::size_t size, std::uint64_t offset, std::error_code& error) noexcept
{
    return readLoop(data, size, error, [fd, offset](void* p, std::size_t n, std::size_t done) {
        return ::pread(fd, p, n, static_cast<off_t>(offset + done));
    });
}

} // namespace safefile

#pragma once
// File operations that never destroy an existing file and can be made durable: a rename that
// refuses to replace, files created exclusively (fixed or random names), and fsync of a file
// and of the folder that holds its name; whole writes and reads over a file descriptor. POSIX only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace safefile {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);
    // Closes the descriptor and reports a failure of close (a late write error) as an error code.
    std::error_code close();

private:
    int fd_ = -1;
};

// Renames `from` to `to` unless `to` exists; never replaces. Uses renameat2(RENAME_NOREPLACE)
// and, where the filesystem lacks it, link + unlink. Returns an empty code on success,
// std::errc::file_exists when `to` is taken, or the system's error.
std::error_code renameNoReplace(const std::string& from, const std::string& to) noexcept;

// Creates a new file for writing, and for reading too when asked (mode 0644 before the umask); fails
// with EEXIST when any file or link of that name exists. Throws std::system_error naming the path.
UniqueFd createExclusive(const std::string& path, bool alsoForReading = false);

// Random letters and digits [0-9A-Za-z] of the given length.
std::string randomName(std::size_t length);

struct TempFile {
    std::string path;
    UniqueFd fd;
};
// Creates a new file with a random name of `length` letters and digits followed by `suffix` in
// `dir` (a folder path, with or without a trailing "/"), exclusively; retries on a taken name.
// Throws std::system_error.
TempFile createTempFile(const std::string& dir, const std::string& suffix, std::size_t length = 8);

// A path in `dir` with a random name of `length` letters and digits and `suffix` that names no
// file at the moment of the call. Whoever creates it must still do so exclusively.
std::string unusedRandomPath(const std::string& dir, const std::string& suffix, std::size_t length = 8);

// Flushes a file's data and metadata to disk. Throws std::system_error.
void fsyncFd(int fd, const std::string& whatForError);
// Flushes a folder, so that names created, renamed or removed in it are on disk.
void fsyncDirectory(const std::string& dir);
// The folder part of a path ("." for a bare name).
std::string parentDirectory(const std::string& path);
// `name` in the folder `dir` (with or without a trailing "/"); `name` alone when `dir` is empty.
std::string joinPath(const std::string& dir, const std::string& name);

// A temporary file of one's own, created as createTempFile does with a name of `prefix` and six letters
// and digits, but with the mode of any new file (0666 before the umask) and open for reading and writing;
// its descriptor holds a lock (flock) on it for as long as it is open, which tells removeTempFileLeftovers
// that the file is in use. Throws std::system_error.
TempFile createLockedTempFile(const std::string& dir, const std::string& prefix);
// Removes what createLockedTempFile(dir, prefix) files of an earlier process that ended early (killed)
// left in `dir`: each regular file of this user named `prefix` and six letters and digits that no
// process holds locked. A link of such a name is never followed, nor removed. Returns the paths removed.
std::vector<std::string> removeTempFileLeftovers(const std::string& dir, const std::string& prefix) noexcept;

// Gives the complete file `tempPath` (open as `tempFd`) the name `target`, replacing any file of that
// name: the file takes the permission bits of the regular file it replaces, is flushed to disk, checked
// to hold `expectedSize` bytes, then renamed; the folder is flushed afterwards. Throws std::system_error;
// `target` is then unchanged.
void replaceWithTemp(int tempFd, const std::string& tempPath, std::uint64_t expectedSize, const std::string& target);
// Replaces the content of `target` with `data` through a temporary file beside it (replaceWithTemp). On
// failure throws std::system_error naming `target`; the old file is unchanged and no temporary file stays.
void writeFileReplacing(const std::string& target, const void* data, std::size_t size);

// Ignores SIGXFSZ for the whole process, so that a write beyond the file-size limit (ulimit -f) fails
// with EFBIG, which the writer reports, instead of ending the program. Each program's main calls it.
void reportFileSizeLimitAsError() noexcept;

// Removes a file; true when it is gone afterwards (also when it did not exist). Never throws.
bool removeFile(const std::string& path) noexcept;

// True when something (file, folder or link) has this name.
bool exists(const std::string& path) noexcept;

// Writes all `size` bytes at the descriptor's file offset (writeAllAt: at `offset`, leaving the file
// offset alone), going on after short writes and interrupting signals. An empty code on success; else
// the system's error, or std::errc::no_space_on_device when the system writes nothing.
std::error_code writeAll(int fd, const void* data, std::size_t size) noexcept;
std::error_code writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept;

// Reads until `size` bytes are read or the file ends (readFullyAt: from `offset`, leaving the file
// offset alone), going on after short reads and interrupting signals. Returns the bytes read, fewer
// than `size` only at the end of the file or on an error; `error` is empty unless the system failed.
std::size_t readFully(int fd, void* data, std::size_t size, std::error_code& error) noexcept;
std::size_t readFullyAt(int fd, void* data, std::size_t size, std::uint64_t offset, std::error_code& error) noexcept;

} // namespace safefile

#include "sign/ParamFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace paramfile {

namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

// Closes a descriptor on every path unless released.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now; the error number of a failed close, else 0.
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Reads until `size` bytes or end of file; the count read, or -1 with errno set.
ssize_t readFully(int fd, std::uint8_t* p, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool writeFully(int fd, const std::uint8_t* p, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new, exclusively created file beside the target; its name in `tempName`. -1 with errno set on failure.
int createTempBeside(const std::filesystem::path& target, std::string& tempName)
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(rd() % 1000000);
        tempName = (folder / name).string();
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool ReadParamsFile(const std::string& fileName, TDisplayConfig& dc, std::string& error)
{
    Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = "Cannot open " + quoted(fileName) + ": " + reason(errno);
        return false;
    }
    std::array<std::uint8_t, TDisplayConfig::Size> buffer{};
    const ssize_t n = readFully(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
        error = "Cannot read " + quoted(fileName) + ": " + reason(errno);
        return false;
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
        error = "The file " + quoted(fileName) + " holds " + std::to_string(n) + " bytes, fewer than the " +
                std::to_string(TDisplayConfig::Size) + " of a parameter file";
        return false;
    }
    dc = TDisplayConfig::decode(buffer.data());
    return true;
}

bool WriteParamsFile(const std::string& fileName, const TDisplayConfig& dc, std::string& error)
{
    const std::filesystem::path target(fileName);
    if (target.filename().empty()) {
        error = "Cannot write " + quoted(fileName) + ": no file name";
        return false;
    }
    std::string tempName;
    Fd fd(createTempBeside(target, tempName));
    if (fd.get() < 0) {
        error = "Cannot write " + quoted(fileName) + ": " + reason(errno);
        return false;
    }
    const auto bytes = dc.bytes();
    int err = 0;
    if (!writeFully(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0)
        err = errno;
    const int closeErr = fd.close();
    if (err == 0)
        err = closeErr;
    if (err == 0 && ::rename(tempName.c_str(), fileName.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tempName.c_str());
        error = "Cannot write " + quoted(fileName) + ": " + reason(err);
        return false;
    }
    return true;
}

} // namespace paramfile

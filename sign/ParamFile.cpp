/*
 * Reads and writes parameter files that hold one encoded TDisplayConfig, reporting failures as
 * text in an error string instead of throwing. Reading takes the first TDisplayConfig::Size bytes
 * of the file. Writing goes through a temporary file in the same folder, which is flushed and then
 * renamed over the target.
 */
#include "sign/ParamFile.h"

#include "common/SafeFile.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace paramfile {

namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

} // namespace

bool ReadParamsFile(const std::string& fileName, TDisplayConfig& dc, std::string& error)
{
    safefile::UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        error = "Cannot open " + quoted(fileName) + ": " + reason(errno);
        return false;
    }
    std::array<std::uint8_t, TDisplayConfig::Size> buffer{};
    std::error_code readError;
    // A count below the buffer size with no error is reported as a file too short; dc is assigned
    // only after a full read.
    const std::size_t n = safefile::readFully(fd.get(), buffer.data(), buffer.size(), readError);
    if (readError) {
        error = "Cannot read " + quoted(fileName) + ": " + readError.message();
        return false;
    }
    if (n < buffer.size()) {
        error = "The file " + quoted(fileName) + " holds " + std::to_string(n) + " bytes, fewer than the " +
                std::to_string(TDisplayConfig::Size) + " of a parameter file";
        return false;
    }
    dc = TDisplayConfig::decode(buffer.data());
    return true;
}

bool WriteParamsFile(const std::string& fileName, const TDisplayConfig& dc, std::string& error)
{
    // An empty name, or one ending in a slash, names a folder rather than a file and leaves
    // nothing to rename onto.
    if (fileName.empty() || fileName.back() == '/') {
        error = "Cannot write " + quoted(fileName) + ": no file name";
        return false;
    }
    const std::string folder = safefile::parentDirectory(fileName);
    std::string tempName;
    try {
        // The temporary file sits in the target's folder because rename replaces the target in one
        // step only within one file system.
        safefile::TempFile temp = safefile::createTempFile(folder, ".tmp");
        tempName = temp.path;
        const auto bytes = dc.bytes();
        if (const std::error_code ec = safefile::writeAll(temp.fd.get(), bytes.data(), bytes.size()))
            throw std::system_error(ec);
        safefile::fsyncFd(temp.fd.get(), tempName);
        if (const std::error_code ec = temp.fd.close())
            throw std::system_error(ec);
        if (::rename(tempName.c_str(), fileName.c_str()) != 0)
            throw std::system_error(errno, std::generic_category());
    } catch (const std::system_error& e) {
        // tempName is set only once the temporary file exists, so a failure inside createTempFile
        // leaves nothing to remove.
        if (!tempName.empty())
            safefile::removeFile(tempName);
        error = "Cannot write " + quoted(fileName) + ": " + e.code().message();
        return false;
    }
    // The rename has already succeeded, so a failure to sync the folder is ignored and the call
    // still reports success.
    try {
        safefile::fsyncDirectory(folder); // the new name on disk; the file itself is complete already
    } catch (const std::system_error&) {
    }
    return true;
}

} // namespace paramfile

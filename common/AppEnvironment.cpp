/*
 * Finds the user's home, Documents and temporary folders from environment variables, the user
 * database and the XDG user-dirs file, and gives the build's version numbers. GetSpecialFolderPath
 * tries $XDG_DOCUMENTS_DIR first, then the user-dirs file, read one line at a time through
 * documentsEntry, then HOME/Documents. Every non-empty folder it returns is absolute and ends with
 * "/". The version macros must be defined by the build, or compilation stops.
 */
#include "common/AppEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#ifndef VELOMET_VERSION_MAJOR
#error "The project version must be passed to this file by the build (VELOMET_VERSION_MAJOR ...)."
#endif

namespace {

std::string envOrEmpty(const char* name)
{
    // An unset variable and one set to the empty text both give the empty string, so callers treat
    // them the same way.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// The value of one line `XDG_DOCUMENTS_DIR="..."` of the user-dirs file, or nullopt when the line is another
// key or malformed. The value must be absolute or begin with "$HOME" (then followed by nothing or "/").
std::optional<std::string> documentsEntry(std::string_view line, const std::string& home)
{
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
    auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with(key))
        return std::nullopt;
    line.remove_prefix(key.size());
    skipBlanks();
    if (!line.starts_with('='))
        return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);

    std::string value;
    // Example with home "/home/u": `"$HOME/Docs"` gives "/home/u/Docs" and `"$HOME"` gives
    // "/home/u". `"$HOMEX"` is rejected, because "$HOME" must be followed by "/" or the closing
    // quote.
    if (line.starts_with("$HOME")) {
        line.remove_prefix(5);
        if (!line.starts_with('/') && !line.starts_with('"'))
            return std::nullopt;
        value = home;
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }
    while (!line.empty() && line.front() != '"') {
        // A backslash keeps the next character, so `\"` adds a quote instead of ending the value.
        // Anything after the closing quote is ignored.
        if (line.front() == '\\' && line.size() > 1)
            line.remove_prefix(1);
        value += line.front();
        line.remove_prefix(1);
    }
    if (line.empty()) // no closing quote
        return std::nullopt;
    return value;
}

std::optional<std::string> documentsFromUserDirs(const std::string& home)
{
    std::string configHome = envOrEmpty("XDG_CONFIG_HOME");
    if (!isAbsolute(configHome))
        configHome = home + "/.config";
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::optional<std::string> found;
    std::string line;
    // A missing or unreadable file makes getline fail at once. The result is then nullopt, and the
    // caller falls back to HOME/Documents.
    while (std::getline(in, line)) {
        if (auto value = documentsEntry(line, home); value && isAbsolute(*value))
            found = std::move(value); // the last valid entry wins
    }
    return found;
}

} // namespace

std::string WithTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string UserDatabaseHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it sets no limit. At least 1024 bytes are used in every case.
    if (size < 1024)
        size = 1024;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles (1024, 2048, ...) up to 1 MiB; an
        // ERANGE after that gives the empty text.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return rc == 0 && found && found->pw_dir ? std::string(found->pw_dir) : std::string();
    }
}

std::string HomeFolder(HomeLookup userDatabaseHome)
{
    std::string home = envOrEmpty("HOME");
    // Only an empty HOME makes the code ask the user database. A non-empty relative HOME is not
    // replaced and ends as the empty text.
    if (home.empty() && userDatabaseHome)
        home = userDatabaseHome();
    return isAbsolute(home) ? home : std::string();
}

std::string GetSpecialFolderPath(HomeLookup userDatabaseHome)
{
    if (std::string dir = envOrEmpty("XDG_DOCUMENTS_DIR"); isAbsolute(dir))
        return WithTrailingSlash(std::move(dir));
    const std::string home = HomeFolder(userDatabaseHome);
    if (home.empty())
        return {};
    if (auto dir = documentsFromUserDirs(home))
        return WithTrailingSlash(std::move(*dir));
    return WithTrailingSlash(home) + "Documents/";
}

std::string GetTempDirectory()
{
    std::string dir = envOrEmpty("TMPDIR");
    if (!isAbsolute(dir))
        dir = "/tmp";
    return WithTrailingSlash(std::move(dir));
}

void GetAppFileVersion(std::uint16_t& Major, std::uint16_t& Minor, std::uint16_t& Release, std::uint16_t& Build)
{
    Major = VELOMET_VERSION_MAJOR;
    Minor = VELOMET_VERSION_MINOR;
    Release = VELOMET_VERSION_RELEASE;
    Build = VELOMET_VERSION_BUILD;
}

std::string FormatVersionText(std::uint16_t Major, std::uint16_t Minor, std::uint16_t Release, std::uint16_t Build)
{
    return std::to_string(Major) + '.' + std::to_string(Minor) + '.' + std::to_string(Release) + '.' +
           std::to_string(Build);
}

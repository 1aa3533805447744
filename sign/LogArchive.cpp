/*
 * Builds the file names used around a sign's logs: the archive name from a serial number and a
 * local time, the sign's own numbered and current log names, and a log's member name from the
 * first time stamp in its head bytes. It also checks that a serial number holds only characters
 * fit for a file name.
 */
#include "sign/LogArchive.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace logarchive {

bool isAcceptableSerialNumber(const std::string& sn)
{
    // The length is checked first, so an over-long string is refused without a scan; characters
    // are tested by explicit ASCII ranges, independent of the locale.
    if (sn.size() > 64)
        return false;
    for (const char c : sn) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string archiveName(const std::string& sn, const DateTime& t, int suffix)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string name = sn + "_" + stamp;
    // A suffix of 1 or less adds nothing; suffix 3 gives SN_YYYY-MM-DD_HHNNSS-3.ziplogs.
    if (suffix > 1)
        name += "-" + std::to_string(suffix);
    return name + ".ziplogs";
}

std::string numberedFileName(logfiles::LogKind kind, int number)
{
    char name[32];
    switch (kind) {
    case logfiles::LogKind::Speed:
        // %2.2d pads to at least two digits: 7 gives speed07.log, 123 gives speed123.log.
        std::snprintf(name, sizeof name, "speed%2.2d.log", number);
        return name;
    case logfiles::LogKind::Health:
        std::snprintf(name, sizeof name, "health%2.2d.log", number);
        return name;
    }
    // Reached only for a LogKind value outside the two handled cases.
    throw std::invalid_argument("unknown kind of log");
}

std::string currentFileName(logfiles::LogKind kind)
{
    switch (kind) {
    case logfiles::LogKind::Speed:
        return "speed.lo$";
    case logfiles::LogKind::Health:
        return "health.lo$";
    }
    throw std::invalid_argument("unknown kind of log");
}

std::optional<std::string> memberName(const std::string& sn, logfiles::LogKind kind, std::string_view head)
{
    const std::optional<TAtTime> stamp =
        logfiles::firstTimeStamp(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), kind);
    if (!stamp)
        return std::nullopt;
    return logfiles::logFileName(sn, *stamp, kind);
}

} // namespace logarchive

#pragma once
// The log archive (".ziplogs"): a ZIP archive of a sign's log files, one member per log, named
// by the sign's serial number and the first record's time stamp. Also the names the sign gives
// its log files, and the check that a serial number may become part of a file name.

#include "common/DateTime.h"
#include "sign/LogFiles.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace logarchive {

// A serial number may become part of a file name: 0 to 64 of [A-Za-z0-9_-].
bool isAcceptableSerialNumber(const std::string& sn);

// "SN_YYYY-MM-DD_HHNNSS.ziplogs", from the local date and time; with suffix n > 1 the name
// takes "-n" before ".ziplogs". Independent of the locale.
std::string archiveName(const std::string& sn, const DateTime& localTime, int suffix = 1);

// The sign's numbered log files: "speed%02d.log" / "health%02d.log".
std::string numberedFileName(logfiles::LogKind kind, int number);
// The sign's current log files, still being written: "speed.lo$" / "health.lo$".
std::string currentFileName(logfiles::LogKind kind);

// Bytes at the start of a log that its member name is taken from: the header and the first
// record's time stamp.
constexpr std::size_t memberNameHeadLength(logfiles::LogKind kind) { return logfiles::firstTimeStampEnd(kind); }

// The member name of a log (logfiles::logFileName) from the serial number and the first bytes
// of the log; nullopt when fewer than memberNameHeadLength(kind) bytes are given.
std::optional<std::string> memberName(const std::string& sn, logfiles::LogKind kind, std::string_view head);

} // namespace logarchive

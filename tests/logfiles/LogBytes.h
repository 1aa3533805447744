#pragma once
// Log files as a sign serves them: a header of the kind, the first record's time stamp directly
// behind it, and filler bytes up to the size asked for.

#include "sign/LogFiles.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace logbytes {

inline TAtTime stamp(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    TAtTime t;
    t.Year = static_cast<std::uint16_t>(year);
    t.Month = static_cast<std::uint8_t>(month);
    t.Day = static_cast<std::uint8_t>(day);
    t.Hour = static_cast<std::uint8_t>(hour);
    t.Minutes = static_cast<std::uint8_t>(minute);
    t.Seconds = static_cast<std::uint8_t>(second);
    return t;
}

// `size` bytes (at least the header); the time stamp is cut off when size leaves no room for it.
inline std::string logFile(logfiles::LogKind kind, const TAtTime& first, std::size_t size, unsigned seed = 1)
{
    std::mt19937 gen(seed);
    const std::size_t header = logfiles::headerSize(kind);
    std::string bytes(std::max(size, logfiles::firstTimeStampEnd(kind)), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(gen());
    first.encode(reinterpret_cast<std::uint8_t*>(bytes.data()) + header);
    bytes.resize(size);
    return bytes;
}

} // namespace logbytes

#pragma once
// What the parts of the ZIP code share (common/Zip*.cpp); not for other callers.

#include "common/Zip.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace zip::detail {

constexpr std::size_t ChunkBytes = 64 * 1024;

inline std::system_error errnoError(const std::string& what) { return {errno, std::generic_category(), what}; }

// A little-endian number of 1 to 4 bytes.
inline std::uint32_t getLe(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace zip::detail

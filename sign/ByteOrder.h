/*
 * Reads and writes little-endian integers one byte at a time, so the result is the same on any
 * host byte order and at any offset, aligned or not. Each call needs p to point at 2, 4 or 8 valid
 * bytes.
 */
#pragma once
// Little-endian reads and writes at any offset of a byte buffer, without alignment.

#include <cstddef>
#include <cstdint>

namespace le {

inline std::uint16_t getU16(const std::uint8_t* p)
{
    // Example: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The signed forms reuse the unsigned bit pattern: bytes FF FF read as -1.
inline std::int16_t getI16(const std::uint8_t* p) { return static_cast<std::int16_t>(getU16(p)); }
inline std::uint32_t getU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t getU64(const std::uint8_t* p)
{
    // The low 32-bit half comes first in the buffer.
    return static_cast<std::uint64_t>(getU32(p)) | (static_cast<std::uint64_t>(getU32(p + 4)) << 32);
}
inline std::int64_t getI64(const std::uint8_t* p) { return static_cast<std::int64_t>(getU64(p)); }

inline void putU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putI16(std::uint8_t* p, std::int16_t v) { putU16(p, static_cast<std::uint16_t>(v)); }
inline void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putU64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putI64(std::uint8_t* p, std::int64_t v) { putU64(p, static_cast<std::uint64_t>(v)); }

} // namespace le

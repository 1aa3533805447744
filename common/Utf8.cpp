/*
 * Checks UTF-8 strictly by walking the text one sequence at a time from the start, and records
 * where each character begins. length() and prefix() both work from that offset list. Each call
 * therefore scans the whole text, and an invalid byte anywhere gives nullopt even when only the
 * first characters are asked for.
 */
#include "common/Utf8.h"

#include <algorithm>

namespace utf8 {

namespace {

// Bytes of the valid sequence that starts at `at`, or 0.
std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char low = 0x80; // bounds of the second byte, which rule out overlong forms, surrogates
    unsigned char high = 0xbf; // and code points above U+10FFFF
    // Lead bytes 0xc0 and 0xc1 could only start overlong forms, so they fall to the else, as do
    // continuation bytes 0x80-0xbf and 0xf5-0xff.
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        n = 2;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        n = 3;
        // A second byte of at least 0xa0 after 0xe0 rules out overlong three-byte forms; at most
        // 0x9f after 0xed rules out surrogates.
        if (b0 == 0xe0)
            low = 0xa0;
        if (b0 == 0xed)
            high = 0x9f;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        n = 4;
        if (b0 == 0xf0)
            low = 0x90;
        if (b0 == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // The size is checked before any later byte is read, so a sequence cut off at the end returns
    // 0 instead of reading past the text.
    if (text.size() - at < n || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    return n;
}

} // namespace

std::optional<std::vector<std::size_t>> characterOffsets(std::string_view text)
{
    std::vector<std::size_t> offsets;
    offsets.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = sequenceLength(text, at);
        if (n == 0)
            return std::nullopt;
        offsets.push_back(at);
        at += n;
    }
    // The closing text.size() makes offsets[i+1] - offsets[i] the byte length of character i, and
    // the count of characters size() - 1.
    offsets.push_back(text.size());
    return offsets;
}

bool isValid(std::string_view text) { return characterOffsets(text).has_value(); }

std::optional<std::size_t> length(std::string_view text)
{
    const auto offsets = characterOffsets(text);
    if (!offsets)
        return std::nullopt;
    return offsets->size() - 1;
}

std::optional<std::string_view> prefix(std::string_view text, std::size_t n)
{
    const auto offsets = characterOffsets(text);
    if (!offsets)
        return std::nullopt;
    // For "été" the offsets are 0,2,3,5: n = 2 gives substr(0, 3), which is "ét"; an n above 3
    // clamps to the whole text.
    return text.substr(0, (*offsets)[std::min(n, offsets->size() - 1)]);
}

} // namespace utf8

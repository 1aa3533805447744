/*
 * Turns hex text into bytes: spaces are dropped, the digits are read two at a time, and an odd
 * digit count throws std::invalid_argument.
 */
#pragma once
// Byte fixtures written as hex text ("E8 07 09"); spaces are ignored.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> hexBytes(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits: " + text);
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

#pragma once
// Text as UTF-8 characters: strict validation and character positions.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace utf8 {

// The byte offset at which each character begins, followed by text.size(); nullopt when the text
// is not valid UTF-8 (a cut or stray sequence, an overlong form, a surrogate, a code point above
// U+10FFFF).
std::optional<std::vector<std::size_t>> characterOffsets(std::string_view text);

bool isValid(std::string_view text);

// Characters of valid UTF-8 text; nullopt when it is not valid.
std::optional<std::size_t> length(std::string_view text);

// The first n characters of the text (all of it when it has fewer); nullopt when it is not valid.
std::optional<std::string_view> prefix(std::string_view text, std::size_t n);

} // namespace utf8

/*
 * Checks the UTF-8 helpers: length() counts characters or gives nullopt for invalid text, and
 * isValid() agrees with it. prefix() cuts the text after a number of characters, and
 * characterOffsets() gives each character's byte offset plus the end.
 */
#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, ValidTextAndItsCharacters)
{
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::size_t> length; // nullopt: not valid
    };
    // A length of nullopt marks text that both length() and isValid() must reject.
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "ABC123", 6},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x9a\xa6", 3},
        {"highest code point", "\xf4\x8f\xbf\xbf", 1},
        {"Latin-1 byte", "Relev\xe9", std::nullopt},
        {"stray continuation byte", "\x80", std::nullopt},
        {"cut sequence", "\xe2\x82", std::nullopt},
        {"overlong two bytes", "\xc1\xbf", std::nullopt},
        {"overlong three bytes", "\xe0\x9f\xbf", std::nullopt},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", std::nullopt},
        {"surrogate", "\xed\xb0\x80", std::nullopt},
        {"above U+10FFFF", "\xf4\x90\x80\x80", std::nullopt},
        {"lead byte F5", "\xf5\x80\x80\x80", std::nullopt},
        {"continuation byte missing", "\xc3" "A", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8::length(c.text), c.length);
        EXPECT_EQ(utf8::isValid(c.text), c.length.has_value());
    }
}

TEST(Utf8, PrefixCountsCharacters)
{
    // Six characters take seven bytes here, since one of them is two bytes; a count past the end
    // returns the whole text, and invalid text gives nullopt.
    EXPECT_EQ(utf8::prefix("Relev\xc3\xa9 septembre", 6), std::optional<std::string_view>("Relev\xc3\xa9"));
    EXPECT_EQ(utf8::prefix("abc", 6), std::optional<std::string_view>("abc"));
    EXPECT_EQ(utf8::prefix("Relev\xe9 septembre", 6), std::nullopt);
    const auto offsets = utf8::characterOffsets("a\xc3\xa9" "b");
    ASSERT_TRUE(offsets);
    // The offsets run 0, 1, 3, 4: "a", the two-byte character, "b", then the end.
    EXPECT_EQ(*offsets, (std::vector<std::size_t>{0, 1, 3, 4}));
}

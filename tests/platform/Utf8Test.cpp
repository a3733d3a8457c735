/*
 * Checks that characters are counted, and a prefix measured in bytes, without splitting a
 * character, malformed text included.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, CharactersAreCountedAndCutBetweenCharacters)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::size_t characters;
        std::size_t prefixOfTwo; // bytes of the first two characters
    };
    // In the cut short row, E2 82 lacks its third byte, so each byte counts as one character.
    const Case cases[] = {
        { "ASCII", "abc", 3, 2 },
        { "accented", "caf\xC3\xA9s", 5, 2 },
        { "two-byte first", "\xC3\xA9\xC3\xA9x", 3, 4 },
        { "outside the BMP", "\xF0\x9F\x93\xB7\xF0\x9F\x93\xB7!", 3, 8 },
        { "not UTF-8: each byte counts", "\xE9\xE9\xE9", 3, 2 },
        { "a sequence cut short", "\xE2\x82", 2, 2 },
        { "empty", "", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::CharacterCount(c.text), c.characters);
        EXPECT_EQ(platform::PrefixOfCharacters(c.text, 2), c.prefixOfTwo);
        // A limit beyond the end gives the whole size, 0 for empty text.
        EXPECT_EQ(platform::PrefixOfCharacters(c.text, 100), c.text.size());
    }
}

} // namespace

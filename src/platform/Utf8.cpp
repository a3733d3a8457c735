/*
 * Converts between code points and UTF-8, and counts, cuts and lowercases by code point.
 * CharacterCount and PrefixOfCharacters both step through the text with DecodeUtf8 and take a byte
 * that does not decode as one character, so their counts agree and malformed text cannot stall
 * them.
 */
#include "platform/Utf8.h"

#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace platform {

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example 0x20AC gives E2 82 AC: its top 4 bits are 2, the middle 6 are 2 and the low
        // 6 are 0x2C.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

int DecodeUtf8(std::string_view text, std::size_t pos, std::uint32_t& cp)
{
    // pos must be below text.size(). When 0 is returned, cp may hold a partial value and is not to
    // be used.
    const auto b0 = std::uint8_t(text[pos]);
    int len;
    std::uint32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    if (pos + std::size_t(len) > text.size())
        return 0;
    for (int i = 1; i < len; ++i) {
        const auto b = std::uint8_t(text[pos + std::size_t(i)]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min refuses overlong forms: C0 80 would decode to 0, which is below 0x80. Surrogates and
    // values past the last code point are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

std::size_t CharacterCount(std::string_view text)
{
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < text.size(); ++characters) {
        std::uint32_t cp;
        const int length = DecodeUtf8(text, pos, cp);
        pos += length == 0 ? 1 : std::size_t(length);
    }
    return characters;
}

std::size_t PrefixOfCharacters(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t characters = 0; pos < text.size() && characters < count; ++characters) {
        std::uint32_t cp;
        const int length = DecodeUtf8(text, pos, cp);
        pos += length == 0 ? 1 : std::size_t(length);
    }
    // A byte offset that never splits a valid sequence; the whole length when the text has fewer
    // characters than count.
    return pos;
}

std::uint32_t LowerCase(std::uint32_t cp)
{
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
    // Made once and never freed: a locale object may be used from any thread.
    static const locale_t utf8 = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return made ? made : ::newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
    }();
    // With neither spelling of the locale's name available, letters outside ASCII come back
    // unchanged.
    if (!utf8)
        return cp;
    return std::uint32_t(::towlower_l(wint_t(cp), utf8));
}

} // namespace platform

/*
 * Converts single characters between Unicode and Windows-1252 in both directions through one table
 * covering only the bytes where the two differ.
 */
#include "primitives/Windows1252.h"

namespace quillock {

namespace {
// 0x80..0x9F; 0 marks the five bytes the code page leaves unassigned.
constexpr std::uint16_t HighTable[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

int Windows1252ByteOf(std::uint32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return int(codePoint);
    // The index of the match gives the byte: U+2026 sits at index 5, so it returns 0x85.
    for (int i = 0; i < 32; ++i) {
        if (HighTable[i] && HighTable[i] == codePoint)
            return 0x80 + i;
    }
    return -1;
}

std::uint32_t CodePointOfWindows1252(std::uint8_t byte)
{
    // Not reversible for an unassigned byte: 0x81 becomes U+0081, for which Windows1252ByteOf
    // returns -1.
    if (byte >= 0x80 && byte <= 0x9F && HighTable[byte - 0x80])
        return HighTable[byte - 0x80];
    return byte;
}

} // namespace quillock

// The Western Windows code page, for passwords and file names that cross over from Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillock {

// The Windows-1252 byte of a code point, or -1 when the code page does not hold it.
int Windows1252ByteOf(std::uint32_t codePoint);
// The code point of a Windows-1252 byte (the five unassigned bytes map to the same-numbered controls).
std::uint32_t CodePointOfWindows1252(std::uint8_t byte);
void AppendUtf8(std::string& out, std::uint32_t codePoint);
// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is not valid UTF-8.
int DecodeUtf8(std::string_view text, std::size_t pos, std::uint32_t& codePoint);

} // namespace quillock

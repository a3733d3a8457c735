// The Western Windows code page, for passwords and file names that cross over from Windows.
#pragma once

#include "platform/Utf8.h"

#include <cstdint>

namespace quillock {

// The UTF-8 steps live in the platform layer; the names stay reachable here for the code page's callers.
using platform::AppendUtf8;
using platform::DecodeUtf8;

// The Windows-1252 byte of a code point, or -1 when the code page does not hold it.
int Windows1252ByteOf(std::uint32_t codePoint);
// The code point of a Windows-1252 byte (the five unassigned bytes map to the same-numbered controls).
std::uint32_t CodePointOfWindows1252(std::uint8_t byte);

} // namespace quillock

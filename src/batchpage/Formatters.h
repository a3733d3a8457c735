// Texts of the work list and the status bar for sizes and times.
#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <string>

namespace quillock {

constexpr unsigned FolderAttribute = 16;

// Total size text: "N Byte(s)", "x KByte", "x MByte" (3 significant digits); empty for a negative count.
std::string FormatSize(std::int64_t bytes);
// Size column text: whole KB, a non-empty file at least 1 KB; empty for a folder.
std::string FormatSizeKB(std::int64_t bytes, unsigned attributes);
// Modification time column: the user's short date, two spaces, the time without seconds (local time).
std::string FormatFileTime(const platform::FileTime& utcTime);
// A Qt time format with its seconds (and milliseconds) fields and the separators before them removed.
std::string TimeFormatWithoutSeconds(const std::string& timeFormat);

} // namespace quillock

// The texts of the progress line: sizes, rates and times as a person reads them.
#pragma once

#include <cstdint>
#include <string>

namespace quillock::cli {

// Files from this size on show bytes, rate and time left; smaller ones are over before any of it could be read.
constexpr std::int64_t BigFileBytes = std::int64_t(64) << 20;

// "0 B", "1023 B", "1.5 KiB", "410 MiB", "1.2 GiB": binary units, one decimal below 10.
std::string FormatBytes(double bytes);
// "0:05", "12:34", "1:02:03": whole seconds, rounded up, so that a time left reaches 0:00 only at the end.
std::string FormatDuration(double seconds);

// The part of a big file's line after its name: "37%  1.2 GiB / 3.2 GiB  410 MiB/s  0:05 left". The bytes done
// are the percent of the size; the rate is over the whole file so far (elapsedSeconds since its work started).
// Rate and time left are left out until something has been done, and the time left once all is done.
std::string BigFileProgress(int percent, std::int64_t totalBytes, double elapsedSeconds);

} // namespace quillock::cli

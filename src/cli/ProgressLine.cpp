/*
 * Formats byte counts and durations, and joins them with a percentage into the progress text of a
 * big file. The functions keep no state; BigFileProgress works out the rate and the time left and
 * leaves their formatting to the other two.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace quillock::cli {

std::string FormatBytes(double bytes)
{
    static const char* const Units[] = { "B", "KiB", "MiB", "GiB", "TiB", "PiB" };
    constexpr int LastUnit = int(std::size(Units)) - 1;
    // A negative count shows as "0 B".
    bytes = std::max(bytes, 0.0);
    int unit = 0;
    // 1023.6 KiB would print as "1024 KiB": it is shown as the next unit instead.
    while (unit < LastUnit && bytes >= 1023.5) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    // Whole bytes are rounded down, so 1023.4 stays "1023 B". From 9.95 on the decimal is dropped,
    // since 9.97 would print as "10.0".
    if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f B", std::floor(bytes));
    else if (bytes < 9.95)
        std::snprintf(text, sizeof text, "%.1f %s", bytes, Units[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", bytes, Units[unit]);
    return text;
}

std::string FormatDuration(double seconds)
{
    // Past 99 hours the number says nothing more.
    // The small allowance keeps a computed 5.0000001 from showing as 0:06.
    const long total = long(std::ceil(std::clamp(seconds, 0.0, 99.0 * 3600 + 59 * 60 + 59) - 1e-6));
    // 3723 seconds give 1, 62 % 60 = 2 and 3, shown as "1:02:03".
    const long hours = total / 3600, minutes = total / 60 % 60, secs = total % 60;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", minutes, secs);
    return text;
}

std::string BigFileProgress(int percent, std::int64_t totalBytes, double elapsedSeconds)
{
    percent = std::clamp(percent, 0, 100);
    const double total = double(std::max<std::int64_t>(totalBytes, 0));
    const double done = total * percent / 100;
    std::string line = std::to_string(percent) + "%  " + FormatBytes(done) + " / " + FormatBytes(total);
    // Both tests keep the divisions below from dividing by zero. Half of 100 MiB after 5 s gives
    // 10 MiB/s and "0:05 left".
    if (done > 0 && elapsedSeconds > 0) {
        const double rate = done / elapsedSeconds;
        line += "  " + FormatBytes(rate) + "/s";
        if (done < total)
            line += "  " + FormatDuration((total - done) / rate) + " left";
    }
    return line;
}

} // namespace quillock::cli

// The texts of quillock-cli's progress line for big files.
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace quillock::cli {
namespace {

constexpr double KiB = 1024.0, MiB = KiB * 1024, GiB = MiB * 1024;

TEST(ProgressLineTest, BytesInBinaryUnits)
{
    // Below ten of a unit one decimal is shown, from ten on none, and the choice is made on the
    // rounded value: 9.96 KiB would round to 10.0, so it reads "10 KiB". In the same way 1023.6
    // KiB would round to 1024 and moves up to "1.0 MiB". The tie 3.25 goes to the even digit, 3.2.
    const std::pair<double, const char*> cases[] = {
        { 0, "0 B" },
        { -5, "0 B" },
        { 1, "1 B" },
        { 1023, "1023 B" },
        { 1024, "1.0 KiB" },
        { 1536, "1.5 KiB" },
        { 9.9 * KiB, "9.9 KiB" },
        { 9.96 * KiB, "10 KiB" },
        { 10 * KiB, "10 KiB" },
        { 1023.4 * KiB, "1023 KiB" },
        { 1023.6 * KiB, "1.0 MiB" },
        { 410 * MiB, "410 MiB" },
        { 1.2 * GiB, "1.2 GiB" },
        { 3.25 * GiB, "3.2 GiB" },
        { 2048 * GiB, "2.0 TiB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FormatBytes(bytes), text) << bytes;
}

TEST(ProgressLineTest, DurationsInWholeSecondsRoundedUp)
{
    // Rounding up comes before the split into minutes and hours, so 59.5 becomes 60 seconds and
    // reads "1:00", never "0:60". Negative input counts as zero, and huge values stop at 99:59:59.
    const std::pair<double, const char*> cases[] = {
        { 0, "0:00" },
        { -3, "0:00" },
        { 0.2, "0:01" },
        { 5, "0:05" },
        { 4.2, "0:05" },
        { 59.5, "1:00" },
        { 754, "12:34" },
        { 3599.5, "1:00:00" },
        { 3723, "1:02:03" },
        { 1e12, "99:59:59" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

TEST(ProgressLineTest, BigFileShowsPercentBytesRateAndTimeLeft)
{
    struct Case
    {
        int percent;
        double totalBytes, elapsedSeconds;
        const char* text;
    };
    // In the first case 2 GiB in 5 s is 409.6 MiB/s, shown as 410, and the other 2 GiB need 5 s
    // more. In the third, 76 MiB remain at 40 MiB/s, which is 1.9 s and rounds up to 0:02.
    // Percentages outside 0 to 100 are clamped before any figure is worked out from them.
    const Case cases[] = {
        { 50, 4 * GiB, 5, "50%  2.0 GiB / 4.0 GiB  410 MiB/s  0:05 left" },
        { 25, 64 * MiB, 60, "25%  16 MiB / 64 MiB  273 KiB/s  3:00 left" },
        { 5, 80 * MiB, 0.1, "5%  4.0 MiB / 80 MiB  40 MiB/s  0:02 left" },
        // The rate is over the whole file so far: 90 % of 10 GiB in 90 s is 102 MiB/s, 10 s left.
        { 90, 10 * GiB, 90, "90%  9.0 GiB / 10 GiB  102 MiB/s  0:10 left" },
        // Nothing done yet, or no time passed: no rate to tell.
        { 0, 3.2 * GiB, 4, "0%  0 B / 3.2 GiB" },
        { 5, 80 * MiB, 0, "5%  4.0 MiB / 80 MiB" },
        // Done: nothing left to wait for.
        { 100, 100 * MiB, 2, "100%  100 MiB / 100 MiB  50 MiB/s" },
        { 130, 100 * MiB, 2, "100%  100 MiB / 100 MiB  50 MiB/s" },
        { -5, 100 * MiB, 2, "0%  0 B / 100 MiB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BigFileProgress(c.percent, std::int64_t(c.totalBytes), c.elapsedSeconds), c.text)
            << c.percent << "% of " << c.totalBytes << " in " << c.elapsedSeconds << " s";
}

} // namespace
} // namespace quillock::cli

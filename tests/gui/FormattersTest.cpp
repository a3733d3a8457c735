/*
 * Checks the texts made from byte counts, time patterns and file times. The size and pattern tests
 * are tables of inputs with exact expected texts, each row traced by its input when it fails. The
 * file-time test sets the process's time zone for each row and builds its expected text from the
 * system locale, so it holds under different regional settings. Its fixture puts the zone back
 * afterwards, because the tests in one process share it.
 */
#include "batchpage/Formatters.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

using namespace quillock;

namespace {

// Expected texts are written with "." and compared in the user's decimal separator.
std::string WithUserSeparator(std::string text)
{
    // Kept as a string because a locale's separator may take more than one byte in UTF-8.
    const std::string separator = QLocale::system().decimalPoint().toStdString();
    // Only the first dot is replaced; a text without one, such as "1E3 KByte", comes back
    // unchanged.
    const auto dot = text.find('.');
    if (dot != std::string::npos)
        text.replace(dot, 1, separator);
    return text;
}

TEST(FormatSize, GeneralFormatWithThreeDigits)
{
    // The unit changes at 1048576 bytes, not when the number reaches 1000. 1047552 bytes are
    // therefore 1023 KByte, which three digits turn into "1.02E3 KByte". MByte is the largest
    // unit, and a negative size gives an empty text.
    const struct
    {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        { 0, "0 Byte(s)" },
        { 1023, "1023 Byte(s)" },
        { 1024, "1 KByte" },
        { 1536, "1.5 KByte" },
        { 1600, "1.56 KByte" }, // 1.5625
        { 1290, "1.26 KByte" }, // 1.259765625
        { 1152, "1.13 KByte" }, // 1.125 exactly: a fourth digit of 5 rounds up
        { 10240, "10 KByte" },
        { 102400, "100 KByte" },
        { 1023487, "999 KByte" }, // 999.49...
        { 1023488, "1E3 KByte" }, // 999.5
        { 1047552, "1.02E3 KByte" },
        { 1048575, "1.02E3 KByte" },
        { 1048576, "1 MByte" },
        { 5767168, "5.5 MByte" },
        { 1059061760, "1.01E3 MByte" }, // 1010 MByte
        { 2147483648LL, "2.05E3 MByte" }, // 2 GiB: beyond the 32-bit range
        { 5368709120LL, "5.12E3 MByte" },
        { 10737418240000LL, "1.02E7 MByte" },
        { -1, "" },
        { -2147483648LL, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatSize(c.bytes), WithUserSeparator(c.text));
    }
}

TEST(FormatSizeKB, WholeKilobytesAndFolders)
{
    // The division rounds down, but a file that is not empty shows at least 1 KB: 2047 bytes give
    // 1 and so does a single byte. The folder bit empties the text whatever the size.
    const struct
    {
        std::int64_t bytes;
        unsigned attributes;
        const char* text;
    } cases[] = {
        { 0, 0, "0 KB" },
        { 1, 0, "1 KB" },
        { 1023, 0, "1 KB" },
        { 1024, 0, "1 KB" },
        { 2047, 0, "1 KB" },
        { 2048, 0, "2 KB" },
        { 5368709120LL, 0, "5242880 KB" },
        { 1, 32, "1 KB" }, // other attribute bits do not matter
        { 4096, FolderAttribute, "" },
        { 0, FolderAttribute | 32, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatSizeKB(c.bytes, c.attributes), c.text);
    }
}

TEST(TimeFormatWithoutSeconds, DropsSecondsAndTheirSeparator)
{
    // Fractions of a second go along with the seconds, and leading seconds take the separator
    // after them, so "ss:HH:mm" leaves "HH:mm".
    const struct
    {
        const char* format;
        const char* stripped;
    } cases[] = {
        { "HH:mm:ss", "HH:mm" },         { "HH:mm", "HH:mm" },    { "h:mm:ss AP", "h:mm AP" },
        { "H.mm.ss.zzz", "H.mm" },       { "ss:HH:mm", "HH:mm" }, { "HH 'h' mm", "HH 'h' mm" },
        { "'s' HH:mm", "'s' HH:mm" }, // quoted text is no field
        { "AP h:mm:ss t", "AP h:mm t" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(TimeFormatWithoutSeconds(c.format), c.stripped);
    }
}

class FormatFileTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied because setenv may invalidate the pointer; an empty optional means
        // TZ was not set at all.
        if (const char* tz = std::getenv("TZ"))
            m_savedTz = tz;
    }
    void TearDown() override
    {
        if (m_savedTz)
            setenv("TZ", m_savedTz->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it has read until tzset reads TZ again.
        tzset();
    }
    // POSIX zone texts count offsets westward, so "XST-5:30" lies five and a half hours ahead of
    // UTC.
    static void UseZone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::optional<std::string> m_savedTz;
};

TEST_F(FormatFileTimeTest, LocalShortDateTwoSpacesAndTimeWithoutSeconds)
{
    const QLocale locale = QLocale::system();
    // Built with the function tested above, so a wrong pattern from it would not show up here.
    const QString shortTime
        = QString::fromStdString(TimeFormatWithoutSeconds(locale.timeFormat(QLocale::ShortFormat).toStdString()));
    const struct
    {
        const char* tz;
        std::int64_t utcSeconds;
        QDate localDate;
        QTime localTime;
    } cases[] = {
        // 2021-03-04 20:40:45 UTC, five and a half hours ahead: the next day locally.
        { "XST-5:30", 1614890445, QDate(2021, 3, 5), QTime(2, 10) },
        // 2021-07-15 23:30:59 UTC in a zone with summer time: two hours ahead in July.
        { "CET-1CEST,M3.5.0,M10.5.0/3", 1626391859, QDate(2021, 7, 16), QTime(1, 30) },
        // The same zone in January: one hour ahead.
        { "CET-1CEST,M3.5.0,M10.5.0/3", 1610753459, QDate(2021, 1, 16), QTime(0, 30) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        UseZone(c.tz);
        const std::string text = FormatFileTime({ c.utcSeconds, 999999999 });
        const std::string date = locale.toString(c.localDate, QLocale::ShortFormat).toStdString();
        const std::string time = locale.toString(c.localTime, shortTime).toStdString();
        EXPECT_EQ(text, date + "  " + time);
        // 59 and 45 are the seconds of the test times, and no expected minute equals them, so a
        // match could only be seconds left in the text.
        EXPECT_EQ(text.find(":59"), std::string::npos);
        EXPECT_EQ(text.find(":45"), std::string::npos);
    }
}

} // namespace

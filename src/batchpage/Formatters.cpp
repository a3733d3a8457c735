/*
 * Turns byte counts and file times into display text, keeping no state between calls. Larger
 * totals go through GeneralFormat3, which works on an exact 128-bit decimal and places the
 * separator by hand, while the size column uses plain whole-KB division. Times take the system
 * locale's short format, cut it into fields and literals to drop the seconds, and then let Qt
 * format the local time with what is left.
 */
#include "batchpage/Formatters.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <vector>

namespace quillock {

namespace {

using Wide = unsigned __int128;

Wide PowerOf(unsigned base, int exponent)
{
    Wide result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

int DigitCount(Wide value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::string Digits(Wide value)
{
    std::string text;
    // The body runs before the test so that zero still yields one digit, in line with DigitCount.
    do {
        text.insert(text.begin(), char('0' + int(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

std::string DecimalSeparator()
{
    return QLocale::system().decimalPoint().toStdString();
}

// count / 2^binaryShift in the general format with 3 significant digits. The quotient is worked out as the
// exact decimal count * 5^shift / 10^shift in integers, so a fourth digit of exactly 5 always rounds up
// instead of depending on how the value falls in binary.
std::string GeneralFormat3(std::int64_t count, int binaryShift)
{
    constexpr int Precision = 3;
    // The count must not be negative, as the cast would make it huge; FormatSize sees to that.
    // With a shift of 20 the product can need 110 bits, hence the wide type. 1536 with shift 10
    // becomes 15000000000, standing for 1.5.
    Wide scaled = Wide(std::uint64_t(count)) * PowerOf(5, binaryShift);
    if (scaled == 0)
        return "0";
    int dropped = 0;
    const int digits = DigitCount(scaled);
    if (digits > Precision) {
        dropped = digits - Precision;
        const Wide unit = PowerOf(10, dropped);
        const Wide remainder = scaled % unit;
        scaled /= unit;
        if (remainder * 2 >= unit)
            ++scaled;
        if (DigitCount(scaled) > Precision) { // 999.5 became 1000
            // The lost zero is counted in dropped so that the exponent stays right: 1023488 bytes
            // are 999.5 KB, round to 1000, and end as "1E3".
            scaled /= 10;
            ++dropped;
        }
    }
    std::string mantissa = Digits(scaled);
    // Power of ten of the leading digit.
    const int exponent = int(mantissa.size()) - 1 + dropped - binaryShift;
    // Zeros may go only now, after the exponent was taken from the full length.
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();

    const std::string separator = DecimalSeparator();
    // 1048575 bytes, the last value shown in KByte, give mantissa 102 and exponent 3, so with a
    // point as separator the text is "1.02E3".
    if (exponent >= Precision || exponent < -5) {
        std::string text = mantissa.substr(0, 1);
        if (mantissa.size() > 1)
            text += separator + mantissa.substr(1);
        return text + "E" + std::to_string(exponent);
    }
    if (exponent < 0)
        return "0" + separator + std::string(std::size_t(-exponent - 1), '0') + mantissa;
    const std::size_t whole = std::size_t(exponent) + 1;
    // Puts back zeros trimmed above: 102400 bytes leave mantissa "1" with exponent 2, which
    // becomes "100".
    if (mantissa.size() <= whole)
        return mantissa + std::string(whole - mantissa.size(), '0');
    return mantissa.substr(0, whole) + separator + mantissa.substr(whole);
}

bool IsFormatLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

std::string FormatSize(std::int64_t bytes)
{
    if (bytes < 0)
        return {};
    if (bytes < 1024)
        return std::to_string(bytes) + " Byte(s)";
    if (bytes < 1048576)
        return GeneralFormat3(bytes, 10) + " KByte";
    return GeneralFormat3(bytes, 20) + " MByte";
}

std::string FormatSizeKB(std::int64_t bytes, unsigned attributes)
{
    if (attributes & FolderAttribute)
        return {};
    // The division below drops the remainder, so 2047 bytes show as 1 KB; without this step 1 to
    // 1023 bytes would show as 0 KB. An empty file does show 0 KB.
    if (bytes >= 1 && bytes < 1024)
        bytes = 1024;
    return std::to_string(bytes / 1024) + " KB";
}

std::string TimeFormatWithoutSeconds(const std::string& timeFormat)
{
    struct Piece
    {
        QString text;
        bool field;
    };
    const QString format = QString::fromStdString(timeFormat);
    std::vector<Piece> pieces;
    // The pieces cover the format without gaps, so joining them all would give it back unchanged.
    // "HH:mm:ss" splits into HH, colon, mm, colon, ss and ends as "HH:mm".
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        int end = i + 1;
        if (c == QLatin1Char('\'')) {
            // Quoted literal; a doubled quote inside stands for one quote.
            while (end < format.size()) {
                if (format.at(end) == QLatin1Char('\'')) {
                    if (end + 1 < format.size() && format.at(end + 1) == QLatin1Char('\'')) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            // The quotes stay in the piece: letters inside are not taken for fields, and the
            // joined result is still a valid format. An unclosed quote runs to the end.
            pieces.push_back({ format.mid(i, end - i), false });
        } else if (IsFormatLetter(c)) {
            while (end < format.size() && format.at(end) == c)
                ++end;
            pieces.push_back({ format.mid(i, end - i), true });
        } else {
            pieces.push_back({ format.mid(i, 1), false });
        }
        i = end;
    }

    // A seconds (or milliseconds) field goes together with the separator in front of it, or with the one
    // after it when it leads the format.
    auto isDropped = [](const Piece& p) {
        return p.field && (p.text.at(0) == QLatin1Char('s') || p.text.at(0) == QLatin1Char('z'));
    };
    std::vector<Piece> kept;
    bool skipFollowingLiterals = false;
    for (const Piece& piece : pieces) {
        if (isDropped(piece)) {
            // Takes all literals back to the previous field, a quoted word as well as a colon.
            while (!kept.empty() && !kept.back().field)
                kept.pop_back();
            // For "ss:mm" nothing is kept at this point, so the colon that follows is skipped and
            // "mm" remains.
            skipFollowingLiterals = kept.empty();
            continue;
        }
        if (skipFollowingLiterals && !piece.field)
            continue;
        skipFollowingLiterals = false;
        kept.push_back(piece);
    }
    QString result;
    for (const Piece& piece : kept)
        result += piece.text;
    return result.toStdString();
}

std::string FormatFileTime(const platform::FileTime& utcTime)
{
    // The conversion uses the local offset in force at that moment, so a summer file keeps its
    // summer hour in winter.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utcTime.seconds, Qt::LocalTime);
    const QLocale locale = QLocale::system();
    const QString timeFormat
        = QString::fromStdString(TimeFormatWithoutSeconds(locale.timeFormat(QLocale::ShortFormat).toStdString()));
    return (locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral("  ")
            + locale.toString(local.time(), timeFormat))
        .toStdString();
}

} // namespace quillock

/*
 * Translates names from bytes to UTF-16 units and back under one shared rule: a byte that
 * DecodeUtf8 refuses travels as EscapeBase plus its value. The two functions keep no state, but
 * both depend on that range, so a change to the escape in one needs the matching change in the
 * other.
 */
#include "platform/qt/NativePath.h"

#include "platform/Utf8.h"

namespace quillock {

namespace {

constexpr char16_t EscapeBase = 0xDC00; // bytes 0x80..0xFF become U+DC80..U+DCFF

bool IsAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString FromNativePath(std::string_view nativePath)
{
    // ASCII bytes are the same in Latin-1 and UTF-8, so such a name needs no decoding; an empty
    // name also goes this way.
    if (IsAscii(nativePath))
        return QString::fromLatin1(nativePath.data(), qsizetype(nativePath.size()));
    QString text;
    text.reserve(qsizetype(nativePath.size()));
    for (std::size_t pos = 0; pos < nativePath.size();) {
        std::uint32_t codePoint = 0;
        const int length = platform::DecodeUtf8(nativePath, pos, codePoint);
        if (length == 0) {
            // Not UTF-8 here: keep the byte itself. Bytes below 0x80 always decode, so this is 0x80..0xFF.
            text.append(QChar(char16_t(EscapeBase + static_cast<unsigned char>(nativePath[pos]))));
            ++pos;
            continue;
        }
        if (codePoint >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(char16_t(codePoint)));
        }
        pos += std::size_t(length);
    }
    return text;
}

std::string ToNativePath(const QString& path)
{
    std::string bytes;
    bytes.reserve(std::size_t(path.size()));
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = path.at(i).unicode();
        if (unit < 0x80) {
            bytes.push_back(char(unit));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            platform::AppendUtf8(bytes, QChar::surrogateToUcs4(unit, path.at(i + 1).unicode()));
            // The low half is used up with the high one. It can lie in the escape range itself:
            // U+1F480 is D83D DC80, and without this step DC80 would also go out as a stray byte
            // 0x80.
            ++i;
        } else if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            // Tested before the lone surrogates, which would match too and give U+FFFD: U+DCE9
            // becomes the byte 0xE9 again.
            bytes.push_back(char(unit - EscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate that no name read from the system can hold: keep its place visibly.
            platform::AppendUtf8(bytes, 0xFFFD);
        } else {
            platform::AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

} // namespace quillock

#include "format/LegacyHeader.h"

#include "primitives/Windows1252.h"
#include "platform/SecureMemory.h"

namespace quillock {

std::optional<std::string> BuildHeaderText(std::string_view originalName, std::string_view key)
{
    std::string text;
    text.reserve(originalName.size() + key.size() + 2);
    text.append(originalName);
    text += HeaderSeparator;
    text.append(key);
    text += HeaderTerminator;
    // Only a header that reads back to the same name and key may be written: this refuses names
    // holding the separator and texts whose terminator would fall outside the header block.
    // The text holds the key: one that is refused is zeroed before it goes back to the heap.
    if (text.size() > std::size_t(HeaderSize)) {
        platform::SecureZero(text.data(), text.size());
        return std::nullopt;
    }
    auto back = CheckHeader(text, key);
    if (!back || *back != originalName) {
        platform::SecureZero(text.data(), text.size());
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> CheckHeader(std::string_view header, std::string_view key)
{
    const auto bar = header.find(HeaderSeparator);
    if (bar == std::string_view::npos)
        return std::nullopt;
    const std::size_t keyStart = bar + 1;
    if (keyStart + key.size() + 1 > header.size())
        return std::nullopt;
    if (header.substr(keyStart, key.size()) != key)
        return std::nullopt;
    if (header[keyStart + key.size()] != HeaderTerminator)
        return std::nullopt;
    return std::string(header.substr(0, bar));
}

std::string DecodeHeaderName(std::string_view rawName)
{
    if (IsValidUtf8(rawName))
        return std::string(rawName);
    std::string out;
    for (char c : rawName)
        AppendUtf8(out, CodePointOfWindows1252(std::uint8_t(c)));
    return out;
}

} // namespace quillock

// UTF-8, the encoding of file names and of text that crosses over from other systems, one code point at a
// time. Qt-free, so that the core and the Qt adapters below the GUI can share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

void AppendUtf8(std::string& out, std::uint32_t codePoint);
// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is not valid UTF-8.
int DecodeUtf8(std::string_view text, std::size_t pos, std::uint32_t& codePoint);

} // namespace platform

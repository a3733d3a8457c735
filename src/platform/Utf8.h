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
// Characters of a UTF-8 text; a byte that is not part of a valid sequence counts as one.
std::size_t CharacterCount(std::string_view text);
// The longest start of text that holds at most count characters, cut between characters.
std::size_t PrefixOfCharacters(std::string_view text, std::size_t count);
// The lower-case form of a code point, by the C library's Unicode tables (its UTF-8 locale, asked for apart from
// the process's own locale, which stays as it is); only ASCII is lowered where that locale is missing.
std::uint32_t LowerCase(std::uint32_t codePoint);

} // namespace platform

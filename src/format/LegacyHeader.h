// The header block of the legacy format: 255 bytes, enciphered as one run, holding the original name, "|",
// the key, "\\" and random filler.
#pragma once

#include "format/Naming.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillock {

constexpr int HeaderSize = 255;
constexpr char HeaderSeparator = '|';
constexpr char HeaderTerminator = '\\';

// Header text: name, "|", key, "\\". Empty optional when it could not be read back (too long, or the
// name holds "|").
std::optional<std::string> BuildHeaderText(std::string_view originalName, std::string_view key);

// Parses a deciphered header: the original name when the key check passes.
std::optional<std::string> CheckHeader(std::string_view headerText, std::string_view key);

// Header names made on Windows are Windows-1252; valid UTF-8 is kept as it is.
std::string DecodeHeaderName(std::string_view rawName);

} // namespace quillock

// Naming rules and the header layout of enciphered files. Paths use "/" as the only separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillock {

constexpr int HeaderSize = 255;
constexpr char HeaderSeparator = '|';
constexpr char HeaderTerminator = '\\';
constexpr const char* ViewerTempStem = "ar~te";

std::string FolderOf(std::string_view path); // up to and including the last "/"
std::string FileNameOf(std::string_view path); // after the folder
std::string ExtensionOf(std::string_view path); // from the last "." of the file name on, dot included
std::string PathWithoutExtension(std::string_view path);
std::string UpperAscii(std::string_view text);
bool IsPictureExtension(std::string_view extension); // the seven picture kinds, any letter case
bool IsEncipheredExtension(std::string_view extension); // ".QLP" or ".QLD", any letter case

// Path + "~n" before the extension, the first n from 1 on that names nothing.
std::string UniqueFileName(std::string_view path);
// The enciphered file's name for a source (not yet made unique).
std::string EncipheredNameFor(std::string_view sourcePath);
// The temporary output of a decipher.
std::string DecipherTempNameFor(std::string_view encipheredPath);
// Where a decipher puts the restored file.
std::string RestoredPathFor(std::string_view encipheredPath, std::string_view originalName, bool viewerPage);

// Header text: name, "|", key, "\". Empty optional when it could not be read back (too long, or the
// name holds "|").
std::optional<std::string> BuildHeaderText(std::string_view originalName, std::string_view key);

// Parses a deciphered header: the original name when the key check passes.
std::optional<std::string> CheckHeader(std::string_view headerText, std::string_view key);

// A name from a header that may be used as a file name here: not empty, not "." or "..", no "/" or NUL.
bool IsSafeOriginalName(std::string_view name);
// Header names made on Windows are Windows-1252; valid UTF-8 is kept as it is.
std::string DecodeHeaderName(std::string_view rawName);
bool IsValidUtf8(std::string_view text);

} // namespace quillock

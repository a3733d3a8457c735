// Naming rules of enciphered files and their outputs, and the rules for a name that a file carries. Paths
// use "/" as the only separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillock {

constexpr const char* ViewerTempStem = "ar~te";
// Enciphered pictures and enciphered data files, whatever their format.
constexpr const char* PictureCipherExtension = ".QLP";
constexpr const char* DataCipherExtension = ".QLD";

std::string FolderOf(std::string_view path); // up to and including the last "/"
std::string FileNameOf(std::string_view path); // after the folder
std::string ExtensionOf(std::string_view path); // from the last "." of the file name on, dot included
std::string PathWithoutExtension(std::string_view path);
std::string UpperAscii(std::string_view text);
bool IsPictureExtension(std::string_view extension); // the seven picture kinds, any letter case
bool IsEncipheredExtension(std::string_view extension); // ".QLP" or ".QLD", any letter case
bool IsEncipheredPicture(std::string_view path); // a ".QLP" file, any letter case
bool IsEncipheredData(std::string_view path); // a ".QLD" file, any letter case

// Path + "~n" before the extension, the first n from 1 on that names nothing.
std::string UniqueFileName(std::string_view path);
// The enciphered file's name for a source (not yet made unique).
std::string EncipheredNameFor(std::string_view sourcePath);
// The temporary output of a decipher.
std::string DecipherTempNameFor(std::string_view encipheredPath);
// Where a decipher puts the restored file.
std::string RestoredPathFor(std::string_view encipheredPath, std::string_view originalName, bool viewerPage);

// A name from a header that may be used as a file name here: not empty, not "." or "..", no "/" or NUL.
bool IsSafeOriginalName(std::string_view name);
bool IsValidUtf8(std::string_view text);
// Characters of a UTF-8 text (a byte that is not UTF-8 counts as one).
std::size_t LetterCount(std::string_view text);

} // namespace quillock

/*
 * Splits path strings, sorts them by extension and builds the names of enciphered, temporary and
 * restored files. FolderLength finds where the file name starts, and the functions that cut or
 * build paths rest on that one split. Extension tests go through UpperAscii because the constants
 * they compare with are upper case. Only UniqueFileName asks the file system; the rest look at the
 * text alone.
 */
#include "format/Naming.h"

#include "primitives/Windows1252.h"
#include "platform/Files.h"
#include "platform/Utf8.h"

#include <array>

namespace quillock {

namespace {
// A path without a slash gives 0, so its folder is empty and all of it is the name; "a/b.txt"
// gives 2.
std::size_t FolderLength(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}
} // namespace

std::string FolderOf(std::string_view path)
{
    return std::string(path.substr(0, FolderLength(path)));
}

std::string FileNameOf(std::string_view path)
{
    return std::string(path.substr(FolderLength(path)));
}

std::string ExtensionOf(std::string_view path)
{
    const std::size_t start = FolderLength(path);
    const auto dot = path.rfind('.');
    // A dot in a folder's name starts no extension: in "/a.b/c" the dot is at 2 but the name
    // starts at 5.
    if (dot == std::string_view::npos || dot < start)
        return {};
    return std::string(path.substr(dot));
}

std::string PathWithoutExtension(std::string_view path)
{
    return std::string(path.substr(0, path.size() - ExtensionOf(path).size()));
}

std::string UpperAscii(std::string_view text)
{
    std::string s(text);
    for (auto& c : s) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return s;
}

bool IsPictureExtension(std::string_view extension)
{
    static constexpr std::array<std::string_view, 7> kinds = { ".BMP", ".JPG", ".GIF", ".PNG", ".PCX", ".TIF", ".WMF" };
    const std::string upper = UpperAscii(extension);
    for (auto k : kinds) {
        if (upper == k)
            return true;
    }
    return false;
}

bool IsEncipheredExtension(std::string_view extension)
{
    const std::string upper = UpperAscii(extension);
    return upper == PictureCipherExtension || upper == DataCipherExtension;
}

bool IsEncipheredPicture(std::string_view path)
{
    return UpperAscii(ExtensionOf(path)) == PictureCipherExtension;
}

bool IsEncipheredData(std::string_view path)
{
    return UpperAscii(ExtensionOf(path)) == DataCipherExtension;
}

std::string UniqueFileName(std::string_view path)
{
    const std::string stem = PathWithoutExtension(path);
    const std::string ext = ExtensionOf(path);
    for (unsigned long n = 1;; ++n) {
        std::string candidate = stem + "~" + std::to_string(n) + ext;
        if (!platform::PathExists(candidate))
            return candidate;
    }
}

// The source's own extension is dropped, so "a.jpg" and "a.png" both give "a.QLP".
std::string EncipheredNameFor(std::string_view sourcePath)
{
    return PathWithoutExtension(sourcePath)
        + (IsPictureExtension(ExtensionOf(sourcePath)) ? PictureCipherExtension : DataCipherExtension);
}

std::string DecipherTempNameFor(std::string_view encipheredPath)
{
    return PathWithoutExtension(encipheredPath) + ".~TX";
}

std::string RestoredPathFor(std::string_view encipheredPath, std::string_view originalName, bool viewerPage)
{
    if (viewerPage)
        return FolderOf(encipheredPath) + ViewerTempStem + ExtensionOf(originalName);
    // The name is joined unchecked, so IsSafeOriginalName must hold for it first: "../x" would
    // lead out of the folder.
    return FolderOf(encipheredPath) + std::string(originalName);
}

bool IsSafeOriginalName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::size_t LetterCount(std::string_view text)
{
    return platform::CharacterCount(text);
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        std::uint32_t cp;
        int len = DecodeUtf8(text, pos, cp);
        // One bad sequence fails the whole text, and DecodeHeaderName then reads each byte as
        // Windows-1252; an empty text passes.
        if (len == 0)
            return false;
        pos += std::size_t(len);
    }
    return true;
}

} // namespace quillock

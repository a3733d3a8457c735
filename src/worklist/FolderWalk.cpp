#include "worklist/FolderWalk.h"

#include "format/Naming.h"
#include "platform/Utf8.h"
#include "platform/Status.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quillock {

namespace {

bool IsOneOf(const std::string& extension, std::initializer_list<std::string_view> kinds)
{
    for (auto kind : kinds) {
        if (extension == kind)
            return true;
    }
    return false;
}

using AddFileQuery = std::function<bool(const std::string&)>;
using AddFile = std::function<void(const std::string&)>;
using Skipped = std::function<void(const SkippedEntry&)>;

std::string CannotRead(int error)
{
    return "cannot read the folder: " + platform::ErrorReason(error);
}

// folderPath carries no trailing "/"; "" stands for the root of the file system. The whole listing is read
// before anything is offered, so the entries are those the folder had when the walk came to it.
void WalkOne(const platform::Folder& folder, const std::string& folderPath, bool recurse,
             const AddFileQuery& addFileQuery, const AddFile& addFile, const Skipped& skipped)
{
    platform::FolderListing listing = folder.List();
    const int listError = listing.status.Error();
    std::vector<platform::FolderEntry> entries = std::move(listing.entries);
    // The files of a folder before its sub-folders, each in name order: the order the user sees in the file
    // list, and the order a run then takes them in.
    std::stable_sort(entries.begin(), entries.end(), [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
        const bool aFolder = a.kind == platform::EntryKind::Folder;
        const bool bFolder = b.kind == platform::EntryKind::Folder;
        if (aFolder != bFolder)
            return bFolder;
        return NameOrderLess(a.name, b.name);
    });
    std::string path;
    for (const platform::FolderEntry& entry : entries) {
        // Dot folders, and any sub-folder when not recursing, are left by choice: nothing to report.
        if (entry.kind == platform::EntryKind::Folder && (!recurse || entry.name[0] == '.'))
            continue;
        path.assign(folderPath).append("/").append(entry.name);
        // A longer path could be walked through descriptors, but no run could open it by its name.
        if (path.size() >= PATH_MAX) {
            skipped({ path, "path too long" });
            continue;
        }
        switch (entry.kind) {
        case platform::EntryKind::Folder: {
            const platform::Result<platform::Folder> child = folder.OpenChild(entry.name);
            const int error = child.Error();
            if (child) {
                WalkOne(*child, path, recurse, addFileQuery, addFile, skipped);
                break;
            }
            // The folder was replaced after the listing, by a link (ELOOP, or ENOTDIR as O_DIRECTORY meets the
            // link first) or by something else: report what is there now.
            const platform::EntryKind now
                = error == ELOOP || error == ENOTDIR ? folder.KindOf(entry.name) : platform::EntryKind::Folder;
            const char* reason = SkipReason(now);
            skipped({ path, reason && now != platform::EntryKind::Unknown ? std::string(reason) : CannotRead(error) });
            break;
        }
        case platform::EntryKind::File:
            if (addFileQuery(path))
                addFile(path);
            break;
        case platform::EntryKind::Unknown:
            if (entry.error != 0) {
                skipped({ path, "cannot be examined: " + platform::ErrorReason(entry.error) });
                break;
            }
            [[fallthrough]];
        default:
            // Links are never followed, and devices, pipes or sockets cannot be transformed: offering one
            // would only stop an encrypt run at its first failure (and opening a pipe could wait forever).
            skipped({ path, SkipReason(entry.kind) });
            break;
        }
    }
    if (listError != 0)
        skipped({ folderPath.empty() ? "/" : folderPath, CannotRead(listError) });
}

} // namespace

bool NameOrderLess(std::string_view a, std::string_view b)
{
    // One character of a name, lowered; a byte outside UTF-8 sorts after every character.
    auto next = [](std::string_view text, std::size_t& pos) {
        std::uint32_t cp = 0;
        const int length = platform::DecodeUtf8(text, pos, cp);
        if (length == 0)
            return std::uint32_t(0x110000) + std::uint8_t(text[pos++]);
        pos += std::size_t(length);
        return platform::LowerCase(cp);
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::uint32_t x = next(a, i);
        const std::uint32_t y = next(b, j);
        if (x != y)
            return x < y;
    }
    if (i < a.size() || j < b.size())
        return j < b.size(); // the shorter name first
    return a < b; // the same but for case: capitals first, as the file list has them
}

bool FileIterator1AddFileQuery(WorkMode mode, const std::string& shownFilter, const std::string& path)
{
    const std::string extension = UpperAscii(ExtensionOf(path));
    bool canAdd = false;
    switch (mode) {
    case WorkMode::Decrypt:
        return IsEncipheredExtension(extension);
    case WorkMode::Encrypt:
        if (IsEncipheredExtension(extension))
            return false;
        canAdd = true;
        break;
    case WorkMode::Wipe:
        break;
    }

    const std::string filter = UpperAscii(shownFilter);
    auto contains = [&filter](const char* key) { return filter.find(key) != std::string::npos; };
    if (contains("ALL F"))
        return true;
    if (contains("ALL P"))
        return IsOneOf(extension, { ".JPG", ".GIF", ".BMP", ".PCX", ".TIF", ".PNG" });
    if (contains("JPEG"))
        return extension == ".JPG";
    if (contains("GIF"))
        return extension == ".GIF";
    if (contains("WIN"))
        return extension == ".BMP";
    if (contains("PCX"))
        return extension == ".PCX";
    if (contains("PNG"))
        return extension == ".PNG";
    if (contains("TIF"))
        return extension == ".TIF";
    return canAdd;
}

const char* SkipReason(platform::EntryKind kind)
{
    switch (kind) {
    case platform::EntryKind::File:
    case platform::EntryKind::Folder:
        return nullptr;
    case platform::EntryKind::Link:
        return "symbolic link, not followed";
    case platform::EntryKind::Pipe:
        return "not a regular file (named pipe)";
    case platform::EntryKind::Socket:
        return "not a regular file (socket)";
    case platform::EntryKind::Device:
        return "not a regular file (device)";
    case platform::EntryKind::Unknown:
        break;
    }
    return "not a regular file";
}

void WalkFolder(const std::string& root, bool recurse, const std::function<bool(const std::string& path)>& addFileQuery,
                const std::function<void(const std::string& path)>& addFile,
                const std::function<void(const SkippedEntry& entry)>& skipped)
{
    if (root.empty())
        return;
    std::string folder = root;
    if (folder.back() == '/')
        folder.pop_back();
    const std::string named = folder.empty() ? "/" : folder;
    const platform::Result<platform::Folder> handle = platform::Folder::TryOpen(named);
    if (!handle) {
        skipped({ named, CannotRead(handle.Error()) });
        return;
    }
    WalkOne(*handle, folder, recurse, addFileQuery, addFile, skipped);
}

std::size_t WalkTrustedLength(const std::string& root)
{
    std::size_t length = root.size();
    if (length > 0 && root.back() == '/')
        --length;
    return length + 1;
}

void DuplicateIndex::Remove(const std::string& path)
{
    const auto it = m_paths.find(path);
    if (it != m_paths.end())
        m_paths.erase(it);
}

} // namespace quillock

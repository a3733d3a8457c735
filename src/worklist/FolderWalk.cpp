#include "worklist/FolderWalk.h"

#include "cipher/FileNames.h"
#include "platform/Files.h"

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

// folder carries no trailing "/"; "" stands for the root of the file system.
void WalkOne(const std::string& folder, bool recurse, const std::function<bool(const std::string&)>& addFileQuery,
             const std::function<void(const std::string&)>& addFile)
{
    const std::vector<platform::FolderEntry> entries = platform::ListFolder(folder.empty() ? "/" : folder);
    std::string path;
    for (const platform::FolderEntry& entry : entries) {
        path.assign(folder).append("/").append(entry.name);
        switch (entry.kind) {
        case platform::EntryKind::Folder:
            // "." and ".." begin with a dot too, so neither the folder itself nor its parent is walked again.
            if (recurse && !entry.name.empty() && entry.name[0] != '.')
                WalkOne(path, recurse, addFileQuery, addFile);
            break;
        case platform::EntryKind::File:
            if (addFileQuery(path))
                addFile(path);
            break;
        case platform::EntryKind::Link:
        case platform::EntryKind::Other:
            // Links are never followed, and neither they nor devices, pipes or sockets can be transformed:
            // offering one would only stop an encrypt run at its first failure.
            break;
        }
    }
}

} // namespace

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

void WalkFolder(const std::string& root, bool recurse, const std::function<bool(const std::string& path)>& addFileQuery,
                const std::function<void(const std::string& path)>& addFile)
{
    if (root.empty())
        return;
    std::string folder = root;
    if (folder.back() == '/')
        folder.pop_back();
    WalkOne(folder, recurse, addFileQuery, addFile);
}

void DuplicateIndex::Remove(const std::string& path)
{
    const auto it = m_paths.find(path);
    if (it != m_paths.end())
        m_paths.erase(it);
}

} // namespace quillock

// Folders through descriptors: a walk opens each sub-folder relative to the one it came from, so that a
// folder swapped for a symbolic link after it was listed is never entered; and the kind and identity of
// a single path, for the work lists' checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class NodeKind { File, Folder, Link, Pipe, Socket, Device, Unknown };

struct NodeInfo
{
    NodeKind kind = NodeKind::Unknown;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The path itself, a final symbolic link not followed. Empty when it cannot be examined; errorOut gets errno.
std::optional<NodeInfo> InspectNode(const std::string& path, int* errorOut = nullptr);

struct NodeEntry
{
    std::string name;
    NodeKind kind = NodeKind::Unknown;
    int error = 0; // when kind is Unknown: why the entry could not be examined
};

// An open folder. Move-only; closes on destruction.
class FolderHandle
{
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The folder as the user named it: symbolic links on the way are followed. error gets errno on failure.
    static FolderHandle OpenNamed(const std::string& path, int& error);
    // An entry of this folder, never through a symbolic link (ELOOP then) and never anything but a folder.
    FolderHandle OpenChild(const std::string& name, int& error) const;

    bool IsOpen() const { return m_fd >= 0; }
    // What an entry of this folder is now, a link not followed; Unknown when it cannot be examined.
    NodeKind KindOf(const std::string& name) const;

    // Every entry in the order the system gives them, "." and ".." left out. error gets errno when the
    // listing broke off; the entries read before stay in the result.
    std::vector<NodeEntry> List(int& error) const;

private:
    explicit FolderHandle(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace platform

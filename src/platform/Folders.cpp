/*
 * Opens folders as descriptors and tells the kind of their entries without following a link at the
 * entry itself. A walk starts at OpenNamed, takes names from List and hands them to OpenChild,
 * which looks each one up under the parent's descriptor rather than by a full path. A handle owns
 * one descriptor, with -1 for none. Failures to open or list come back as errno values through the
 * error argument.
 */
#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

NodeKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return NodeKind::File;
    if (S_ISDIR(mode))
        return NodeKind::Folder;
    if (S_ISLNK(mode))
        return NodeKind::Link;
    if (S_ISFIFO(mode))
        return NodeKind::Pipe;
    if (S_ISSOCK(mode))
        return NodeKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return NodeKind::Device;
    return NodeKind::Unknown;
}

} // namespace

std::optional<NodeInfo> InspectNode(const std::string& path, int* errorOut)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errorOut)
            *errorOut = errno;
        return std::nullopt;
    }
    // Device and inode together identify a node; an inode number alone can repeat on another file
    // system.
    return NodeInfo { KindOfMode(st.st_mode), std::uint64_t(st.st_dev), std::uint64_t(st.st_ino) };
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    if (this != &other) {
        // The folder held so far is closed before its number is overwritten, or the descriptor
        // would leak. The other handle is left with -1, so its destructor closes nothing.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderHandle FolderHandle::OpenNamed(const std::string& path, int& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    return FolderHandle(fd);
}

FolderHandle FolderHandle::OpenChild(const std::string& name, int& error) const
{
    // O_NOFOLLOW guards only the last component, so name has to be a single entry name as List
    // gives it: in "a/b" a link at "a" would still be followed.
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    return FolderHandle(fd);
}

NodeKind FolderHandle::KindOf(const std::string& name) const
{
    struct stat st;
    return ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? KindOfMode(st.st_mode) : NodeKind::Unknown;
}

std::vector<NodeEntry> FolderHandle::List(int& error) const
{
    std::vector<NodeEntry> entries;
    error = 0;
    // The stream takes its own descriptor, so that this one stays open for the children's openat while the
    // listing's buffer is freed at once: a deep walk then holds one descriptor a level and nothing more.
    const int listFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) {
        error = errno;
        return entries;
    }
    // On success the stream owns listFd and closedir closes it; on failure it is still ours to
    // close.
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        error = errno;
        ::close(listFd);
        return entries;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is zeroed before each call. A plain end thus gives error 0.
        errno = 0;
        struct dirent* e = ::readdir(d);
        if (!e) {
            error = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        NodeEntry entry;
        // Copied, since the next readdir may overwrite the record.
        entry.name = e->d_name;
        switch (e->d_type) {
        case DT_REG:
            entry.kind = NodeKind::File;
            break;
        case DT_DIR:
            entry.kind = NodeKind::Folder;
            break;
        case DT_LNK:
            entry.kind = NodeKind::Link;
            break;
        case DT_FIFO:
            entry.kind = NodeKind::Pipe;
            break;
        case DT_SOCK:
            entry.kind = NodeKind::Socket;
            break;
        case DT_CHR:
        case DT_BLK:
            entry.kind = NodeKind::Device;
            break;
        case DT_UNKNOWN: {
            // Some file systems do not tell the kind in the listing; asking by name never opens the entry.
            struct stat st;
            if (::fstatat(m_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.kind = KindOfMode(st.st_mode);
            } else if (errno == ENOENT) {
                continue; // gone since it was listed: nothing is left to take
            } else {
                // The entry is kept with kind Unknown and the reason, so that the caller learns of
                // it instead of missing it.
                entry.error = errno;
            }
            break;
        }
        default:
            break;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    return entries;
}

} // namespace platform

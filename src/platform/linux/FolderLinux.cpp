// Folders, and what a name holds, through the Linux descriptor calls (openat, fstatat, renameat2, unlinkat).
#include "platform/Folder.h"

#include "platform/Internal.h"
#include "platform/linux/Native.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace platform {

using internal::Fault;
using internal::FolderForOpen;
using internal::WithSlash;

// Answers questions about names and changes them, either by whole path or relative to a folder
// held open by descriptor. Every Folder comes from TryOpen or OpenChild, which hand a fresh
// descriptor to NativeAccess::Make; the member calls then pass it to the *at calls, so they keep
// acting on the same folder even if its path is renamed meanwhile. The path stored beside it ends
// in "/" and serves for messages, fault points and child paths, not for lookups. Lookups by name
// inside a folder describe a symbolic link itself, not its target. Most failures come back as an
// errno value in a Status or Result, while Open, OpenBeneath and Sync throw FileError.
EntryKind internal::KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    if (S_ISFIFO(mode))
        return EntryKind::Pipe;
    if (S_ISSOCK(mode))
        return EntryKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return EntryKind::Device;
    return EntryKind::Unknown;
}

namespace {

FileTime ToFileTime(const struct timespec& ts)
{
    return { std::int64_t(ts.tv_sec), std::int64_t(ts.tv_nsec) };
}

int Fd(const Folder& folder)
{
    return NativeAccess::Fd(folder);
}

} // namespace

FileState internal::ToFileState(const struct stat& st)
{
    FileState s;
    s.kind = KindOfMode(st.st_mode);
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::int64_t(st.st_size);
    s.modified = ToFileTime(st.st_mtim);
    s.changed = ToFileTime(st.st_ctim);
    s.links = std::uint64_t(st.st_nlink);
    // The whole st_mode is kept, type bits included: a regular file with permissions 0644 gives
    // 0100644, so mask with 07777 to get the permissions alone.
    s.mode = unsigned(st.st_mode);
    s.owner = unsigned(st.st_uid);
    return s;
}

// For a link whose target is gone, Links::Followed fails with ENOENT, while the other choice
// succeeds and reports kind Link.
Result<FileState> Inspect(const std::string& path, Links links)
{
    struct stat st;
    const int rc = links == Links::Followed ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0)
        return Result<FileState>::Failed(errno);
    return internal::ToFileState(st);
}

// A dangling link counts as existing, because lstat does not follow it. Any failure gives false,
// so a path behind an unsearchable folder looks absent too.
bool PathExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Unlink takes away a link rather than its target, and refuses folders.
Status RemovePath(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? Status() : Status::Failed(errno);
}

// ---- Folder

Folder Folder::Open(const std::string& path)
{
    Result<Folder> f = TryOpen(path);
    if (!f)
        throw FileError("Cannot open folder", FolderForOpen(path), f.Error());
    return *f;
}

// O_DIRECTORY makes anything but a folder fail with ENOTDIR. A link as the last component is
// followed here, unlike in OpenChild.
Result<Folder> Folder::TryOpen(const std::string& path)
{
    const std::string dir = FolderForOpen(path);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Result<Folder>::Failed(errno);
    return NativeAccess::Make(fd, WithSlash(path));
}

// Opens the trusted head of the path with links allowed, then goes down through OpenChild, which
// refuses a link at each step. Since each step starts from the descriptor of the one before,
// swapping an already opened parent for a link cannot redirect the walk.
Folder Folder::OpenBeneath(const std::string& folderPath, std::size_t trusted)
{
    // With the whole path trusted there is nothing to walk, and links are followed throughout.
    if (trusted >= folderPath.size())
        return Open(folderPath);
    // The trusted part ends at a "/" (or is the folder itself); the rest is walked one component at a time.
    std::size_t cut = folderPath.rfind('/', trusted == 0 ? 0 : trusted - 1);
    // For "/a/b/c" and trusted 3 the search starts at index 2, finds the "/" there, and the head
    // is "/a/", leaving b and c to walk. With trusted 2 it starts at index 1 and finds only index
    // 0, so the head is "/" and a is walked as well: a component without its slash inside the
    // trusted part is not trusted.
    std::string head = cut == std::string::npos ? std::string() : folderPath.substr(0, cut + 1);
    Folder f = Open(head);
    std::size_t pos = head.size();
    while (pos < folderPath.size()) {
        std::size_t end = folderPath.find('/', pos);
        if (end == std::string::npos)
            end = folderPath.size();
        const std::string part = folderPath.substr(pos, end - pos);
        pos = end + 1;
        // Doubled slashes give an empty part; like "." it names the folder already held.
        if (part.empty() || part == ".")
            continue;
        // O_NOFOLLOW does not stop "..", which is a real folder entry, so it has to be refused by
        // name.
        if (part == "..")
            throw FileError("Refusing to leave the folder through \"..\" in", folderPath, 0);
        Result<Folder> next = f.OpenChild(part);
        if (!next) {
            const int err = next.Error();
            // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR together with O_DIRECTORY.
            if ((err == ELOOP || err == ENOTDIR) && f.KindOf(part) == EntryKind::Link)
                throw FileError("A folder was replaced by a symbolic link:", f.m_path + part, 0);
            throw FileError("Cannot open folder", f.m_path + part, err);
        }
        // The parent's descriptor is closed here unless another Folder shares its handle, so a
        // long path does not pile up descriptors.
        f = std::move(*next);
    }
    // The walk built its path without the skipped parts; the caller's own spelling is put back.
    f.m_path = WithSlash(folderPath);
    return f;
}

// O_NOFOLLOW guards only the last component, so name must be a single component: in "x/y" a link
// at x would still be followed.
Result<Folder> Folder::OpenChild(const std::string& name) const
{
    const int fd = ::openat(Fd(*this), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Result<Folder>::Failed(errno);
    return NativeAccess::Make(fd, m_path + name + "/");
}

Result<FileState> Folder::Stat(const std::string& name) const
{
    struct stat st;
    if (::fstatat(Fd(*this), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Result<FileState>::Failed(errno);
    return internal::ToFileState(st);
}

bool Folder::Exists(const std::string& name) const
{
    struct stat st;
    return ::fstatat(Fd(*this), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Unknown covers both a failed lookup and a mode that fits no kind.
EntryKind Folder::KindOf(const std::string& name) const
{
    struct stat st;
    return ::fstatat(Fd(*this), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? internal::KindOfMode(st.st_mode)
                                                                              : EntryKind::Unknown;
}

FolderListing Folder::List() const
{
    FolderListing listing;
    // The stream takes its own descriptor, so that this one stays open for the children's openat while the
    // listing's buffer is freed at once: a deep walk then holds one descriptor a level and nothing more.
    const int listFd = m_handle ? ::fcntl(Fd(*this), F_DUPFD_CLOEXEC, 0)
                                : ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        listing.status = Status::Failed(errno);
        return listing;
    }
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        // The error is stored before close, which may change errno. Once fdopendir succeeds the
        // stream owns listFd, and closedir closes it.
        listing.status = Status::Failed(errno);
        ::close(listFd);
        return listing;
    }
    for (;;) {
        // A null from readdir means either the end or an error, and only errno tells them apart,
        // so it must be cleared before each call. After an error the entries read so far stay in
        // the listing beside the failed status.
        errno = 0;
        struct dirent* e = ::readdir(d);
        if (!e) {
            if (errno)
                listing.status = Status::Failed(errno);
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        FolderEntry entry;
        entry.name = e->d_name;
        switch (e->d_type) {
        case DT_REG:
            entry.kind = EntryKind::File;
            break;
        case DT_DIR:
            entry.kind = EntryKind::Folder;
            break;
        case DT_LNK:
            entry.kind = EntryKind::Link;
            break;
        case DT_FIFO:
            entry.kind = EntryKind::Pipe;
            break;
        case DT_SOCK:
            entry.kind = EntryKind::Socket;
            break;
        case DT_CHR:
        case DT_BLK:
            entry.kind = EntryKind::Device;
            break;
        case DT_UNKNOWN: {
            // Some file systems do not tell the kind in the listing; asking by name never opens the entry.
            struct stat st;
            if (::fstatat(Fd(*this), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.kind = internal::KindOfMode(st.st_mode);
            } else if (errno == ENOENT) {
                continue; // gone since it was listed: nothing is left to take
            } else {
                // The entry is still listed, with the reason its kind could not be found.
                entry.error = errno;
            }
            break;
        }
        default:
            break;
        }
        listing.entries.push_back(std::move(entry));
    }
    ::closedir(d);
    return listing;
}

// Fails with EEXIST when the target name is taken; that error is not among those that lead to the
// fallback, so it reaches the caller unchanged.
Status Folder::RenameNoReplace(const std::string& from, const std::string& to) const
{
    if (Fault(FaultPoint::Rename, m_path + from))
        return Status::Failed(errno);
    const int fd = Fd(*this);
    if (::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return Status();
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // File systems without the flag: a hard link fails when the name is taken, which is the guarantee needed.
        if (::linkat(fd, from.c_str(), fd, to.c_str(), 0) == 0) {
            ::unlinkat(fd, from.c_str(), 0);
            return Status();
        }
        err = errno;
    }
    return Status::Failed(err);
}

// The rename is atomic: whoever opens the target name finds the old file or the new one, never a
// gap.
Status Folder::RenameReplacing(const std::string& from, const std::string& to) const
{
    if (Fault(FaultPoint::Rename, m_path + from))
        return Status::Failed(errno);
    if (::renameat(Fd(*this), from.c_str(), Fd(*this), to.c_str()) == 0)
        return Status();
    return Status::Failed(errno);
}

// Both names refer to the same file afterwards, and a taken target gives EEXIST. The fault point
// is keyed by the new name, where the renames use the old one.
Status Folder::LinkNoReplace(const std::string& from, const std::string& to) const
{
    if (Fault(FaultPoint::Link, m_path + to))
        return Status::Failed(errno);
    if (::linkat(Fd(*this), from.c_str(), Fd(*this), to.c_str(), 0) == 0)
        return Status();
    return Status::Failed(errno);
}

// With flags 0 unlinkat does not remove folders.
Status Folder::Remove(const std::string& name) const
{
    if (Fault(FaultPoint::Remove, m_path + name))
        return Status::Failed(errno);
    if (::unlinkat(Fd(*this), name.c_str(), 0) == 0)
        return Status();
    return Status::Failed(errno);
}

void Folder::Sync() const
{
    if (Fault(FaultPoint::SyncFolder, m_path))
        throw FileError("Cannot sync folder", FolderForOpen(m_path), errno);
    // Without a handle this call gets AT_FDCWD, which is no real descriptor, and fails; the block
    // below replaces both rc and err.
    int rc = ::fsync(Fd(*this));
    int err = errno;
    if (!m_handle) {
        // The current folder, named only by AT_FDCWD: open it for the sync.
        int dfd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0)
            throw FileError("Cannot open folder", ".", errno);
        rc = ::fsync(dfd);
        err = errno;
        ::close(dfd);
    }
    // Some file systems cannot sync a folder at all; that is not an I/O error.
    if (rc != 0 && err != EINVAL && err != EROFS)
        throw FileError("Cannot sync folder", FolderForOpen(m_path), err);
}

std::string Folder::WhyEntriesCannotBeRemoved(unsigned fileOwner) const
{
    return RemovalRuleNow().WhyNot(fileOwner);
}

// Checks run from the broadest obstacle to the narrowest, and the first refusal ends them. Only
// the sticky case depends on the file, so it is recorded here and decided in WhyNot.
Folder::RemovalRule Folder::RemovalRuleNow() const
{
    RemovalRule rule;
    if (!m_handle)
        return rule;
    const int dfd = Fd(*this);
    // Removing a name needs write and search permission on the folder, not on the file. AT_EACCESS
    // tests the effective user, as unlink does, instead of the real one.
    if (::faccessat(dfd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        rule.refusal = std::string("the folder does not allow it (") + std::strerror(errno) + ")";
        return rule;
    }
    int flags = 0;
    // File systems without these flags fail the ioctl, which is taken as no obstacle.
    if (::ioctl(dfd, FS_IOC_GETFLAGS, &flags) == 0) {
        if (flags & FS_IMMUTABLE_FL) {
            rule.refusal = "the folder is immutable";
            return rule;
        }
        if (flags & FS_APPEND_FL) {
            rule.refusal = "the folder is append-only: names in it cannot be removed";
            return rule;
        }
    }
    struct stat st;
    if (::fstat(dfd, &st) == 0 && (st.st_mode & S_ISVTX)) {
        rule.sticky = true;
        rule.folderOwner = unsigned(st.st_uid);
    }
    return rule;
}

std::string Folder::RemovalRule::WhyNot(unsigned fileOwner) const
{
    if (!refusal.empty())
        return refusal;
    // In a sticky folder only root, the folder's owner or the file's owner passes. With folder
    // owner 0 and user 1000, a file of user 1001 is refused and one of user 1000 is not.
    if (sticky) {
        const uid_t me = ::geteuid();
        if (me != 0 && me != uid_t(folderOwner) && me != uid_t(fileOwner))
            return "the folder is sticky and the file belongs to another user";
    }
    return std::string();
}

} // namespace platform

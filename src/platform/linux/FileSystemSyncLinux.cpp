// A whole file system made durable at once (syncfs), and whether that makes it durable and reports failed
// write-backs: by this kernel's version and the file system's type.
#include "platform/FileSystemSync.h"

#include "platform/Internal.h"
#include "platform/linux/Native.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/utsname.h>

namespace platform {

namespace {
std::atomic<FileSystemSyncForTests> g_testAnswer { FileSystemSyncForTests::AsTheSystemSays };

// Whether this kernel's syncfs reports a failed write-back of any file (a per-super-block error, Linux 5.8).
bool KernelReportsFileSystemSyncErrors()
{
    static const bool reports = [] {
        struct utsname u;
        if (::uname(&u) != 0)
            return false;
        unsigned major = 0, minor = 0;
        if (std::sscanf(u.release, "%u.%u", &major, &minor) != 2)
            return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return reports;
}

// The local file systems whose own write-back syncfs waits for, each keeping its write-back errors where syncfs
// finds them. Anything else (FUSE, NFS, CIFS, overlays, whatever is not known) is synced file by file.
bool FileSystemSyncCovers(long type)
{
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}
} // namespace

void SetFileSystemSyncForTests(FileSystemSyncForTests answer)
{
    g_testAnswer = answer;
}

bool FileSystemSyncReportsErrors(const Folder& folder)
{
    const FileSystemSyncForTests test = g_testAnswer;
    if (test != FileSystemSyncForTests::AsTheSystemSays)
        return test == FileSystemSyncForTests::Always;
    if (!KernelReportsFileSystemSyncErrors())
        return false;
    struct statfs fs;
    const int rc = folder.IsOpen() ? ::fstatfs(NativeAccess::Fd(folder), &fs) : ::statfs(".", &fs);
    // A file system that cannot be told is synced file by file, which is right everywhere.
    return rc == 0 && FileSystemSyncCovers(fs.f_type);
}

void SyncFileSystem(const Folder& folder)
{
    const std::string shown = internal::FolderForOpen(folder.Path());
    if (internal::Fault(FaultPoint::SyncFileSystem, folder.Path()))
        throw FileError("Cannot sync the file system of", shown, errno);
    int fd = NativeAccess::Fd(folder);
    int own = -1;
    // A folder object without a descriptor is taken as the current folder, opened for this call
    // only.
    if (!folder.IsOpen()) {
        own = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (own < 0)
            throw FileError("Cannot open folder", ".", errno);
        fd = own;
    }
    const int rc = ::syncfs(fd);
    // Kept now, because the close below may overwrite errno.
    const int err = errno;
    if (own >= 0)
        ::close(own);
    if (rc != 0)
        throw FileError("Cannot sync the file system of", shown, err);
}

} // namespace platform

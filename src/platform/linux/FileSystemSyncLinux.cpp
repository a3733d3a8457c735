// A whole file system made durable at once (syncfs), and whether this kernel reports failed write-backs by it.
#include "platform/FileSystemSync.h"

#include "platform/Internal.h"
#include "platform/linux/Native.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/utsname.h>

namespace platform {

namespace {
// Looked at on each call ahead of the cached kernel answer, so a test can switch it at any time.
std::atomic<bool> g_silentFileSystemSync { false };
} // namespace

void SimulateSilentFileSystemSyncForTests(bool on)
{
    g_silentFileSystemSync = on;
}

bool FileSystemSyncReportsErrors()
{
    if (g_silentFileSystemSync)
        return false;
    // Worked out once per process. From 5.8 on, syncfs reports failed write-backs: 5.15 and 6.1
    // pass, 5.4 does not, nor does a release text that does not start with two numbers.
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

// What the Linux sources of the platform layer share: the descriptors behind Folder and File, and the
// translation of the system's stat into FileState.
#pragma once

#include "platform/File.h"
#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct Folder::Handle
{
    explicit Handle(int f)
        : fd(f)
    {
    }
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd;
};

struct NativeAccess
{
    // The folder's descriptor; AT_FDCWD for the current folder.
    static int Fd(const Folder& folder) { return folder.m_handle ? folder.m_handle->fd : AT_FDCWD; }
    // Takes fd over.
    static Folder Make(int fd, std::string path)
    {
        Folder f;
        f.m_handle = std::make_shared<Folder::Handle>(fd);
        f.m_path = std::move(path);
        return f;
    }
    static int Fd(const File& file) { return file.m_fd; }
};

namespace internal {

EntryKind KindOfMode(mode_t mode);
FileState ToFileState(const struct stat& st);
// Whether /proc/self/fd can name an unnamed file (false while a test simulates a system without /proc).
bool ProcAvailable();

} // namespace internal

} // namespace platform

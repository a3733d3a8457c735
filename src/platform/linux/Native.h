// What the Linux sources of the platform layer share: the descriptors behind Folder, File, SharedMemory and
// StreamEnd, and the translation of the system's stat into FileState.
#pragma once

#include "platform/ChildProcess.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/SharedMemory.h"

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
    static int Fd(const SharedMemory& memory) { return memory.m_fd; }
    static int Fd(const StreamEnd& stream) { return stream.m_fd; }
    // A child's descriptor: the number it gets, and ours that it is a copy of.
    static int Number(const ChildDescriptor& d) { return d.m_number; }
    static int Source(const ChildDescriptor& d) { return d.m_source; }
};

namespace internal {

EntryKind KindOfMode(mode_t mode);
FileState ToFileState(const struct stat& st);
// Whether /proc/self/fd can name an unnamed file (false while a test simulates a system without /proc).
bool ProcAvailable();

} // namespace internal

} // namespace platform

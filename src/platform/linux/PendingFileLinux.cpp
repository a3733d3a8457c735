// The unnamed output: O_TMPFILE, named at the end by linkat (through /proc/self/fd where AT_EMPTY_PATH is
// not allowed), or a hidden named file where the file system has no unnamed files.
#include "platform/File.h"

#include "platform/Internal.h"
#include "platform/linux/Native.h"

#include <atomic>
#include <cerrno>
#include <sys/file.h>

namespace platform {

namespace {
std::atomic<bool> g_simulateNoProc { false };
} // namespace

bool internal::ProcAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0; // does not come and go during a run
    return !g_simulateNoProc && available;
}

PendingFile::~PendingFile()
{
    Discard();
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : File(std::move(other))
    , m_folder(std::move(other.m_folder))
    , m_dir(std::move(other.m_dir))
    , m_tempName(std::move(other.m_tempName))
    , m_committed(other.m_committed)
{
    other.m_tempName.clear();
    other.m_committed = false;
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        Discard();
        File::operator=(std::move(other));
        m_folder = std::move(other.m_folder);
        m_dir = std::move(other.m_dir);
        m_tempName = std::move(other.m_tempName);
        m_committed = other.m_committed;
        other.m_tempName.clear();
        other.m_committed = false;
    }
    return *this;
}

void PendingFile::SimulateNoProcForTests(bool on)
{
    g_simulateNoProc = on;
}

PendingFile PendingFile::Create(const std::string& folder, const std::string& fallbackName)
{
    return Create(platform::Folder::Open(folder), fallbackName);
}

PendingFile PendingFile::Create(const platform::Folder& folder, const std::string& fallbackName)
{
    PendingFile f;
    f.m_dir = folder;
    f.m_folder = folder.Path();
    const int dirFd = NativeAccess::Fd(folder);
    // An unnamed file needs a way to be named later: /proc/self/fd, or the capability behind AT_EMPTY_PATH.
    // Where neither is certain, a named file is the only safe choice: an unnamed one might hold finished
    // data that can never be given a name.
    const bool canName = internal::ProcAvailable() || (::geteuid() == 0 && !g_simulateNoProc);
    if (canName) {
        int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            f.m_fd = fd;
            f.m_path = f.m_folder + fallbackName;
            ::flock(fd, LOCK_EX | LOCK_NB);
            return f;
        }
        int err = errno;
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL && err != ENOENT)
            throw FileError("Cannot create a file in", internal::FolderForOpen(f.m_folder), err);
    }
    // Named fallback: never replaces anything, picks the next free variant.
    for (int n = 0; n < 1000; ++n) {
        std::string name = fallbackName + (n ? "." + std::to_string(n) : std::string());
        int fd = ::openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            f.m_fd = fd;
            f.m_path = f.m_folder + name;
            f.m_tempName = name;
            ::flock(fd, LOCK_EX | LOCK_NB);
            return f;
        }
        if (errno != EEXIST)
            throw FileError("Cannot create", f.m_folder + name, errno);
    }
    throw FileError("Cannot create", f.m_folder + fallbackName, EEXIST);
}

namespace {
// A path given to Commit names a file in the output's own folder; only its last component counts.
std::string NameIn(const std::string& folder, const std::string& path)
{
    if (!folder.empty() && path.compare(0, folder.size(), folder) == 0
        && path.find('/', folder.size()) == std::string::npos)
        return path.substr(folder.size());
    if (folder.empty() && path.find('/') == std::string::npos)
        return path;
    return std::string();
}
} // namespace

Status PendingFile::LinkTo(const std::string& name)
{
    if (internal::Fault(FaultPoint::Link, m_folder + name))
        return Status::Failed(errno);
    if (!m_tempName.empty()) {
        const Status renamed = m_dir.RenameNoReplace(m_tempName, name);
        if (renamed)
            m_tempName.clear();
        return renamed;
    }
    const int dirFd = NativeAccess::Fd(m_dir);
    if (::linkat(m_fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0)
        return Status();
    int err = errno;
    if ((err == ENOENT || err == EPERM) && internal::ProcAvailable()) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Status();
        err = errno;
    }
    return Status::Failed(err);
}

Status PendingFile::Commit(const std::string& finalPath)
{
    const std::string name = NameIn(m_folder, finalPath);
    if (name.empty())
        return Status::Failed(EXDEV);
    Sync();
    const Status linked = LinkTo(name);
    if (!linked)
        return linked;
    MarkCommitted(name);
    m_dir.Sync();
    return Status();
}

Status PendingFile::NameSynced(const std::string& finalPath)
{
    const std::string name = NameIn(m_folder, finalPath);
    if (name.empty())
        return Status::Failed(EXDEV);
    const Status linked = LinkTo(name);
    if (linked)
        MarkCommitted(name);
    return linked;
}

void PendingFile::MarkCommitted(const std::string& name)
{
    m_tempName.clear();
    m_committed = true;
    m_path = m_folder + name;
}

Status PendingFile::CommitReplacing(const std::string& finalPath)
{
    const std::string name = NameIn(m_folder, finalPath);
    if (name.empty())
        return Status::Failed(EXDEV);
    Sync();
    // A hidden name first, then one rename over the old file: at every moment the name holds either the
    // old file or the complete new one.
    std::string hidden;
    if (!m_tempName.empty()) {
        hidden = m_tempName;
    } else {
        int err = 0;
        for (int n = 0; n < 1000 && hidden.empty(); ++n) {
            const std::string candidate = ".~TX" + std::to_string(::getpid()) + "." + std::to_string(n);
            const Status linked = LinkTo(candidate);
            err = linked.Error();
            if (linked)
                hidden = candidate;
            else if (err != EEXIST)
                break;
        }
        if (hidden.empty())
            return Status::Failed(err ? err : EEXIST);
    }
    const Status renamed = m_dir.RenameReplacing(hidden, name);
    if (!renamed) {
        // Back to pending: a named hidden file created here is removed again when discarded.
        m_tempName = hidden;
        return renamed;
    }
    MarkCommitted(name);
    m_dir.Sync();
    return Status();
}

void PendingFile::Discard()
{
    if (m_committed)
        return;
    if (!m_tempName.empty()) {
        (void)m_dir.Remove(m_tempName);
        m_tempName.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform

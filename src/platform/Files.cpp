#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileTime ToFileTime(const struct timespec& ts)
{
    return { std::int64_t(ts.tv_sec), std::int64_t(ts.tv_nsec) };
}

EntryKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

std::string FolderForOpen(const std::string& folder)
{
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

FileError::FileError(const std::string& what, const std::string& path, int error)
    : std::runtime_error(what + " " + path + (error ? ": " + std::string(std::strerror(error)) : std::string()))
    , m_path(path)
    , m_error(error)
{
}

std::optional<PathInfo> InspectPath(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    PathInfo info;
    info.kind = KindOf(st.st_mode);
    info.size = std::int64_t(st.st_size);
    info.modified = ToFileTime(st.st_mtim);
    info.mode = unsigned(st.st_mode & 07777);
    return info;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool RemovePath(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to, int* errorOut)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // File systems without the flag: a hard link fails when the name is taken, which is the guarantee needed.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        err = errno;
    }
    if (errorOut)
        *errorOut = err;
    return false;
}

void SyncFolder(const std::string& folder)
{
    const std::string dir = FolderForOpen(folder);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileError("Cannot open folder", dir, errno);
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; that is not an I/O error.
    if (rc != 0 && err != EINVAL && err != EROFS)
        throw FileError("Cannot sync folder", dir, err);
}

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    const std::string dir = FolderForOpen(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return entries;
    const std::string prefix = dir.back() == '/' ? dir : dir + "/";
    while (struct dirent* e = ::readdir(d)) {
        EntryKind kind;
        switch (e->d_type) {
        case DT_REG:
            kind = EntryKind::File;
            break;
        case DT_DIR:
            kind = EntryKind::Folder;
            break;
        case DT_LNK:
            kind = EntryKind::Link;
            break;
        case DT_UNKNOWN: {
            struct stat st;
            kind = ::lstat((prefix + e->d_name).c_str(), &st) == 0 ? KindOf(st.st_mode) : EntryKind::Other;
            break;
        }
        default:
            kind = EntryKind::Other;
            break;
        }
        entries.push_back({ e->d_name, kind });
    }
    ::closedir(d);
    return entries;
}

// ---- File

File::File(int fd, std::string path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

File::File(File&& other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

File File::open(const std::string& path, Access access)
{
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK; // non-blocking so a FIFO cannot hang us
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        int err = errno;
        throw FileError(err == ELOOP ? "Refusing symbolic link" : "Cannot open", path, err);
    }
    File f(fd, path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw FileError("Cannot inspect", path, errno);
    if (!S_ISREG(st.st_mode))
        throw FileError("Not a regular file:", path, 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return f;
}

std::int64_t File::size() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot measure", m_path, errno);
    return std::int64_t(st.st_size);
}

FileTime File::modified() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot read the time of", m_path, errno);
    return ToFileTime(st.st_mtim);
}

unsigned File::mode() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot inspect", m_path, errno);
    return unsigned(st.st_mode & 07777);
}

std::size_t File::read(void* buffer, std::size_t count)
{
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError("Cannot read", m_path, errno);
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

void File::write(const void* buffer, std::size_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError("Cannot write", m_path, errno);
        }
        done += std::size_t(n);
    }
}

std::size_t File::writeAvailable(const void* buffer, std::size_t count, int& error)
{
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    error = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += std::size_t(n);
    }
    return done;
}

void File::seek(std::int64_t offset)
{
    if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0)
        throw FileError("Cannot seek in", m_path, errno);
}

void File::setModified(const FileTime& time)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(time.seconds);
    times[1].tv_nsec = long(time.nanoseconds);
    (void)::futimens(m_fd, times);
}

void File::setMode(unsigned mode)
{
    (void)::fchmod(m_fd, mode_t(mode & 0777));
}

void File::adviseSequential()
{
    (void)::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void File::startWriteback(std::int64_t offset, std::int64_t length)
{
    (void)::sync_file_range(m_fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

void File::syncData()
{
    if (::fdatasync(m_fd) != 0)
        throw FileError("Cannot sync", m_path, errno);
}

void File::sync()
{
    if (::fsync(m_fd) != 0)
        throw FileError("Cannot sync", m_path, errno);
}

void File::close()
{
    if (m_fd < 0)
        return;
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw FileError("Cannot close", m_path, errno);
}

// ---- PendingFile

PendingFile::~PendingFile()
{
    discard();
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : File(std::move(other))
    , m_folder(std::move(other.m_folder))
    , m_tempPath(std::move(other.m_tempPath))
    , m_committed(other.m_committed)
{
    other.m_tempPath.clear();
    other.m_committed = false;
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        discard();
        File::operator=(std::move(other));
        m_folder = std::move(other.m_folder);
        m_tempPath = std::move(other.m_tempPath);
        m_committed = other.m_committed;
        other.m_tempPath.clear();
        other.m_committed = false;
    }
    return *this;
}

PendingFile PendingFile::create(const std::string& folder, const std::string& fallbackName)
{
    PendingFile f;
    f.m_folder = folder;
    const std::string dir = FolderForOpen(folder);
    // An unnamed file needs a way to be named later: /proc/self/fd, or the capability behind AT_EMPTY_PATH.
    const bool canName = ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
    if (canName) {
        int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            f.m_fd = fd;
            f.m_path = folder + fallbackName;
            return f;
        }
        int err = errno;
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL && err != ENOENT)
            throw FileError("Cannot create a file in", dir, err);
        if (err == ENOENT && !PathExists(dir))
            throw FileError("Cannot create a file in", dir, err);
    }
    // Named fallback: never replaces anything, picks the next free variant.
    for (int n = 0; n < 1000; ++n) {
        std::string path = folder + fallbackName + (n ? "." + std::to_string(n) : std::string());
        int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            f.m_fd = fd;
            f.m_path = path;
            f.m_tempPath = path;
            return f;
        }
        if (errno != EEXIST)
            throw FileError("Cannot create", path, errno);
    }
    throw FileError("Cannot create", folder + fallbackName, EEXIST);
}

bool PendingFile::commit(const std::string& finalPath, int* errorOut)
{
    sync();
    int err = 0;
    bool ok;
    if (m_tempPath.empty()) {
        ok = ::linkat(m_fd, "", AT_FDCWD, finalPath.c_str(), AT_EMPTY_PATH) == 0;
        if (!ok) {
            err = errno;
            if (err == ENOENT || err == EPERM) {
                const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
                ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, finalPath.c_str(), AT_SYMLINK_FOLLOW) == 0;
                err = ok ? 0 : errno;
            }
        }
    } else {
        ok = RenameNoReplace(m_tempPath, finalPath, &err);
        if (ok)
            m_tempPath.clear();
    }
    if (!ok) {
        if (errorOut)
            *errorOut = err;
        return false;
    }
    m_committed = true;
    m_path = finalPath;
    SyncFolder(m_folder);
    return true;
}

void PendingFile::discard()
{
    if (m_committed)
        return;
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform

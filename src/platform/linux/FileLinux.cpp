// Regular files through their descriptors, and the locks between runs (flock).
#include "platform/File.h"

#include "platform/Internal.h"
#include "platform/linux/Native.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/uio.h>

namespace platform {

using internal::Fault;

namespace {
// Once it is known to be a regular file, it is read and written as any file is: a file system in user space
// would otherwise see O_NONBLOCK on every read and may answer EAGAIN. The status flags are the ones it was
// opened with (F_SETFL changes only O_APPEND, O_ASYNC, O_DIRECT, O_NOATIME and O_NONBLOCK), so they need not be
// asked for first.
void ClearNonBlocking(int fd, int openFlags)
{
    ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK);
}
} // namespace

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source gives up its descriptor, so that only one object closes it.
File::File(File&& other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
    , m_opened(other.m_opened)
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
        m_opened = other.m_opened;
        other.m_fd = -1;
    }
    return *this;
}

File File::Open(const std::string& path, Access access)
{
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK; // non-blocking so a FIFO cannot hang us
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        int err = errno;
        // O_NOFOLLOW gives ELOOP when the last part of the path is a link; links among the folders
        // before it are still followed.
        throw FileError(err == ELOOP ? "Refusing symbolic link" : "Cannot open", path, err);
    }
    // From here on f owns the descriptor, so each throw below closes it.
    File f;
    f.m_fd = fd;
    f.m_path = path;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw FileError("Cannot inspect", path, errno);
    // Judged on the open descriptor, not the path, so a name replaced in the meantime makes no
    // difference.
    if (!S_ISREG(st.st_mode))
        throw FileError("Not a regular file:", path, 0);
    ClearNonBlocking(fd, flags);
    return f;
}

// The name is looked up from the folder's descriptor, so renaming the folder does not lead
// elsewhere. The joined path is for messages and fault points; no separator is added, so Path()
// has to bring its own slash.
File File::OpenAt(const Folder& folder, const std::string& name, Access access, Lock lock)
{
    const std::string path = folder.Path() + name;
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK; // non-blocking so a FIFO cannot hang us
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    int fd = ::openat(NativeAccess::Fd(folder), name.c_str(), flags);
    if (fd < 0) {
        int err = errno;
        if (err == ELOOP)
            throw FileError("Refusing symbolic link", path, err, "it is a symbolic link, which is never followed");
        throw FileError("Cannot open", path, err);
    }
    File f;
    f.m_fd = fd;
    f.m_path = path;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw FileError("Cannot inspect", path, errno);
    f.m_opened = internal::ToFileState(st);
    if (!S_ISREG(st.st_mode))
        throw FileError("Not a regular file:", path, 0, "not a regular file");
    ClearNonBlocking(fd, flags);
    // Does not wait: a lock held in conflict fails at once with EWOULDBLOCK. Shared holders get
    // along with each other, an exclusive one with nobody. The lock belongs to the open file and
    // goes when its descriptor is closed.
    if (lock != Lock::None && ::flock(fd, (lock == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        int err = errno;
        if (err == EWOULDBLOCK)
            throw FileError("Another run is using", path, 0, "another run of the program is using it");
        throw FileError("Cannot lock", path, err);
    }
    return f;
}

FileState File::State() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot inspect", m_path, errno);
    return internal::ToFileState(st);
}

// Allocates room for the first length bytes without changing the size the file reports. False
// means the file system cannot do it, and the caller may go on without the reservation; other
// errors, such as a full disk, throw.
bool File::Reserve(std::int64_t length)
{
    if (length <= 0)
        return true;
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(length)) == 0)
        return true;
    const int err = errno;
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL)
        return false;
    throw FileError("Cannot reserve room to overwrite", m_path, err);
}

std::int64_t File::Size() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot measure", m_path, errno);
    return std::int64_t(st.st_size);
}

FileTime File::Modified() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot read the time of", m_path, errno);
    return { std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec) };
}

// Includes the set-user-ID, set-group-ID and sticky bits, which SetMode drops: 04755 read here
// would be set as 0755.
unsigned File::Mode() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot inspect", m_path, errno);
    return unsigned(st.st_mode & 07777);
}

// Reads on from the current position until the buffer is full or the file ends, so a result below
// count means the end was reached.
std::size_t File::Read(void* buffer, std::size_t count)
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
        if (n == 0) {
            // The simulated failure strikes only at the end of the file, after the data before it
            // was read. The throw relies on Fault having set errno.
            if (Fault(FaultPoint::ReadEnd, m_path))
                throw FileError("Cannot read", m_path, errno);
            break;
        }
        done += std::size_t(n);
    }
    return done;
}

// Leaves the file position alone. Asking for 100 bytes at offset 950 of a 1000-byte file returns
// 50.
std::size_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t count)
{
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(m_fd, p + done, count - done, off_t(offset + std::int64_t(done)));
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

// Returns only when everything is written at the current position; when it throws, part of the
// data may already be in the file.
void File::Write(const void* buffer, std::size_t count)
{
    if (Fault(FaultPoint::Write, m_path))
        throw FileError("Cannot write", m_path, errno);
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

// Writes both buffers back to back without first joining them in memory, going on after a partial
// write wherever it stopped.
void File::Write(const void* first, std::size_t firstCount, const void* second, std::size_t secondCount)
{
    if (Fault(FaultPoint::Write, m_path))
        throw FileError("Cannot write", m_path, errno);
    struct iovec parts[2] = { { const_cast<void*>(first), firstCount }, { const_cast<void*>(second), secondCount } };
    int index = 0;
    while (index < 2) {
        // Empty parts are passed over; with both empty, no call is made.
        if (parts[index].iov_len == 0) {
            ++index;
            continue;
        }
        ssize_t n = ::writev(m_fd, parts + index, 2 - index);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError("Cannot write", m_path, errno);
        }
        // Parts of 10 and 20 bytes with 14 written: the first is used up, left falls to 4, and the
        // second goes on 4 bytes in with 16 to go.
        std::size_t left = std::size_t(n);
        while (index < 2 && left >= parts[index].iov_len) {
            left -= parts[index].iov_len;
            parts[index].iov_len = 0;
            ++index;
        }
        if (index < 2) {
            parts[index].iov_base = static_cast<char*>(parts[index].iov_base) + left;
            parts[index].iov_len -= left;
        }
    }
}

// Unlike Write, it returns the failure along with the bytes written before it: 4096 of 8192 and
// then a full disk gives count 4096 and a failed status. The file position stays as it was.
Written File::WriteAvailableAt(std::int64_t offset, const void* buffer, std::size_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    Written w;
    int error = Fault(FaultPoint::Write, m_path);
    while (!error && w.count < count) {
        ssize_t n = ::pwrite(m_fd, p + w.count, count - w.count, off_t(offset + std::int64_t(w.count)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        w.count += std::size_t(n);
    }
    if (error)
        w.status = Status::Failed(error);
    return w;
}

// UTIME_OMIT keeps the access time as it is. A failure is not reported; Modified tells what the
// file really has.
void File::SetModified(const FileTime& time)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(time.seconds);
    times[1].tv_nsec = long(time.nanoseconds);
    (void)::futimens(m_fd, times);
}

void File::SetMode(unsigned mode)
{
    (void)::fchmod(m_fd, mode_t(mode & 0777));
}

// Length 0 means up to the end of the file. This is a hint to the kernel and changes no results.
void File::AdviseSequential()
{
    (void)::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Starts writing the range's changed pages without waiting for them. It makes nothing durable;
// that takes SyncData or Sync.
void File::StartWriteback(std::int64_t offset, std::int64_t length)
{
    (void)::sync_file_range(m_fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

// fdatasync may leave out metadata that reading the data back does not need, such as the
// modification time; Sync includes it.
void File::SyncData()
{
    if (Fault(FaultPoint::Sync, m_path) || ::fdatasync(m_fd) != 0)
        throw FileError("Cannot sync", m_path, errno);
}

void File::Sync()
{
    if (Fault(FaultPoint::Sync, m_path) || ::fsync(m_fd) != 0)
        throw FileError("Cannot sync", m_path, errno);
}

// Reports a close error that the destructor would drop. Calling it again does nothing.
void File::Close()
{
    if (m_fd < 0)
        return;
    int fd = m_fd;
    // Given up before closing, because Linux frees the number even when close is interrupted; a
    // second close could hit a file opened since. EINTR therefore counts as closed.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw FileError("Cannot close", m_path, errno);
}

// The soft limit, or 1048576 when it is unlimited or cannot be read.
std::size_t OpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::size_t(1) << 20;
    return std::size_t(limit.rlim_cur);
}

} // namespace platform

/*
 * Wraps the Linux file calls for reading, locking, writing and publishing files. A Folder holds
 * one shared directory descriptor, and the steps on its entries go through that descriptor rather
 * than a path looked up again. File owns one descriptor and turns short transfers and interrupted
 * calls into whole reads and writes. PendingFile builds on both: create opens an output without a
 * name where it can, the data is written, then a commit syncs the data, gives the name and syncs
 * the folder, in that order; an output destroyed uncommitted is discarded. Failures come back as
 * FileError, or as false with an errno where the caller can choose another way. A test hook can
 * fail chosen steps ahead of the system call.
 */
#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

FileTime ToFileTime(const struct timespec& ts)
{
    return { std::int64_t(ts.tv_sec), std::int64_t(ts.tv_nsec) };
}

// Pipes, sockets and devices all come out as Other; the mode must come from lstat or a no-follow
// fstatat for Link to be possible.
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

// An empty folder means the current one throughout, but open and opendir refuse an empty path, so
// it becomes "." just for the call and for messages.
std::string FolderForOpen(const std::string& folder)
{
    return folder.empty() ? std::string(".") : folder;
}

FileState ToFileState(const struct stat& st)
{
    FileState s;
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::int64_t(st.st_size);
    s.modified = ToFileTime(st.st_mtim);
    s.changed = ToFileTime(st.st_ctim);
    s.links = std::uint64_t(st.st_nlink);
    // The type bits stay in here, unlike InspectPath and File::mode, which keep the low 07777
    // alone.
    s.mode = unsigned(st.st_mode);
    s.owner = unsigned(st.st_uid);
    return s;
}

std::atomic<bool> g_simulateNoProc { false };

// The common end of a call that reports its errno through an optional out-parameter.
bool Failed(int* errorOut, int error)
{
    if (errorOut)
        *errorOut = error;
    return false;
}
FaultHook g_faultHook;

// 0, or the error a test's hook chose for this step (errno is set to it).
int Fault(FaultPoint point, const std::string& path)
{
    // With no hook set, each step costs just this test. When the hook picks an error, errno
    // carries it, so callers can share one throw between a chosen failure and a real one.
    if (!g_faultHook)
        return 0;
    const int err = g_faultHook(point, path);
    if (err)
        errno = err;
    return err;
}

bool ProcAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0; // does not come and go during a run
    // The test switch is read on every call, outside the cached answer, so a test can turn it on
    // and off within one run.
    return !g_simulateNoProc && available;
}

} // namespace

// The full message carries the path, while m_reason leaves it out for places that show the path
// themselves. An error of 0 means the refusal is our own and no system text is added: "Not a
// regular file:" with 0 gives the reason "Not a regular file".
FileError::FileError(const std::string& what, const std::string& path, int error)
    : std::runtime_error(what + " " + path + (error ? ": " + std::string(std::strerror(error)) : std::string()))
    , m_path(path)
    , m_error(error)
{
    // "Cannot write" + ": No space left on device"; a text ending in ":" (a refusal) reads as it stands.
    std::string action = what;
    if (!action.empty() && action.back() == ':')
        action.pop_back();
    m_reason = action + (error ? ": " + std::string(std::strerror(error)) : std::string());
}

// For callers with a better wording than the system's: the message is built as usual, then the
// reason alone is replaced.
FileError::FileError(const std::string& what, const std::string& path, int error, std::string reason)
    : FileError(what, path, error)
{
    m_reason = std::move(reason);
}

namespace {
// Read before main, while the program has only one thread, so that setting it back races with nobody.
const mode_t StartMask = [] {
    // umask tells the old mask only by setting a new one, so a second call must put it back. A
    // file made in between would get fewer permissions, not more.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}();
} // namespace

unsigned CreationMask()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        std::size_t used = 0;
        for (;;) {
            // One byte of the buffer is kept back for the terminator that strstr needs, so at most
            // 4095 bytes are read.
            const ssize_t n = ::read(fd, text + used, sizeof text - 1 - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            used += std::size_t(n);
            if (used == sizeof text - 1)
                break;
        }
        ::close(fd);
        text[used] = '\0';
        // "Umask:\t0022", on kernels since 4.7.
        if (const char* line = std::strstr(text, "\nUmask:")) {
            char* end = nullptr;
            // The 7 skips "\nUmask:", and strtoul skips the tab. "0022" read in base 8 gives 022,
            // which is 18. When no digit was read, end stays at the start and the mask from
            // program start is used instead.
            const unsigned long mask = std::strtoul(line + 7, &end, 8);
            if (end != line + 7 && mask <= 0777)
                return unsigned(mask);
        }
    }
    return unsigned(StartMask & 0777);
}

// Any failure of lstat gives nullopt, so a path that may not be looked at is not told apart from a
// missing one.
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
    // lstat looks at the name itself, so a link whose target is gone still counts as existing.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool RemovePath(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

void SyncFolder(const std::string& folder)
{
    Folder::Open(folder).Sync();
}

namespace {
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
    // The kernel does not change during a run, so its release is parsed once; the test switch
    // above is tested first on every call. "5.15.0-generic" gives 5 and 15, which reports errors;
    // "5.4.0" does not, and "6.1.0" does through its major number. A release that cannot be read
    // counts as not reporting, which sends callers to syncing each file.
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
    const std::string shown = FolderForOpen(folder.path());
    if (Fault(FaultPoint::SyncFileSystem, folder.path()))
        throw FileError("Cannot sync the file system of", shown, errno);
    int fd = folder.fd();
    int own = -1;
    // The current folder has no handle, and AT_FDCWD is a marker for the *at calls, not a
    // descriptor syncfs accepts, so a real one is opened for this call.
    if (!folder.isOpen()) {
        own = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (own < 0)
            throw FileError("Cannot open folder", ".", errno);
        fd = own;
    }
    const int rc = ::syncfs(fd);
    // Kept before close, which may set errno itself.
    const int err = errno;
    if (own >= 0)
        ::close(own);
    if (rc != 0)
        throw FileError("Cannot sync the file system of", shown, err);
}

// A folder that cannot be opened gives an empty list, the same as one without entries. Whatever
// readdir returns is passed on in its order.
std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    const std::string dir = FolderForOpen(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return entries;
    // Taking back() is fine because FolderForOpen does not return an empty string. The root stays
    // "/" rather than becoming "//".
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
        // Some file systems do not fill in the type, so the entry is asked for by itself. One that
        // is gone by then is still listed, as Other.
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

void SetFaultHook(FaultHook hook)
{
    g_faultHook = std::move(hook);
}

// ---- Folder

struct Folder::Handle
{
    // Takes over the descriptor. Folder copies share one Handle, so it is closed once, when the
    // last copy goes; copying the Handle itself would close it twice.
    explicit Handle(int f)
        : fd(f)
    {
    }
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd;
};

namespace {
std::string WithSlash(const std::string& path)
{
    // Empty stays empty: adding a slash would turn the current folder into the root.
    return path.empty() || path.back() == '/' ? path : path + "/";
}
} // namespace

Folder Folder::Open(const std::string& path)
{
    const std::string dir = FolderForOpen(path);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileError("Cannot open folder", dir, errno);
    Folder f;
    f.m_fd = std::make_shared<Handle>(fd);
    // The path is kept as given, for messages and joined names. Opening "" therefore gives an open
    // handle on "." with an empty path, unlike a default Folder, which has no handle.
    f.m_path = WithSlash(path);
    return f;
}

Folder Folder::OpenBeneath(const std::string& folderPath, std::size_t trusted)
{
    // The whole path is the user's own choice, so links anywhere in it may be followed.
    if (trusted >= folderPath.size())
        return Open(folderPath);
    // The trusted part ends at a "/" (or is the folder itself); the rest is walked one component at a time.
    std::size_t cut = folderPath.rfind('/', trusted == 0 ? 0 : trusted - 1);
    // With "/data/in/sub" and trusted 9, the search from index 8 finds the slash there: the head
    // is "/data/in/" and "sub" alone is walked. With trusted 0, an absolute path starts at "/" and
    // a relative one at the current folder, so every component is checked.
    std::string head = cut == std::string::npos ? std::string() : folderPath.substr(0, cut + 1);
    Folder f = Open(head);
    std::size_t pos = head.size();
    while (pos < folderPath.size()) {
        std::size_t end = folderPath.find('/', pos);
        if (end == std::string::npos)
            end = folderPath.size();
        const std::string part = folderPath.substr(pos, end - pos);
        // This may end up one past the end of the path, which stops the loop.
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        // ".." would climb out of the folders already checked, and O_NOFOLLOW does not prevent
        // that, since ".." is not a link.
        if (part == "..")
            throw FileError("Refusing to leave the folder through \"..\" in", folderPath, 0);
        // Opened relative to the parent descriptor, so renaming a folder higher up during the walk
        // cannot lead it elsewhere.
        int fd = ::openat(f.fd(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR together with O_DIRECTORY.
            struct stat st;
            // ENOTDIR also comes for a plain file in the way, so the entry is looked at again to
            // choose the message. The refusal is already settled by the failed open.
            if ((err == ELOOP || err == ENOTDIR) && ::fstatat(f.fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(st.st_mode))
                throw FileError("A folder was replaced by a symbolic link:", f.m_path + part, 0);
            throw FileError("Cannot open folder", f.m_path + part, err);
        }
        Folder next;
        next.m_fd = std::make_shared<Handle>(fd);
        next.m_path = f.m_path + part + "/";
        // The parent's descriptor is closed here if nothing else shares it; the child no longer
        // needs it.
        f = std::move(next);
    }
    // The walk collected a path without empty and "." parts. The caller's own spelling is put
    // back, so that names joined to it match paths built from the same string, as NameIn requires.
    f.m_path = WithSlash(folderPath);
    return f;
}

int Folder::fd() const
{
    // AT_FDCWD makes the *at calls resolve names from the process's current folder, so a default
    // Folder works without a handle.
    return m_fd ? m_fd->fd : AT_FDCWD;
}

std::optional<FileState> Folder::Stat(const std::string& name) const
{
    struct stat st;
    if (::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return ToFileState(st);
}

bool Folder::Exists(const std::string& name) const
{
    struct stat st;
    return ::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// True means the new name was given and nothing was replaced. An error such as EEXIST is final;
// just the three errors for an unsupported flag lead to the two-step way below, during which both
// names exist for a moment.
bool Folder::RenameNoReplace(const std::string& from, const std::string& to, int* errorOut) const
{
    if (Fault(FaultPoint::Rename, m_path + from))
        return Failed(errorOut, errno);
    if (::renameat2(fd(), from.c_str(), fd(), to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // File systems without the flag: a hard link fails when the name is taken, which is the guarantee needed.
        if (::linkat(fd(), from.c_str(), fd(), to.c_str(), 0) == 0) {
            ::unlinkat(fd(), from.c_str(), 0);
            return true;
        }
        err = errno;
    }
    if (errorOut)
        *errorOut = err;
    return false;
}

bool Folder::RenameReplacing(const std::string& from, const std::string& to, int* errorOut) const
{
    if (Fault(FaultPoint::Rename, m_path + from))
        return Failed(errorOut, errno);
    if (::renameat(fd(), from.c_str(), fd(), to.c_str()) == 0)
        return true;
    if (errorOut)
        *errorOut = errno;
    return false;
}

bool Folder::Remove(const std::string& name, int* errorOut) const
{
    // The hook runs before the system call, so a chosen failure leaves the entry in place.
    if (Fault(FaultPoint::Remove, m_path + name))
        return Failed(errorOut, errno);
    // With flags 0, unlinkat refuses folders.
    if (::unlinkat(fd(), name.c_str(), 0) == 0)
        return true;
    if (errorOut)
        *errorOut = errno;
    return false;
}

void Folder::Sync() const
{
    if (Fault(FaultPoint::SyncFolder, m_path))
        throw FileError("Cannot sync folder", FolderForOpen(m_path), errno);
    int rc = ::fsync(fd());
    int err = errno;
    if (!m_fd) {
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

// The checks run from the general to the particular and the first reason found is returned. The
// current folder, having no handle, gets an empty answer without being asked.
std::string Folder::WhyEntriesCannotBeRemoved(unsigned fileOwner) const
{
    int dfd = fd();
    if (!m_fd)
        return std::string();
    // AT_EACCESS asks for the effective user, the one the removal itself will run as.
    if (::faccessat(dfd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return std::string("the folder does not allow it (") + std::strerror(errno) + ")";
    int flags = 0;
    // Not every file system keeps these flags; when the question fails, the remaining checks
    // decide.
    if (::ioctl(dfd, FS_IOC_GETFLAGS, &flags) == 0) {
        if (flags & FS_IMMUTABLE_FL)
            return "the folder is immutable";
        if (flags & FS_APPEND_FL)
            return "the folder is append-only: names in it cannot be removed";
    }
    struct stat st;
    if (::fstat(dfd, &st) == 0 && (st.st_mode & S_ISVTX)) {
        const uid_t me = ::geteuid();
        // In a sticky folder, names may be removed by root, the folder's owner or the file's
        // owner. User 1000 in a folder of user 0 is thus refused for a file of user 1001, but not
        // for its own.
        if (me != 0 && me != st.st_uid && me != uid_t(fileOwner))
            return "the folder is sticky and the file belongs to another user";
    }
    return std::string();
}

// The reference points into the cache and changes meaning with the next Open or Stop, so a caller
// that needs the folder longer must copy it. Outside Start and Stop the key stays empty and every
// call opens afresh.
const Folder& FolderCache::Open(const std::string& folderPath, std::size_t trusted)
{
    // The trusted length belongs in the key because the same path with another length is walked
    // under other rules about links.
    std::string key = std::to_string(trusted) + ":" + folderPath;
    if (!m_active || !m_folder.isOpen() || key != m_key) {
        // Dropped before opening, so if OpenBeneath raises, neither the old folder nor its key
        // remains and the next call tries again.
        m_folder = Folder();
        m_key.clear();
        m_folder = Folder::OpenBeneath(folderPath, trusted);
        if (m_active)
            m_key = std::move(key);
    }
    return m_folder;
}

// ---- File

File::File(int fd, std::string path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

// An error from this close goes unseen; callers that need to know call close() first.
File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

File::File(File&& other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
    , m_opened(other.m_opened)
{
    // Ownership has moved, so the other's destructor must not close the same descriptor.
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far is closed first, or it would leak.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        m_opened = other.m_opened;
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
    // Owned from here on, so the refusals below close it as they raise. The checks use the
    // descriptor, not the path, and so judge the very file that was opened.
    File f(fd, path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw FileError("Cannot inspect", path, errno);
    if (!S_ISREG(st.st_mode))
        throw FileError("Not a regular file:", path, 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return f;
}

File File::openAt(const Folder& folder, const std::string& name, Access access, Lock lock)
{
    const std::string path = folder.path() + name;
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK; // non-blocking so a FIFO cannot hang us
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    int fd = ::openat(folder.fd(), name.c_str(), flags);
    if (fd < 0) {
        int err = errno;
        if (err == ELOOP)
            throw FileError("Refusing symbolic link", path, err, "it is a symbolic link, which is never followed");
        throw FileError("Cannot open", path, err);
    }
    File f(fd, path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw FileError("Cannot inspect", path, errno);
    // Taken at opening, before the lock is asked for, so it can be compared later with what the
    // name or the file holds.
    f.m_opened = ToFileState(st);
    if (!S_ISREG(st.st_mode))
        throw FileError("Not a regular file:", path, 0, "not a regular file");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // LOCK_NB makes a busy file an immediate answer instead of a wait. The lock belongs to the
    // open file and ends when its last descriptor closes.
    if (lock != Lock::None && ::flock(fd, (lock == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        int err = errno;
        // Passes 0 so that the message does not end in the system's text for a call that would
        // block.
        if (err == EWOULDBLOCK)
            throw FileError("Another run is using", path, 0, "another run of the program is using it");
        throw FileError("Cannot lock", path, err);
    }
    return f;
}

FileState File::state() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot inspect", m_path, errno);
    return ToFileState(st);
}

// Sets aside disk blocks so that a later overwrite does not run out of room halfway. KEEP_SIZE
// leaves the visible size as it is. False means the file system cannot promise this and the caller
// must decide; a full disk raises.
bool File::reserve(std::int64_t length)
{
    // fallocate refuses a length of 0 with EINVAL, which would otherwise read as "not supported".
    if (length <= 0)
        return true;
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(length)) == 0)
        return true;
    const int err = errno;
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL)
        return false;
    throw FileError("Cannot reserve room to overwrite", m_path, err);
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

// Returns fewer bytes than asked just at the end of the file, 0 when already there; short reads
// are continued and errors raise.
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
        if (n == 0) {
            if (Fault(FaultPoint::ReadEnd, m_path))
                throw FileError("Cannot read", m_path, errno);
            break;
        }
        done += std::size_t(n);
    }
    return done;
}

// pread leaves the file position alone, so this can be mixed with read. For offset 100 and count
// 50, a first answer of 20 bytes is followed by a request for 30 at offset 120.
std::size_t File::readAt(std::int64_t offset, void* buffer, std::size_t count)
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

// Either all bytes are handed to the system or FileError is raised, in which case some may already
// be in the file. Durability needs a sync as well.
void File::write(const void* buffer, std::size_t count)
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

// Writes two buffers one after the other without joining them in memory first, typically in one
// system call.
void File::write(const void* first, std::size_t firstCount, const void* second, std::size_t secondCount)
{
    if (Fault(FaultPoint::Write, m_path))
        throw FileError("Cannot write", m_path, errno);
    // iovec has no const form; writev just reads from the buffers.
    struct iovec parts[2] = { { const_cast<void*>(first), firstCount }, { const_cast<void*>(second), secondCount } };
    int index = 0;
    while (index < 2) {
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
        std::size_t left = std::size_t(n);
        // Steps over the parts that were written whole. With parts of 10 and 100 bytes and 30
        // written, the first is used up and 20 remain, so the second continues 20 bytes in with 80
        // to go.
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

// For callers that can use a partial result: instead of raising, it returns how many bytes went in
// and puts the cause in error, 0 when all did. The file position stands after those bytes.
std::size_t File::writeAvailable(const void* buffer, std::size_t count, int& error)
{
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    error = Fault(FaultPoint::Write, m_path);
    while (!error && done < count) {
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
    // Leaves the access time untouched; futimens sets both otherwise.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(time.seconds);
    times[1].tv_nsec = long(time.nanoseconds);
    (void)::futimens(m_fd, times);
}

// Keeps the permission bits alone: 04755 is set as 0755, without set-user-ID. A refusal by the
// system is not reported.
void File::setMode(unsigned mode)
{
    (void)::fchmod(m_fd, mode_t(mode & 0777));
}

void File::adviseSequential()
{
    (void)::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Starts writing the range to disk without waiting, which spreads the work before a later sync. It
// makes nothing durable by itself, so syncData or sync is still needed.
void File::startWriteback(std::int64_t offset, std::int64_t length)
{
    (void)::sync_file_range(m_fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

// fdatasync may leave out metadata that reading the data back does not need, such as times; sync
// covers that too.
void File::syncData()
{
    if (Fault(FaultPoint::Sync, m_path) || ::fdatasync(m_fd) != 0)
        throw FileError("Cannot sync", m_path, errno);
}

void File::sync()
{
    if (Fault(FaultPoint::Sync, m_path) || ::fsync(m_fd) != 0)
        throw FileError("Cannot sync", m_path, errno);
}

void File::close()
{
    if (m_fd < 0)
        return;
    int fd = m_fd;
    // Cleared before closing, so that neither a second call nor the destructor closes a number
    // that may by then belong to another file. Linux releases the descriptor even when close
    // reports an error, so it is not retried.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw FileError("Cannot close", m_path, errno);
}

// ---- PendingFile

PendingFile::~PendingFile()
{
    // Runs before File's destructor, while the folder and temporary name needed for the removal
    // still exist.
    discard();
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : File(std::move(other))
    , m_folder(std::move(other.m_folder))
    , m_dir(std::move(other.m_dir))
    , m_tempName(std::move(other.m_tempName))
    , m_committed(other.m_committed)
{
    // A moved-from string may still hold text; left there, the other's discard could remove the
    // file that now belongs here.
    other.m_tempName.clear();
    other.m_committed = false;
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        // Must come first: removing the old temporary file needs m_dir and m_tempName, which are
        // overwritten below.
        discard();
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
    // Also switches off the way for root in create, so tests reach the named fallback even as
    // root.
    g_simulateNoProc = on;
}

PendingFile PendingFile::create(const std::string& folder, const std::string& fallbackName)
{
    return create(Folder::Open(folder), fallbackName);
}

PendingFile PendingFile::create(const Folder& folder, const std::string& fallbackName)
{
    PendingFile f;
    f.m_dir = folder;
    f.m_folder = folder.path();
    // An unnamed file needs a way to be named later: /proc/self/fd, or the capability behind AT_EMPTY_PATH.
    // Where neither is certain, a named file is the only safe choice: an unnamed one might hold finished
    // data that can never be given a name.
    const bool canName = ProcAvailable() || (::geteuid() == 0 && !g_simulateNoProc);
    if (canName) {
        int fd = ::openat(folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            f.m_fd = fd;
            // For messages only: no such name exists in the folder until a commit.
            f.m_path = f.m_folder + fallbackName;
            ::flock(fd, LOCK_EX | LOCK_NB);
            return f;
        }
        int err = errno;
        // These errors mean that unnamed files are not to be had here, and the named way is tried.
        // Others, such as a full disk or missing permission, would hit a named file as well.
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL && err != ENOENT)
            throw FileError("Cannot create a file in", FolderForOpen(f.m_folder), err);
    }
    // Named fallback: never replaces anything, picks the next free variant.
    for (int n = 0; n < 1000; ++n) {
        // Tries "name", then "name.1" up to "name.999". O_EXCL makes a taken name fail with
        // EEXIST, the one error that moves on to the next.
        std::string name = fallbackName + (n ? "." + std::to_string(n) : std::string());
        int fd = ::openat(folder.fd(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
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
// A path given to commit names a file in the output's own folder; only its last component counts.
std::string NameIn(const std::string& folder, const std::string& path)
{
    // A plain text comparison: for the folder "/data/", "/data/out.bin" gives "out.bin", while
    // "/data/sub/x" and another spelling of the same folder give an empty name, which callers
    // report as EXDEV.
    if (!folder.empty() && path.compare(0, folder.size(), folder) == 0
        && path.find('/', folder.size()) == std::string::npos)
        return path.substr(folder.size());
    if (folder.empty() && path.find('/') == std::string::npos)
        return path;
    return std::string();
}
} // namespace

// Gives the output a name without replacing anything. A file that already has a temporary name is
// renamed; an unnamed one is linked from its descriptor. On false, err holds the cause and the
// output is still pending.
bool PendingFile::linkTo(const std::string& name, int& err)
{
    err = Fault(FaultPoint::Link, m_folder + name);
    if (err)
        return false;
    if (!m_tempName.empty()) {
        if (m_dir.RenameNoReplace(m_tempName, name, &err)) {
            m_tempName.clear();
            return true;
        }
        return false;
    }
    if (::linkat(m_fd, "", m_dir.fd(), name.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    err = errno;
    // Linking straight from a descriptor can need a privilege, and its lack shows as ENOENT or
    // EPERM. The link under /proc/self/fd then leads to the same inode. EEXIST does not come here,
    // since the name would be just as taken.
    if ((err == ENOENT || err == EPERM) && ProcAvailable()) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), m_dir.fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            // Still holds the failure of the first attempt.
            err = 0;
            return true;
        }
        err = errno;
    }
    return false;
}

bool PendingFile::commit(const std::string& finalPath, int* errorOut)
{
    const std::string name = NameIn(m_folder, finalPath);
    if (name.empty())
        return Failed(errorOut, EXDEV);
    // The data must be durable before the name appears, or a crash could leave the final name on
    // an incomplete file.
    sync();
    int err = 0;
    if (!linkTo(name, err))
        return Failed(errorOut, err);
    return Committed(name);
}

// Does no sync of its own: the data must have been synced before, and the name becomes durable
// when the caller syncs the folder or the file system. A group of outputs can share those syncs
// this way.
bool PendingFile::nameSynced(const std::string& finalPath, int* errorOut)
{
    const std::string name = NameIn(m_folder, finalPath);
    if (name.empty())
        return Failed(errorOut, EXDEV);
    int err = 0;
    if (!linkTo(name, err))
        return Failed(errorOut, err);
    m_tempName.clear();
    m_committed = true;
    m_path = m_folder + name;
    return true;
}

bool PendingFile::Committed(const std::string& name)
{
    m_tempName.clear();
    // Set before the folder is synced: if that raises, the name already exists and discard must
    // not treat the output as pending.
    m_committed = true;
    m_path = m_folder + name;
    m_dir.Sync();
    return true;
}

bool PendingFile::commitReplacing(const std::string& finalPath, int* errorOut)
{
    const std::string name = NameIn(m_folder, finalPath);
    if (name.empty())
        return Failed(errorOut, EXDEV);
    sync();
    int err = 0;
    // A hidden name first, then one rename over the old file: at every moment the name holds either the
    // old file or the complete new one.
    std::string hidden;
    if (!m_tempName.empty()) {
        hidden = m_tempName;
    } else {
        // For process 4242 the first candidate is ".~TX4242.0". A taken name moves on to the next
        // number; any other error ends the search, since another name would not help.
        for (int n = 0; n < 1000 && hidden.empty(); ++n) {
            const std::string candidate = ".~TX" + std::to_string(::getpid()) + "." + std::to_string(n);
            if (linkTo(candidate, err))
                hidden = candidate;
            else if (err != EEXIST)
                break;
        }
        if (hidden.empty())
            return Failed(errorOut, err ? err : EEXIST);
    }
    if (!m_dir.RenameReplacing(hidden, name, &err)) {
        // Back to pending: a named hidden file created here is removed again when discarded.
        m_tempName = hidden;
        return Failed(errorOut, err);
    }
    // The rename has used up the hidden name; this clears it and syncs the folder so that the
    // replacement lasts.
    return Committed(name);
}

void PendingFile::discard()
{
    // The file is in place under its final name; its descriptor is left to File, which closes it.
    if (m_committed)
        return;
    if (!m_tempName.empty()) {
        m_dir.Remove(m_tempName);
        m_tempName.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        // Keeps File's destructor from closing it again and makes a second discard do nothing.
        m_fd = -1;
    }
}

} // namespace platform

// File access for the core: the only place that calls the operating system's file API.
// Every open refuses symbolic links and anything that is not a regular file, so that no
// transform ever writes through a link or into a device.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Points where a test can step in at the exact moment: to change the file system under a run (swap a file,
// append to it) or to make the step fail with an error number of its choosing.
enum class FaultPoint {
    ReadEnd, // a read of a file reached its end
    Write, // before a write to a file
    Sync, // before a file is synced
    SyncFolder, // before a folder is synced
    Link, // before an unnamed output is given a name
    Rename, // before a rename (path: the name renamed)
    Remove, // before a name is removed
    SyncFileSystem, // before a whole file system is synced (path: the folder it was reached through)
};
// The hook returns 0 to let the step go on, or an errno that the step then fails with. Tests only.
using FaultHook = std::function<int(FaultPoint point, const std::string& path)>;
void SetFaultHook(FaultHook hook);

// A file error raised by this layer; callers decide how to report it.
class FileError : public std::runtime_error
{
public:
    FileError(const std::string& what, const std::string& path, int error);
    // With the reason in words of its own (a refusal rather than a system error).
    FileError(const std::string& what, const std::string& path, int error, std::string reason);
    const std::string& path() const { return m_path; }
    int error() const { return m_error; }
    // The failure in plain words without the path, for a message that names the file itself.
    const std::string& reason() const { return m_reason; }

private:
    std::string m_path;
    int m_error;
    std::string m_reason;
};

struct FileTime
{
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileTime& o) const { return seconds == o.seconds && nanoseconds == o.nanoseconds; }
    bool operator!=(const FileTime& o) const { return !(*this == o); }
};

enum class EntryKind { File, Folder, Link, Other };

// What fstat says of one inode; enough to tell whether a name still holds the file that was read, and
// whether that file changed since.
struct FileState
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    FileTime modified;
    FileTime changed;
    std::uint64_t links = 0;
    unsigned mode = 0; // type and permission bits
    unsigned owner = 0;
    bool SameInode(const FileState& o) const { return device == o.device && inode == o.inode; }
    // Same inode, same size, same modification and change times.
    bool SameContent(const FileState& o) const
    {
        return SameInode(o) && size == o.size && modified == o.modified && changed == o.changed;
    }
};

// An open folder: every later step on its entries goes through this descriptor, so a folder renamed
// or swapped for a link meanwhile cannot redirect it. Cheap to copy (the descriptor is shared).
class Folder
{
public:
    Folder() = default;
    // Opens a folder the user named; links in it are followed, since the user chose them. "" is ".".
    static Folder Open(const std::string& path);
    // Opens folderPath, following links only in its first trusted bytes (the part the user named). Every
    // component after that must be a real folder (no link, no ".."), opened relative to its parent.
    static Folder OpenBeneath(const std::string& folderPath, std::size_t trusted);

    bool isOpen() const { return m_fd != nullptr; }
    int fd() const;
    // As given, ending in "/" (or empty for the current folder): for messages and for joining names.
    const std::string& path() const { return m_path; }

    std::optional<FileState> Stat(const std::string& name) const; // never follows a final link
    bool Exists(const std::string& name) const;
    // Renames within this folder without replacing anything; false with errno in errorOut.
    bool RenameNoReplace(const std::string& from, const std::string& to, int* errorOut = nullptr) const;
    // Renames within this folder, atomically replacing to when it exists.
    bool RenameReplacing(const std::string& from, const std::string& to, int* errorOut = nullptr) const;
    bool Remove(const std::string& name, int* errorOut = nullptr) const;
    // Makes renames, new names and deletions in this folder durable. Raises FileError.
    void Sync() const;
    // Whether names in this folder can be renamed and removed (write permission, no append-only or
    // immutable flag, and the sticky-folder rule for a file of owner fileOwner). Empty when they can,
    // otherwise the reason.
    std::string WhyEntriesCannotBeRemoved(unsigned fileOwner) const;

private:
    struct Handle;
    std::shared_ptr<Handle> m_fd;
    std::string m_path;
};

struct PathInfo
{
    EntryKind kind = EntryKind::Other;
    std::int64_t size = 0;
    FileTime modified;
    unsigned mode = 0; // permission bits
};

// The process's file-creation mask, read without setting it (umask() would change it for every thread
// for a moment): from /proc/self/status, or as it was when the program started where that cannot be read.
unsigned CreationMask();

// Information about a path without following a final symbolic link.
std::optional<PathInfo> InspectPath(const std::string& path);
// True when anything (a dangling link included) has this name.
bool PathExists(const std::string& path);
// Removes a name (not a folder); false when it could not.
bool RemovePath(const std::string& path);
// Makes a folder's entries (renames, new names, deletions) durable.
void SyncFolder(const std::string& folder);
// Whether SyncFileSystem reports a failed write-back of any file of the file system (Linux 5.8 and later);
// where it does not, each file must be synced by itself.
bool FileSystemSyncReportsErrors();
// Tests: behave as on a kernel whose file-system sync does not report failed write-backs.
void SimulateSilentFileSystemSyncForTests(bool on);
// Makes everything written to the file system that holds folder durable (data, metadata, names) in one
// call, however many files it is. Raises FileError when any write-back on it failed since folder was
// opened or last synced this way, not only ours: the caller then treats all its files as not durable.
void SyncFileSystem(const Folder& folder);

struct FolderEntry
{
    std::string name;
    EntryKind kind;
};
// The entries of a folder in the order the system returns them ("." and ".." included, as the
// system gives them). An unreadable folder yields nothing.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// The folder of the previous file, kept open while a run goes through many files of one folder. Only a
// run uses it, and only between its start and its end, so a folder is never reused across runs.
class FolderCache
{
public:
    const Folder& Open(const std::string& folderPath, std::size_t trusted);
    void Start() { m_active = true; }
    void Stop()
    {
        m_active = false;
        m_folder = Folder();
        m_key.clear();
    }

private:
    bool m_active = false;
    Folder m_folder;
    std::string m_key;
};

enum class Access { Read, ReadWrite, Write };

// Advisory locks between runs of this program (two windows, a window and the command line): a file
// read to be wiped or deleted is held exclusively, one only read is shared.
enum class Lock { None, Shared, Exclusive };

// An open regular file. Move-only; closes on destruction (errors ignored there; call close() to see them).
class File
{
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing regular file; never follows a symbolic link. Raises FileError.
    static File open(const std::string& path, Access access);
    // Opens the regular file name in folder (no link followed, a FIFO never waited on) and takes the lock
    // without waiting: a file another run holds raises FileError with EWOULDBLOCK.
    static File openAt(const Folder& folder, const std::string& name, Access access, Lock lock);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }

    std::int64_t size() const;
    FileState state() const;
    // The state fstat gave when openAt opened the file (no second system call for it).
    const FileState& openedState() const { return m_opened; }
    FileTime modified() const;
    unsigned mode() const;
    // Reads until count bytes or the end of the file; returns the bytes read.
    std::size_t read(void* buffer, std::size_t count);
    // The same at offset, without moving the file position.
    std::size_t readAt(std::int64_t offset, void* buffer, std::size_t count);
    // Writes all count bytes at the current position.
    void write(const void* buffer, std::size_t count);
    // Writes first and then second in one system call where it can (so that neither needs copying).
    void write(const void* first, std::size_t firstCount, const void* second, std::size_t secondCount);
    // Writes as much of count bytes as the file system takes; returns how many, with the error that stopped
    // the write in error (0 when all were written).
    std::size_t writeAvailable(const void* buffer, std::size_t count, int& error);
    void seek(std::int64_t offset);
    // Allocates disk blocks for the first length bytes without changing the size, so that overwriting a
    // sparse file cannot run out of space half-way. False when the file system cannot reserve (then the
    // caller goes on unreserved); raises FileError when there is no room.
    bool reserve(std::int64_t length);
    void setModified(const FileTime& time); // failures ignored, as a lost time is not worth an error
    void setMode(unsigned mode); // failures ignored
    void adviseSequential();
    // Starts writing a range to disk without waiting, so that a later sync has little left to do.
    void startWriteback(std::int64_t offset, std::int64_t length);
    void syncData();
    void sync();
    void close();

protected:
    File(int fd, std::string path);
    int m_fd = -1;
    std::string m_path;
    FileState m_opened;
};

// A new output file that has no visible name until commit(): a run killed at any moment leaves no
// partial file under a final name. Falls back to a hidden temporary name on file systems that
// cannot hold unnamed files.
class PendingFile : public File
{
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;

    // Creates the unnamed output in folder (which must end in "/" or be empty for the current folder).
    // fallbackName is the name used when the file system needs one; it is never allowed to replace a file.
    static PendingFile create(const std::string& folder, const std::string& fallbackName);
    static PendingFile create(const Folder& folder, const std::string& fallbackName);

    // Makes the contents durable, then gives the file its final name (a full path, or a name in the
    // folder it was created in) without replacing anything. Returns false (and keeps the file pending)
    // when the name is taken or cannot be made; errorOut gets errno. Raises FileError when the contents
    // or the folder cannot be made durable.
    bool commit(const std::string& finalPath, int* errorOut = nullptr);
    // commit without its two waits, for a group of outputs that share them: the caller has synced the contents
    // (sync()) before, and syncs the folder (folder().Sync()) after and before anything relies on the name.
    // Same results as commit otherwise; the file counts as committed once named.
    bool nameSynced(const std::string& finalPath, int* errorOut = nullptr);
    // As commit, but atomically replaces a file that holds the name (one rename; never unlink-then-link).
    bool commitReplacing(const std::string& finalName, int* errorOut = nullptr);
    const Folder& folder() const { return m_dir; }
    bool committed() const { return m_committed; }
    // Drops a pending file (its data must already be harmless). Does nothing once committed.
    void discard();

    // Tests: behave as on a system without /proc, where an unnamed file may not be nameable.
    static void SimulateNoProcForTests(bool on);

private:
    bool linkTo(const std::string& name, int& err);
    // The file now has name: it is no longer pending, and the folder is made durable.
    bool Committed(const std::string& name);
    std::string m_folder;
    Folder m_dir;
    std::string m_tempName; // empty for an unnamed file; a name in m_dir otherwise
    bool m_committed = false;
};

} // namespace platform

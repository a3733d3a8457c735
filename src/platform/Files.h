// File access for the core: the only place that calls the operating system's file API.
// Every open refuses symbolic links and anything that is not a regular file, so that no
// transform ever writes through a link or into a device.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A file error raised by this layer; callers decide how to report it.
class FileError : public std::runtime_error
{
public:
    FileError(const std::string& what, const std::string& path, int error);
    const std::string& path() const { return m_path; }
    int error() const { return m_error; }

private:
    std::string m_path;
    int m_error;
};

struct FileTime
{
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileTime& o) const { return seconds == o.seconds && nanoseconds == o.nanoseconds; }
    bool operator!=(const FileTime& o) const { return !(*this == o); }
};

enum class EntryKind { File, Folder, Link, Other };

struct PathInfo
{
    EntryKind kind = EntryKind::Other;
    std::int64_t size = 0;
    FileTime modified;
    unsigned mode = 0; // permission bits
};

// Information about a path without following a final symbolic link.
std::optional<PathInfo> InspectPath(const std::string& path);
// True when anything (a dangling link included) has this name.
bool PathExists(const std::string& path);
// Removes a name (not a folder); false when it could not.
bool RemovePath(const std::string& path);
// Renames without ever replacing an existing target. False when the target is taken or the rename fails;
// errorOut receives errno.
bool RenameNoReplace(const std::string& from, const std::string& to, int* errorOut = nullptr);
// Makes a folder's entries (renames, new names, deletions) durable.
void SyncFolder(const std::string& folder);

struct FolderEntry
{
    std::string name;
    EntryKind kind;
};
// The entries of a folder in the order the system returns them ("." and ".." included, as the
// system gives them). An unreadable folder yields nothing.
std::vector<FolderEntry> ListFolder(const std::string& folder);

enum class Access { Read, ReadWrite, Write };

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

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }

    std::int64_t size() const;
    FileTime modified() const;
    unsigned mode() const;
    // Reads until count bytes or the end of the file; returns the bytes read.
    std::size_t read(void* buffer, std::size_t count);
    // Writes all count bytes at the current position.
    void write(const void* buffer, std::size_t count);
    // Writes as much of count bytes as the file system takes; returns how many, with the error that stopped
    // the write in error (0 when all were written).
    std::size_t writeAvailable(const void* buffer, std::size_t count, int& error);
    void seek(std::int64_t offset);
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

    // Makes the contents durable, then gives the file its final name without replacing anything.
    // Returns false (and keeps the file pending) when finalPath is taken or cannot be made; errorOut gets errno.
    bool commit(const std::string& finalPath, int* errorOut = nullptr);
    bool committed() const { return m_committed; }
    // True for an output that no name reaches (it disappears when closed).
    bool hasNoName() const { return !m_committed && m_tempPath.empty(); }
    // Drops a pending file (its data must already be harmless). Does nothing once committed.
    void discard();

private:
    std::string m_folder;
    std::string m_tempPath; // empty for an unnamed file
    bool m_committed = false;
};

} // namespace platform

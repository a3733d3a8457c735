// Regular files: every open refuses symbolic links and anything that is not a regular file, so that no
// transform ever writes through a link or into a device; and the unnamed output that gets its name only
// once it is complete.
#pragma once

#include "platform/Folder.h"
#include "platform/Status.h"

#include <cstdint>
#include <string>

namespace platform {

enum class Access { Read, ReadWrite, Write };

// Advisory locks between runs of this program (two windows, a window and the command line): a file
// read to be wiped or deleted is held exclusively, one only read is shared.
enum class Lock { None, Shared, Exclusive };

// What a write that may stop short did: how many bytes the file system took, and the error that stopped it.
struct Written
{
    std::size_t count = 0;
    Status status;
};

// An open regular file. Move-only; closes on destruction (errors ignored there; call Close() to see them).
// Every failure raises FileError.
class File
{
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing regular file; never follows a symbolic link.
    static File Open(const std::string& path, Access access);
    // Opens the regular file name in folder (no link followed, a FIFO never waited on) and takes the lock
    // without waiting: a file another run holds raises FileError with the reason that another run uses it.
    static File OpenAt(const Folder& folder, const std::string& name, Access access, Lock lock);

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    std::int64_t Size() const;
    FileState State() const;
    // The state the system gave when OpenAt opened the file (no second system call for it).
    const FileState& OpenedState() const { return m_opened; }
    FileTime Modified() const;
    unsigned Mode() const; // permission bits
    // Reads until count bytes or the end of the file; returns the bytes read.
    std::size_t Read(void* buffer, std::size_t count);
    // The same at offset, without moving the file position.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count);
    // Writes all count bytes at the current position.
    void Write(const void* buffer, std::size_t count);
    // Writes first and then second in one system call where it can (so that neither needs copying).
    void Write(const void* first, std::size_t firstCount, const void* second, std::size_t secondCount);
    // Writes as much of count bytes at offset as the file system takes, without moving the file position; a
    // full disk is an answer here, not an error.
    Written WriteAvailableAt(std::int64_t offset, const void* buffer, std::size_t count);
    // Allocates disk blocks for the first length bytes without changing the size, so that overwriting a
    // sparse file cannot run out of space half-way. False when the file system cannot reserve (then the
    // caller goes on unreserved); raises FileError when there is no room.
    bool Reserve(std::int64_t length);
    void SetModified(const FileTime& time); // failures ignored, as a lost time is not worth an error
    void SetMode(unsigned mode); // failures ignored
    void AdviseSequential();
    // Starts writing a range to disk without waiting, so that a later sync has little left to do.
    void StartWriteback(std::int64_t offset, std::int64_t length);
    void SyncData();
    void Sync();
    void Close();


protected:
    friend struct NativeAccess;
    int m_fd = -1;
    std::string m_path;
    FileState m_opened;
};

// A new output file that has no visible name until Commit(): a run killed at any moment leaves no
// partial file under a final name. Falls back to a hidden temporary name on file systems that
// cannot hold unnamed files.
class PendingFile : public File
{
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;

    // Creates the unnamed output in folder (a path must end in "/" or be empty for the current folder).
    // fallbackName is the name used when the file system needs one; it is never allowed to replace a file.
    static PendingFile Create(const std::string& folder, const std::string& fallbackName);
    static PendingFile Create(const Folder& folder, const std::string& fallbackName);

    // Makes the contents durable, then gives the file its final name (a full path, or a name in the
    // folder it was created in) without replacing anything. Fails (and keeps the file pending) when the
    // name is taken (EEXIST) or cannot be made. Raises FileError when the contents or the folder cannot be
    // made durable.
    Status Commit(const std::string& finalPath);
    // Commit without its two waits, for a group of outputs that share them: the caller has synced the
    // contents (Sync()) before, and syncs the folder (Parent().Sync()) after and before anything relies on
    // the name. Same results as Commit otherwise; the file counts as committed once named.
    Status NameSynced(const std::string& finalPath);
    // As Commit, but atomically replaces a file that holds the name (one rename; never unlink-then-link).
    Status CommitReplacing(const std::string& finalPath);
    // The folder the output was created in.
    const platform::Folder& Parent() const { return m_dir; }
    bool IsCommitted() const { return m_committed; }
    // Drops a pending file (its data must already be harmless). Does nothing once committed.
    void Discard();

    // Tests: behave as on a system without /proc, where an unnamed file may not be nameable.
    static void SimulateNoProcForTests(bool on);

private:
    Status LinkTo(const std::string& name);
    // The file now has name: it is no longer pending.
    void MarkCommitted(const std::string& name);
    std::string m_folder;
    platform::Folder m_dir;
    std::string m_tempName; // empty for an unnamed file; a name in m_dir otherwise
    bool m_committed = false;
};

// How many descriptors this process may hold open at once (its soft limit); a large number when unlimited.
std::size_t OpenFileLimit();

} // namespace platform

// Folders through descriptors: every step on a folder's entries goes through the folder opened once, so a
// folder renamed or swapped for a link meanwhile cannot redirect it; a walk opens each sub-folder relative to
// the one it came from. And what a single path is, for the work lists' checks.
#pragma once

#include "platform/Status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FileTime
{
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileTime& o) const { return seconds == o.seconds && nanoseconds == o.nanoseconds; }
    bool operator!=(const FileTime& o) const { return !(*this == o); }
};

// What a name holds. Unknown: something else, or (in a listing, with its error) what could not be examined.
enum class EntryKind { File, Folder, Link, Pipe, Socket, Device, Unknown };

// What the system says of one inode; enough to tell whether a name still holds the file that was read, and
// whether that file changed since.
struct FileState
{
    EntryKind kind = EntryKind::Unknown;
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

struct FolderEntry
{
    std::string name;
    EntryKind kind = EntryKind::Unknown;
    int error = 0; // when kind is Unknown: why the entry could not be examined (0: it is of another kind)
};

// A folder's entries in the order the system gives them, "." and ".." left out; status tells why the listing
// broke off, the entries read before staying in it.
struct FolderListing
{
    std::vector<FolderEntry> entries;
    Status status;
};

// An open folder: every later step on its entries goes through it. Cheap to copy (the handle is shared).
class Folder
{
public:
    Folder() = default; // the current folder
    // Opens a folder the user named; links in it are followed, since the user chose them. "" is ".".
    // Raises FileError.
    static Folder Open(const std::string& path);
    // The same, a folder that cannot be opened being an answer (a walk reports it and goes on).
    static Result<Folder> TryOpen(const std::string& path);
    // Opens folderPath, following links only in its first trusted bytes (the part the user named). Every
    // component after that must be a real folder (no link, no ".."), opened relative to its parent. Raises
    // FileError.
    static Folder OpenBeneath(const std::string& folderPath, std::size_t trusted);
    // An entry of this folder, never through a symbolic link (ELOOP then) and never anything but a folder.
    Result<Folder> OpenChild(const std::string& name) const;

    // False for the current folder, which is reached without a handle of its own.
    bool IsOpen() const { return m_handle != nullptr; }
    // Whether both are the very same open folder.
    bool SameHandle(const Folder& other) const { return m_handle == other.m_handle; }
    // As given, ending in "/" (or empty for the current folder): for messages and for joining names.
    const std::string& Path() const { return m_path; }

    // What an entry holds now, a final link never followed.
    Result<FileState> Stat(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // What an entry is now, a link not followed; Unknown when it cannot be examined.
    EntryKind KindOf(const std::string& name) const;
    FolderListing List() const;
    // Renames within this folder without replacing anything (EEXIST when the name is taken).
    Status RenameNoReplace(const std::string& from, const std::string& to) const;
    // Renames within this folder, atomically replacing to when it exists.
    Status RenameReplacing(const std::string& from, const std::string& to) const;
    // Gives the file named from a second name in this folder, replacing nothing (EEXIST when the name is taken;
    // EPERM or EOPNOTSUPP where the file system has no hard links), no link followed.
    Status LinkNoReplace(const std::string& from, const std::string& to) const;
    Status Remove(const std::string& name) const;
    // Makes renames, new names and deletions in this folder durable. Raises FileError.
    void Sync() const;
    // Whether names in this folder can be renamed and removed (write permission, no append-only or
    // immutable flag, and the sticky-folder rule for a file of owner fileOwner). Empty when they can,
    // otherwise the reason.
    std::string WhyEntriesCannotBeRemoved(unsigned fileOwner) const;
    // The same asked once for a folder and then told for each file's owner: a run of many files in one folder
    // need not ask the system again for each. What the folder said when it was asked; the removal itself
    // still reports a folder that changed since.
    struct RemovalRule
    {
        std::string refusal; // the folder's own reason, whoever owns the file
        bool sticky = false;
        unsigned folderOwner = 0;
        std::string WhyNot(unsigned fileOwner) const;
    };
    RemovalRule RemovalRuleNow() const;


private:
    friend struct NativeAccess;
    struct Handle;
    std::shared_ptr<Handle> m_handle;
    std::string m_path;
};

enum class Links { NotFollowed, Followed };

// What a path holds, a final symbolic link not followed unless asked.
Result<FileState> Inspect(const std::string& path, Links links = Links::NotFollowed);
// True when anything (a dangling link included) has this name.
bool PathExists(const std::string& path);
// Removes a name (not a folder).
Status RemovePath(const std::string& path);
// The process's current folder, as a full path; empty when it cannot be told.
std::string CurrentFolderPath();

// The process's file-creation mask, read without setting it (umask() would change it for every thread
// for a moment): from /proc/self/status, or as it was when the program started where that cannot be read.
unsigned CreationMask();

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

} // namespace platform

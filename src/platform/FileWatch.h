// Word from the system of changes to watched folders and files, without polling: names created, moved in or
// out, deleted, a file written or its times or mode changed, a file closed after a write, a watched folder gone.
// The front end waits on Descriptor() in its own event loop (a QSocketNotifier) and then takes what came with
// Read().
#pragma once

#include "platform/Status.h"

#include <string>
#include <vector>

namespace platform {

class FileWatch
{
public:
    enum Change : unsigned {
        Created = 1u << 0, // a name appeared in a watched folder
        MovedIn = 1u << 1, // a name was renamed into a watched folder (or within it, under its new name)
        MovedOut = 1u << 2, // a name was renamed away (or within it, under its old name)
        Deleted = 1u << 3, // a name was removed from a watched folder
        ClosedAfterWrite = 1u << 4, // a file opened for writing was closed (in a watched folder, or watched)
        Gone = 1u << 5, // the watched folder or file itself was deleted, or its file system went away
        Ended = 1u << 6, // the watch is over (after Gone, or after Remove); its number may be given again
        Overflow = 1u << 7, // the system dropped events: look again at everything watched (watch -1)
        Modified = 1u << 8, // a file was written (in a watched folder, or watched): once a write, not once a save
        AttributesChanged = 1u << 9, // times, mode, owner or links changed (a set modification time among them)
    };
    struct Event
    {
        int watch = -1; // as Add gave it
        unsigned changes = 0; // Change bits
        std::string name; // the entry of a watched folder; empty for the watched folder or file itself
    };

    // Raises FileError when the system grants no watch (its limit on watchers reached).
    FileWatch();
    ~FileWatch();
    FileWatch(FileWatch&& other) noexcept;
    FileWatch& operator=(FileWatch&& other) noexcept;
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches path (a folder for its entries, or a file) for the given changes; Gone and Ended always come.
    // A link as path is followed. The same path twice gives the same watch, with the latest changes.
    Result<int> Add(const std::string& path, unsigned changes);
    // Ends a watch (an Ended event then follows); nothing when it has already ended.
    void Remove(int watch);
    // Every event that came since the last Read, in order, without waiting; empty when none.
    std::vector<Event> Read();
    // Readable while events wait: for an event loop to wait on. -1 once moved from.
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace platform

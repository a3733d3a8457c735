// File watches through inotify.
#include "platform/FileWatch.h"

#include "platform/Internal.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Reports changes to files and folders through one inotify descriptor that all watches of a
// FileWatch share. Add translates the wanted changes into the kernel's mask and returns a watch
// number; Read drains the queue, translates each mask back and hands out events carrying that
// number. Read never blocks, so a caller with nothing waiting gets an empty list.
std::uint32_t ToMask(unsigned changes)
{
    std::uint32_t mask = 0;
    if (changes & FileWatch::Created)
        mask |= IN_CREATE;
    if (changes & FileWatch::MovedIn)
        mask |= IN_MOVED_TO;
    if (changes & FileWatch::MovedOut)
        mask |= IN_MOVED_FROM;
    if (changes & FileWatch::Deleted)
        mask |= IN_DELETE;
    if (changes & FileWatch::ClosedAfterWrite)
        mask |= IN_CLOSE_WRITE;
    if (changes & FileWatch::Modified)
        mask |= IN_MODIFY;
    if (changes & FileWatch::AttributesChanged)
        mask |= IN_ATTRIB;
    // Gone always comes: a watch on something deleted would otherwise end without a word.
    return mask | IN_DELETE_SELF;
}

// Gone, Ended and Overflow can come without being asked for in Add: the kernel sends unmounts,
// ended watches and a full queue by itself.
unsigned FromMask(std::uint32_t mask)
{
    unsigned changes = 0;
    if (mask & IN_CREATE)
        changes |= FileWatch::Created;
    if (mask & IN_MOVED_TO)
        changes |= FileWatch::MovedIn;
    if (mask & IN_MOVED_FROM)
        changes |= FileWatch::MovedOut;
    if (mask & IN_DELETE)
        changes |= FileWatch::Deleted;
    if (mask & IN_CLOSE_WRITE)
        changes |= FileWatch::ClosedAfterWrite;
    if (mask & IN_MODIFY)
        changes |= FileWatch::Modified;
    if (mask & IN_ATTRIB)
        changes |= FileWatch::AttributesChanged;
    if (mask & (IN_DELETE_SELF | IN_UNMOUNT))
        changes |= FileWatch::Gone;
    if (mask & IN_IGNORED)
        changes |= FileWatch::Ended;
    if (mask & IN_Q_OVERFLOW)
        changes |= FileWatch::Overflow;
    return changes;
}

} // namespace

// Non-blocking is needed by Read, which reads until nothing is left and would otherwise hang
// there.
FileWatch::FileWatch()
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd < 0)
        throw FileError("Cannot watch files:", "", errno);
}

FileWatch::~FileWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileWatch::FileWatch(FileWatch&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileWatch& FileWatch::operator=(FileWatch&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Adding a file already watched gives the same number again, and the new changes replace the old
// ones.
Result<int> FileWatch::Add(const std::string& path, unsigned changes)
{
    if (const int error = internal::Fault(FaultPoint::Watch, path))
        return Result<int>::Failed(error);
    const int wd = ::inotify_add_watch(m_fd, path.c_str(), ToMask(changes));
    if (wd < 0)
        return Result<int>::Failed(errno);
    return wd;
}

// A later Read still reports Ended for this watch. The result is ignored because the kernel may
// have dropped the watch already, as it does after a deletion.
void FileWatch::Remove(int watch)
{
    (void)::inotify_rm_watch(m_fd, watch);
}

std::vector<FileWatch::Event> FileWatch::Read()
{
    std::vector<Event> events;
    // Aligned for the cast below, and large enough for an event with the longest name; read fails
    // when not even one event fits.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EAGAIN: nothing more waits
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // Records vary in length: len counts the name with its padding and is 0 when there is
            // no name.
            p += sizeof(inotify_event) + e->len;
            Event event;
            event.watch = e->wd;
            event.changes = FromMask(e->mask);
            if (e->len > 0)
                event.name = e->name; // the kernel pads the name with NULs
            if (event.changes)
                events.push_back(std::move(event));
        }
    }
    return events;
}

} // namespace platform

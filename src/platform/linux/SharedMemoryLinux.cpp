// Memory files (memfd) with seals, and their mappings.
#include "platform/SharedMemory.h"

#include "platform/SecureMemory.h"
#include "platform/linux/Native.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

// Owns memory files and their mappings: a SharedMemory holds the descriptor, a MemoryMap one
// mapped range, and each gives up what it holds when destroyed. The usual path is Create, Resize,
// map, then Seal, since a mapping takes the size the file has at that moment and seals cannot be
// undone. A mapping stays valid after its SharedMemory is closed. Moves leave the source empty, so
// nothing is released twice.
MemoryMap::~MemoryMap()
{
    Unmap();
}

MemoryMap::MemoryMap(MemoryMap&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_writable(std::exchange(other.m_writable, false))
    , m_locked(std::exchange(other.m_locked, false))
    , m_zero(std::exchange(other.m_zero, false))
{
}

MemoryMap& MemoryMap::operator=(MemoryMap&& other) noexcept
{
    if (this != &other) {
        Unmap();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_writable = std::exchange(other.m_writable, false);
        m_locked = std::exchange(other.m_locked, false);
        m_zero = std::exchange(other.m_zero, false);
    }
    return *this;
}

// A failed mlock leaves m_locked false, so a later call tries again. An empty map returns false.
bool MemoryMap::Lock()
{
    if (!m_locked && m_data)
        m_locked = ::mlock(m_data, m_size) == 0;
    return m_locked;
}

// The order matters: the wipe needs the pages still mapped, and comes before munlock so that the
// contents cannot be swapped out first. Since the wipe writes, m_zero belongs only on a writable
// mapping.
void MemoryMap::Unmap()
{
    if (!m_data)
        return;
    if (m_zero)
        SecureZero(m_data, m_size);
    if (m_locked)
        ::munlock(m_data, m_size);
    ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    m_writable = m_locked = m_zero = false;
}

SharedMemory::~SharedMemory()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_name(std::move(other.m_name))
{
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_name = std::move(other.m_name);
    }
    return *this;
}

SharedMemory SharedMemory::Create(const std::string& name)
{
    SharedMemory memory;
    memory.m_name = name;
    memory.m_fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory.m_fd < 0)
        throw FileError("Cannot create the memory file", name, errno);
    return memory;
}

std::uint64_t SharedMemory::Size() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throw FileError("Cannot inspect the memory file", m_name, errno);
    return std::uint64_t(st.st_size);
}

void SharedMemory::Resize(std::uint64_t size)
{
    // Sizes above INT64_MAX do not fit the signed off_t and never reach ftruncate; errno would be
    // stale then, so EFBIG is reported.
    if (size > std::uint64_t(INT64_MAX) || ::ftruncate(m_fd, off_t(size)) != 0)
        throw FileError("Cannot size the memory file", m_name, size > std::uint64_t(INT64_MAX) ? EFBIG : errno);
}

MemoryMap SharedMemory::MapReadWrite()
{
    MemoryMap map;
    const std::uint64_t size = Size();
    // mmap rejects a length of zero, so an empty file gives an empty map instead of an error.
    if (size == 0)
        return map;
    void* p = ::mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, 0);
    if (p == MAP_FAILED)
        throw FileError("Cannot map the memory file", m_name, errno);
    map.m_data = static_cast<std::uint8_t*>(p);
    map.m_size = std::size_t(size);
    map.m_writable = true;
    return map;
}

// Being private, this mapping does not stand in the way of a later Seal with SealWrites::All, as a
// live one from MapReadWrite does.
MemoryMap SharedMemory::MapReadOnly() const
{
    MemoryMap map;
    const std::uint64_t size = Size();
    if (size == 0)
        return map;
    void* p = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE, m_fd, 0);
    if (p == MAP_FAILED)
        throw FileError("Cannot map the memory file", m_name, errno);
    map.m_data = static_cast<std::uint8_t*>(p);
    map.m_size = std::size_t(size);
    return map;
}

// F_SEAL_WRITE fails with EBUSY while a shared writable mapping exists; F_SEAL_FUTURE_WRITE lets
// such mappings go on writing but bars new ones. F_SEAL_SEAL makes this final: any later seal,
// SealGrowth included, fails with EPERM.
Status SharedMemory::Seal(SealWrites writes)
{
    const int write = writes == SealWrites::All ? F_SEAL_WRITE : F_SEAL_FUTURE_WRITE;
    if (::fcntl(m_fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | write | F_SEAL_SEAL) != 0)
        return Status::Failed(errno);
    return Status();
}

// Shrinking stays possible, and Seal can still follow.
Status SharedMemory::SealGrowth()
{
    if (::fcntl(m_fd, F_ADD_SEALS, F_SEAL_GROW) != 0)
        return Status::Failed(errno);
    return Status();
}

void SharedMemory::Close()
{
    if (m_fd < 0)
        return;
    // The member is cleared first, so the destructor cannot close the number again after a throw.
    // On Linux the descriptor is gone even when close reports EINTR, hence no retry.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && errno != EINTR)
        throw FileError("Cannot close the memory file", m_name, errno);
}

} // namespace platform

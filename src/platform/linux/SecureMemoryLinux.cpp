#include "platform/SecureMemory.h"

#include <atomic>
#include <new>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<UnlockedMemoryReporter> g_unlockedReporter { nullptr };
std::atomic<std::size_t> g_unlockedBuffers { 0 };

// The core limit the program was started with, for the programs it starts.
struct rlimit g_startCoreLimit
{
};
std::atomic<bool> g_coreLimitLowered { false };

std::size_t PageSize()
{
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? std::size_t(page) : std::size_t(4096);
    }();
    return size;
}

} // namespace

std::uint64_t PhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t(1) << 40;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

bool InitSecureMemory()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

void SecureZero(void* data, std::size_t count)
{
    if (data && count)
        sodium_memzero(data, count);
}

void ProtectProcessSecrets()
{
    // Only the soft limit is lowered: a started program gets its old limit back (RestoreCoreLimitInChild).
    struct rlimit core
    {
    };
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        g_startCoreLimit = core;
        g_coreLimitLowered = true;
        core.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &core);
    }
    // The limit alone does not stop a core handed to a pipe (systemd-coredump, apport); this does, and
    // it also closes ptrace and /proc/PID/mem to processes without CAP_SYS_PTRACE.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void RestoreCoreLimitInChild()
{
    if (g_coreLimitLowered)
        ::setrlimit(RLIMIT_CORE, &g_startCoreLimit);
}

void SetUnlockedMemoryReporter(UnlockedMemoryReporter reporter)
{
    g_unlockedReporter = reporter;
}

std::size_t UnlockedBufferCount()
{
    return g_unlockedBuffers;
}

// Pages of its own rather than the heap's: MADV_DONTDUMP and mlock work on whole pages, and a heap block
// shares its pages with other data (marking them would hide that data from a dump, and unlocking them
// at free would unlock a neighbour still in use).
SecureBuffer::SecureBuffer(std::size_t size)
    : m_size(size)
{
    if (!size)
        return;
    InitSecureMemory();
    const std::size_t page = PageSize();
    if (size > SIZE_MAX - page)
        throw std::bad_alloc();
    m_mapped = (size + page - 1) / page * page;
    void* p = ::mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<std::uint8_t*>(p); // zeroed by the kernel
    // Out of core dumps before anything is written to it. A kernel without MADV_DONTDUMP (before 3.4)
    // still has the process itself non-dumpable.
    ::madvise(p, m_mapped, MADV_DONTDUMP);
    m_locked = ::mlock(p, m_mapped) == 0;
    if (!m_locked && g_unlockedBuffers.fetch_add(1) == 0) {
        if (UnlockedMemoryReporter report = g_unlockedReporter)
            report(size);
    }
}

SecureBuffer::~SecureBuffer()
{
    release();
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : m_data(other.m_data)
    , m_size(other.m_size)
    , m_mapped(other.m_mapped)
    , m_locked(other.m_locked)
{
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_mapped = 0;
    other.m_locked = false;
}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_mapped = other.m_mapped;
        m_locked = other.m_locked;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_mapped = 0;
        other.m_locked = false;
    }
    return *this;
}

void SecureBuffer::release()
{
    if (!m_data)
        return;
    sodium_memzero(m_data, m_size);
    ::munmap(m_data, m_mapped); // also unlocks
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
    m_locked = false;
}

} // namespace platform

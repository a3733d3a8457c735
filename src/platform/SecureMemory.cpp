/*
 * Allocates zeroed blocks, tries to lock them into RAM, and zeroes them again before they are
 * freed. A SecureBuffer owns its block until release(), which the destructor and move assignment
 * share. A moved-from buffer is left empty, so no block is freed twice.
 */
#include "platform/SecureMemory.h"

#include <cstdlib>
#include <new>
#include <sodium.h>
#include <unistd.h>

namespace platform {

std::uint64_t PhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for what it cannot tell; the answer is then 2^40 bytes (1 TiB).
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t(1) << 40;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

bool InitSecureMemory()
{
    // sodium_init returns 0 at first, 1 when already done and -1 on failure. The static runs it
    // once, even when several threads arrive together.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

void SecureZero(void* data, std::size_t count)
{
    if (data && count)
        sodium_memzero(data, count);
}

SecureBuffer::SecureBuffer(std::size_t size)
    : m_size(size)
{
    // An empty buffer keeps a null pointer, which release() skips.
    if (!size)
        return;
    InitSecureMemory();
    m_data = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!m_data)
        throw std::bad_alloc();
    // A failed lock (RLIMIT_MEMLOCK exhausted) still leaves usable, zeroed-on-free memory.
    m_locked = sodium_mlock(m_data, size) == 0;
}

SecureBuffer::~SecureBuffer()
{
    release();
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : m_data(other.m_data)
    , m_size(other.m_size)
    , m_locked(other.m_locked)
{
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_locked = false;
}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_locked = other.m_locked;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_locked = false;
    }
    return *this;
}

void SecureBuffer::release()
{
    if (!m_data)
        return;
    if (m_locked)
        sodium_munlock(m_data, m_size); // zeroes before unlocking
    else
        sodium_memzero(m_data, m_size);
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_locked = false;
}

} // namespace platform

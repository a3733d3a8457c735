// Memory for secrets: locked into RAM so that it is never swapped out, and zeroed whenever it is
// emptied or freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Call once before any other use; safe to call again. False when the crypto library cannot start.
bool InitSecureMemory();
// Bytes of physical memory of this machine (a large number when it cannot be told).
std::uint64_t PhysicalMemory();
// Zeroes memory in a way the compiler may not remove.
void SecureZero(void* data, std::size_t count);

// A fixed-size block of locked memory, zeroed on creation and on destruction. Move-only.
class SecureBuffer
{
public:
    explicit SecureBuffer(std::size_t size = 0);
    ~SecureBuffer();
    SecureBuffer(SecureBuffer&& other) noexcept;
    SecureBuffer& operator=(SecureBuffer&& other) noexcept;
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;

    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    void clear() { SecureZero(m_data, m_size); }

private:
    void release();
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_locked = false;
};

} // namespace platform

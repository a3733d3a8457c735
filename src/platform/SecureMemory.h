// Memory for secrets: kept out of core dumps, locked into RAM so that it is never swapped out when the
// locked-memory limit allows, and zeroed whenever it is emptied or freed.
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

// First thing in main(): a crash writes no core file, since the process holds passwords and plain data
// in memory the program does not own (the toolkit's, the key derivation's). The process becomes
// non-dumpable (which also keeps other processes of the same user from attaching to it or reading its
// memory) and its core size limit becomes 0. A program started later becomes dumpable again at its exec;
// RestoreCoreLimitInChild gives it back the core limit this program was started with.
void ProtectProcessSecrets();
// In a child between fork and exec (only async-signal-safe calls): the core limit from before
// ProtectProcessSecrets.
void RestoreCoreLimitInChild();

// Secret buffers that could not be locked into RAM (the locked-memory limit was reached): they are still
// kept out of core dumps, but may be swapped out. The reporter is called once, for the first such buffer,
// on the thread that made it; it must not make a SecureBuffer itself.
using UnlockedMemoryReporter = void (*)(std::size_t bytes);
void SetUnlockedMemoryReporter(UnlockedMemoryReporter reporter);
std::size_t UnlockedBufferCount();

// A fixed-size block of memory for secrets, zeroed on creation and on destruction. It has whole pages
// of its own, marked to be left out of core dumps and locked when the limit allows. Move-only.
class SecureBuffer
{
public:
    explicit SecureBuffer(std::size_t size = 0);
    ~SecureBuffer();
    SecureBuffer(SecureBuffer&& other) noexcept;
    SecureBuffer& operator=(SecureBuffer&& other) noexcept;
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;

    std::uint8_t* Data() { return m_data; }
    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    bool Locked() const { return m_locked; }
    void Clear() { SecureZero(m_data, m_size); }


private:
    void release();
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0; // whole pages
    bool m_locked = false;
};

} // namespace platform

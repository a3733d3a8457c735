// Memory that another process of ours can be handed: a file in memory only, never on a disk, that can be
// sealed so that neither side can change it behind the other's back once it is filled.
#pragma once

#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A mapping of a SharedMemory (or of none). Move-only; unmapped when dropped, and zeroed first when it was
// asked to be (its bytes may be a secret's copy). Every failure raises FileError.
class MemoryMap
{
public:
    MemoryMap() = default;
    ~MemoryMap();
    MemoryMap(MemoryMap&& other) noexcept;
    MemoryMap& operator=(MemoryMap&& other) noexcept;
    MemoryMap(const MemoryMap&) = delete;
    MemoryMap& operator=(const MemoryMap&) = delete;

    std::uint8_t* Data() { return m_data; }
    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // Keeps the pages in memory (never swapped out) while mapped; false when the locked-memory limit does
    // not allow it, and the pages are then only mapped, as the rest of the program's secret memory is.
    bool Lock();
    // Zeroes the bytes before they are unmapped (a writable mapping only).
    void ZeroWhenDropped() { m_zero = m_writable; }
    void Unmap();

private:
    friend class SharedMemory;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_writable = false;
    bool m_locked = false;
    bool m_zero = false;
};

// What a seal forbids from then on, beside growing and shrinking the memory and adding another seal.
enum class SealWrites {
    // Every write: the seal fails (EBUSY) while any process holds a writable mapping.
    All,
    // Writes by a new mapping or a write call; the mappings already writable (the sealer's own, to zero the
    // bytes at the end) still write.
    FromNowOn,
};

// A sealable memory file. Move-only; closes on destruction. Every unexpected failure raises FileError.
class SharedMemory
{
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // An empty memory file; name is only what the system shows for it (in /proc/PID/fd). Not handed to any
    // program this process starts unless given to it (ChildDescriptor).
    static SharedMemory Create(const std::string& name);

    bool IsOpen() const { return m_fd >= 0; }
    std::uint64_t Size() const;
    void Resize(std::uint64_t size);
    // The whole memory, shared: what is written there is in the memory at once. Its pages are populated at
    // once, as the mapping is meant to be filled. An empty memory gives an empty mapping.
    MemoryMap MapReadWrite();
    // The whole memory, read only: a private mapping (nothing written through it could reach the memory).
    MemoryMap MapReadOnly() const;
    // Seals the memory against change; refused (its errno) when the seal cannot be had, for instance a
    // writable mapping somewhere with SealWrites::All, or a memory sealed already.
    Status Seal(SealWrites writes);
    // Seals the memory against growth only: whoever it is handed to writes within its size and cannot add
    // to it; it may still be made smaller, and sealed further with Seal.
    Status SealGrowth();
    void Close();

private:
    friend struct NativeAccess;
    int m_fd = -1;
    std::string m_name;
};

} // namespace platform

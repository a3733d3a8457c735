#include "platform/Random.h"

#include "platform/SecureMemory.h"

#include <cassert>
#include <sodium.h>

namespace platform {

void FillRandom(void* buffer, std::size_t count)
{
    InitSecureMemory();
    randombytes_buf(buffer, count);
}

std::uint32_t RandomBelow(std::uint32_t upperBound)
{
    InitSecureMemory();
    return randombytes_uniform(upperBound);
}

namespace {

// libsodium asks the kernel for at most 256 bytes a call, so a 4096-byte wipe block would cost 16 system
// calls. A longer buffer is instead a ChaCha20 stream under a fresh 256-bit key from the kernel: one call,
// and no more predictable than the kernel's own generator, which is built the same way.
constexpr std::size_t KernelChunk = 256;

void FillFresh(std::uint8_t* buffer, std::size_t count)
{
    if (count <= KernelChunk) {
        FillRandom(buffer, count);
        return;
    }
    unsigned char seed[randombytes_SEEDBYTES];
    FillRandom(seed, sizeof seed);
    randombytes_buf_deterministic(buffer, count, seed);
    sodium_memzero(seed, sizeof seed);
}

} // namespace

void FillRandomRange(std::uint8_t* buffer, std::size_t count, std::uint8_t low, std::uint8_t high)
{
    assert(low <= high);
    if (count == 0)
        return;
    FillFresh(buffer, count);
    const unsigned span = unsigned(high) - low + 1;
    if (span == 256)
        return;
    // A byte at or above the largest multiple of span below 256 would favour the low values, so it is drawn
    // again. The accepted values are packed to the front and only the rejected tail is drawn anew; the
    // bytes are independent, so the order of acceptance does not matter. With more than 128 values the
    // accepted bytes are below span already and need no division.
    const unsigned limit = 256 - 256 % span;
    std::size_t filled = 0;
    for (;;) {
        for (std::size_t i = filled; i < count; ++i)
            if (buffer[i] < limit)
                buffer[filled++] = std::uint8_t(low + (limit == span ? buffer[i] : buffer[i] % span));
        if (filled == count)
            return;
        FillFresh(buffer + filled, count - filled);
    }
}

std::string RandomLetters(std::size_t count)
{
    std::string letters(count, '\0');
    FillRandomRange(reinterpret_cast<std::uint8_t*>(letters.data()), count, 'A', 'Z');
    return letters;
}

} // namespace platform

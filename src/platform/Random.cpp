#include "platform/Random.h"

#include "platform/SecureMemory.h"

#include <cassert>
#include <optional>
#include <sodium.h>

namespace platform {

namespace {

// Every call asks the kernel (getrandom, through libsodium), so that nothing in the process's memory can give
// away a byte handed out or one still to come, and a copy of the process (fork, or clone(2) without CLONE_VM,
// which no fork handler sees) draws bytes of its own. A long draw asks the kernel for a seed only and expands it
// with ChaCha20: one system call, where libsodium would make one for each 256 bytes. Below LongDraw the
// kernel's own bytes cost no more than the expansion of a seed (libsodium's ChaCha20 is fast from 512 bytes on).
constexpr std::size_t KeyBytes = randombytes_SEEDBYTES;
constexpr std::size_t LongDraw = 512;

// The bytes of one call: a seed from the kernel, in locked memory of the thread's own, expanded with ChaCha20
// under a nonce of its own for each piece (so that a wipe pattern's rejected bytes are drawn again without a
// second system call), and zeroed when the call ends. One at a time on a thread.
class CallStream
{
public:
    CallStream()
        : m_seed(Seed())
    {
        randombytes_buf(m_seed, KeyBytes);
    }
    ~CallStream() { sodium_memzero(m_seed, KeyBytes); }
    CallStream(const CallStream&) = delete;
    CallStream& operator=(const CallStream&) = delete;

    void Fill(std::uint8_t* out, std::size_t count)
    {
        if (m_pieces++ == 0) {
            randombytes_buf_deterministic(out, count, m_seed);
            return;
        }
        // Nonces 1, 2, ... as 64-bit numbers, none of them the one of randombytes_buf_deterministic.
        unsigned char nonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
        for (std::size_t i = 0; i < sizeof m_pieces; ++i)
            nonce[i] = std::uint8_t(m_pieces >> (8 * i));
        crypto_stream_chacha20_ietf(out, count, nonce, m_seed);
    }

private:
    static std::uint8_t* Seed()
    {
        thread_local SecureBuffer seed(KeyBytes);
        return seed.Data();
    }

    std::uint8_t* m_seed;
    std::uint64_t m_pieces = 0;
};

// libsodium picks its generator once, at its initialisation.
void InitRandom()
{
    static const bool ready = InitSecureMemory();
    (void)ready;
}

} // namespace

void FillRandom(void* buffer, std::size_t count)
{
    InitRandom();
    if (count < LongDraw)
        randombytes_buf(buffer, count);
    else
        CallStream().Fill(static_cast<std::uint8_t*>(buffer), count);
}

std::uint32_t RandomBelow(std::uint32_t upperBound)
{
    assert(upperBound > 0);
    if (upperBound < 2)
        return 0;
    // A value below 2^32 mod upperBound would favour the low results, so it is drawn again.
    const std::uint32_t least = std::uint32_t(-upperBound) % upperBound;
    for (;;) {
        std::uint32_t value = 0;
        FillRandom(&value, sizeof value);
        if (value >= least)
            return value % upperBound;
    }
}

void FillRandomRange(std::uint8_t* buffer, std::size_t count, std::uint8_t low, std::uint8_t high)
{
    assert(low <= high);
    if (count == 0)
        return;
    InitRandom();
    std::optional<CallStream> stream;
    if (count >= LongDraw)
        stream.emplace();
    const auto draw = [&stream](std::uint8_t* out, std::size_t n) {
        if (stream)
            stream->Fill(out, n);
        else
            randombytes_buf(out, n);
    };
    draw(buffer, count);
    const unsigned span = unsigned(high) - low + 1;
    if (span == 256)
        return;
    // A byte at or above the largest multiple of span below 256 would favour the low values, so it is drawn
    // again. The accepted values are packed to the front and only the rejected tail is drawn anew (from a long
    // draw's stream: no system call); the bytes are independent, so the order of acceptance does not matter.
    // With more than 128 values the accepted bytes are below span already and need no division.
    const unsigned limit = 256 - 256 % span;
    std::size_t filled = 0;
    for (;;) {
        if (limit == span) {
            for (std::size_t i = filled; i < count; ++i) {
                const std::uint8_t b = buffer[i];
                buffer[filled] = std::uint8_t(low + b);
                filled += b < limit;
            }
        } else {
            for (std::size_t i = filled; i < count; ++i)
                if (buffer[i] < limit)
                    buffer[filled++] = std::uint8_t(low + buffer[i] % span);
        }
        if (filled == count)
            return;
        draw(buffer + filled, count - filled);
    }
}

std::string RandomLetters(std::size_t count)
{
    std::string letters(count, '\0');
    FillRandomRange(reinterpret_cast<std::uint8_t*>(letters.data()), count, 'A', 'Z');
    return letters;
}

} // namespace platform

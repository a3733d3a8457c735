#include "platform/Random.h"

#include "platform/SecureMemory.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sodium.h>

namespace platform {

namespace {

// A run draws many small pieces (a header's filler, a nonce, a wipe's pattern and name letters), and each
// draw from the kernel is a system call. So each thread keeps a pool: a ChaCha20 stream under a key from the
// kernel, the kind of generator the kernel's own is. At every refill the first bytes of the stream become the
// next key (what stays in memory cannot give back a byte already handed out), every byte handed out is zeroed
// in the pool, and a fresh key comes from the kernel every ReseedBytes, and in a child after a fork (which
// would otherwise draw the same bytes as its parent). The pool is locked memory, zeroed when its thread ends.
constexpr std::size_t KeyBytes = randombytes_SEEDBYTES;
constexpr std::size_t PoolBytes = 4096;
constexpr std::size_t ReseedBytes = std::size_t(1) << 20;
// Longer draws get a stream of their own under a key from the pool.
constexpr std::size_t LongDraw = 512;

std::atomic<unsigned> g_forks { 0 };

void CountFork()
{
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

class Pool
{
public:
    Pool()
        : m_memory(KeyBytes + KeyBytes + PoolBytes)
    {
        static std::once_flag registered;
        std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, CountFork); });
    }

    void Take(std::uint8_t* out, std::size_t count)
    {
        if (count >= LongDraw) {
            std::uint8_t* seed = m_memory.Data() + KeyBytes; // a scratch key, drawn from the pool
            Take(seed, KeyBytes);
            randombytes_buf_deterministic(out, count, seed);
            sodium_memzero(seed, KeyBytes);
            m_drawn += count;
            return;
        }
        while (count) {
            if (m_next == PoolBytes || m_forks != g_forks.load(std::memory_order_relaxed))
                Refill();
            const std::size_t n = std::min(count, PoolBytes - m_next);
            std::uint8_t* from = Bytes() + m_next;
            std::memcpy(out, from, n);
            sodium_memzero(from, n);
            m_next += n;
            out += n;
            count -= n;
        }
    }

private:
    std::uint8_t* Key() { return m_memory.Data(); }
    std::uint8_t* Bytes() { return m_memory.Data() + KeyBytes + KeyBytes; }

    void Refill()
    {
        const unsigned forks = g_forks.load(std::memory_order_relaxed);
        if (!m_keyed || m_drawn >= ReseedBytes || forks != m_forks) {
            InitSecureMemory();
            randombytes_buf(Key(), KeyBytes);
            m_keyed = true;
            m_drawn = 0;
            m_forks = forks;
        }
        // The stream's first KeyBytes replace the key; the next KeyBytes are left as they are drawn (the
        // scratch room of a long draw), the rest is the pool.
        std::uint8_t* stream = m_memory.Data() + KeyBytes;
        randombytes_buf_deterministic(stream, KeyBytes + PoolBytes, Key());
        std::memcpy(Key(), stream, KeyBytes);
        sodium_memzero(stream, KeyBytes);
        m_next = 0;
        m_drawn += PoolBytes;
    }

    // [key][a stream's first bytes, then a long draw's scratch key][pool]
    SecureBuffer m_memory;
    std::size_t m_next = PoolBytes;
    std::size_t m_drawn = 0;
    bool m_keyed = false;
    unsigned m_forks = 0;
};

Pool& ThreadPool()
{
    thread_local Pool pool;
    return pool;
}

} // namespace

void FillRandom(void* buffer, std::size_t count)
{
    ThreadPool().Take(static_cast<std::uint8_t*>(buffer), count);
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
    FillRandom(buffer, count);
    const unsigned span = unsigned(high) - low + 1;
    if (span == 256)
        return;
    // A byte at or above the largest multiple of span below 256 would favour the low values, so it is drawn
    // again. The accepted values are packed to the front and only the rejected tail is drawn anew (from the
    // pool: no system call); the bytes are independent, so the order of acceptance does not matter. With more
    // than 128 values the accepted bytes are below span already and need no division.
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
        FillRandom(buffer + filled, count - filled);
    }
}

std::string RandomLetters(std::size_t count)
{
    std::string letters(count, '\0');
    FillRandomRange(reinterpret_cast<std::uint8_t*>(letters.data()), count, 'A', 'Z');
    return letters;
}

} // namespace platform

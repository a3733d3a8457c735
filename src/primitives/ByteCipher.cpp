/*
 * Adds a key stream to bytes to encipher them and subtracts it to decipher. Both SetKey overloads
 * leave key bytes, stream and seed in step, one by building the stream and the other by copying
 * the ring's; the run methods only read the stream, so a key has to be set first. A run starts at
 * the stream's first byte, so both directions must split the data at the same places.
 */
#include "primitives/ByteCipher.h"

#include <algorithm>
#include <cstring>

namespace quillock {

ByteCipher::ByteCipher()
    : m_key(1 + KeyCapacity)
    , m_stream(WorkBufferSize)
    , m_workBuffer(WorkBufferSize)
{
}

void ByteCipher::SetKey(std::string_view keyBytes)
{
    m_key.Clear();
    const std::size_t n = std::min<std::size_t>(keyBytes.size(), KeyCapacity);
    m_key.Data()[0] = std::uint8_t(n);
    std::memcpy(m_key.Data() + 1, keyBytes.data(), n);
    ComputeKeySeed();
}

void ByteCipher::EmptyKey()
{
    m_key.Clear();
    m_stream.Clear();
    m_keySeed = 0;
}

void ByteCipher::SetKey(KeyRing& ring)
{
    m_key.Clear();
    const int n = ring.KeyLength();
    m_key.Data()[0] = std::uint8_t(n);
    std::memcpy(m_key.Data() + 1, ring.KeyBytes(), std::size_t(n));
    // LegacyKeyStream writes the seed into m_keySeed through its reference, so no ComputeKeySeed
    // follows.
    std::memcpy(m_stream.Data(), ring.LegacyKeyStream(m_keySeed), WorkBufferSize);
}

void ByteCipher::ComputeKeySeed()
{
    m_keySeed = BuildKeyStream(KeyBytes(), KeyLength(), m_stream.Data());
}

std::uint8_t ByteCipher::BuildKeyStream(const std::uint8_t* key, int len, std::uint8_t* t)
{
    unsigned sum = 0;
    for (int i = 0; i < len; ++i)
        sum += key[i];
    const std::uint8_t seed = std::uint8_t(sum % 255);
    // Without this return the loop below would read key[0] of an empty key.
    if (len == 0) {
        platform::SecureZero(t, WorkBufferSize);
        return seed;
    }
    // The stream of one run: counter c starts at K and falls by one per byte, reloading K when it
    // reaches 0 (with K = 0 it never does and keeps falling); the key position cycles 1..L.
    const int k = seed;
    std::int32_t c = k;
    int p = 0;
    for (int i = 0; i < WorkBufferSize; ++i) {
        if (--c == 0)
            c = k;
        if (++p == len + 1)
            p = 1;
        const int d = key[p - 1];
        // Odd counters are subtracted, even ones added. Key bytes 65, 66 have the seed 131: the
        // first step has c = 130 and gives 65 + 130 = 195, the second has c = 129 and gives 66 -
        // 129 = -63, which the mask makes 193.
        const std::int32_t o = (c & 1) ? -c : c;
        t[i] = std::uint8_t((d + o) & 0xFF);
    }
    return seed;
}

void ByteCipher::EncipherRun(std::uint8_t* __restrict data, int count) const
{
    const std::uint8_t* __restrict t = m_stream.Data();
    const int n = std::min(count, WorkBufferSize);
    for (int i = 0; i < n; ++i)
        data[i] = std::uint8_t(data[i] + t[i]);
}

void ByteCipher::DecipherRun(std::uint8_t* __restrict data, int count) const
{
    const std::uint8_t* __restrict t = m_stream.Data();
    const int n = std::min(count, WorkBufferSize);
    for (int i = 0; i < n; ++i)
        data[i] = std::uint8_t(data[i] - t[i]);
}

void ByteCipher::EncipherRuns(std::uint8_t* data, std::size_t count) const
{
    // A chunk must begin on a multiple of WorkBufferSize within the enciphered data, or the stream
    // is out of step; 5000 bytes make runs of 4096 and 904.
    for (std::size_t off = 0; off < count; off += WorkBufferSize)
        EncipherRun(data + off, int(std::min<std::size_t>(WorkBufferSize, count - off)));
}

void ByteCipher::DecipherRuns(std::uint8_t* data, std::size_t count) const
{
    for (std::size_t off = 0; off < count; off += WorkBufferSize)
        DecipherRun(data + off, int(std::min<std::size_t>(WorkBufferSize, count - off)));
}

void ByteCipher::TextToBuffer(std::string_view text)
{
    // Longer text is cut; after shorter text the rest of the buffer keeps its old bytes.
    std::memcpy(m_workBuffer.Data(), text.data(), std::min<std::size_t>(text.size(), WorkBufferSize));
}

std::string ByteCipher::BufferToText(int count) const
{
    const int n = std::clamp(count, 0, WorkBufferSize);
    return std::string(reinterpret_cast<const char*>(m_workBuffer.Data()), std::size_t(n));
}

} // namespace quillock

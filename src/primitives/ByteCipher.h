// The additive byte cipher of the legacy format: a key stream built from a key's bytes, and the work buffer
// a header block is enciphered in. The user's key itself is a KeyRing; the legacy encoder and decoder set a
// ByteCipher to its key bytes (and the stream the ring keeps for them) at the start of each file.
#pragma once

#include "primitives/KeyRing.h"
#include "platform/SecureMemory.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillock {

constexpr int WorkBufferSize = 4096;

class ByteCipher
{
public:
    ByteCipher();

    // The key bytes the stream is built from (a KeyRing's KeyView()); length 0 means no key.
    void SetKey(std::string_view keyBytes); // at most KeyCapacity bytes are kept
    // The same from a key ring, its stream copied rather than built again (the ring builds it once per key).
    void SetKey(KeyRing& ring);
    void EmptyKey();
    bool HasKey() const { return KeyLength() != 0; }
    int KeyLength() const { return m_key.Data()[0]; }
    const std::uint8_t* KeyBytes() const { return m_key.Data() + 1; }
    std::string_view KeyView() const { return { reinterpret_cast<const char*>(KeyBytes()), std::size_t(KeyLength()) }; }

    // KeySeed: the key's byte sum modulo 255. SetKey computes it and the stream of one run; this again.
    void ComputeKeySeed();
    // Builds the stream of one run (WorkBufferSize bytes) for length key bytes into stream; returns the seed.
    // A zero length builds a zeroed stream.
    static std::uint8_t BuildKeyStream(const std::uint8_t* key, int length, std::uint8_t* stream);
    std::uint8_t KeySeed() const { return m_keySeed; }

    // The cipher on the first count bytes of WorkBuffer; the key stream starts afresh at every call.
    // count <= 0 changes nothing; precondition: a key is held.
    void EncipherBuffer(int count) { EncipherRun(m_workBuffer.Data(), count); }
    void DecipherBuffer(int count) { DecipherRun(m_workBuffer.Data(), count); }
    // The same on any run of at most WorkBufferSize bytes, for callers that move files in larger chunks.
    void EncipherRun(std::uint8_t* data, int count) const;
    void DecipherRun(std::uint8_t* data, int count) const;
    // Enciphers or deciphers a chunk as consecutive runs of WorkBufferSize bytes (the last may be shorter).
    void EncipherRuns(std::uint8_t* data, std::size_t count) const;
    void DecipherRuns(std::uint8_t* data, std::size_t count) const;

    void TextToBuffer(std::string_view text);
    std::string BufferToText(int count) const;

    std::uint8_t* WorkBuffer() { return m_workBuffer.Data(); }
    const std::uint8_t* WorkBuffer() const { return m_workBuffer.Data(); }

private:
    // [0] = length, [1..255] = key bytes: a copy of the key's, as secret as the key.
    platform::SecureBuffer m_key;
    // The key stream of one run: every run restarts it identically, so one table per key turns
    // the cipher into a byte-wise add. Derived from the key, so it is kept as secret as the key.
    platform::SecureBuffer m_stream;
    std::uint8_t m_keySeed = 0;
    platform::SecureBuffer m_workBuffer; // a header block, plain before it is enciphered
};

} // namespace quillock

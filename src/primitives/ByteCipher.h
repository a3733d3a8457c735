// The additive byte cipher of the legacy format: a key stream built from a key's bytes, and the work buffer
// a header block is enciphered in.
#pragma once

#include "primitives/KeyRing.h"
#include "platform/SecureMemory.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillock {

constexpr int WorkBufferSize = 4096;

// For now a ByteCipher is also a KeyRing, so that the holders of the user's key can move to KeyRing one by
// one; the cipher's own part is the key seed, the key stream and the work buffer.
class ByteCipher : public KeyRing
{
public:
    ByteCipher();

    // The key bytes the stream is built from; length 0 means no key.
    void SetKey(std::string_view keyBytes); // at most KeyCapacity bytes are kept
    void SetPassword(std::string_view utf8Password);
    void EmptyKey();

    // KeySeed: the key's byte sum modulo 255, with the stream of one run built from the key bytes.
    void ComputeKeySeed();
    std::uint8_t KeySeed() const { return m_keySeed; }

    // The cipher on the first count bytes of WorkBuffer; the key stream starts afresh at every call.
    // count <= 0 changes nothing; precondition: a key is held and ComputeKeySeed ran for it.
    void EncipherBuffer(int count) { EncipherRun(m_workBuffer.data(), count); }
    void DecipherBuffer(int count) { DecipherRun(m_workBuffer.data(), count); }
    // The same on any run of at most WorkBufferSize bytes, for callers that move files in larger chunks.
    void EncipherRun(std::uint8_t* data, int count) const;
    void DecipherRun(std::uint8_t* data, int count) const;
    // Enciphers or deciphers a chunk as consecutive runs of WorkBufferSize bytes (the last may be shorter).
    void EncipherRuns(std::uint8_t* data, std::size_t count) const;
    void DecipherRuns(std::uint8_t* data, std::size_t count) const;

    void TextToBuffer(std::string_view text);
    std::string BufferToText(int count) const;

    std::uint8_t* WorkBuffer() { return m_workBuffer.data(); }
    const std::uint8_t* WorkBuffer() const { return m_workBuffer.data(); }

private:
    // The key stream of one run: every run restarts it identically, so one table per key turns
    // the cipher into a byte-wise add. Derived from the key, so it is kept as secret as the key.
    platform::SecureBuffer m_stream;
    std::uint8_t m_keySeed = 0;
    platform::SecureBuffer m_workBuffer; // a header block, plain before it is enciphered
};

} // namespace quillock

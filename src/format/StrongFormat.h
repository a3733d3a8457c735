// The strong format's layout, for the code that writes and reads it and for the tests that check it
// byte by byte (the layout is documented in docs/strong-format.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quillock::format::strong {

constexpr std::uint8_t Magic[8] = { 0x89, 0x51, 0x4C, 0x4B, 0x0D, 0x0A, 0x1A, 0x0A };
constexpr std::uint8_t Version = 1;
constexpr std::uint8_t KdfArgon2id = 1;
constexpr std::size_t HeaderBytes = 100; // magic .. header MAC
constexpr std::size_t MacOffset = 68;
constexpr std::size_t SaltBytes = 16;
constexpr std::size_t NonceBytes = 32;
constexpr std::size_t KeyBytes = 32;
constexpr std::size_t ChunkBytes = 65536; // plain bytes of a full chunk
constexpr std::size_t TagBytes = 16;
constexpr std::uint32_t MinOps = 1, MaxOps = 16;
constexpr std::uint32_t MinMemoryKiB = 8192, MaxMemoryKiB = 1048576;
constexpr std::uint8_t RecordVersion = 1;
constexpr std::size_t RecordFixedBytes = 1 + 1 + 8 + 4 + 4 + 8; // without the name
constexpr const char* HeaderKeyLabel = "QLK1 header key";
constexpr const char* PayloadKeyLabel = "QLK1 payload key";

// The 12-byte nonce of chunk index: the index as 11 big-endian bytes, then 1 for the last chunk, else 0.
void ChunkNonce(std::uint64_t index, bool last, std::uint8_t nonce[12]);
// HK or PK: BLAKE2b-256 keyed with the derived key over label || file nonce.
void SubKey(const std::uint8_t master[KeyBytes], const char* label, const std::uint8_t fileNonce[NonceBytes],
            std::uint8_t out[KeyBytes]);

} // namespace quillock::format::strong

namespace quillock::format::strong_testing {

// Takes the place of Argon2id (empty: Argon2id again), so that a test can hold a derivation for as long as it
// needs without the machine's cores and memory: it fills the key and returns 0, as crypto_pwhash does. Set only
// while no derivation runs.
void SetKeyDerivation(std::function<int(std::uint8_t* key, std::size_t keyBytes)> derive);
// Derivations whose state is still held: running, or given up and not yet ended.
int LiveDerivations();

} // namespace quillock::format::strong_testing

// The random source of the core: the operating system's cryptographic generator (through libsodium), asked at
// every draw, so that wipe patterns, wipe names, header filler, salts and nonces cannot be predicted, not even
// from the process's own memory or by a copy of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

void FillRandom(void* buffer, std::size_t count);
// A uniformly distributed value from 0 to upperBound - 1 (upperBound > 0).
std::uint32_t RandomBelow(std::uint32_t upperBound);

// Fills count bytes, each uniformly distributed from low to high inclusive (low <= high). The whole buffer
// is drawn at once, so a block costs a few calls into the generator rather than one a byte.
void FillRandomRange(std::uint8_t* buffer, std::size_t count, std::uint8_t low, std::uint8_t high);
// count capitals, each uniformly distributed from 'A' to 'Z'.
std::string RandomLetters(std::size_t count);

} // namespace platform

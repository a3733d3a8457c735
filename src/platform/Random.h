// The random source of the core: the operating system's cryptographic generator (through libsodium),
// so that wipe patterns, wipe names and header filler cannot be predicted from the clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

void FillRandom(void* buffer, std::size_t count);
// A uniformly distributed value from 0 to upperBound - 1 (upperBound > 0).
std::uint32_t RandomBelow(std::uint32_t upperBound);

} // namespace platform

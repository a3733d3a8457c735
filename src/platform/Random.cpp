#include "platform/Random.h"

#include "platform/SecureMemory.h"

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

} // namespace platform

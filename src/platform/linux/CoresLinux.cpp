/*
 * Counts the cores the calling thread may run on by its affinity mask, else the hardware's count,
 * and never gives 0.
 */
#include "platform/Cores.h"

#include <sched.h>
#include <thread>

namespace platform {

unsigned UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return unsigned(count);
    }
    const unsigned online = std::thread::hardware_concurrency();
    return online ? online : 1;
}

} // namespace platform

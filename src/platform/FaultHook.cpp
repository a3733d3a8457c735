/*
 * Holds one process-wide hook, which internal code consults through Fault at each named point.
 */
#include "platform/FaultHook.h"

#include "platform/Internal.h"

#include <cerrno>

namespace platform {

namespace {
FaultHook g_faultHook;
} // namespace

void SetFaultHook(FaultHook hook)
{
    g_faultHook = std::move(hook);
}

int internal::Fault(FaultPoint point, const std::string& path)
{
    if (!g_faultHook)
        return 0;
    const int err = g_faultHook(point, path);
    // A hook's 0 leaves errno untouched here.
    if (err)
        errno = err;
    return err;
}

} // namespace platform

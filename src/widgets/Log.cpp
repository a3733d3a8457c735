#include "widgets/Log.h"

namespace quillock {

// Info and above by default: the debug lines are for --verbose.
Q_LOGGING_CATEGORY(lcQuillock, "quillock", QtInfoMsg)

void LogUnlockedSecretMemory(std::size_t bytes)
{
    qCDebug(lcQuillock).nospace() << "secret memory (" << bytes
                                  << " bytes) could not be locked into RAM: the locked-memory limit (ulimit -l) is "
                                     "reached. It is still kept out of core dumps, but may be swapped out";
}

} // namespace quillock

#include "widgets/Log.h"

namespace quillock {

// Info and above by default: the debug lines are for --verbose.
Q_LOGGING_CATEGORY(lcQuillock, "quillock", QtInfoMsg)

} // namespace quillock

// How many processor cores this process may run on.
#pragma once

namespace platform {

// The cores of the process's affinity mask (what taskset or a container leaves it), at least 1.
unsigned UsableCores();

} // namespace platform

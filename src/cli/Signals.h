// SIGINT and SIGTERM during a run: the file in hand is finished or rolled back, the rest is left untouched,
// and the run ends with its counts, instead of the process dying half-way through a file.
#pragma once

namespace quillock::cli {

// Installs the handlers (without SA_RESTART, so that a question waiting on the terminal ends as cancelled).
void InstallStopSignals();
// How many stop signals arrived.
int StopSignals();

} // namespace quillock::cli

// SIGINT and SIGTERM during a run: the file in hand is given up at its next block (rolled back, its source as it
// was; a wipe that has begun to overwrite finishes), no further file is begun, the counts are printed, and the
// process then ends by the signal it got, so that the shell sees 130 or 143 and a script's loop stops too.
#pragma once

namespace quillock::cli {

// Installs the handlers (without SA_RESTART, so that a question waiting on the terminal ends as cancelled).
void InstallStopSignals();
// How many stop signals arrived.
int StopSignals();
// The first stop signal that arrived; 0 when none did.
int FirstStopSignal();
// Ends the process by that signal: standard output and error flushed, the signal's default action restored and
// the signal raised.
[[noreturn]] void EndBySignal(int signal);

} // namespace quillock::cli

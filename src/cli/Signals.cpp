#include "cli/Signals.h"

#include <csignal>
#include <unistd.h>

namespace quillock::cli {

namespace {
volatile std::sig_atomic_t g_signals = 0;

extern "C" void OnStopSignal(int)
{
    if (g_signals < 1000)
        g_signals = g_signals + 1;
    if (g_signals == 1) {
        // Said at once (write is safe in a handler), so the user knows a second signal is needed to give up
        // a long file.
        static const char said[] = "\nquillock-cli: stopping after the file in hand; send the signal again "
                                   "(Ctrl-C) to give that file up\n";
        ssize_t ignored = ::write(STDERR_FILENO, said, sizeof said - 1);
        (void)ignored;
    }
}
} // namespace

void InstallStopSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignals()
{
    return int(g_signals);
}

} // namespace quillock::cli

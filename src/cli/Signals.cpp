#include "cli/Signals.h"

#include <csignal>

namespace quillock::cli {

namespace {
volatile std::sig_atomic_t g_signals = 0;

extern "C" void OnStopSignal(int)
{
    if (g_signals < 1000)
        g_signals = g_signals + 1;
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

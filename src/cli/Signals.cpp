#include "cli/Signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace quillock::cli {

namespace {
volatile std::sig_atomic_t g_signals = 0;
volatile std::sig_atomic_t g_first = 0;

extern "C" void OnStopSignal(int signal)
{
    if (g_signals < 1000)
        g_signals = g_signals + 1;
    if (g_signals == 1) {
        g_first = signal;
        // Said at once (write is safe in a handler): the run may still be syncing or finishing a wipe.
        static const char said[] = "\nquillock-cli: stopping\n";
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

int FirstStopSignal()
{
    return int(g_first);
}

void EndBySignal(int signal)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    // Not ended (it cannot be, short of a system that refuses): the status a shell would have shown.
    std::_Exit(128 + signal);
}

} // namespace quillock::cli

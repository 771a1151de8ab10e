#include "cli/io/StopSignal.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace
{
std::atomic<int> stopSignal { 0 };

extern "C" void onStopSignal (int signal) { stopSignal.store (signal); }
} // namespace

namespace StopSignal
{
void install()
{
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
#ifndef _WIN32
    // A closed terminal asks for a stop like kill does. A reader that went away (| head) is a
    // write error on stdout, handled like any other, not a death that leaves temporaries behind.
    sigaction (SIGHUP, &action, nullptr);
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, nullptr);
#endif
}

bool requested() { return stopSignal.load() != 0; }

int received() { return stopSignal.load(); }
} // namespace StopSignal

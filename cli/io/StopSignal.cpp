#include "cli/io/StopSignal.h"

#include <atomic>
#include <cerrno>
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
    // A closed terminal asks for a stop like kill does. A reader that went away (| head) is
    // told by the write that fails, and stops the run once its files are cleaned up.
    sigaction (SIGHUP, &action, nullptr);
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, nullptr);
#endif
}

void request (int signal)
{
    int none = 0;
    stopSignal.compare_exchange_strong (none, signal);
}

bool readerWentAway() { return stopSignal.load() == SIGPIPE; }

void noteWriteFailure (int error)
{
    if (error == EPIPE)
        request (SIGPIPE);
}

bool requested() { return stopSignal.load() != 0; }

int received() { return stopSignal.load(); }
} // namespace StopSignal

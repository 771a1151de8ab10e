#pragma once

#include "cli/io/StopSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The progress bar on stderr: "[####----] analysing 3/8", redrawn in place.
class Progress
{
public:
    explicit Progress (bool show) : enabled (show) {}

    void clear() const;
    void draw (const char* phase, int done, int total) const;

private:
    bool enabled;
};

// Runs work(i) for every i below total on `threads` threads, and report(i) on this thread in
// order, each as soon as it and all before it are done. Stops handing out work once a stop is
// requested; returns how many were reported. Where the system starts fewer threads, those
// share the work; where it starts none, this thread does it all.
template <typename Work, typename Report>
int runInOrder (int total, int threads, const Work& work, const Report& report)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> finished ((size_t) total, 0);
    std::atomic<int> next { 0 };

    const auto drain = [&]
    {
        for (int i = next++; i < total && ! StopSignal::requested(); i = next++)
        {
            work (i);
            const std::lock_guard<std::mutex> lock (mutex);
            finished[(size_t) i] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    try
    {
        for (int w = 0; w < threads; ++w)
            workers.emplace_back (drain);
    }
    catch (const std::system_error&)
    {
        // Out of threads (a memory or process limit): the ones started share the work.
    }

    int reported = 0;
    if (workers.empty())
    {
        for (; reported < total && ! StopSignal::requested(); ++reported)
        {
            work (reported);
            report (reported);
        }
        return reported;
    }
    for (; reported < total; ++reported)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Woken by the workers, and now and then to notice a stop.
        while (! finished[(size_t) reported] && ! StopSignal::requested())
            changed.wait_for (lock, std::chrono::milliseconds (50));
        if (! finished[(size_t) reported])
            break;
        lock.unlock();
        report (reported);
    }

    for (auto& worker : workers)
        worker.join();
    return reported;
}

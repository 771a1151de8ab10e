/*
 * Times two routes from the same 55 Hz sine to a frequency: scalarYin, built on the plain double
 * loop of scalarDifference, and PitchDetector::runYin. scalarYin passes its difference function on
 * to PitchDetector's normaliseDifference and pickPeriod, so only the difference step is its own.
 * Both benchmarks build the signal before the timed loop and run at 44.1 and 96 kHz.
 */
#include "core/analysis/PitchDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> testSignal (double sampleRate)
{
    std::vector<float> x (65536);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.8f * (float) std::sin (2.0 * 3.14159265358979 * 55.0 * (double) i / sampleRate);
    return x;
}

// The difference function written out plainly: one lag after another.
void scalarDifference (const float* x, int window, int maxLag, float* d)
{
    d[0] = 0.0f;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        float sum = 0.0f;
        for (int j = 0; j < window; ++j)
        {
            const float diff = x[j] - x[j + tau];
            sum += diff * diff;
        }
        d[tau] = sum;
    }
}

float scalarYin (const float* x, int n, double sampleRate)
{
    const int minLag = std::max (1, (int) std::floor (sampleRate / 250.0));
    const int maxLag = (int) std::ceil (sampleRate / 20.0);
    std::vector<float> d ((size_t) maxLag + 1), c ((size_t) maxLag + 1);
    // The window is half the signal, which leaves room for the shifted reads up to x[n / 2 +
    // maxLag - 1]. At 96 kHz maxLag is 4800, so the last index is 32768 + 4799, inside the 65536
    // samples.
    scalarDifference (x, n / 2, maxLag, d.data());
    PitchDetector::normaliseDifference (d.data(), maxLag, c.data());
    const float lag = PitchDetector::pickPeriod (c.data(), minLag, maxLag);
    return lag < 1.0f ? 0.0f : (float) sampleRate / lag;
}

void BM_YinScalarReference (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const auto x = testSignal (sampleRate);
    for (auto _ : state)
        benchmark::DoNotOptimize (scalarYin (x.data(), (int) x.size(), sampleRate));
}

void BM_YinProduction (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const auto x = testSignal (sampleRate);
    const PitchDetector detector;
    for (auto _ : state)
        benchmark::DoNotOptimize (detector.runYin (x.data(), (int) x.size(), sampleRate));
}
} // namespace

BENCHMARK (BM_YinScalarReference)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_YinProduction)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond);

#include "core/analysis/PitchDetector.h"

#include "core/music/Notes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr float thresholds[] { 0.12f, 0.2f, 0.3f };
constexpr float fallbackLimit = 0.45f;

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__aarch64__))
    #define TARVIK_HAS_VECTOR_EXTENSIONS 1
#else
    #define TARVIK_HAS_VECTOR_EXTENSIONS 0
#endif

#if TARVIK_HAS_VECTOR_EXTENSIONS
// Eight lanes: two SSE registers on the baseline x86-64 target, one AVX register where the
// processor has it (chosen at load time), NEON pairs on ARM.
typedef float Float8 __attribute__ ((vector_size (32)));
// The same vector read from and written to any float address: unaligned, and allowed to
// alias the sample data.
typedef float UnalignedFloat8 __attribute__ ((vector_size (32), aligned (4), may_alias));

    // Lags side by side: each lane accumulates its own lag over increasing j, so every d[tau]
    // sees exactly the operations of the plain loop, only several lags at a time. Returns the
    // first lag it did not compute.
    // The choice at load time rests on the ELF loader's ifunc; Windows binaries keep the baseline
    // (the same sums either way).
    #if defined(__x86_64__) && defined(__ELF__)
__attribute__ ((target_clones ("avx2", "default")))
    #endif
int differenceVectorised (const float* x, int window, int maxLag, float* d)
{
    constexpr int lanes = 8;
    int tau = 1;

    for (; tau + 4 * lanes - 1 <= maxLag; tau += 4 * lanes)
    {
        Float8 a0 {}, a1 {}, a2 {}, a3 {};
        const float* lagged = x + tau;
        for (int j = 0; j < window; ++j)
        {
            const float xj = x[j];
            const Float8 current { xj, xj, xj, xj, xj, xj, xj, xj };
            const Float8 d0 = current - *reinterpret_cast<const UnalignedFloat8*> (lagged + j);
            const Float8 d1 = current - *reinterpret_cast<const UnalignedFloat8*> (lagged + j + lanes);
            const Float8 d2 = current - *reinterpret_cast<const UnalignedFloat8*> (lagged + j + 2 * lanes);
            const Float8 d3 = current - *reinterpret_cast<const UnalignedFloat8*> (lagged + j + 3 * lanes);
            a0 += d0 * d0;
            a1 += d1 * d1;
            a2 += d2 * d2;
            a3 += d3 * d3;
        }
        *reinterpret_cast<UnalignedFloat8*> (d + tau) = a0;
        *reinterpret_cast<UnalignedFloat8*> (d + tau + lanes) = a1;
        *reinterpret_cast<UnalignedFloat8*> (d + tau + 2 * lanes) = a2;
        *reinterpret_cast<UnalignedFloat8*> (d + tau + 3 * lanes) = a3;
    }

    for (; tau + lanes - 1 <= maxLag; tau += lanes)
    {
        Float8 a0 {};
        const float* lagged = x + tau;
        for (int j = 0; j < window; ++j)
        {
            const float xj = x[j];
            const Float8 current { xj, xj, xj, xj, xj, xj, xj, xj };
            const Float8 d0 = current - *reinterpret_cast<const UnalignedFloat8*> (lagged + j);
            a0 += d0 * d0;
        }
        *reinterpret_cast<UnalignedFloat8*> (d + tau) = a0;
    }
    return tau;
}
#endif

// One lag's sum in its defined order; also the tail of the vector path.
inline float differenceAtLag (const float* x, int window, int tau) noexcept
{
    float sum = 0.0f;
    for (int j = 0; j < window; ++j)
    {
        const float diff = x[j] - x[j + tau];
        sum += diff * diff;
    }
    return sum;
}
} // namespace

void PitchDetector::differenceFunction (const float* x, int window, int maxLag, float* d)
{
    d[0] = 0.0f;
#if TARVIK_HAS_VECTOR_EXTENSIONS
    int tau = differenceVectorised (x, window, maxLag, d);
#else
    int tau = 1;
#endif
    for (; tau <= maxLag; ++tau)
        d[tau] = differenceAtLag (x, window, tau);
}

void PitchDetector::normaliseDifference (const float* d, int maxLag, float* c)
{
    c[0] = 1.0f;
    float runningSum = 0.0f;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        runningSum += d[tau];
        c[tau] = runningSum > 0.0f ? ((float) tau * d[tau]) / runningSum : 1.0f;
    }
}

float PitchDetector::pickPeriod (const float* c, int minLag, int maxLag)
{
    int estimate = -1;

    for (const float threshold : thresholds)
    {
        for (int tau = minLag; tau <= maxLag; ++tau)
        {
            if (c[tau] < threshold)
            {
                while (tau < maxLag && c[tau + 1] < c[tau])
                    ++tau;
                estimate = tau;
                break;
            }
        }
        if (estimate >= 0)
            break;
    }

    if (estimate < 0)
    {
        float best = 1e9f;
        for (int tau = minLag; tau <= maxLag; ++tau)
        {
            if (c[tau] < best)
            {
                best = c[tau];
                estimate = tau;
            }
        }
        if (estimate < 0 || best > fallbackLimit)
            return 0.0f;
    }

    return estimate > minLag && estimate < maxLag ? refineParabolic (c, estimate) : (float) estimate;
}

float PitchDetector::refineParabolic (const float* c, int lag)
{
    const float a = c[lag - 1], b = c[lag], e = c[lag + 1];
    const float denominator = 2.0f * ((a - 2.0f * b) + e);
    const float correction = std::abs (denominator) < 1e-8f ? 0.0f : (a - e) / denominator;
    return (float) lag + correction;
}

PitchDetector::LagRange PitchDetector::lagRange (double sampleRate, double highest)
{
    LagRange range;
    range.shortest = std::max (1, (int) std::floor (sampleRate / highest));
    range.longest = (int) std::ceil (sampleRate / lowestHz);
    return range;
}

float PitchDetector::runYin (const float* samples, int numSamples, double sampleRate) const
{
    const int n = std::min (numSamples, maxInputSamples);
    if (samples == nullptr || n < minInputSamples)
        return 0.0f;

    const auto lags = lagRange (sampleRate);
    const int minLag = lags.shortest, maxLag = lags.longest;
    const int window = n / 2;

    if (window <= maxLag || minLag >= maxLag)
        return 0.0f;

    std::vector<float> difference ((size_t) maxLag + 1);
    std::vector<float> normalised ((size_t) maxLag + 1);
    differenceFunction (samples, window, maxLag, difference.data());
    normaliseDifference (difference.data(), maxLag, normalised.data());

    const float lag = pickPeriod (normalised.data(), minLag, maxLag);
    if (lag < 1.0f)
        return 0.0f;
    return (float) sampleRate / lag;
}

juce::String PitchDetector::midiNoteToName (int midiNote) { return Notes::noteName (midiNote); }

#include "core/analysis/detail/YinSearch.h"

#include "core/analysis/PitchDetector.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace SampleAnalysis
{
namespace
{
// The dip at twice the lag is the period when it is deeper than this share of the dip found,
// and the dip found is not itself near zero (a truly periodic signal has both near zero).
constexpr float octaveDipRatio = 0.5f;
constexpr float octaveDipFloor = 0.05f;

float guardOctave (const float* c, int longest, float lag)
{
    const int at = (int) std::lround (lag);
    const int twice = (int) std::lround (2.0f * lag);
    if (twice + 2 >= longest || at < 1 || ! (c[at] > octaveDipFloor))
        return lag;
    int best = twice - 1;
    for (int tau = twice - 1; tau <= twice + 1; ++tau)
        if (c[tau] < c[best])
            best = tau;
    return c[best] < octaveDipRatio * c[at] ? PitchDetector::refineParabolic (c, best) : lag;
}
// The dip of the difference function around a period P is close to a raised cosine,
// d(tau) = a - b cos (2 pi (tau - P) / P): fitted through the three lags around the minimum, it
// places the period without the bias that a parabola, or the normalisation's tilt, gives at the
// short lags of high notes.
float refineOnDifference (const float* d, int at, float fallback)
{
    const double left = d[at - 1], middle = d[at], right = d[at + 1];
    const double curvature = left + right - 2.0 * middle;
    if (! (curvature > 0.0) || ! (middle <= left) || ! (middle <= right))
        return fallback;
    const double step = 2.0 * juce::MathConstants<double>::pi / at;
    const double offset = std::atan ((left - right) / curvature * std::tan (0.5 * step)) / step;
    return (float) (at + offset);
}
} // namespace

bool isPinnedToTheSearchEdge (float frequency, double sampleRate)
{
    const auto range = PitchDetector::lagRange (sampleRate);
    return frequency == (float) sampleRate / (float) range.shortest || frequency == (float) sampleRate / (float) range.longest;
}

YinSearch::YinSearch (LagRange range)
    : lags (range),
      difference ((size_t) range.longest + 1),
      normalised ((size_t) range.longest + 1)
{
}

LagReading YinSearch::read (const float* x, int window)
{
    LagReading reading;
    if (window <= lags.longest || lags.shortest >= lags.longest)
        return reading;
    PitchDetector::differenceFunction (x, window, lags.longest, difference.data());
    PitchDetector::normaliseDifference (difference.data(), lags.longest, normalised.data());
    const float lag = guardOctave (normalised.data(), lags.longest,
                                   PitchDetector::pickPeriod (normalised.data(), lags.shortest, lags.longest));
    if (lag > (float) lags.shortest && lag < (float) lags.longest)
    {
        reading.lag = refineOnDifference (difference.data(), (int) std::lround (lag), lag);
        const float c = normalised[(size_t) std::lround (lag)];
        reading.aperiodicity = std::isfinite (c) ? std::clamp (c, 0.0f, 1.0f) : 1.0f;
    }
    return reading;
}
} // namespace SampleAnalysis

#include "core/analysis/detail/AnalysisFilters.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace SampleAnalysis
{
namespace
{
constexpr double trackingCutoffHz = 1000.0;
constexpr double trackingKernelSeconds = 0.006;
// The copy is first decimated by a whole factor to this rate or a little above.
constexpr double middleRate = 8000.0;

// The Blackman window at u, 0 .. 1 across it.
double blackman (double u)
{
    return 0.42 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * u)
           + 0.08 * std::cos (4.0 * juce::MathConstants<double>::pi * u);
}

// Symmetric, so it delays nothing: x averaged under a Blackman window of 2 × halfLength + 1
// samples centred on index i, the window cut at the ends of x and renormalised.
class CentredFilter
{
public:
    explicit CentredFilter (int halfLength) : half (halfLength), weights ((size_t) (2 * halfLength + 1))
    {
        for (int k = -half; k <= half; ++k)
        {
            const double u = (double) (k + half + 1) / (double) (2 * half + 2);
            weights[(size_t) (k + half)] = (float) blackman (u);
            total += weights[(size_t) (k + half)];
        }
    }

    float at (const float* x, int n, int i) const
    {
        const int from = std::max (0, i - half), to = std::min (n - 1, i + half);
        const float* w = weights.data() + (from - i + half);
        float sum = 0.0f;
        for (int j = from; j <= to; ++j)
            sum += *w++ * x[j];
        if (from == i - half && to == i + half)
            return sum / total;
        float weight = 0.0f;
        for (int j = from; j <= to; ++j)
            weight += weights[(size_t) (j - i + half)];
        return weight > 0.0f ? sum / weight : 0.0f;
    }

private:
    int half;
    std::vector<float> weights;
    float total = 0.0f;
};

} // namespace

// A copy of mono at trackingRate exactly, sample k at time k / trackingRate: first decimated
// by a whole factor to middleRate or a little above under a Blackman window four periods of
// the decimated rate long (first null at 3/4 of that rate), then interpolated with a windowed
// sinc at trackingCutoffHz, tabulated in time so that it is the same at every rate.
std::vector<float> trackingCopy (const float* mono, int numSamples, double sampleRate)
{
    const int factor = std::max (1, (int) std::floor (sampleRate / middleRate));
    const double decimatedRate = sampleRate / factor;
    const CentredFilter antiAlias (2 * factor);
    std::vector<float> middle ((size_t) ((numSamples + factor - 1) / factor));
    for (size_t j = 0; j < middle.size(); ++j)
        middle[j] = factor == 1 ? mono[j] : antiAlias.at (mono, numSamples, (int) j * factor);

    // The sinc kernel, every microsecond over its length.
    constexpr double step = 1.0e-6;
    static const std::vector<float> kernel = []
    {
        const int half = (int) std::lround (0.5 * trackingKernelSeconds / step);
        std::vector<float> table ((size_t) (2 * half + 2), 0.0f);
        for (int i = 0; i <= 2 * half; ++i)
        {
            const double t = (i - half) * step;
            const double u = 2.0 * trackingCutoffHz * t;
            const double sinc = i == half
                                    ? 1.0
                                    : std::sin (juce::MathConstants<double>::pi * u) / (juce::MathConstants<double>::pi * u);
            const double w = (double) i / (double) (2 * half);
            table[(size_t) i] = (float) (sinc * blackman (w));
        }
        return table;
    }();
    const double kernelHalf = 0.5 * trackingKernelSeconds;
    const int tableLast = (int) kernel.size() - 2;

    const int middleCount = (int) middle.size();
    const int count = (int) std::floor ((double) numSamples / sampleRate * trackingRate);
    std::vector<float> out ((size_t) std::max (count, 0));
    for (int k = 0; k < count; ++k)
    {
        const double centre = k / trackingRate;
        const int from = std::max (0, (int) std::ceil ((centre - kernelHalf) * decimatedRate));
        const int to = std::min (middleCount - 1, (int) std::floor ((centre + kernelHalf) * decimatedRate));
        // Table positions of the taps, one decimated sample apart.
        const double perTap = 1.0 / (decimatedRate * step);
        double position = ((from / decimatedRate - centre) + kernelHalf) / step;
        double sum = 0.0, weight = 0.0;
        for (int j = from; j <= to; ++j, position += perTap)
        {
            const int index = std::clamp ((int) position, 0, tableLast);
            const double fraction = position - index;
            const double w = kernel[(size_t) index] + (kernel[(size_t) index + 1] - kernel[(size_t) index]) * fraction;
            sum += w * middle[(size_t) j];
            weight += w;
        }
        out[(size_t) k] = weight > 0.0 ? (float) (sum / weight) : 0.0f;
    }
    return out;
}

} // namespace SampleAnalysis

#include "core/analysis/detail/EnergyCentre.h"

#include "core/analysis/detail/AnalysisFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>

namespace SampleAnalysis
{
namespace
{
// The pitch is followed within a band about hz that passes half an octave less a little either
// side and nothing from three quarters of an octave on: a 2nd harmonic and a subharmonic are
// an octave away.
constexpr double passCents = 500.0, stopCents = 850.0;
// The filter rings for about a period or two: it is run over this much of the copy either side.
constexpr double marginPeriods = 4.0;
// The band slid along the histogram of the body's energy by its pitch.
constexpr double pitchBandCents = 35.0;
constexpr double binCents = 5.0, reachCents = 600.0;

// Up to 2^14 points at trackingRate: more than the two seconds analysed and their margins.
constexpr int fftOrder = 14;
constexpr int fftSize = 1 << fftOrder;
constexpr double pi = juce::MathConstants<double>::pi;

using Complex = std::complex<float>;

// The transform of the smallest size that holds `length` samples, up to fftSize.
const juce::dsp::FFT& transformFor (int length)
{
    static const auto transforms = []
    {
        std::array<std::unique_ptr<juce::dsp::FFT>, fftOrder + 1> all;
        for (int order = 1; order <= fftOrder; ++order)
            all[(size_t) order] = std::make_unique<juce::dsp::FFT> (order);
        return all;
    }();
    int order = 1;
    while (order < fftOrder && (1 << order) < length)
        ++order;
    return *transforms[(size_t) order];
}

// The body's instantaneous pitch (cents against hz, NaN where it has none) and its energy,
// sample by sample: the phase of the copy's analytic signal within the band about hz, its
// advance summed over a period about each sample.
struct Following
{
    std::vector<double> cents, weight;
};

Following follow (const std::vector<float>& copy, int from, int to, double hz)
{
    Following following;
    const double period = trackingRate / hz;
    const int margin = (int) std::ceil (marginPeriods * period);
    const int begin = std::max (0, from - margin);
    const int end = std::min ({ (int) copy.size(), to + margin, begin + fftSize - 1 });
    to = std::min (to, end);
    if (to - from < 2)
        return following;

    // The filter's wrap-around from one end to the other lands in the margins, which are not read.
    const auto& transform = transformFor (end - begin);
    const int size = transform.getSize();
    std::vector<Complex> signal ((size_t) size), spectrum ((size_t) size);
    for (int i = begin; i < end; ++i)
        signal[(size_t) (i - begin)] = copy[(size_t) i];
    transform.perform (signal.data(), spectrum.data(), false);
    // Positive frequencies within the band only: the analytic signal of the fundamental.
    const double binHz = trackingRate / size;
    const int lowest = std::max (1, (int) std::floor (hz * std::exp2 (-stopCents / 1200.0) / binHz));
    const int highest = std::min (size / 2 - 1, (int) std::ceil (hz * std::exp2 (stopCents / 1200.0) / binHz));
    std::vector<Complex> band ((size_t) size);
    for (int k = lowest; k <= highest; ++k)
    {
        const double cents = std::abs (1200.0 * std::log2 (k * binHz / hz));
        const double gain = cents <= passCents   ? 2.0
                            : cents >= stopCents ? 0.0
                                                 : 1.0 + std::cos (pi * (cents - passCents) / (stopCents - passCents));
        band[(size_t) k] = spectrum[(size_t) k] * (float) gain;
    }
    transform.perform (band.data(), signal.data(), true);

    const int length = end - begin;
    std::vector<std::complex<double>> advance ((size_t) length, 0.0);
    for (int i = 1; i < length; ++i)
        advance[(size_t) i] = advance[(size_t) i - 1]
                              + std::complex<double> (signal[(size_t) i])
                                    * std::conj (std::complex<double> (signal[(size_t) i - 1]));
    const int half = std::max (1, (int) std::lround (0.5 * period));
    for (int i = from; i < to; ++i)
    {
        const int a = std::max (1, i - begin - half), b = std::min (length - 1, i - begin + half);
        const double cyclesPerSample = std::arg (advance[(size_t) b] - advance[(size_t) a - 1]) / (2.0 * pi);
        following.cents.push_back (cyclesPerSample > 0.0 ? 1200.0 * std::log2 (cyclesPerSample * trackingRate / hz)
                                                         : std::numeric_limits<double>::quiet_NaN());
        following.weight.push_back ((double) std::norm (signal[(size_t) (i - begin)]));
    }
    return following;
}

// The body's energy by its pitch, and the share of it within pitchBandCents of a pitch.
struct Histogram
{
    std::vector<double> energy = std::vector<double> ((size_t) bins(), 0.0);
    double total = 0.0;

    static int bins() { return (int) (2.0 * reachCents / binCents) + 1; }
    static double centsOf (int bin) { return -reachCents + bin * binCents; }

    explicit Histogram (const Following& following)
    {
        for (size_t i = 0; i < following.cents.size(); ++i)
        {
            total += following.weight[i];
            if (std::abs (following.cents[i]) <= reachCents)
                energy[(size_t) std::lround ((following.cents[i] + reachCents) / binCents)] += following.weight[i];
        }
    }

    double within (double cents) const
    {
        double sum = 0.0;
        for (int k = 0; k < bins(); ++k)
            if (std::abs (centsOf (k) - cents) <= pitchBandCents)
                sum += energy[(size_t) k];
        return total > 0.0 ? sum / total : 0.0;
    }
};

// The mean of the energy-weighted sample index, and of the pitch, of the samples near a pitch.
std::pair<double, double> meanNear (const Following& following, double cents)
{
    double time = 0.0, pitch = 0.0, weight = 0.0;
    for (size_t i = 0; i < following.cents.size(); ++i)
        if (std::abs (following.cents[i] - cents) <= pitchBandCents)
        {
            time += (double) i * following.weight[i];
            pitch += following.cents[i] * following.weight[i];
            weight += following.weight[i];
        }
    return weight > 0.0 ? std::pair { time / weight, pitch / weight } : std::pair { 0.0, cents };
}
} // namespace

EnergyCentre energyCentre (const std::vector<float>& copy, int from, int to, double hz)
{
    EnergyCentre centre;
    if (! (hz > 0.0))
        return centre;
    const auto following = follow (copy, from, to, hz);
    const Histogram histogram (following);
    double best = 0.0;
    for (int k = 0; k < Histogram::bins(); ++k)
        if (const double share = histogram.within (Histogram::centsOf (k)); share > centre.share)
        {
            centre.share = share;
            best = Histogram::centsOf (k);
        }
    centre.shareAtHz = histogram.within (0.0);
    centre.hz = hz * std::exp2 (meanNear (following, best).second / 1200.0);
    return centre;
}
} // namespace SampleAnalysis

#include "core/analysis/detail/BodySpectrum.h"

#include "core/analysis/detail/Median.h"
#include "core/music/Notes.h"

#include "core/analysis/detail/AnalysisFilters.h"
#include "core/analysis/detail/AnalysisTypes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace SampleAnalysis
{
namespace
{
// The stretch: from this many periods after the loudest period (past the attack, as an
// analyser of the body would start) to this far below it.
constexpr double periodsAfterThePeak = 1.5;
constexpr double stretchRangeDb = 45.0;
constexpr int shortestStretchPeriods = 2;
// The loud part starts at the first period this close to the loudest: a sound that holds its
// level (a steady tone) is read from its start, not from wherever a hair's louder period falls.
constexpr double loudestWithinDb = 0.1;

// 2^14 points at trackingRate: 0.24 Hz apart, finer than a cent at 20 Hz once the peak is
// interpolated; longer than the longest stretch (two seconds).
constexpr int fftOrder = 14;
constexpr int fftSize = 1 << fftOrder;

// The octave check: a peak at half the reading this close to its level is the fundamental;
// one at twice the reading this far above it is, where the reading is a subharmonic. A 2nd
// harmonic may stand 12 dB over a real fundamental; a subharmonic has next to no energy.
constexpr double halfOctaveWithinDb = 6.0;
constexpr double doubleOctaveAboveDb = 20.0;
constexpr double octaveSearchCents = 100.0;
// A reading further than this from the pitch that sized its stretch is read again.
constexpr double resizeCents = 50.0;
// The share of the body on its reading is taken among the energy within half an octave of it.
constexpr double shareNeighbourhoodCents = 600.0;
// A peak this far below the spectrum's strongest is a side lobe or noise, not a pitch: a Hann
// window's side lobes stand 31 dB down. Nor is one that stands less than this over the median
// of the range: the highest of a noise's ripples stands about 10 dB over it.
constexpr double peakWithinDb = 30.0;
constexpr double peakOverMedianDb = 15.0;

struct Peak
{
    double hz = 0.0, db = (double) silenceDb;
    double share = 0.0; // the energy about it within shareBandCents (see shareNear)
    bool found() const { return hz > 0.0; }
};

class Spectrum
{
public:
    explicit Spectrum (const float* x, int length) : data ((size_t) (2 * fftSize), 0.0f)
    {
        static const juce::dsp::FFT fft (fftOrder);
        const int n = std::min (length, fftSize);
        for (int i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (i + 0.5) / n);
            data[(size_t) i] = (float) (x[i] * hann);
        }
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        // Only what a peak search reaches: the octave above the range, and a little.
        const int top = std::min (fftSize / 2, (int) std::ceil (2.5 * maxFrequency * fftSize / trackingRate));
        power.resize ((size_t) top + 1);
        for (int k = 0; k <= top; ++k)
        {
            power[(size_t) k] = (double) data[(size_t) k] * data[(size_t) k];
            data[(size_t) k] = (float) (20.0 * std::log10 ((double) data[(size_t) k] + 1.0e-20));
        }
        // The strongest bin from half the lowest pitch up, below which lies only a DC offset.
        for (int k = (int) (0.5 * minFrequency * fftSize / trackingRate); k <= top; ++k)
            strongestDb = std::max (strongestDb, (double) data[(size_t) k]);
        std::vector<float> range (data.begin() + (std::ptrdiff_t) (minFrequency * fftSize / trackingRate),
                                  data.begin() + (std::ptrdiff_t) (maxFrequency * fftSize / trackingRate));
        medianDb = median (std::move (range));
    }

    // The strongest local maximum between lowHz and highHz, placed by a parabola through the
    // decibels of its three bins.
    Peak strongest (double lowHz, double highHz) const
    {
        const double binHz = trackingRate / fftSize;
        const int from = std::max (1, (int) std::ceil (lowHz / binHz)),
                  to = std::min ((int) std::ceil (2.5 * maxFrequency / binHz) - 1, (int) std::floor (highHz / binHz));
        Peak best;
        for (int k = from; k <= to; ++k)
        {
            const double a = data[(size_t) k - 1], b = data[(size_t) k], c = data[(size_t) k + 1];
            if (! (b > a && b >= c) || b <= best.db || b < strongestDb - peakWithinDb || b < medianDb + peakOverMedianDb)
                continue;
            const double curvature = a - 2.0 * b + c;
            const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
            best = { (k + offset) * binHz, b - 0.25 * (a - c) * offset };
        }
        return best;
    }

    Peak near (double hz, double cents) const
    {
        return strongest (hz * std::exp2 (-cents / 1200.0), hz * std::exp2 (cents / 1200.0));
    }

    // The share of the energy within half an octave of hz that lies within shareBandCents of
    // it: what is further off is the note's own harmonics, or a subharmonic, not another note.
    double shareNear (double hz) const
    {
        const double binHz = trackingRate / fftSize;
        const auto bin = [&] (double cents) { return hz * std::exp2 (cents / 1200.0) / binHz; };
        double all = 0.0, near = 0.0;
        const int last = std::min ((int) power.size() - 1, (int) std::floor (bin (shareNeighbourhoodCents)));
        for (int k = std::max (1, (int) std::ceil (bin (-shareNeighbourhoodCents))); k <= last; ++k)
        {
            all += power[(size_t) k];
            if (k >= bin (-shareBandCents) && k <= bin (shareBandCents))
                near += power[(size_t) k];
        }
        return all > 0.0 ? near / all : 0.0;
    }

private:
    std::vector<float> data;
    std::vector<double> power;
    double strongestDb = (double) silenceDb, medianDb = (double) silenceDb;
};

struct Stretch
{
    int from = 0, to = 0; // samples of the copy
};

// From periodsAfterThePeak after the loudest period (of those that start by loudestBy) to
// stretchRangeDb below it, by the power over windows of one period.
Stretch findStretch (const std::vector<float>& copy, double hz, int notBefore, int loudestBy)
{
    Stretch stretch;
    const int n = (int) copy.size();
    const double period = trackingRate / hz;
    // Every sample a window start: a hop would place the stretch by its own grid, not the sound.
    const int window = std::max (2, (int) std::lround (period)), hop = 1;
    if (n < 2 * window)
        return stretch;
    std::vector<double> energy ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
        energy[(size_t) i + 1] = energy[(size_t) i] + (double) copy[(size_t) i] * copy[(size_t) i];
    auto power = [&] (int start) { return energy[(size_t) (start + window)] - energy[(size_t) start]; };

    double loudestPower = 0.0;
    for (int start = 0; start + window <= n && start <= loudestBy; start += hop)
        loudestPower = std::max (loudestPower, power (start));
    int loudest = 0;
    while (loudest + hop + window <= n && power (loudest) < loudestPower * std::pow (10.0, -loudestWithinDb / 10.0))
        loudest += hop;
    const double floor = loudestPower * std::pow (10.0, -stretchRangeDb / 10.0);
    int last = loudest;
    while (last + hop + window <= n && power (last + hop) >= floor)
        last += hop;

    const int peakCentre = loudest + window / 2;
    // A sound that ends before it has fallen that far is read to its end.
    stretch.to = last + hop + window > n ? n : last + window;
    stretch.from = std::min (std::max (peakCentre + (int) std::lround (periodsAfterThePeak * period), notBefore), stretch.to);
    // A sound too short to leave the attack behind is read from its loudest period on.
    if (stretch.to - stretch.from < shortestStretchPeriods * window)
        stretch.from = std::max (loudest, std::min (notBefore, stretch.to - shortestStretchPeriods * window));
    return stretch;
}

// The peak of a stretch's spectrum: near guideHz when there is one (guided when a peak sits
// there), or an octave either side of it, or the strongest; in the octave the spectrum supports.
Peak readStretch (const std::vector<float>& copy, const Stretch& stretch, double guideHz, bool& guided)
{
    const Spectrum spectrum (copy.data() + stretch.from, stretch.to - stretch.from);
    // Frames that follow a subharmonic or the octave above are read in the spectrum's octave,
    // unguided.
    auto peak = guideHz > 0.0 ? spectrum.near (guideHz, 600.0) : Peak {};
    guided = peak.found();
    for (const double octave : { 2.0, 0.5 })
        if (guideHz > 0.0 && ! peak.found())
            peak = spectrum.near (octave * guideHz, 600.0);
    if (! peak.found())
        peak = spectrum.strongest (minFrequency, maxFrequency);
    if (! peak.found())
        return peak;

    const auto half = spectrum.near (0.5 * peak.hz, octaveSearchCents);
    const auto twice = spectrum.near (2.0 * peak.hz, octaveSearchCents);
    if (half.found() && half.hz >= minFrequency && half.db >= peak.db - halfOctaveWithinDb)
        peak = half;
    else if (twice.found() && twice.hz <= maxFrequency && twice.db >= peak.db + doubleOctaveAboveDb)
        peak = twice;
    peak.share = spectrum.shareNear (peak.hz);
    return peak;
}
} // namespace

SpectralReading readBodySpectrum (const std::vector<float>& copy, double guideHz, double notBeforeSeconds,
                                  double loudestBySeconds)
{
    const int notBefore = std::max (0, (int) std::lround (notBeforeSeconds * trackingRate));
    const int loudestBy = (int) std::min ((double) copy.size(), std::round (loudestBySeconds * trackingRate));
    SpectralReading reading;
    // Without a guide, the strongest peak from the loudest part on sizes the periods first.
    double hz = guideHz;
    if (! (hz > 0.0))
    {
        const auto rough = findStretch (copy, 50.0, notBefore, loudestBy);
        if (rough.to - rough.from < 2)
            return reading;
        hz = Spectrum (copy.data() + rough.from, rough.to - rough.from).strongest (minFrequency, maxFrequency).hz;
        if (! (hz > 0.0))
            return reading;
    }

    auto stretch = findStretch (copy, hz, notBefore, loudestBy);
    if (stretch.to - stretch.from < 2)
        return reading;
    auto peak = readStretch (copy, stretch, guideHz, reading.guided);
    // A reading away from the pitch that sized the stretch (frames on another octave, or a
    // first look) is read again over the stretch its own periods give.
    if (peak.found() && std::abs (Notes::centsBetween (peak.hz, hz)) > resizeCents)
    {
        bool guided = false;
        stretch = findStretch (copy, peak.hz, notBefore, loudestBy);
        if (stretch.to - stretch.from < 2)
            return reading;
        peak = readStretch (copy, stretch, peak.hz, guided);
    }
    if (! peak.found())
        return reading;

    reading.hz = peak.hz;
    reading.share = peak.share;
    reading.fromSeconds = stretch.from / trackingRate;
    reading.toSeconds = stretch.to / trackingRate;
    return reading;
}

double shareOnTheReading (const std::vector<float>& copy, const SpectralReading& reading, double hz)
{
    const int from = (int) std::lround (reading.fromSeconds * trackingRate),
              to = std::min ((int) copy.size(), (int) std::lround (reading.toSeconds * trackingRate));
    if (! (hz > 0.0) || to - from < 2)
        return 0.0;
    return Spectrum (copy.data() + from, to - from).shareNear (hz);
}
} // namespace SampleAnalysis

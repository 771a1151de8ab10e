#include "core/analysis/detail/PitchTrack.h"

#include "core/analysis/PitchDetector.h"
#include "core/analysis/detail/AnalysisFilters.h"
#include "core/analysis/detail/YinSearch.h"

#include <algorithm>

namespace SampleAnalysis
{
namespace
{
constexpr double trackingTopHz = 320.0;

// The frames' longest lag is this far below the pitch YIN reads over the sound's start (2.5
// periods: down to 20 Hz at 50 Hz), so that a copy played faster gets the same frames in its
// own time. A sound shorter than shortSoundPeriods of that pitch from its loudest window on
// (0.4 s at 50 Hz) cannot afford frames that long: its frames reach shortFrameMargin below,
// which still covers an attack that reads sharp.
constexpr double longFrameMargin = 2.5;
constexpr double shortSoundPeriods = 20.0;
constexpr double shortFrameMargin = 1.6;
constexpr double framesPerPeriod = 4.0;

// How the frames are sized: their longest lag, a margin below what YIN reads over the start
// (never below 20 Hz; down to 20 Hz where the start reads nothing), and their hop, a quarter
// of that pitch's period (frameHopSeconds where the start reads nothing): in the sound's own
// time, so that a copy played faster has as many frames over each of its periods.
struct FrameSize
{
    int longestLag = 0, hop = 0;
};

FrameSize frameSize (const std::vector<float>& copy, int first)
{
    const auto full = PitchDetector::lagRange (trackingRate, trackingTopHz);
    const FrameSize none { full.longest, (int) std::lround (frameHopSeconds * trackingRate) };
    const int available = (int) copy.size() - first;
    // The longest lag whose frame still fits twice into what there is: a first look.
    const int firstLook = std::min ({ full.longest, available / 2 - 1, PitchDetector::maxInputSamples / 2 - 1 });
    if (firstLook <= 2 * full.shortest)
        return none;
    YinSearch search ({ full.shortest, firstLook });
    const float lag = search.read (copy.data() + first, std::min (available, PitchDetector::maxInputSamples) / 2).lag;
    if (lag <= 0.0f)
        return none;
    const double margin = available >= shortSoundPeriods * lag ? longFrameMargin : shortFrameMargin;
    return { std::clamp ((int) std::ceil (lag * margin), 2 * full.shortest, full.longest),
             std::max (1, (int) std::lround (lag / framesPerPeriod)) };
}
} // namespace

float centsOf (double frequency) { return (float) (1200.0 * std::log2 (frequency)); }

std::vector<Frame> trackPitch (const std::vector<float>& copy, int first)
{
    first = std::max (0, first);
    const auto size = frameSize (copy, first);
    YinSearch search ({ PitchDetector::lagRange (trackingRate, trackingTopHz).shortest, size.longestLag });
    const int window = size.longestLag + 1, hop = size.hop;
    const int n = (int) copy.size();

    std::vector<double> energy ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
        energy[(size_t) i + 1] = energy[(size_t) i] + (double) copy[(size_t) i] * copy[(size_t) i];
    auto levelDb = [&] (int start)
    { return (float) (10.0 * std::log10 ((energy[(size_t) (start + window)] - energy[(size_t) start]) / window + 1.0e-30)); };

    std::vector<Frame> frames;
    std::vector<float> levelled ((size_t) (2 * window));
    for (int start = first; start + 2 * window <= n; start += hop)
    {
        Frame frame;
        frame.time = (start + 0.5 * window) / trackingRate;
        frame.levelDb = levelDb (start);
        // Levelled by its own decay first (the fall from its YIN window to the next): a decay
        // within the frame pulls YIN's period short.
        const double fallDb = std::max (0.0f, frame.levelDb - levelDb (start + window));
        const double gainStep = std::pow (10.0, fallDb / (20.0 * window));
        double gain = 1.0;
        for (int i = 0; i < 2 * window; ++i, gain *= gainStep)
            levelled[(size_t) i] = (float) (copy[(size_t) (start + i)] * gain);

        const auto reading = search.read (levelled.data(), window);
        if (reading.lag > 0.0f && std::isfinite (frame.levelDb))
        {
            frame.valid = true;
            frame.cents = centsOf (trackingRate / reading.lag);
            frame.aperiodicity = reading.aperiodicity;
        }
        frames.push_back (frame);
    }
    return frames;
}
} // namespace SampleAnalysis

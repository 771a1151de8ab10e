#include "core/analysis/HitCount.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace HitCount
{
namespace
{
// Silence is far below anything that counts.
constexpr float floorDb = -200.0f;

// Each frame's peak across the channels, in dB.
std::vector<float> peakLevels (const juce::AudioBuffer<float>& audio, int frames, int frame)
{
    std::vector<float> level ((size_t) frames, floorDb);
    for (int f = 0; f < frames; ++f)
    {
        float peak = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = juce::jmax (peak, audio.getMagnitude (c, f * frame, frame));
        level[(size_t) f] = peak > 0.0f ? juce::Decibels::gainToDecibels (peak, floorDb) : floorDb;
    }
    return level;
}

// Each frame's energy of change across the channels, in dB: of the second difference, which
// weighs each partial by the square of its frequency, so that an attack's burst of high
// partials stands out over the decay of a low sound. An attack's burst lasts, a click from an
// edit or a cut end does not: the change counts only where it holds over three frames, one
// more than a click shorter than a frame can straddle (and never in the last two frames).
std::vector<float> changeLevels (const juce::AudioBuffer<float>& audio, int frames, int frame)
{
    std::vector<double> energy ((size_t) frames, 0.0);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* x = audio.getReadPointer (c);
        for (int i = 2; i < frames * frame; ++i)
        {
            const double change = (double) x[i] - 2.0 * (double) x[i - 1] + (double) x[i - 2];
            energy[(size_t) (i / frame)] += change * change;
        }
    }
    constexpr size_t holdFrames = 3;
    std::vector<float> level ((size_t) frames, floorDb);
    for (size_t f = 0; f + holdFrames <= level.size(); ++f)
    {
        const auto held = *std::min_element (energy.begin() + (long) f, energy.begin() + (long) (f + holdFrames)) / frame;
        level[f] = held > 0.0 ? std::max (floorDb, (float) (10.0 * std::log10 (held))) : floorDb;
    }
    return level;
}

// The frames where a hit starts in one view of the sound (see the header), among the frames
// whose peak level (peak) is within reachDb of the loudest too: a rattle or a pedal's creak
// far down a kick's tail may stand out in its change, but is no hit.
std::vector<int> onsets (const std::vector<float>& level, const std::vector<float>& peak)
{
    std::vector<int> starts;
    const float loudest = *std::max_element (level.begin(), level.end());
    const float loudestPeak = *std::max_element (peak.begin(), peak.end());
    if (loudest <= floorDb)
        return starts;
    const int frames = (int) level.size();
    const int riseFrames = juce::jmax (1, (int) std::lround (riseSeconds / frameSeconds));
    const int gapFrames = juce::jmax (1, (int) std::lround (gapSeconds / frameSeconds));
    const int lookbackFrames = (int) std::lround (lookbackSeconds / frameSeconds);
    int lastHit = -gapFrames;
    for (int f = 0; f < frames; ++f)
    {
        if (level[(size_t) f] < loudest - reachDb || peak[(size_t) f] < loudestPeak - reachDb || f - lastHit < gapFrames)
            continue;
        // The quietest of the frames just before (before the sound's start it is silence), and
        // the loudest of those before them: a beat between a drum's modes dips and comes back
        // to where its decay had got to, a new hit rises above that.
        float before = f < riseFrames ? floorDb : std::numeric_limits<float>::max();
        for (int k = juce::jmax (0, f - riseFrames); k < f; ++k)
            before = juce::jmin (before, level[(size_t) k]);
        float earlier = floorDb;
        for (int k = juce::jmax (0, f - lookbackFrames); k < f - riseFrames; ++k)
            earlier = juce::jmax (earlier, level[(size_t) k]);
        if (f == 0 || (level[(size_t) f] - before >= riseDb && level[(size_t) f] - earlier >= aboveDb))
        {
            starts.push_back (f);
            lastHit = f;
        }
    }
    return starts;
}
} // namespace

int countHits (const juce::AudioBuffer<float>& audio, int numSamples, double sampleRate)
{
    const int frame = juce::jmax (1, (int) std::lround (sampleRate * frameSeconds));
    const int frames = juce::jmin (numSamples, audio.getNumSamples()) / frame;
    if (frames < 1 || audio.getNumChannels() < 1)
        return 0;

    // A hit starts where the level rises, or where its change does: a compressed break holds
    // its level between hits, but each hit's attack is a burst of high partials over the
    // decay of the last.
    const auto peaks = peakLevels (audio, frames, frame);
    auto starts = onsets (peaks, peaks);
    if (starts.empty())
        return 0;
    const auto changes = onsets (changeLevels (audio, frames, frame), peaks);
    starts.insert (starts.end(), changes.begin(), changes.end());
    std::sort (starts.begin(), starts.end());

    // Both views see most hits: one start within the gap of another is the same hit.
    const int gapFrames = juce::jmax (1, (int) std::lround (gapSeconds / frameSeconds));
    int hits = 0, lastHit = std::numeric_limits<int>::min() / 2;
    for (const int f : starts)
        if (f - lastHit >= gapFrames)
        {
            ++hits;
            lastHit = f;
        }
    return hits;
}
} // namespace HitCount

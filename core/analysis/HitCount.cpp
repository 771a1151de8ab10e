#include "core/analysis/HitCount.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace HitCount
{
int countHits (const juce::AudioBuffer<float>& audio, int numSamples, double sampleRate)
{
    const int frame = juce::jmax (1, (int) std::lround (sampleRate * frameSeconds));
    const int frames = juce::jmin (numSamples, audio.getNumSamples()) / frame;
    if (frames < 1 || audio.getNumChannels() < 1)
        return 0;

    // Each frame's peak across the channels, in dB; silence is far below anything that counts.
    constexpr float floorDb = -200.0f;
    std::vector<float> level ((size_t) frames, floorDb);
    for (int f = 0; f < frames; ++f)
    {
        float peak = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = juce::jmax (peak, audio.getMagnitude (c, f * frame, frame));
        level[(size_t) f] = peak > 0.0f ? juce::Decibels::gainToDecibels (peak, floorDb) : floorDb;
    }
    const float loudest = *std::max_element (level.begin(), level.end());
    if (loudest <= floorDb)
        return 0;

    const int riseFrames = juce::jmax (1, (int) std::lround (riseSeconds / frameSeconds));
    const int gapFrames = juce::jmax (1, (int) std::lround (gapSeconds / frameSeconds));
    const int lookbackFrames = (int) std::lround (lookbackSeconds / frameSeconds);
    int hits = 0, lastHit = -gapFrames;
    for (int f = 0; f < frames; ++f)
    {
        if (level[(size_t) f] < loudest - reachDb || f - lastHit < gapFrames)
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
            ++hits;
            lastHit = f;
        }
    }
    return hits;
}
} // namespace HitCount

#include "core/analysis/HitCount.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using TestSignals::Drum;

namespace
{
juce::AudioBuffer<float> drumOf (Drum::Kind kind, double f0, double rate, double decaySeconds = 1.0, int channels = 1)
{
    Drum recipe;
    recipe.kind = kind;
    recipe.f0 = f0;
    recipe.decaySeconds = decaySeconds;
    recipe.channels = channels;
    return TestSignals::drum (recipe, rate, 2.0);
}

// `count` copies of a sound, every `spacing` seconds, within two seconds.
juce::AudioBuffer<float> repeated (const juce::AudioBuffer<float>& hit, double rate, int count, double spacing)
{
    juce::AudioBuffer<float> out (hit.getNumChannels(), (int) (2.0 * rate));
    out.clear();
    for (int k = 0; k < count; ++k)
    {
        const int at = (int) (k * spacing * rate);
        const int length = std::min (hit.getNumSamples(), out.getNumSamples() - at);
        for (int c = 0; c < out.getNumChannels(); ++c)
            if (length > 0)
                out.addFrom (c, at, hit, c, 0, length);
    }
    return out;
}

int hitsIn (const juce::AudioBuffer<float>& audio, double rate)
{
    return HitCount::countHits (audio, audio.getNumSamples(), rate);
}
} // namespace

// Every kind of one-shot the library holds is one hit, at every rate: the click and the body
// it starts are one, and neither a long decay, a room's tail, noise nor a second channel
// makes another.
TEST (HitCount, EveryOneShotIsOneHit)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        for (const auto kind : { Drum::Kind::clean808, Drum::Kind::saturated808, Drum::Kind::harmonic808, Drum::Kind::noisy808,
                                 Drum::Kind::kick, Drum::Kind::acousticKick })
        {
            SCOPED_TRACE (TestSignals::kindName (kind));
            EXPECT_EQ (hitsIn (drumOf (kind, 49.0, rate), rate), 1);
            EXPECT_EQ (hitsIn (drumOf (kind, 41.2, rate, 4.0, 2), rate), 1);
            EXPECT_EQ (hitsIn (TestSignals::withReverb (drumOf (kind, 55.0, rate, 0.4), rate, 1.5, -6.0), rate), 1);
        }
        EXPECT_EQ (hitsIn (TestSignals::toBuffer (TestSignals::eightOhEight (55.0, rate, (int) (2 * rate))), rate), 1);
    }
}

// Separate hits are counted: a kick played twice, a four-on-the-floor bar, eighth notes of a
// beat. Silence holds none.
TEST (HitCount, SeparateHitsAreCounted)
{
    const double rate = 44100.0;
    const auto kick = drumOf (Drum::Kind::kick, 50.0, rate, 0.3);
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> audio;
        int hits;
    };
    const Case cases[] {
        { "a kick twice, 0.7 s apart", TestSignals::twoHits (drumOf (Drum::Kind::clean808, 55.0, rate, 0.6), rate, 0.7), 2 },
        { "four on the floor at 120 BPM", repeated (kick, rate, 4, 0.5), 4 },
        { "eighth notes at 120 BPM", repeated (drumOf (Drum::Kind::noisy808, 60.0, rate, 0.1), rate, 8, 0.25), 8 },
        { "silence", juce::AudioBuffer<float> (1, 44100), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto audio = c.audio;
        if (c.hits == 0)
            audio.clear();
        EXPECT_EQ (hitsIn (audio, rate), c.hits);
    }
}

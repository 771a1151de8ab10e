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

// A break squashed as breaks are: eight hits a quarter of a second apart, each a 50 Hz body
// under a burst of noise (its attack), through a fast compressor that holds its peak level, so
// that the level never falls back between hits.
juce::AudioBuffer<float> compressedBreak (double rate)
{
    juce::AudioBuffer<float> beat (1, (int) (2.0 * rate));
    const auto attack = TestSignals::noise (beat.getNumSamples(), 3);
    auto* x = beat.getWritePointer (0);
    const int step = (int) (0.25 * rate);
    for (int i = 0; i < beat.getNumSamples(); ++i)
    {
        const double t = (double) (i % step) / rate;
        x[i] = (float) (std::exp (-t / 0.1) * std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * t)
                        + 0.3 * std::exp (-t / 0.008) * attack[(size_t) i]);
    }
    const auto release = (float) std::exp (-1.0 / (0.02 * rate));
    float envelope = 0.0f;
    for (int i = 0; i < beat.getNumSamples(); ++i)
    {
        envelope = std::max (std::abs (x[i]), envelope * release);
        x[i] *= 0.7f / std::max (envelope, 1.0e-3f);
    }
    return beat;
}

// An 808 whose body swells a second time, 120 ms in, without a new attack: one hit.
juce::AudioBuffer<float> doubleBump (double rate)
{
    juce::AudioBuffer<float> sound (1, (int) (1.5 * rate));
    auto* x = sound.getWritePointer (0);
    for (int i = 0; i < sound.getNumSamples(); ++i)
    {
        const double t = (double) i / rate, fromBump = (t - 0.12) / 0.06;
        const double bump = std::abs (fromBump) < 1.0 ? 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * fromBump) : 0.0;
        x[i] = (float) (0.5 * std::exp (-t / 0.3) * (1.0 + 1.5 * bump)
                        * std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * t));
    }
    return sound;
}

int hitsIn (const juce::AudioBuffer<float>& audio, double rate)
{
    return HitCount::countHits (audio, audio.getNumSamples(), rate);
}
} // namespace

// Every kind of one-shot the library holds is one hit, at every rate: the click and the body
// it starts are one, and neither a long decay, a room's tail, noise, a body that swells twice
// nor a second channel makes another.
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
        EXPECT_EQ (hitsIn (doubleBump (rate), rate), 1) << "a body that swells twice";
    }
}

// Separate hits are counted: a kick played twice, a four-on-the-floor bar, eighth notes of a
// beat, and a compressed break, whose level never falls between its hits (it read as one).
// Silence holds none.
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
        { "a compressed break", compressedBreak (rate), 8 },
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
    for (const double otherRate : { 22050.0, 96000.0 })
        EXPECT_EQ (hitsIn (compressedBreak (otherRate), otherRate), 8) << "a compressed break at " << otherRate << " Hz";
}

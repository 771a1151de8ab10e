#include "plugin/engine/DSPProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}
} // namespace

TEST (DSPProcessor, CleanPathIsADcBlockerThenGain)
{
    DSPProcessor dsp;
    dsp.prepare (2);
    auto buffer = constant (2, 100, 0.5f);
    dsp.process (buffer, 0.0f, 1.0f);

    float expected = 0.5f;
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), expected) << i;
        EXPECT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
        expected *= 0.9975f;
    }

    DSPProcessor withGain;
    withGain.prepare (2);
    auto doubled = constant (1, 4, 0.5f);
    withGain.process (doubled, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ (doubled.getSample (0, 0), 1.0f);
}

TEST (DSPProcessor, ShaperCurve)
{
    struct Case
    {
        float v, w;
    };
    for (const auto c : { Case { 0.0f, 0.0f }, Case { 3.0f, 1.0f }, Case { -3.0f, -1.0f }, Case { 4.0f, 172.0f / 171.0f },
                          Case { 10.0f, 172.0f / 171.0f } })
        EXPECT_FLOAT_EQ (DSPProcessor::shape (c.v), c.w) << c.v;

    // Drive 1 (input gain 4): full scale reaches the clamp, 0.75 lands exactly on 1.
    struct Driven
    {
        float input, firstOutput;
    };
    for (const auto c : { Driven { 1.0f, 172.0f / 171.0f }, Driven { 0.75f, 1.0f } })
    {
        DSPProcessor dsp;
        dsp.prepare (2);
        auto buffer = constant (1, 1, c.input);
        dsp.process (buffer, 1.0f, 1.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), c.firstOutput);
    }
}

TEST (DSPProcessor, BypassThresholdIsExclusive)
{
    // 0.001 is clean; 0.0011 shapes with an input gain of 1.0033.
    DSPProcessor clean, driven;
    clean.prepare (1);
    driven.prepare (1);
    auto a = constant (1, 1, 0.9f);
    auto b = constant (1, 1, 0.9f);
    clean.process (a, 0.001f, 1.0f);
    driven.process (b, 0.0011f, 1.0f);
    EXPECT_FLOAT_EQ (a.getSample (0, 0), 0.9f);
    EXPECT_FLOAT_EQ (b.getSample (0, 0), DSPProcessor::shape (0.9f * 1.0033f));
}

TEST (DSPProcessor, ChannelsAndPreparation)
{
    {
        // Before prepare nothing is touched, not even by the gain.
        DSPProcessor dsp;
        auto buffer = constant (2, 8, 0.3f);
        dsp.process (buffer, 0.5f, 4.0f);
        EXPECT_EQ (buffer.getSample (0, 7), 0.3f);
        EXPECT_EQ (buffer.getSample (1, 7), 0.3f);
    }
    {
        // Four channels in: only the first two have state and are processed.
        DSPProcessor dsp;
        dsp.prepare (2);
        auto buffer = constant (4, 8, 0.3f);
        dsp.process (buffer, 0.0f, 2.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, 0), 0.6f);
        EXPECT_EQ (buffer.getSample (2, 0), 0.3f);
        EXPECT_EQ (buffer.getSample (3, 7), 0.3f);
    }
    {
        // A mono block uses the first slot only; the second channel's state stays fresh.
        DSPProcessor dsp;
        dsp.prepare (2);
        auto mono = constant (1, 8, 0.5f);
        dsp.process (mono, 0.0f, 1.0f);
        auto stereo = constant (2, 1, 0.5f);
        dsp.process (stereo, 0.0f, 1.0f);
        EXPECT_NE (stereo.getSample (0, 0), 0.5f);
        EXPECT_FLOAT_EQ (stereo.getSample (1, 0), 0.5f);
    }
    {
        // State carries across blocks: two halves equal one whole block.
        DSPProcessor whole, halves;
        whole.prepare (2);
        halves.prepare (2);
        juce::AudioBuffer<float> a (1, 64), b1 (1, 32), b2 (1, 32);
        for (int i = 0; i < 64; ++i)
            a.setSample (0, i, std::sin ((float) i * 0.3f));
        b1.copyFrom (0, 0, a, 0, 0, 32);
        b2.copyFrom (0, 0, a, 0, 32, 32);
        whole.process (a, 0.6f, 0.7f);
        halves.process (b1, 0.6f, 0.7f);
        halves.process (b2, 0.6f, 0.7f);
        EXPECT_EQ (a.getSample (0, 40), b2.getSample (0, 8));
    }
}

// Many samples with drive and a gain other than 1, against the recurrence written out: the
// shaper first, then the DC blocker on the shaped signal, then the gain, which stays out of
// the filter's state. Any other order of the stages gives other numbers.
TEST (DSPProcessor, DrivenPathShapesThenBlocksDcThenAppliesGain)
{
    constexpr int n = 200;
    constexpr float drive = 0.5f, gain = 0.5f;
    juce::AudioBuffer<float> buffer (2, n);
    for (int i = 0; i < n; ++i)
    {
        // Through the clamp and back, with an offset for the blocker to remove.
        buffer.setSample (0, i, 0.3f + 1.2f * std::sin ((float) i * 0.07f));
        buffer.setSample (1, i, -0.5f * std::cos ((float) i * 0.11f));
    }
    const juce::AudioBuffer<float> input (buffer);

    DSPProcessor dsp;
    dsp.prepare (2);
    dsp.process (buffer, drive, gain);

    for (int c = 0; c < 2; ++c)
    {
        float w1 = 0.0f, y1 = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float v = juce::jlimit (-4.0f, 4.0f, input.getSample (c, i) * (1.0f + 3.0f * drive));
            const float w = v * (27.0f + v * v) / (27.0f + 9.0f * v * v);
            const float y = 0.9975f * y1 + (w - w1);
            ASSERT_NEAR (buffer.getSample (c, i), y * gain, 1e-6f) << c << ", " << i;
            w1 = w;
            y1 = y;
        }
    }
}

#include "core/render/BandLimitedRender.h"
#include "core/render/Retune.h"
#include "core/render/TunedRender.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A reader over a buffer, as the tool reads a file: a float WAV in memory, exact to the bit.
struct MemoryFile
{
    explicit MemoryFile (const juce::AudioBuffer<float>& audio)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (data, false), 44100.0,
                                                                              (unsigned) audio.getNumChannels(), 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();
        reader.reset (wav.createReaderFor (new juce::MemoryInputStream (data, false), true));
    }

    juce::MemoryBlock data;
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// The whole render, asked for in blocks of blockSize as the streamed write asks.
juce::AudioBuffer<float> renderAll (const juce::AudioBuffer<float>& source, double ratio, int blockSize = 4096)
{
    MemoryFile file (source);
    BandLimitedRender render (*file.reader, source.getNumSamples(), ratio);
    EXPECT_TRUE (render.getError().isEmpty()) << render.getError();
    const auto length = (int) TunedRender::outputLength (source.getNumSamples(), ratio);
    juce::AudioBuffer<float> out (source.getNumChannels(), length), block (source.getNumChannels(), blockSize);
    for (int done = 0; done < length;)
    {
        const int count = std::min (blockSize, length - done);
        render.renderNext (block, count);
        for (int c = 0; c < source.getNumChannels(); ++c)
            out.copyFrom (c, done, block, c, 0, count);
        done += count;
    }
    return out;
}

juce::AudioBuffer<float> constant (float level, int length)
{
    juce::AudioBuffer<float> audio (1, length);
    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, level);
    return audio;
}

const double shifts[] { -12.0, -7.0, -1.0, 1.0, 7.0, 12.0 };
} // namespace

// A sound that is level from its first sample to its last comes out level: the filter starts
// on the sound (no ringing in front of a kick that starts at full level) and the end is held,
// as the linear render holds it, not rung out.
TEST (BandLimitedRender, ALevelSoundStaysLevelToBothEnds)
{
    if (! BandLimitedRender::available())
        GTEST_SKIP() << "built without the band-limited resampler";
    for (const double shift : shifts)
    {
        SCOPED_TRACE (shift);
        const auto out = renderAll (constant (0.7f, 20000), Retune::speedRatio (shift));
        float worst = 0.0f;
        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (out.getSample (0, i) - 0.7f));
        EXPECT_LT (worst, 1.0e-5f);
    }
}

// Exactly as many outputs as the linear render, and a hit lands where it puts it: at its
// source place over the ratio.
TEST (BandLimitedRender, TheHitLandsWhereTheLinearRenderPutsIt)
{
    if (! BandLimitedRender::available())
        GTEST_SKIP() << "built without the band-limited resampler";
    for (const double shift : shifts)
    {
        SCOPED_TRACE (shift);
        const double ratio = Retune::speedRatio (shift);
        juce::AudioBuffer<float> source (2, 30001);
        source.clear();
        // A band-limited pulse (a Hann-windowed burst of 1 kHz) centred on sample 12000, and
        // the same a little later on the second channel.
        for (int c = 0; c < 2; ++c)
            for (int i = -400; i <= 400; ++i)
                source.setSample (c, 12000 + 300 * c + i,
                                  (float) (0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * i / 400.0))
                                           * std::cos (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 44100.0)));
        const auto out = renderAll (source, ratio);
        ASSERT_EQ (out.getNumSamples(), (int) TunedRender::outputLength (source.getNumSamples(), ratio));
        for (int c = 0; c < 2; ++c)
        {
            // The envelope's centre of energy.
            double weighted = 0.0, total = 0.0;
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const double e = (double) out.getSample (c, i) * out.getSample (c, i);
                weighted += e * i;
                total += e;
            }
            EXPECT_NEAR (weighted / total, (12000.0 + 300.0 * c) / ratio, 0.5) << "channel " << c;
        }
    }
}

// Upward shifts do not fold what lies above the new Nyquist back down: a 15 kHz tone shifted
// up a fifth would land at 22.5 kHz, above the output's Nyquist, and is gone, where the linear
// render folds it down to 21.6 kHz nearly whole. Below, a 5 kHz tone passes at its level.
TEST (BandLimitedRender, WhatAnUpShiftPushesPastNyquistIsRemovedNotFolded)
{
    if (! BandLimitedRender::available())
        GTEST_SKIP() << "built without the band-limited resampler";
    const auto rms = [] (const juce::AudioBuffer<float>& audio)
    { return audio.getRMSLevel (0, 4000, audio.getNumSamples() - 8000); };
    const double ratio = Retune::speedRatio (7.0);
    for (const auto& [hz, kept] : { std::pair (15000.0, false), std::pair (5000.0, true) })
    {
        SCOPED_TRACE (hz);
        juce::AudioBuffer<float> tone (1, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 44100.0)));
        const auto level = rms (renderAll (tone, ratio));
        if (kept)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (level / rms (tone)), 0.0, 0.05);
        else
        {
            EXPECT_LT (juce::Decibels::gainToDecibels (level / rms (tone), -300.0f), -100.0f);
            EXPECT_GT (juce::Decibels::gainToDecibels (rms (TunedRender::render (tone, ratio)) / rms (tone)), -12.0);
        }
    }
}

// Block sizes are the writer's business: any split gives the same samples.
TEST (BandLimitedRender, AnyBlockSplitGivesTheSameRender)
{
    if (! BandLimitedRender::available())
        GTEST_SKIP() << "built without the band-limited resampler";
    juce::AudioBuffer<float> source (1, 50000);
    juce::Random random (3);
    for (int i = 0; i < source.getNumSamples(); ++i)
        source.setSample (0, i, random.nextFloat() - 0.5f);
    const double ratio = Retune::speedRatio (-5.0);
    const auto whole = renderAll (source, ratio, 1 << 16);
    const auto pieces = renderAll (source, ratio, 777);
    ASSERT_EQ (whole.getNumSamples(), pieces.getNumSamples());
    for (int i = 0; i < whole.getNumSamples(); ++i)
        ASSERT_EQ (whole.getSample (0, i), pieces.getSample (0, i)) << i;
}

// Non-finite source samples are silence, as in the linear render, not a file of NaN.
TEST (BandLimitedRender, NonFiniteSamplesBecomeSilence)
{
    if (! BandLimitedRender::available())
        GTEST_SKIP() << "built without the band-limited resampler";
    auto source = constant (0.0f, 10000);
    source.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
    source.setSample (0, 6000, std::numeric_limits<float>::infinity());
    const auto out = renderAll (source, Retune::speedRatio (3.0));
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
}

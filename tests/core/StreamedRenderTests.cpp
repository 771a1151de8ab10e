// The tool's streamed export against the plug-in's in-memory one: the same render, block
// by block from a reader, for any ratio and any length.

#include "core/render/Retune.h"
#include "core/render/TunedRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using TestSignals::TempDir;

namespace
{
juce::AudioBuffer<float> readBack (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}
} // namespace

// Several blocks of source, shifts that make the window slide slower and faster than the
// output, one beyond a whole block per output block, and an inf and a NaN in the source.
TEST (StreamedRender, EqualsTheInMemoryExportSampleForSample)
{
    TempDir dir;
    const int length = 3 * TunedRender::blockSamples + 123;
    auto source = TestSignals::toBuffer (TestSignals::noise (length, 3), 2);
    source.applyGain (1, 0, length, 0.5f);
    const auto sourceFile = dir.file ("source.wav");
    source.setSample (0, 1000, std::numeric_limits<float>::infinity());
    source.setSample (1, 70000, std::numeric_limits<float>::quiet_NaN());
    TestSignals::writeAudioFile (sourceFile, source, 48000.0, "wav", 32);
    source.setSample (0, 1000, 0.0f);
    source.setSample (1, 70000, 0.0f);

    for (const double semitones : { 0.0, -13.0, 7.3, 24.0, 140.0 })
    {
        SCOPED_TRACE (semitones);
        const double ratio = Retune::speedRatio (semitones);
        ASSERT_TRUE (TunedRender::writeTunedWav (dir.file ("memory.wav"), source, 48000.0, ratio).wasOk());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (sourceFile.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        dir.file ("streamed.wav").deleteFile();
        TunedRender::StreamedWrite options;
        ASSERT_TRUE (
            TunedRender::writeTunedWav (dir.file ("streamed.wav").createOutputStream(), *reader, length, ratio, options).wasOk());

        const auto expected = readBack (dir.file ("memory.wav"));
        const auto streamed = readBack (dir.file ("streamed.wav"));
        ASSERT_EQ (streamed.getNumSamples(), expected.getNumSamples());
        ASSERT_EQ (streamed.getNumChannels(), 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (streamed.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
    }
}

// A stop request ends the write between blocks and says so.
TEST (StreamedRender, StopsBetweenBlocksWhenAsked)
{
    TempDir dir;
    TestSignals::writeAudioFile (dir.file ("source.wav"), TestSignals::toBuffer (TestSignals::noise (200000, 5)), 44100.0);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (dir.file ("source.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    int blocks = 0;
    TunedRender::StreamedWrite options;
    options.shouldStop = [&] { return ++blocks > 2; };
    const auto result = TunedRender::writeTunedWav (std::make_unique<juce::MemoryOutputStream>(), *reader, 200000, 0.5, options);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (options.stopped);
    EXPECT_EQ (blocks, 3);
}

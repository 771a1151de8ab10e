#include "core/render/Retune.h"
#include "core/render/TunedRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using TestSignals::ramp;
using TestSignals::readWav;
using TestSignals::TempDir;

TEST (TunedRender, ShiftTable)
{
    const auto source = ramp (2, 1000);

    const auto same = TunedRender::render (source, Retune::speedRatio (0));
    ASSERT_EQ (same.getNumSamples(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (same.getSample (1, i), source.getSample (1, i));

    const auto up = TunedRender::render (source, Retune::speedRatio (12));
    ASSERT_EQ (up.getNumSamples(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ (up.getSample (0, i), source.getSample (0, 2 * i));

    const auto down = TunedRender::render (source, Retune::speedRatio (-12));
    ASSERT_EQ (down.getNumSamples(), 2000);
    for (int i = 0; i + 1 < 1999; i += 2)
        ASSERT_FLOAT_EQ (down.getSample (0, i + 1),
                         0.5f * (source.getSample (0, i / 2 + 1) - source.getSample (0, i / 2)) + source.getSample (0, i / 2));
    EXPECT_EQ (down.getSample (0, 1999), source.getSample (0, 999));

    EXPECT_EQ (TunedRender::outputLength (44100, Retune::speedRatio (7)), 29433);
    EXPECT_EQ (TunedRender::outputLength (1, Retune::speedRatio (12)), 1);
    // Root override 127 to C0 on ten seconds at 48 kHz: beyond what an int can count.
    EXPECT_GT (TunedRender::outputLength (480000 * 10, Retune::speedRatio (-115)), (juce::int64) INT32_MAX);
}

TEST (TunedRender, BlockwiseRenderEqualsTheOneBufferRender)
{
    const auto source = ramp (1, 3001);
    const double ratio = Retune::speedRatio (-5);
    const auto whole = TunedRender::render (source, ratio);
    juce::AudioBuffer<float> block (1, 333);
    for (juce::int64 start = 0; start < whole.getNumSamples(); start += 333)
    {
        const int count = (int) std::min<juce::int64> (333, whole.getNumSamples() - start);
        TunedRender::renderBlock (source, ratio, start, block, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (block.getSample (0, i), whole.getSample (0, (int) start + i));
    }
}

TEST (TunedRender, WritesA24BitWavAtTheSourceRateAndReplacesAtomically)
{
    TempDir dir;
    const auto target = dir.file ("kick_tuned.wav");
    const auto source = ramp (2, 4410);

    ASSERT_TRUE (TunedRender::writeTunedWav (target, source, 22050.0, Retune::speedRatio (-12)).wasOk());
    auto reader = readWav (target);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 22050.0);
    EXPECT_EQ (reader->lengthInSamples, 8820);
    juce::AudioBuffer<float> back (2, 8820);
    reader->read (&back, 0, 8820, 0, true, true);
    EXPECT_NEAR (back.getSample (1, 4000), TunedRender::render (source, 0.5).getSample (1, 4000), 1.0f / (1 << 22));
    reader.reset();

    // Only the target remains: no temporary file beside it.
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // An existing file is replaced.
    ASSERT_TRUE (TunedRender::writeTunedWav (target, source, 22050.0, 2.0).wasOk());
    EXPECT_EQ (readWav (target)->lengthInSamples, 2205);
}

TEST (TunedRender, AFailedWriteLeavesTheExistingFile)
{
    TempDir dir;
    const auto target = dir.file ("keep.wav");
    target.replaceWithText ("precious");
    const auto source = ramp (1, 100);

    // A target whose folder does not exist cannot be written; a folder as target neither.
    EXPECT_FALSE (TunedRender::writeTunedWav (dir.file ("missing/x.wav"), source, 44100.0, 1.0).wasOk());
    dir.file ("folder.wav").createDirectory();
    EXPECT_FALSE (TunedRender::writeTunedWav (dir.file ("folder.wav"), source, 44100.0, 1.0).wasOk());

    // Read-only folder: the temporary file beside the target cannot be created.
    dir.get().setReadOnly (true);
    if (! dir.file ("probe").create().wasOk())
    {
        EXPECT_FALSE (TunedRender::writeTunedWav (target, source, 44100.0, 1.0).wasOk());
        EXPECT_EQ (target.loadFileAsString(), "precious");
    }
    dir.get().setReadOnly (false);
}

TEST (TunedRender, OutputSizeCheck)
{
    // 24-bit: 3 bytes per sample and channel after a 104-byte header, padded to even.
    EXPECT_EQ (TunedRender::wavFileBytes (44100, 2), 104 + 264600);
    EXPECT_EQ (TunedRender::wavFileBytes (1, 1), 104 + 4);

    const juce::int64 plenty = (juce::int64) 1 << 40;
    // The largest plain WAV: its RIFF size field (file size - 8) must fit 32 bits. 1431655732
    // mono frames are 4294967196 data bytes (even, so unpadded), a file of 2^32 + 4 bytes; one
    // frame more, padded to an even size, no longer fits.
    const juce::int64 maxMonoFrames = 1431655732;
    struct Case
    {
        const char* what;
        juce::int64 frames;
        int channels;
        juce::int64 freeBytes;
        bool fits;
    };
    const Case cases[] {
        { "a normal export", 441000, 2, plenty, true },
        { "the longest mono WAV", maxMonoFrames, 1, plenty, true },
        { "one frame more", maxMonoFrames + 1, 1, plenty, false },
        { "10 s stereo at 192 kHz shifted down 115 semitones, about 8.8 GB",
          TunedRender::outputLength (1920000, Retune::speedRatio (-115)), 2, plenty, false },
        { "exactly the free space", 1000, 2, TunedRender::wavFileBytes (1000, 2), true },
        { "a byte short of it", 1000, 2, TunedRender::wavFileBytes (1000, 2) - 1, false },
        { "nothing free", 1, 1, 0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TunedRender::checkOutputFits (c.frames, c.channels, c.freeBytes).wasOk(), c.fits) << c.what;
}

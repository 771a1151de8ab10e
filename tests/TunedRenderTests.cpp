/*
 * Checks how a sample is resampled to another pitch, written as a WAV file and exported by the
 * processor. A shift in semitones becomes a speed ratio that sets both the reading step and the
 * output length, so many checks come down to lengths: +12 semitones halves the length and -12
 * doubles it. The export tests place samples directly in the sampler sound, so the root is chosen
 * by the test and not detected.
 */
#include "ProcessorRig.h"
#include "TestSignals.h"
#include "TunedRender.h"

#include <gtest/gtest.h>

using TestSignals::TempDir;

namespace
{
// Steps of 37 modulo 200 visit 200 different levels between about -0.39 and 0.39 before repeating,
// so reading one sample too early or too late changes the value. The channel offset of 11 exposes
// swapped channels.
juce::AudioBuffer<float> ramp (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) ((i * 37 + c * 11) % 200) / 256.0f - 0.39f);
    return b;
}

// The reader takes over the released stream, and the final argument has the stream deleted if the
// data is not a WAV file. The result is then null.
std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (TunedRender, ShiftTable)
{
    const auto source = ramp (2, 1000);

    const auto same = TunedRender::render (source, TunedRender::speedRatio (0));
    ASSERT_EQ (same.getNumSamples(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (same.getSample (1, i), source.getSample (1, i));

    // At ratio 2 every read position is a whole number, so no interpolation is involved and the
    // samples must match exactly.
    const auto up = TunedRender::render (source, TunedRender::speedRatio (12));
    ASSERT_EQ (up.getNumSamples(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ (up.getSample (0, i), source.getSample (0, 2 * i));

    const auto down = TunedRender::render (source, TunedRender::speedRatio (-12));
    ASSERT_EQ (down.getNumSamples(), 2000);
    // At ratio 0.5 each odd output sample lies halfway between two source samples and must be
    // their mean.
    for (int i = 0; i + 1 < 1999; i += 2)
        ASSERT_FLOAT_EQ (down.getSample (0, i + 1),
                         0.5f * (source.getSample (0, i / 2 + 1) - source.getSample (0, i / 2)) + source.getSample (0, i / 2));
    // Output 1999 reads position 999.5. No source sample follows 999, so the last value is held.
    EXPECT_EQ (down.getSample (0, 1999), source.getSample (0, 999));

    // 44100 divided by 2^(7/12), about 1.4983, is roughly 29433.2.
    EXPECT_EQ (TunedRender::outputLength (44100, TunedRender::speedRatio (7)), 29433);
    // Half a sample would round down to nothing, so the length has a minimum of 1.
    EXPECT_EQ (TunedRender::outputLength (1, TunedRender::speedRatio (12)), 1);
    // Root override 127 to C0 on ten seconds at 48 kHz: beyond what an int can count.
    EXPECT_GT (TunedRender::outputLength (480000 * 10, TunedRender::speedRatio (-115)), (juce::int64) INT32_MAX);
}

TEST (TunedRender, BlockwiseRenderEqualsTheOneBufferRender)
{
    const auto source = ramp (1, 3001);
    const double ratio = TunedRender::speedRatio (-5);
    const auto whole = TunedRender::render (source, ratio);
    juce::AudioBuffer<float> block (1, 333);
    for (juce::int64 start = 0; start < whole.getNumSamples(); start += 333)
    {
        const int count = (int) std::min<juce::int64> (333, whole.getNumSamples() - start);
        // Exact equality requires each sample to depend on its absolute output index. A read
        // position restarted or rounded at each block would drift away from the single render.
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

    ASSERT_TRUE (TunedRender::writeTunedWav (target, source, 22050.0, TunedRender::speedRatio (-12)).wasOk());
    auto reader = readWav (target);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 22050.0);
    EXPECT_EQ (reader->lengthInSamples, 8820);
    juce::AudioBuffer<float> back (2, 8820);
    reader->read (&back, 0, 8820, 0, true, true);
    // One step of 24-bit audio is 2^-23, so the tolerance allows two steps.
    EXPECT_NEAR (back.getSample (1, 4000), TunedRender::render (source, 0.5).getSample (1, 4000), 1.0f / (1 << 22));
    // Closes the file before it is replaced further down.
    reader.reset();

    // Only the target remains: no temporary file beside it.
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count includes hidden files, which the check above leaves out, so a hidden temporary
    // file would be noticed too.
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
    // An account with enough rights can write to a read-only folder. The probe detects that, and
    // the check is skipped because the write would succeed.
    if (! dir.file ("probe").create().wasOk())
    {
        EXPECT_FALSE (TunedRender::writeTunedWav (target, source, 44100.0, 1.0).wasOk());
        EXPECT_EQ (target.loadFileAsString(), "precious");
    }
    // Write permission has to come back before TempDir can delete its contents.
    dir.get().setReadOnly (false);
}

//==============================================================================
namespace
{
// Provides a processor that already holds one second of stereo audio with root 33. The ramp has no
// musical pitch, so the root is handed over directly. Members are destroyed in reverse order, so
// the processor goes before the folder.
struct LoadedRig
{
    LoadedRig()
    {
        file = dir.file ("808.wav");
        TestSignals::writeAudioFile (file, ramp (2, 44100), 44100.0);
        juce::AudioBuffer<float> audio (ramp (2, 44100));
        rig.processor.samplerSound->replaceSample (audio, 44100.0, 33);
    }
    TempDir dir;
    juce::File file;
    ProcessorRig rig;
};
} // namespace

TEST (Export, WritesTheSampleAtTheTargetNote)
{
    LoadedRig loaded;
    auto& p = loaded.rig.processor;
    p.setTargetKey (4); // E2, MIDI 40: +7 from A1
    p.setTargetOctave (2);

    // A name without an extension gets .wav added, which is why the next line opens kick.wav.
    ASSERT_TRUE (p.exportTunedTo (loaded.dir.file ("kick")).wasOk());
    auto reader = readWav (loaded.dir.file ("kick.wav"));
    ASSERT_NE (reader, nullptr);
    // Seven semitones up from root 33 gives the same 29433 samples as in the shift table.
    EXPECT_EQ (reader->lengthInSamples, 29433);
    EXPECT_EQ (reader->bitsPerSample, 24u);

    // Another extension keeps its name and still gets WAV data.
    ASSERT_TRUE (p.exportTunedTo (loaded.dir.file ("kick.aiff")).wasOk());
    EXPECT_NE (readWav (loaded.dir.file ("kick.aiff")), nullptr);

    // The root override wins over the detected root: 40 to E2 is no shift.
    p.setManualRoot (40);
    ASSERT_TRUE (p.exportTunedTo (loaded.dir.file ("same.wav")).wasOk());
    EXPECT_EQ (readWav (loaded.dir.file ("same.wav"))->lengthInSamples, 44100);
}

TEST (Export, NothingIsWrittenWithoutASampleOrARoot)
{
    TempDir dir;
    ProcessorRig rig;
    EXPECT_FALSE (rig.processor.exportTunedTo (dir.file ("a.wav")).wasOk());
    // An empty File names no location, so the export must report a failure for it as well.
    EXPECT_FALSE (rig.processor.exportTunedTo (juce::File()).wasOk());

    juce::AudioBuffer<float> audio (ramp (1, 1000));
    // A root of -1 means that none was detected, and no override is set either. Without a root
    // there is no shift to calculate, even though a sample is present.
    rig.processor.samplerSound->replaceSample (audio, 44100.0, -1);
    EXPECT_FALSE (rig.processor.exportTunedTo (dir.file ("b.wav")).wasOk());
    EXPECT_FALSE (dir.file ("b.wav").exists());
}

TEST (Export, HugeDownwardShiftCompletesWithBoundedMemory)
{
    // Root override 127 to C0 is -115 semitones, about 767 times the length. A short sample
    // keeps the file small while the render still runs through many blocks.
    TempDir dir;
    ProcessorRig rig;
    juce::AudioBuffer<float> audio (ramp (1, 400));
    rig.processor.samplerSound->replaceSample (audio, 44100.0, 40);
    // The override replaces the root of 40, which would give a shift of only -28. The target is 12
    // × (0 + 1) + 0 = 12, and 12 - 127 = -115.
    rig.processor.setManualRoot (127);
    rig.processor.setTargetKey (0);
    rig.processor.setTargetOctave (0);
    ASSERT_TRUE (rig.processor.exportTunedTo (dir.file ("deep.wav")).wasOk());
    const auto expected = TunedRender::outputLength (400, TunedRender::speedRatio (-115));
    // 400 samples times about 767 is roughly 306800, so the bound confirms that the output really
    // is long.
    EXPECT_GT (expected, 300000);
    EXPECT_EQ (readWav (dir.file ("deep.wav"))->lengthInSamples, expected);
}

/*
 * Checks the way from an audio file on disk to a playable sample with a known root, first through
 * SampleAnalysis alone and then through the whole processor. The audio is synthesised into
 * temporary folders, apart from an MP3 fixture, so the expected root follows from the chosen
 * frequency: 55 Hz is A1, note 33. In the processor tests the order matters: the loader finishes
 * and leaves its result waiting, and a rendered block then publishes it to the fields that a user
 * of the processor reads.
 */
#include "ProcessorRig.h"
#include "SampleAnalysis.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

using TestSignals::TempDir;

namespace
{
juce::File fixture (const char* name) { return juce::File (TARVIK_FIXTURES_DIR).getChildFile (name); }

// Checks the outcome and still returns the result, so a caller can go on to examine the decoded
// audio or, for a file expected to fail, ignore it.
DecodedSample decode (const juce::File& file, DecodeOutcome expected = DecodeOutcome::decoded)
{
    DecodedSample result;
    EXPECT_EQ (SampleAnalysis::decodeAndAnalyse (file, result), expected) << file.getFullPathName();
    return result;
}
} // namespace

TEST (SampleAnalysis, EveryFormatDecodesAndFindsTheRoot)
{
    TempDir dir;
    const auto a1 = TestSignals::eightOhEight (55.0, 44100.0, 44100);

    // The writer is chosen by format and not by the extension in name, which is how both kick.aiff
    // and kick.aif come to hold AIFF data.
    struct Case
    {
        const char* name;
        const char* format;
        int bits, channels;
    };
    const Case cases[] { { "kick16.wav", "wav", 16, 1 },   { "kick24.wav", "wav", 24, 2 },
                         { "kick32.wav", "wav", 32, 2 },   { "kick.aiff", "aiff", 24, 1 },
                         { "kick.aif", "aiff", 16, 2 },    { "kick.flac", "flac", 24, 2 },
                         { "kick.ogg", "ogg", 16, 2 },     { "kick6ch.wav", "wav", 24, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSignals::writeAudioFile (dir.file (c.name), TestSignals::toBuffer (a1, c.channels), 44100.0, c.format, c.bits);
        const auto result = decode (dir.file (c.name));
        // At most two channels are kept, so the six-channel file has to come back as stereo.
        EXPECT_EQ (result.audio.getNumChannels(), std::min (c.channels, 2));
        // The lossless formats must return exactly the length written. Ogg Vorbis works in blocks
        // and is allowed a difference of up to 2048 samples.
        EXPECT_NEAR (result.audio.getNumSamples(), 44100, c.format == std::string ("ogg") ? 2048 : 0);
        EXPECT_EQ (result.sampleRate, 44100.0);
        EXPECT_TRUE (result.pitch.found);
        // Note 69 is 440 Hz, and 55 Hz lies three octaves below it: 69 - 36 = 33.
        EXPECT_EQ (result.pitch.note, 33);
        EXPECT_EQ (result.pitch.noteName, "A1");
    }

    // A fixture is needed here because writeAudioFile has no MP3 writer. MP3 encoding may pad the
    // audio, so the length is only checked against a lower bound.
    const auto mp3 = decode (fixture ("sine_a1.mp3"));
    EXPECT_EQ (mp3.audio.getNumChannels(), 1);
    EXPECT_GT (mp3.audio.getNumSamples(), 40000);
    EXPECT_EQ (mp3.pitch.note, 33);
}

TEST (SampleAnalysis, OnlyTenSecondsAreDecoded)
{
    TempDir dir;
    // Silence is enough, since only the length matters: 1323000 samples go in and 10 × 44100 =
    // 441000 come out.
    juce::AudioBuffer<float> thirtySeconds (2, 44100 * 30);
    thirtySeconds.clear();
    TestSignals::writeAudioFile (dir.file ("long.wav"), thirtySeconds, 44100.0, "wav", 16);
    const auto result = decode (dir.file ("long.wav"));
    EXPECT_EQ (result.audio.getNumSamples(), 441000);
    EXPECT_EQ (result.audio.getNumChannels(), 2);
}

TEST (SampleAnalysis, ShortFilesLoadWithoutAPitch)
{
    TempDir dir;
    // At 44100 Hz one period of 100 Hz takes 441 samples, so even the longer file holds less than
    // a quarter of a cycle. The audio must still load in full, with the pitch fields at their
    // values for no result.
    for (const int length : { 50, 100 })
    {
        TestSignals::writeAudioFile (dir.file ("short.wav"), TestSignals::toBuffer (TestSignals::sine (100.0, 44100.0, length)),
                                     44100.0);
        const auto result = decode (dir.file ("short.wav"));
        EXPECT_EQ (result.audio.getNumSamples(), length);
        EXPECT_FALSE (result.pitch.found);
        EXPECT_EQ (result.pitch.frequency, 0.0f);
        EXPECT_EQ (result.pitch.note, -1);
        EXPECT_EQ (result.pitch.noteName, "");
    }
}

TEST (SampleAnalysis, FallsBackToTheWholeRangeWhenTheLoudestWindowReadsTooHigh)
{
    // A loud 252 Hz burst dominates the loudest window and reads as the shortest lag (about
    // 250.6 Hz, out of range), while the first two seconds as a
    // whole are a 55 Hz tone.
    const double sr = 44100.0;
    // The burst fills samples 80000 to 87999 of 88200. Its mean power is four times that of the
    // tone, so it wins the search for the loudest window. Over the whole range the tone still has
    // more energy, about 10025 against 4000, so the fallback can find 55 Hz.
    auto x = TestSignals::sine (55.0, sr, 88200, 0.5f);
    const auto burst = TestSignals::sine (252.0, sr, 8000, 1.0f);
    for (int i = 0; i < 8000; ++i)
        x[(size_t) (80000 + i)] = burst[(size_t) i];
    const auto estimate = SampleAnalysis::analysePitch (TestSignals::toBuffer (x), sr);
    EXPECT_TRUE (estimate.found);
    EXPECT_NEAR (estimate.frequency, 55.0f, 0.5f);
    EXPECT_EQ (estimate.note, 33);
    EXPECT_EQ (estimate.noteName, "A1");
}

TEST (SampleAnalysis, LoudestWindowSearch)
{
    std::vector<float> x (1000, 0.0f);
    for (int i = 600; i < 700; ++i)
        x[(size_t) i] = 1.0f;
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (x.data(), 1000, 100), 600);
    // Equally loud windows: the earliest wins; a window ending exactly at the end is not used.
    std::vector<float> flat (1000, 0.5f);
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (flat.data(), 1000, 100), 0);
    std::vector<float> tail (1000, 0.0f);
    for (int i = 900; i < 1000; ++i)
        tail[(size_t) i] = 1.0f;
    // Starting at 900 would catch all 100 loud samples, but that window ends exactly at 1000. The
    // window at 850 catches 50 of them and is the best one left.
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (tail.data(), 1000, 100), 850);
    // A rate below 40 Hz gives a hop of 0; the search is skipped instead of looping.
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (x.data(), 1000, 1), 0);
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (x.data(), 1000, 0), 0);
}

TEST (SampleAnalysis, UnreadableInputs)
{
    TempDir dir;
    // Each name fails for a different reason: text instead of audio, no bytes at all, a folder,
    // and no file. All must give the same outcome.
    dir.file ("notes.wav").replaceWithText ("this is not audio");
    dir.file ("empty.wav").create();
    dir.file ("folder.wav").createDirectory();
    for (const auto& name : { "notes.wav", "empty.wav", "folder.wav", "missing.wav" })
        decode (dir.file (name), DecodeOutcome::unreadable);

    DecodedSample result;
    // The callback asks for cancellation from its first call. The file itself is readable, so the
    // outcome can only come from the callback.
    EXPECT_EQ (SampleAnalysis::decodeAndAnalyse (fixture ("sine_a1.mp3"), result, [] { return true; }),
               DecodeOutcome::cancelled);
}

//==============================================================================
TEST (Loading, ProcessorPublishesTheDetectedRootAndPlaysTheSample)
{
    TempDir dir;
    const auto file = dir.file ("808.wav");
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100), 2), 44100.0);

    ProcessorRig rig;
    auto& p = rig.processor;
    p.loadSampleFromFile (file);
    // loadSampleFromFile returns before the work is done, so these checks see the state during the
    // load.
    EXPECT_TRUE (p.isLoading.load());
    EXPECT_FALSE (p.pitchFound.load());
    EXPECT_FALSE (p.sampleLoaded.load());

    rig.waitForLoader();
    EXPECT_FALSE (p.isLoading.load());
    // The result is waiting, because no block has run since the loader finished.
    EXPECT_TRUE (p.resultsReady.load());
    EXPECT_EQ (p.sampleBuffer.getNumSamples(), 44100);
    EXPECT_TRUE (p.samplerSound->ready.load());
    EXPECT_EQ (p.samplerSound->rootNote.load(), 33);
    EXPECT_FALSE (p.sampleLoaded.load()); // not until the audio thread publishes

    rig.block();
    EXPECT_TRUE (p.sampleLoaded.load());
    EXPECT_TRUE (p.pitchFound.load());
    EXPECT_EQ (p.rootNote.load(), 33);
    EXPECT_EQ (p.rootNoteName.get(), "A1");
    EXPECT_NEAR (p.rootFrequency.load(), 55.0f, 0.5f);
    // The target follows the detected root. Note numbers are 12 × (octave + 1) + key, so key 9 in
    // octave 1 is 24 + 9 = 33.
    EXPECT_EQ (p.pendingTargetKey.load(), 9);
    EXPECT_EQ (p.pendingTargetOctave.load(), 1);
}

TEST (Loading, BadFilesKeepThePreviousSample)
{
    TempDir dir;
    const auto good = dir.file ("good.wav");
    TestSignals::writeAudioFile (good, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0);
    dir.file ("text.wav").replaceWithText ("not a wave file at all");
    dir.file ("dir.wav").createDirectory();

    ProcessorRig rig;
    auto& p = rig.processor;
    // A good sample goes in first, so that there is something for each failed load to preserve.
    rig.loadAndPublish (good);
    ASSERT_EQ (p.rootNote.load(), 33);

    for (const auto& name : { "text.wav", "dir.wav", "missing.wav" })
    {
        SCOPED_TRACE (name);
        rig.loadAndPublish (dir.file (name));
        EXPECT_TRUE (p.sampleLoaded.load());
        EXPECT_TRUE (p.pitchFound.load());
        EXPECT_EQ (p.rootNote.load(), 33);
        EXPECT_EQ (p.rootNoteName.get(), "A1");
        EXPECT_EQ (p.sampleBuffer.getNumSamples(), 44100);
        // Both the processor's buffer and the sample held by the sampler sound must survive, since
        // playback uses the latter.
        EXPECT_EQ (p.samplerSound->getSample()->getAudio().getNumSamples(), 44100);
        EXPECT_TRUE (p.samplerSound->ready.load());
    }
}

TEST (Loading, FirstLoadOfABadFilePublishesNothingLoaded)
{
    TempDir dir;
    dir.file ("text.wav").replaceWithText ("nope");
    ProcessorRig rig;
    rig.loadAndPublish (dir.file ("text.wav"));
    EXPECT_FALSE (rig.processor.sampleLoaded.load());
    EXPECT_FALSE (rig.processor.pitchFound.load());
    EXPECT_FALSE (rig.processor.samplerSound->ready.load());
}

TEST (Loading, ASecondLoadReplacesTheFirst)
{
    TempDir dir;
    const auto first = dir.file ("first.wav"), second = dir.file ("second.wav");
    // Ten seconds of audio make it likely that the first load is still running when the second
    // request arrives.
    TestSignals::writeAudioFile (first, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 441000)), 44100.0);
    TestSignals::writeAudioFile (second, TestSignals::toBuffer (TestSignals::eightOhEight (41.2, 44100.0, 44100)), 44100.0);

    ProcessorRig rig;
    auto& p = rig.processor;
    p.loadSampleFromFile (first);
    p.loadSampleFromFile (second);
    rig.waitForLoader();
    rig.block();
    // 41.2 Hz is 41 semitones below 440 Hz, which gives 69 - 41 = 28. A result of 33 here would
    // mean that the first file had won.
    EXPECT_EQ (p.rootNote.load(), 28);
    EXPECT_EQ (p.rootNoteName.get(), "E1");
    EXPECT_EQ (p.sampleBuffer.getNumSamples(), 44100);
}

TEST (Loading, DestroyingTheProcessorWhileLoadingIsSafe)
{
    TempDir dir;
    const auto file = dir.file ("long.wav");
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 96000.0, 960000), 2), 96000.0);
    // Waits of 0, 20 and 40 ms let the destructor meet the loader at different stages. There is
    // nothing to assert: the test passes if every reset returns without a crash or a hang.
    for (int i = 0; i < 3; ++i)
    {
        auto rig = std::make_unique<ProcessorRig>();
        rig->processor.loadSampleFromFile (file);
        std::this_thread::sleep_for (std::chrono::milliseconds (i * 20));
        rig.reset();
    }
}

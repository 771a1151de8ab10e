/*
 * Loads real files through the processor and checks its state on both sides of the handover. The
 * loading thread fills the sample buffer, the sampler sound and the pending results, then raises
 * resultsReady; the next audio block moves those results into the published values such as
 * rootNote and sampleLoaded. Tests that need the state in between call waitForLoader and block
 * separately, the others use loadAndPublish. Failed loads go through the same path and must leave
 * the earlier sample, root and target as they were.
 */
#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "tests/plugin/ProcessorRig.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

// The processor's side of a load: what the loading thread publishes, and what a failed load keeps.
using TestSignals::Drum;
using TestSignals::makeDrum;
using TestSignals::noteHz;
using TestSignals::TempDir;

TEST (Loading, ProcessorPublishesTheDetectedRootAndPlaysTheSample)
{
    TempDir dir;
    const auto file = dir.file ("808.wav");
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100), 2), 44100.0);

    ProcessorRig rig;
    auto& p = rig.processor;
    p.loadSampleFromFile (file);
    // The loader may already have finished on the other core: then it has handed its results over.
    EXPECT_TRUE (p.isLoading.load() || p.resultsReady.load());
    // Nothing has been published yet, however fast the loader was, because no audio block has run.
    EXPECT_FALSE (p.pitchFound.load());
    EXPECT_FALSE (p.sampleLoaded.load());

    rig.waitForLoader();
    EXPECT_FALSE (p.isLoading.load());
    EXPECT_TRUE (p.resultsReady.load());
    EXPECT_EQ (p.sampleBuffer.getNumSamples(), 44100);
    // The sound is already playable here with its root set, before the published values change.
    EXPECT_TRUE (p.samplerSound->ready.load());
    EXPECT_EQ (p.samplerSound->rootNote.load(), 33);
    EXPECT_FALSE (p.sampleLoaded.load()); // not until the audio thread publishes

    // One block is enough to take over the waiting results.
    rig.block();
    EXPECT_TRUE (p.sampleLoaded.load());
    EXPECT_TRUE (p.pitchFound.load());
    // 55 Hz is three octaves below A4, note 69, so the root is 69 - 36 = 33.
    EXPECT_EQ (p.rootNote.load(), 33);
    EXPECT_EQ (p.rootNoteName.get(), "A1");
    EXPECT_NEAR (p.rootFrequency.load(), 55.0f, 0.5f);
    // The target is asked to snap to the root: 33 % 12 = 9 is A, and 33 / 12 - 1 = 1 is the
    // octave.
    EXPECT_EQ (p.pendingTargetKey.load(), 9);
    EXPECT_EQ (p.pendingTargetOctave.load(), 1);
}

TEST (Loading, BadFilesKeepThePreviousSample)
{
    TempDir dir;
    const auto good = dir.file ("good.wav");
    TestSignals::writeAudioFile (good, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0);
    // Three ways to fail: a file that exists but holds no audio, a directory with an audio name,
    // and a name that is never created.
    dir.file ("text.wav").replaceWithText ("not a wave file at all");
    dir.file ("dir.wav").createDirectory();

    ProcessorRig rig;
    auto& p = rig.processor;
    rig.loadAndPublish (good);
    ASSERT_EQ (p.rootNote.load(), 33);

    // The rig is shared, so the good sample has to survive three failures in a row, not just one.
    for (const auto& name : { "text.wav", "dir.wav", "missing.wav" })
    {
        SCOPED_TRACE (name);
        rig.loadAndPublish (dir.file (name));
        EXPECT_TRUE (p.sampleLoaded.load());
        EXPECT_TRUE (p.pitchFound.load());
        EXPECT_EQ (p.rootNote.load(), 33);
        EXPECT_EQ (p.rootNoteName.get(), "A1");
        EXPECT_EQ (p.sampleBuffer.getNumSamples(), 44100);
        // The processor's buffer and the sampler's sound hold the audio separately, so both
        // lengths are checked.
        EXPECT_EQ (p.samplerSound->getSample()->getAudio().getNumSamples(), 44100);
        EXPECT_TRUE (p.samplerSound->ready.load());
    }
}

// A load that cannot read its file moves nothing the user set: the target is not snapped back
// to the root, and a root set by hand stays, with the shift it gives.
TEST (Loading, AFailedLoadMovesNothingTheUserSet)
{
    TempDir dir;
    const auto good = dir.file ("good.wav");
    TestSignals::writeAudioFile (good, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0);
    dir.file ("text.wav").replaceWithText ("not a wave file at all");
    ASSERT_TRUE (dir.file ("empty.wav").create());

    for (const bool manualRoot : { false, true })
        for (const auto* name : { "text.wav", "empty.wav" })
        {
            SCOPED_TRACE (juce::String (name) + (manualRoot ? " after a manual root" : ""));
            // A fresh rig for each of the four combinations keeps a manual root or target from
            // leaking into the next.
            ProcessorRig rig;
            auto& p = rig.processor;
            rig.loadAndPublish (good);
            // 35 differs from the detected 33, so a failed load that restored the detected root
            // would show.
            if (manualRoot)
                p.setManualRoot (35);
            // The window applies the snap to the root; then the user picks A#2.
            p.pendingTargetKey.exchange (-1);
            p.pendingTargetOctave.exchange (-1);
            p.setTargetKey (10);
            p.setTargetOctave (2);
            const int root = manualRoot ? 35 : 33;

            rig.loadAndPublish (dir.file (name));
            // -1 means no snap is waiting. The exchanges above stored it, so another value here
            // would come from the failed load.
            EXPECT_EQ (p.pendingTargetKey.load(), -1);
            EXPECT_EQ (p.pendingTargetOctave.load(), -1);
            EXPECT_EQ (p.rootNote.load(), root);
            EXPECT_EQ (p.rootNoteName.get(), PitchDetector::midiNoteToName (root));
            EXPECT_TRUE (p.pitchFound.load());
            EXPECT_TRUE (p.sampleLoaded.load());
            // A#2 is 10 + 12 * 3 = 46, so the shift is 13 from the detected root and 11 from the
            // manual one.
            EXPECT_EQ (p.getSemitoneShift(), 46 - root);
            EXPECT_EQ (p.samplerSound->getSample()->getAudio().getNumSamples(), 44100);
        }
}

// Whether the root is clear is published with it, and a failed load brings back the verdict of
// the sample that stays loaded.
TEST (Loading, TheVerdictIsPublishedWithTheRootAndSurvivesAFailedLoad)
{
    TempDir dir;
    auto vibrato = makeDrum (Drum::Kind::clean808, noteHz (38), 2.0, 6.0, 1.5);
    // The vibrato makes the pitch waver, so a root is still found but is not judged clear.
    vibrato.vibratoCents = 40.0;
    TestSignals::writeAudioFile (dir.file ("unclear.wav"), TestSignals::drum (vibrato, 44100.0, 1.5), 44100.0);
    TestSignals::writeAudioFile (dir.file ("clear.wav"), TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)),
                                 44100.0);
    dir.file ("text.wav").replaceWithText ("not a wave file at all");

    ProcessorRig rig;
    auto& p = rig.processor;
    // Both verdicts are tried on one rig. After the second failure the verdict must be that of
    // clear.wav, not the one left from unclear.wav.
    for (const auto* name : { "unclear.wav", "clear.wav" })
    {
        SCOPED_TRACE (name);
        const bool clear = juce::String (name) == "clear.wav";
        rig.loadAndPublish (dir.file (name));
        EXPECT_TRUE (p.pitchFound.load());
        EXPECT_EQ (p.pitchClear.load(), clear);
        rig.loadAndPublish (dir.file ("text.wav"));
        EXPECT_TRUE (p.pitchFound.load());
        EXPECT_EQ (p.pitchClear.load(), clear);
        EXPECT_EQ (p.rootNote.load(), clear ? 33 : 38);
    }
}

// A load finished while no audio ran, then a load that fails: the window shows the first
// sample, which is the one the sound holds.
TEST (Loading, AnUnpublishedLoadShowsWhenTheNextOneFails)
{
    TempDir dir;
    const auto good = dir.file ("good.wav");
    TestSignals::writeAudioFile (good, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0);
    dir.file ("text.wav").replaceWithText ("nope");

    ProcessorRig rig;
    auto& p = rig.processor;
    p.loadSampleFromFile (good);
    rig.waitForLoader(); // no block: nothing published yet
    // The failure arrives while the first load's results are still waiting. The single block that
    // follows must publish the good sample's root, not an empty result.
    rig.loadAndPublish (dir.file ("text.wav"));
    EXPECT_TRUE (p.sampleLoaded.load());
    EXPECT_TRUE (p.pitchFound.load());
    EXPECT_EQ (p.rootNote.load(), 33);
    EXPECT_EQ (p.rootNoteName.get(), "A1");
}

TEST (Loading, FirstLoadOfABadFilePublishesNothingLoaded)
{
    TempDir dir;
    dir.file ("text.wav").replaceWithText ("nope");
    ProcessorRig rig;
    // With no earlier sample to fall back on, the block publishes a state with nothing loaded and
    // no pitch.
    rig.loadAndPublish (dir.file ("text.wav"));
    EXPECT_FALSE (rig.processor.sampleLoaded.load());
    EXPECT_FALSE (rig.processor.pitchFound.load());
    EXPECT_FALSE (rig.processor.samplerSound->ready.load());
}

TEST (Loading, ASecondLoadReplacesTheFirst)
{
    TempDir dir;
    const auto first = dir.file ("first.wav"), second = dir.file ("second.wav");
    // Ten seconds of audio against one second for the second file, so the first load is likely to
    // be still running when the second is requested.
    TestSignals::writeAudioFile (first, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 441000)), 44100.0);
    TestSignals::writeAudioFile (second, TestSignals::toBuffer (TestSignals::eightOhEight (41.2, 44100.0, 44100)), 44100.0);

    ProcessorRig rig;
    auto& p = rig.processor;
    p.loadSampleFromFile (first);
    p.loadSampleFromFile (second);
    rig.waitForLoader();
    rig.block();
    // 41.2 Hz is E1, note 28. The root and the length of 44100 both tell the second file from the
    // first.
    EXPECT_EQ (p.rootNote.load(), 28);
    EXPECT_EQ (p.rootNoteName.get(), "E1");
    EXPECT_EQ (p.sampleBuffer.getNumSamples(), 44100);
}

TEST (Loading, DestroyingTheProcessorWhileLoadingIsSafe)
{
    TempDir dir;
    const auto file = dir.file ("long.wav");
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 96000.0, 960000), 2), 96000.0);
    // Waits of 0, 20 and 40 ms let the destructor meet the loader at different stages. There is no
    // expectation to fail: the test passes if the loop ends without a crash or a hang.
    for (int i = 0; i < 3; ++i)
    {
        auto rig = std::make_unique<ProcessorRig>();
        rig->processor.loadSampleFromFile (file);
        std::this_thread::sleep_for (std::chrono::milliseconds (i * 20));
        rig.reset();
    }
}

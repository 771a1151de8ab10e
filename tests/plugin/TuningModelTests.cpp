/*
 * Follows the tuning state from its setters to the sound: root and target give a semitone shift,
 * parameters are pushed into the voices, and a played note is measured for pitch. Roots arrive
 * either as pending analysis results, taken over in an audio block, or by hand through
 * setManualRoot. Most tests read the processor's fields directly; the last one renders audio.
 */
#include "tests/plugin/ProcessorRig.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
// Takes the value in the parameter's own units, such as dB or cents, and normalises it for the
// setter.
void setPlain (TarvikTunerAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Stands in for a finished analysis: fills the pending results, raises the ready flag last, then
// runs a block so that the processor takes them over.
void publishRoot (ProcessorRig& rig, int note)
{
    auto& p = rig.processor;
    p.pendingNote = note;
    p.pendingNoteName = PitchDetector::midiNoteToName (note);
    p.pendingPitchFound = true;
    p.pendingSampleLoaded = true;
    p.resultsReady.store (true);
    rig.block();
}
} // namespace

TEST (TuningModel, SemitoneShift)
{
    ProcessorRig rig;
    auto& p = rig.processor;
    for (int octave = 0; octave <= 5; ++octave)
    {
        p.setTargetOctave (octave);
        EXPECT_EQ (p.getSemitoneShift(), 0) << "no root, octave " << octave;
    }

    // The target's note number is 12 * (octave + 1) + key, and the shift is that less the root.
    // Key 9 in octave 1 is 33, and 33 - 45 = -12.
    publishRoot (rig, 45);
    p.setTargetKey (9);
    p.setTargetOctave (1);
    EXPECT_EQ (p.getSemitoneShift(), -12);

    // Key 0 in octave 2 is 36, and 36 - 33 = 3.
    publishRoot (rig, 33);
    p.setTargetKey (0);
    p.setTargetOctave (2);
    EXPECT_EQ (p.getSemitoneShift(), 3);
}

TEST (TuningModel, SettersClampToTheParameterRanges)
{
    TarvikTunerAudioProcessor p;
    struct Case
    {
        std::function<void()> set;
        const char* id;
        float expected;
    };
    // The cases share one processor and run in order, so each low limit is reached from the high
    // one set just before. For the root the low limit is -1, which means automatic, not note 0.
    const Case cases[] { { [&] { p.setTargetKey (12); }, "targetkey", 11 },
                         { [&] { p.setTargetKey (-3); }, "targetkey", 0 },
                         { [&] { p.setTargetOctave (6); }, "targetoctave", 5 },
                         { [&] { p.setManualRoot (200); }, "rootoverride", 127 },
                         { [&] { p.setManualRoot (-5); }, "rootoverride", -1 } };
    for (const auto& c : cases)
    {
        c.set();
        EXPECT_EQ (p.getParameterValue (c.id), c.expected) << c.id;
    }
}

TEST (TuningModel, TargetNoteNames)
{
    TarvikTunerAudioProcessor p;
    EXPECT_EQ (p.getTargetNote(), "A1");
    p.setTargetKey (11);
    p.setTargetOctave (5);
    EXPECT_EQ (p.getTargetNote(), "B5");
    p.setTargetKey (1);
    p.setTargetOctave (0);
    EXPECT_EQ (p.getTargetNote(), "C#0");
}

TEST (TuningModel, ManualRootPublishesAndRequestsTheTarget)
{
    struct Case
    {
        int requested, root, key, octave;
        const char* name;
    };
    // The requested target is the root's own key and octave, with the octave held to 0 to 5. Root
    // 45 gives 45 % 12 = 9 and 45 / 12 - 1 = 2. Root 5 would be octave -1 and becomes 0; root 100
    // would be 7 and becomes 5. The name keeps the true octave, so F-1 and E7 stand.
    for (const auto c : { Case { 45, 45, 9, 2, "A2" }, Case { 5, 5, 5, 0, "F-1" }, Case { 100, 100, 4, 5, "E7" },
                          Case { 200, 127, 7, 5, "G9" } })
    {
        TarvikTunerAudioProcessor p;
        p.setManualRoot (c.requested);
        EXPECT_EQ (p.rootNote.load(), c.root);
        EXPECT_EQ (p.rootNoteName.get(), c.name);
        EXPECT_TRUE (p.pitchFound.load());
        EXPECT_TRUE (p.sampleLoaded.load());
        EXPECT_EQ (p.samplerSound->rootNote.load(), c.root);
        EXPECT_EQ (p.pendingTargetKey.load(), c.key) << c.requested;
        EXPECT_EQ (p.pendingTargetOctave.load(), c.octave) << c.requested;
        EXPECT_EQ (p.getParameterValue ("rootoverride"), (float) c.root);
    }

    TarvikTunerAudioProcessor p;
    p.setManualRoot (45);
    // Equal temperament from A4 = 440 Hz at note 69: 45 is two octaves lower, 440 / 4 = 110.
    EXPECT_FLOAT_EQ (p.rootFrequency.load(), 110.0f);
    // Clears the request left by the manual root, so the last check can tell that going back to
    // automatic makes no new one.
    p.pendingTargetKey.store (-1);

    // Back to automatic: the sound kept 45 as its root, so 45 stays.
    p.setManualRoot (-7);
    EXPECT_EQ (p.getParameterValue ("rootoverride"), -1.0f);
    EXPECT_EQ (p.rootNote.load(), 45);
    EXPECT_EQ (p.rootNoteName.get(), "A2");
    EXPECT_TRUE (p.pitchFound.load());
    EXPECT_EQ (p.pendingTargetKey.load(), -1);
}

TEST (TuningModel, ParameterChangesReachEveryVoice)
{
    TarvikTunerAudioProcessor p;
    auto voice = [&] (int i) { return dynamic_cast<TarvikSamplerVoice*> (p.synth.getVoice (i)); };

    struct Case
    {
        const char* id;
        float value;
        std::function<float (TarvikSamplerVoice&)> read;
        float expected, tolerance;
    };
    // Gain reaches the voices as a linear factor, 10^(dB / 20): -6 dB is 0.5012 and 12 dB is
    // 3.981. The other values arrive in their own units.
    const Case cases[] {
        { "gain", -6.0f, [] (auto& v) { return v.outputGain.load(); }, 0.5012f, 1e-3f },
        { "gain", 12.0f, [] (auto& v) { return v.outputGain.load(); }, 3.981f, 1e-3f },
        { "gain", 0.0f, [] (auto& v) { return v.outputGain.load(); }, 1.0f, 0.0f },
        { "attack", 0.25f, [] (auto& v) { return v.attackTime.load(); }, 0.25f, 1e-6f },
        { "decay", 1.5f, [] (auto& v) { return v.decayTime.load(); }, 1.5f, 1e-6f },
        { "sustain", 0.3f, [] (auto& v) { return v.sustainLevel.load(); }, 0.3f, 1e-6f },
        { "release", 7.0f, [] (auto& v) { return v.releaseTime.load(); }, 7.0f, 1e-6f },
        { "drive", 0.6f, [] (auto& v) { return v.driveAmount.load(); }, 0.6f, 1e-6f },
        { "finetune", -33.3f, [] (auto& v) { return v.fineTuneCents.load(); }, -33.3f, 1e-4f },
        { "rootoverride", 52.0f, [] (auto& v) { return (float) v.rootOverride.load(); }, 52.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // No block runs between the change and the reads, so the voices must have the value by the
        // time the setter returns.
        setPlain (p, c.id, c.value);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (c.read (*voice (i)), c.expected, c.tolerance) << c.id << " " << c.value << " voice " << i;
    }

    // The initial push in prepareToPlay brings voices in line with the parameters.
    voice (3)->attackTime.store (3.0f);
    // The 3.0 went straight into one voice, past the parameter, which still holds the 0.25 set in
    // the table above.
    p.prepareToPlay (44100.0, 128);
    EXPECT_FLOAT_EQ (voice (3)->attackTime.load(), 0.25f);
}

TEST (TuningModel, PlayingTheTargetSoundsAtTheTargetPitch)
{
    TestSignals::TempDir dir;
    const auto file = dir.file ("808.wav");
    // An 808 at A1 (55 Hz), tuned to C2 (65.41 Hz) and played through the processor.
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 88200)), 44100.0);

    // The rig runs at 48 kHz and the file is at 44.1 kHz, so a missing rate conversion would also
    // show up as a wrong pitch.
    ProcessorRig rig (48000.0, 480);
    auto& p = rig.processor;
    rig.loadAndPublish (file);
    ASSERT_EQ (p.rootNote.load(), 33);
    p.setTargetKey (0);
    p.setTargetOctave (2);
    ASSERT_EQ (p.getSemitoneShift(), 3);

    // Note 36 is the target C2 itself. Played from root 33 it sounds three semitones up: 55 *
    // 2^(3/12) = 65.41 Hz.
    p.queuePlayNote (36);
    juce::AudioBuffer<float> played (2, 48000);
    for (int start = 0; start < 48000; start += 480)
    {
        const auto out = rig.block();
        played.copyFrom (0, start, out, 0, 0, 480);
    }
    // Skip the glide at the start; measure the body.
    const double f = TestSignals::dominantFrequency (played.getReadPointer (0, 9600), 24000, 48000.0, 50.0, 80.0);
    // The measured stretch begins 9600 frames in, 0.2 s at 48 kHz, and lasts 24000 frames, half a
    // second.
    EXPECT_NEAR (f, 65.41, 0.3);

    // Fine tune reaches a sounding note at the next block.
    setPlain (p, "finetune", 100.0f);
    // No new note is queued: these 50 blocks continue the one already sounding.
    juce::AudioBuffer<float> detuned (1, 24000);
    for (int start = 0; start < 24000; start += 480)
        detuned.copyFrom (0, start, rig.block(), 0, 0, 480);
    // 100 cents is one semitone, so 65.41 * 2^(1/12) = 69.30 Hz.
    EXPECT_NEAR (TestSignals::dominantFrequency (detuned.getReadPointer (0), 24000, 48000.0, 55.0, 85.0), 69.30, 0.4);
}

// Which voice a note takes when all eight are busy: the framework's choice, made without the heap.

#include "tests/plugin/ProcessorRig.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// A multiset, so that two voices sounding the same note count twice instead of merging into one.
std::multiset<int> soundingNotes (TarvikTunerAudioProcessor& p)
{
    std::multiset<int> notes;
    for (int i = 0; i < p.synth.getNumVoices(); ++i)
        if (auto* v = p.synth.getVoice (i); v->isVoiceActive())
            notes.insert (v->getCurrentlyPlayingNote());
    return notes;
}
} // namespace

TEST (VoiceStealing, NinthNoteTakesTheVoiceTheFrameworkWouldChoose)
{
    struct Case
    {
        const char* what;
        std::vector<int> released; // of the held notes 40..47, started in that order
        int ninth;
        int stolen; // the note that no longer sounds; the ninth itself when it retriggers
    };
    // With nothing released, 40 is the oldest but protected as the lowest, so 41 goes. Note 46
    // restarts its own voice. With 44 and 45 released, 44 is the older of the two and goes before
    // the held 40.
    const Case cases[] = {
        { "oldest, the lowest held note protected", {}, 60, 41 },
        { "a voice already on the note, however new", {}, 46, 46 },
        { "the oldest released voice before any held one", { 44, 45 }, 60, 44 },
        { "a released lowest note is not protected", { 40 }, 60, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorRig rig;
        auto& p = rig.processor;
        juce::AudioBuffer<float> sample (1, 48000);
        for (int i = 0; i < sample.getNumSamples(); ++i)
            sample.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
        p.samplerSound->replaceSample (sample, 48000.0, 45);

        // One note per block, so the voices start in the order 40 to 47 and age follows pitch.
        for (int note = 40; note < 48; ++note)
        {
            juce::MidiBuffer on;
            on.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            rig.block (on);
        }
        juce::MidiBuffer offs;
        for (int note : c.released)
            offs.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        rig.block (offs);
        // Released notes must still be in their tails here. With fewer than eight active voices
        // the ninth note would find a free one and nothing would be stolen.
        ASSERT_EQ (soundingNotes (p).size(), 8u);

        juce::MidiBuffer ninth;
        ninth.addEvent (juce::MidiMessage::noteOn (1, c.ninth, (juce::uint8) 100), 0);
        rig.block (ninth);

        // Eight notes in each case: for 60 stealing 41 that is 40, 42 to 47 and 60. For 46 the
        // loop leaves it out and the insert puts it back once, so a second voice on 46 would fail.
        std::multiset<int> expected;
        for (int note = 40; note < 48; ++note)
            if (note != c.stolen)
                expected.insert (note);
        expected.insert (c.ninth);
        EXPECT_EQ (soundingNotes (p), expected);
    }
}

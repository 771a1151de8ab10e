#include "plugin/engine/SamplerVoice.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace
{
// A synthesiser with the sampler's sound and voices, as the processor sets them up.
struct SamplerRig
{
    explicit SamplerRig (double sampleRate, int numVoices = 1)
    {
        sound = new TarvikSamplerSound();
        synth.addSound (sound);
        for (int i = 0; i < numVoices; ++i)
        {
            voices.push_back (new TarvikSamplerVoice());
            synth.addVoice (voices.back());
        }
        synth.setCurrentPlaybackSampleRate (sampleRate);
        for (auto* v : voices)
            v->prepare (2, 4096);
    }

    void load (const juce::AudioBuffer<float>& audio, double rate, int root)
    {
        juce::AudioBuffer<float> copy (audio);
        sound->replaceSample (copy, rate, root);
    }

    juce::AudioBuffer<float> render (int numSamples, const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();
        synth.renderNextBlock (out, midi, 0, numSamples);
        return out;
    }

    static juce::MidiBuffer noteOn (int note, int velocity = 127)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        return midi;
    }

    static juce::MidiBuffer noteOff (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        return midi;
    }

    juce::Synthesiser synth;
    TarvikSamplerSound* sound = nullptr;
    std::vector<TarvikSamplerVoice*> voices;
};

juce::AudioBuffer<float> ones (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, samples);
    return b;
}
} // namespace

TEST (SamplerVoice, PlaybackRatioTable)
{
    struct Case
    {
        const char* what;
        double note, bend;
        float fine;
        int root;
        double source, output, ratio;
    };
    const Case cases[] {
        { "same note keeps its pitch across rates", 45, 0, 0, 45, 44100, 48000, 0.91875 },
        { "an octave up doubles", 57, 0, 0, 45, 44100, 48000, 2 * 0.91875 },
        { "fine 100 ct is a semitone", 45, 0, 100, 45, 48000, 48000, std::pow (2.0, 1.0 / 12.0) },
        { "wheel at 16383", 45, (16383 - 8192) / 8192.0 * 2.0, 0, 45, 48000, 48000, std::pow (2.0, 1.99976 / 12.0) },
        { "wheel at 0", 45, -2, 0, 45, 48000, 48000, std::pow (2.0, -2.0 / 12.0) },
        { "no root plays at recorded speed", 80, 0, 0, -1, 44100, 48000, 0.91875 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TarvikSamplerVoice::playbackRatio (c.note, c.bend, c.fine, c.root, c.source, c.output), c.ratio,
                     1e-5 * c.ratio)
            << c.what;
}

TEST (SamplerVoice, ReadPositionAdvancesByTheRatioAndFollowsTheOverride)
{
    SamplerRig rig (48000.0);
    rig.load (ones (1, 44100), 44100.0, 45);
    rig.render (100, SamplerRig::noteOn (45));
    EXPECT_NEAR (rig.voices[0]->getReadPosition(), 100 * 0.91875, 1e-9);

    // The override wins over the sound's root, from the next sample on.
    rig.voices[0]->rootOverride.store (33);
    rig.render (100);
    EXPECT_NEAR (rig.voices[0]->getReadPosition(), 100 * 0.91875 + 100 * 2 * 0.91875, 1e-9);

    // Neither root: recorded speed.
    rig.voices[0]->rootOverride.store (-1);
    rig.sound->rootNote.store (-1);
    rig.render (100);
    EXPECT_NEAR (rig.voices[0]->getReadPosition(), 300 * 0.91875 + 100 * 0.91875, 1e-9);
}

TEST (SamplerVoice, MonoSampleSoundsTheSameOnBothChannels)
{
    SamplerRig rig (44100.0);
    rig.load (TestSignals::toBuffer (TestSignals::sine (100.0, 44100.0, 4000)), 44100.0, 50);
    const auto out = rig.render (2048, SamplerRig::noteOn (52));
    EXPECT_GT (out.getMagnitude (0, 0, 2048), 0.1f);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
}

TEST (SamplerVoice, NoteBeforeAnySampleIsSilentAndKeepsTheVoice)
{
    SamplerRig rig (48000.0);
    auto out = rig.render (512, SamplerRig::noteOn (60));
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (rig.voices[0]->getCurrentlyPlayingNote(), 60);
    EXPECT_EQ (rig.voices[0]->getEnvelopeStage(), TarvikSamplerVoice::EnvelopeStage::idle);

    rig.render (512, SamplerRig::noteOff (60));
    EXPECT_EQ (rig.voices[0]->getEnvelopeStage(), TarvikSamplerVoice::EnvelopeStage::idle);
    EXPECT_EQ (rig.voices[0]->getCurrentlyPlayingNote(), 60);
}

TEST (SamplerVoice, SampleEndStartsTheReleaseAndTheVoiceFreesItselfLater)
{
    SamplerRig rig (44100.0);
    rig.voices[0]->releaseTime.store (0.05f);
    rig.load (ones (1, 1000), 44100.0, 60);
    const auto out = rig.render (4096, SamplerRig::noteOn (60));

    EXPECT_GT (std::abs (out.getSample (0, 999)), 0.0f);
    // The DC blocker keeps ringing after the sample; what must stop is the source itself,
    // which shows as a pure exponential decay by the blocker's pole from sample 1000 on.
    for (int i = 1001; i < 1100; ++i)
        EXPECT_NEAR (out.getSample (0, i), out.getSample (0, i - 1) * DSPProcessor::dcBlockerPole, 1e-6f) << i;
    EXPECT_EQ (rig.voices[0]->getEnvelopeStage(), TarvikSamplerVoice::EnvelopeStage::release);
    EXPECT_EQ (rig.voices[0]->getCurrentlyPlayingNote(), 60);

    // 0.05 s release falls below 0.00001 after ln(1e5) * 0.05 s, about 25400 samples.
    int rendered = 4096;
    while (rig.voices[0]->getCurrentlyPlayingNote() == 60 && rendered < 60000)
    {
        rig.render (512);
        rendered += 512;
    }
    EXPECT_EQ (rig.voices[0]->getCurrentlyPlayingNote(), -1);
    EXPECT_NEAR (rendered, 1000 + 25400, 2000);
    EXPECT_EQ (rig.voices[0]->getEnvelopeStage(), TarvikSamplerVoice::EnvelopeStage::idle);
}

TEST (SamplerVoice, AttackReachesFullLevelAfterAbout1Point79AttackTimes)
{
    SamplerRig rig (48000.0);
    rig.load (ones (1, 48000), 48000.0, 60);
    rig.render (1, SamplerRig::noteOn (60));
    int samples = 1;
    while (rig.voices[0]->getEnvelopeStage() == TarvikSamplerVoice::EnvelopeStage::attack && samples < 5000)
    {
        rig.render (1);
        ++samples;
    }
    EXPECT_NEAR (samples, 860, 3);
    EXPECT_EQ (rig.voices[0]->getEnvelopeLevel(), 1.0f);
}

TEST (SamplerVoice, SustainFollowsTheParameterAndReleaseStartsWhereTheDecayEnded)
{
    SamplerRig rig (48000.0);
    rig.voices[0]->decayTime.store (0.01f);
    rig.load (ones (1, 480000), 48000.0, 60);
    const auto held = rig.render (4096, SamplerRig::noteOn (60, 127));
    ASSERT_EQ (rig.voices[0]->getEnvelopeStage(), TarvikSamplerVoice::EnvelopeStage::sustain);
    const float decayEnd = rig.voices[0]->getEnvelopeLevel();
    EXPECT_NEAR (decayEnd, 0.8f, 0.001f);

    // The held level follows a new sustain at the next block. With drive 0 the stage is a DC
    // blocker, y[n] = pole * y[n-1] + x[n] - x[n-1], so the first output shows the input step.
    rig.voices[0]->sustainLevel.store (0.4f);
    const auto out = rig.render (256);
    const float step = out.getSample (0, 0) - DSPProcessor::dcBlockerPole * held.getSample (0, 4095);
    EXPECT_NEAR (step, 0.4f - 0.8f, 1e-4f);
    EXPECT_EQ (rig.voices[0]->getEnvelopeLevel(), decayEnd);

    rig.render (1, SamplerRig::noteOff (60));
    const float coefficient = TarvikSamplerVoice::envelopeCoefficient (0.5f, 48000.0);
    EXPECT_FLOAT_EQ (rig.voices[0]->getEnvelopeLevel(), decayEnd * coefficient);
}

TEST (SamplerVoice, PrepareSilencesEveryVoice)
{
    SamplerRig rig (48000.0, 8);
    rig.load (ones (2, 48000), 48000.0, 60);
    juce::MidiBuffer chord;
    for (int n = 0; n < 8; ++n)
        chord.addEvent (juce::MidiMessage::noteOn (1, 40 + n, (juce::uint8) 100), 0);
    rig.render (256, chord);
    for (auto* v : rig.voices)
        ASSERT_NE (v->getEnvelopeStage(), TarvikSamplerVoice::EnvelopeStage::idle);

    for (auto* v : rig.voices)
        v->prepare (2, 4096);
    for (auto* v : rig.voices)
        EXPECT_EQ (v->getEnvelopeStage(), TarvikSamplerVoice::EnvelopeStage::idle);
    const auto out = rig.render (256);
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
}

TEST (SamplerVoice, LongerBlocksThanPreparedStillRender)
{
    SamplerRig rig (48000.0);
    rig.load (ones (1, 48000), 48000.0, 60);
    const auto out = rig.render (10000, SamplerRig::noteOn (60));
    EXPECT_GT (std::abs (out.getSample (1, 9000)), 0.0f);
}

// A host block four times the prepared size is rendered in prepared-size pieces, with no
// seam: the same sound, sample for sample, as the same note in blocks of the prepared size.
TEST (SamplerVoice, ALongBlockSoundsLikeBlocksOfThePreparedSize)
{
    constexpr int prepared = 4096, longBlock = 4 * prepared;
    juce::AudioBuffer<float> sample (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sample.getNumSamples(); ++i)
            sample.setSample (c, i, 0.6f * std::sin (0.013f * (float) (i + 50 * c)));

    SamplerRig whole (48000.0), pieces (48000.0);
    for (auto* rig : { &whole, &pieces })
    {
        rig->load (sample, 44100.0, 45);
        rig->voices[0]->driveAmount.store (0.5f); // the drive stage's filters carry state too
    }

    const auto one = whole.render (longBlock, SamplerRig::noteOn (50));
    juce::AudioBuffer<float> joined (2, longBlock);
    for (int start = 0; start < longBlock; start += prepared)
    {
        const auto part = pieces.render (prepared, start == 0 ? SamplerRig::noteOn (50) : juce::MidiBuffer());
        for (int c = 0; c < 2; ++c)
            joined.copyFrom (c, start, part, c, 0, prepared);
    }

    EXPECT_GT (one.getMagnitude (0, 3 * prepared, prepared), 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < longBlock; ++i)
            ASSERT_EQ (one.getSample (c, i), joined.getSample (c, i)) << c << ", " << i;
}

// A sample replaced while a voice reads it stays alive for that read, the publication does not
// wait for it, and a later publication frees it once the read has finished.
TEST (SamplerSound, AReplacedSampleInUseIsFreedByALaterPublication)
{
    TarvikSamplerSound::Ptr sound (new TarvikSamplerSound());
    sound->replaceSample (ones (1, 1000), 44100.0, 40);
    const auto first = sound->getSample();
    EXPECT_EQ (first->getReferenceCount(), 2); // the sound and this test

    {
        const TarvikSamplerSound::ScopedRead read (*sound); // a voice inside its block
        ASSERT_EQ (read.get(), first.get());
        sound->replaceSample (ones (1, 500), 44100.0, 41);
        EXPECT_EQ (first->getReferenceCount(), 2); // kept for the read
        EXPECT_EQ (read.get()->getAudio().getSample (0, 999), 1.0f);
    }

    // The read has finished: the next publication (here a root change) frees it.
    EXPECT_EQ (first->getReferenceCount(), 2);
    sound->setRootNote (42);
    EXPECT_EQ (first->getReferenceCount(), 1);
}

// Blocks render on one thread while another keeps replacing the sample with buffers of
// other lengths and channel counts. Run under ThreadSanitizer in the sanitizer build.
TEST (SamplerVoiceConcurrency, SampleSwapWhileRendering)
{
    SamplerRig rig (48000.0, 8);
    rig.load (ones (2, 20000), 48000.0, 60);

    std::atomic<bool> done { false };
    std::thread loader (
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                juce::AudioBuffer<float> next (1 + i % 2, 50 + (i * 977) % 30000);
                next.clear();
                rig.sound->replaceSample (next, 22050.0 + 1000 * (i % 5), 30 + i % 40);
            }
            done.store (true);
        });

    int block = 0;
    float peak = 0.0f;
    while (! done.load() || block < 50)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block % 24, (juce::uint8) 100), 0);
        if (block % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (block + 12) % 24), 7);
        const auto out = rig.render (64 + (block % 7) * 100, midi);
        peak = std::max (peak, out.getMagnitude (0, out.getNumSamples()));
        ++block;
    }
    loader.join();
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 50.0f);
}

// A sample that holds a NaN sounds wrong while it plays, but must not poison the voice: after
// all notes off and a clean sample the same voice plays finite audio again.
TEST (SamplerVoice, NonFiniteSampleDoesNotPoisonTheVoice)
{
    SamplerRig rig (48000.0);
    auto poisoned = ones (2, 4800);
    poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 10, std::numeric_limits<float>::infinity());
    rig.load (poisoned, 48000.0, 60);
    const auto bad = rig.render (512, SamplerRig::noteOn (60));
    ASSERT_FALSE (std::isfinite (bad.getSample (0, 100))); // the fault is really fed in

    juce::MidiBuffer allOff;
    allOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    rig.render (512, allOff);
    rig.load (TestSignals::toBuffer (TestSignals::sine (200.0, 48000.0, 4800), 2), 48000.0, 60);

    const auto out = rig.render (2048, SamplerRig::noteOn (60));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << c << ", " << i;
    EXPECT_GT (out.getMagnitude (0, 2048), 0.1f);
}

// Note 127 against root 0 reads about 1600 source samples per output sample; through a long
// release the position would pass what an int holds. It stops at the end of the sample.
TEST (SamplerVoice, ReadPositionStopsPastTheEndOfTheSample)
{
    SamplerRig rig (48000.0);
    auto& voice = *rig.voices[0];
    voice.releaseTime.store (8.0f);
    rig.load (ones (1, 1000), 48000.0, 0);

    juce::MidiBuffer start = SamplerRig::noteOn (127);
    start.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    rig.render (4096, start);
    for (int block = 0; block < 100; ++block)
        rig.render (4096);

    ASSERT_EQ (voice.getEnvelopeStage(), TarvikSamplerVoice::EnvelopeStage::release);
    const double ratio = TarvikSamplerVoice::playbackRatio (127, (16383 - 8192) / 8192.0 * 2.0, 0.0f, 0, 48000.0, 48000.0);
    EXPECT_GE (voice.getReadPosition(), 1000.0);
    EXPECT_LE (voice.getReadPosition(), 1000.0 + ratio);
}

// The audio callback under the conditions a session throws at it. In the real-time sanitizer
// build the callback is declared non-blocking, so any allocation, free, lock or system call
// it makes fails these tests; in other builds they check that the output stays sane.

#include "core/render/Retune.h"
#include "core/render/TunedRender.h"
#include "tests/plugin/ProcessorRig.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

namespace
{
juce::AudioBuffer<float> testSample (int channels, int length, float frequency)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.7f * std::sin (frequency * (float) i));
    return buffer;
}

// Starts voices the way the synthesiser does, without its lock, so that the voices' own
// code runs under the sanitizer's eye.
struct DirectSynthesiser : public juce::Synthesiser
{
    using juce::Synthesiser::startVoice;
};

void playVoiceThroughABlockCycle (DirectSynthesiser& synth, TarvikSamplerVoice& voice, juce::SynthesiserSound* sound,
                                  juce::AudioBuffer<float>& out, int note) TARVIK_NONBLOCKING
{
    synth.startVoice (&voice, sound, 1, note, 0.8f);
    voice.pitchWheelMoved (9000 + note);
    for (int block = 0; block < 8; ++block)
        voice.renderNextBlock (out, 0, block == 3 ? out.getNumSamples() : 1 + (note * 37 + block * 101) % 512);
    voice.stopNote (0.5f, true);
    voice.renderNextBlock (out, 0, 256);
    voice.stopNote (0.0f, false);
}

bool sane (const juce::AudioBuffer<float>& audio, int numSamples)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const float s = audio.getSample (c, i);
            if (! std::isfinite (s) || std::abs (s) > 64.0f || std::fpclassify (s) == FP_SUBNORMAL)
                return false;
        }
    return true;
}
} // namespace

TEST (RealtimeSafety, ProcessBlockWithNotesParametersSampleSwapsAndPublication)
{
    constexpr int preparedBlock = 4096;
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (48000.0, preparedBlock);
    auto first = testSample (2, 48000, 0.01f);
    p.samplerSound->replaceSample (first, 44100.0, 33);

    std::atomic<bool> running { true };

    // Host automation from another thread.
    std::thread automation (
        [&]
        {
            std::mt19937 random (3);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            auto& parameters = p.getParameters();
            while (running.load())
            {
                auto* parameter = parameters[(int) (random() % (unsigned) parameters.size())];
                parameter->setValueNotifyingHost (unit (random));
                std::this_thread::yield();
            }
        });

    // The loader's side of a sample swap, from another thread.
    std::thread loader (
        [&]
        {
            for (int i = 0; running.load(); ++i)
            {
                auto next = testSample (1 + i % 2, 1000 + (i * 7919) % 60000, 0.005f + 0.001f * (float) (i % 9));
                p.samplerSound->replaceSample (next, 22050.0 + 11025.0 * (i % 4), 24 + i % 48);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    std::mt19937 random (11);
    juce::AudioBuffer<float> audio (2, preparedBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (int block = 0; block < 600; ++block)
    {
        const int numSamples = block % 50 == 0 ? preparedBlock : 1 + (int) (random() % 1024);
        midi.clear();
        const int note = 24 + (int) (random() % 60);
        midi.addEvent (juce::MidiMessage::noteOn (1 + (int) (random() % 16), note, (juce::uint8) (1 + random() % 127)),
                       (int) (random() % (unsigned) numSamples));
        if (block % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), numSamples - 1);
        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), 0);
        if (block % 97 == 0)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

        // What the window and the loader hand over between blocks.
        if (block % 10 == 0)
            p.queuePlayNote (33 + block % 12);
        if (block % 25 == 0 && ! p.resultsReady.load())
        {
            p.pendingNote = 30 + block % 40;
            p.pendingNoteName = PitchDetector::midiNoteToName (p.pendingNote);
            p.pendingFrequency = 50.0f;
            p.pendingPitchFound = block % 50 == 0;
            p.pendingSampleLoaded = true;
            p.resultsReady.store (true);
        }

        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, numSamples);
        p.processBlock (view, midi);
        ASSERT_TRUE (sane (view, numSamples)) << "block " << block;
    }

    running.store (false);
    automation.join();
    loader.join();
}

// A host block four times the size prepared for it, with notes sounding on every voice: the
// voices render it in pieces of their prepared buffer rather than growing it here, so under
// the real-time sanitizer nothing allocates.
TEST (RealtimeSafety, BlockFourTimesThePreparedSize)
{
    constexpr int prepared = TarvikTunerAudioProcessor::minPreparedBlock;
    constexpr int longBlock = 4 * prepared;
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (48000.0, prepared);
    auto sample = testSample (2, 96000, 0.02f);
    p.samplerSound->replaceSample (sample, 48000.0, 45);

    juce::AudioBuffer<float> audio (2, longBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    for (int block = 0; block < 4; ++block)
    {
        midi.clear();
        for (int v = 0; v < TarvikTunerAudioProcessor::numVoices; ++v)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + v + block, (juce::uint8) 100), v * 1000);
        p.processBlock (audio, midi);
        ASSERT_TRUE (sane (audio, longBlock)) << "block " << block;
        EXPECT_GT (audio.getMagnitude (0, 3 * prepared, prepared), 0.01f) << "block " << block;
    }
}

TEST (RealtimeSafety, VoicesRenderWithoutBlocking)
{
    DirectSynthesiser synth;
    auto* sound = new TarvikSamplerSound();
    synth.addSound (sound);
    auto* voice = new TarvikSamplerVoice();
    synth.addVoice (voice);
    synth.setCurrentPlaybackSampleRate (48000.0);
    voice->prepare (2, 4096);
    auto sample = testSample (2, 48000, 0.02f);
    sound->replaceSample (sample, 44100.0, 40);

    std::atomic<bool> running { true };
    std::thread loader (
        [&]
        {
            for (int i = 0; running.load(); ++i)
            {
                auto next = testSample (1 + i % 2, 500 + (i * 3571) % 40000, 0.01f);
                sound->replaceSample (next, 48000.0, 30 + i % 30);
                voice->fineTuneCents.store ((float) (i % 200 - 100));
                voice->driveAmount.store ((float) (i % 3) * 0.4f);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

    juce::AudioBuffer<float> out (2, 4096);
    for (int round = 0; round < 200; ++round)
    {
        out.clear();
        playVoiceThroughABlockCycle (synth, *voice, sound, out, 24 + round % 60);
        ASSERT_TRUE (sane (out, out.getNumSamples())) << "round " << round;
    }
    running.store (false);
    loader.join();
}

// A held note sounds in every block, none silent, while other threads keep replacing the
// sample and exporting it: the audio thread never waits for either. Each exported file is one
// sample retuned from its own root, never a sample paired with the root of another.
TEST (RealtimeSafety, HeldNoteSoundsInEveryBlockWhileSamplesAreSwappedAndExported)
{
    constexpr int blockSize = 256;
    constexpr int blocks = 400;
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (48000.0, blockSize);

    // The target stays A1 (33). The two samples differ in length and root, so that every
    // pairing of a sample with a root gives its own output length.
    struct Take
    {
        juce::AudioBuffer<float> audio;
        int root;
    };
    const Take takes[] { { testSample (2, 150000, 2.0f * juce::MathConstants<float>::pi / 48.0f), 33 },
                         { testSample (1, 170000, 2.0f * juce::MathConstants<float>::pi / 40.0f), 45 } };
    auto lengthFor = [] (const Take& take, int root)
    { return TunedRender::outputLength (take.audio.getNumSamples(), Retune::speedRatio (33 - root)); };
    const std::set<juce::int64> paired { lengthFor (takes[0], takes[0].root), lengthFor (takes[1], takes[1].root) };
    ASSERT_EQ (paired.size(), 2u);
    ASSERT_EQ (paired.count (lengthFor (takes[0], takes[1].root)) + paired.count (lengthFor (takes[1], takes[0].root)), 0u);

    p.samplerSound->replaceSample (takes[0].audio, 48000.0, takes[0].root);

    std::atomic<bool> running { true };
    std::atomic<int> swaps { 0 };
    std::thread swapper (
        [&]
        {
            for (int i = 1; running.load(); ++i)
            {
                const auto& take = takes[i % 2];
                p.samplerSound->replaceSample (take.audio, 48000.0, take.root);
                swaps.fetch_add (1);
                std::this_thread::yield();
            }
        });

    TestSignals::TempDir dir;
    std::vector<juce::File> exported;
    std::thread exporter (
        [&]
        {
            for (int i = 0; running.load() && i < 40; ++i)
            {
                const auto file = dir.file ("take" + juce::String (i) + ".wav");
                if (p.exportTunedTo (file).wasOk())
                    exported.push_back (file);
            }
        });

    // Note 33 plays either sample at most at its recorded speed, so no sample runs out
    // before the last block.
    juce::AudioBuffer<float> audio (2, blockSize);
    int silentBlocks = 0;
    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100), 0);
        p.processBlock (audio, midi);
        ASSERT_TRUE (sane (audio, blockSize)) << "block " << block;
        if (block > 0 && audio.getMagnitude (0, 0, blockSize) < 0.05f)
            ++silentBlocks;
        // Paced roughly like a host, so that swaps and exports land all through the note.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    running.store (false);
    swapper.join();
    exporter.join();

    EXPECT_EQ (silentBlocks, 0);
    EXPECT_GT (swaps.load(), 10);
    EXPECT_FALSE (exported.empty());
    juce::WavAudioFormat wav;
    for (const auto& file : exported)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr) << file.getFileName();
        EXPECT_EQ (paired.count (reader->lengthInSamples), 1u) << file.getFileName() << ": " << reader->lengthInSamples;
    }
}

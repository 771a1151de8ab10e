// The audio callback under the conditions a session throws at it. In the real-time sanitizer
// build the callback is declared non-blocking, so any allocation, free, lock or system call
// it makes fails these tests; in other builds they check that the output stays sane.

#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
// The frequency is in radians per sample, not hertz: 0.01 at 44100 Hz is about 70 Hz. All channels
// carry the same signal.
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

// Takes one voice through a whole note: start, bend, eight blocks, a release with a tail, then a
// hard stop that ends the note so the next round can start the same voice. Every block is written
// from sample 0, so the caller clears the buffer before each round.
void playVoiceThroughABlockCycle (DirectSynthesiser& synth, TarvikSamplerVoice& voice, juce::SynthesiserSound* sound,
                                  juce::AudioBuffer<float>& out, int note) TARVIK_NONBLOCKING
{
    synth.startVoice (&voice, sound, 1, note, 0.8f);
    voice.pitchWheelMoved (9000 + note);
    // Block 3 fills the whole buffer, and the others vary between 1 and 512 samples. Note 24 in
    // block 0 gives 1 + 888 % 512, which is 377.
    for (int block = 0; block < 8; ++block)
        voice.renderNextBlock (out, 0, block == 3 ? out.getNumSamples() : 1 + (note * 37 + block * 101) % 512);
    voice.stopNote (0.5f, true);
    voice.renderNextBlock (out, 0, 256);
    voice.stopNote (0.0f, false);
}

// Besides NaN and infinity this rejects runaway levels, with 64 being about 36 dB above full
// scale, and subnormal values, which can slow arithmetic badly on some processors.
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

// The test thread plays the audio callback while one thread moves parameters and another swaps
// samples. The random seeds are fixed, so each thread draws the same sequence on every run, but
// the way the threads interleave still varies.
TEST (RealtimeSafety, ProcessBlockWithNotesParametersSampleSwapsAndPublication)
{
    constexpr int preparedBlock = 4096;
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (48000.0, preparedBlock);
    auto first = testSample (2, 48000, 0.01f);
    // Installed before the other threads start, so that the first block already has a sample to
    // play.
    p.samplerSound->replaceSample (first, 44100.0, 33);

    std::atomic<bool> running { true };

    // Host automation from another thread.
    std::thread automation ([&]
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
    std::thread loader ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            // Alternates mono and stereo and varies the length from 1000 to 60999 samples, so a
            // swap can leave a playing voice with fewer channels or less audio than it started
            // with.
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
        // Every 50th block, starting with the first, has the full prepared size. The rest have 1
        // to 1024 samples.
        const int numSamples = block % 50 == 0 ? preparedBlock : 1 + (int) (random() % 1024);
        midi.clear();
        const int note = 24 + (int) (random() % 60);
        // The velocity starts at 1 because a note-on with velocity 0 means note-off.
        midi.addEvent (juce::MidiMessage::noteOn (1 + (int) (random() % 16), note, (juce::uint8) (1 + random() % 127)),
                       (int) (random() % (unsigned) numSamples));
        // The last sample is never earlier than the note-on. Where both share a position, the
        // buffer keeps the order in which they were added.
        if (block % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), numSamples - 1);
        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), 0);
        if (block % 97 == 0)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

        // What the window and the loader hand over between blocks.
        if (block % 10 == 0)
            p.queuePlayNote (33 + block % 12);
        // The pending fields are filled only while resultsReady is false, and the flag is raised
        // last. Raising it earlier would announce a result that is not complete.
        if (block % 25 == 0 && ! p.resultsReady.load())
        {
            p.pendingNote = 30 + block % 40;
            p.pendingNoteName = PitchDetector::midiNoteToName (p.pendingNote);
            p.pendingFrequency = 50.0f;
            // Alternates between the two outcomes: block 25 publishes a result without a pitch,
            // block 50 one with a pitch.
            p.pendingPitchFound = block % 50 == 0;
            p.pendingSampleLoaded = true;
            p.resultsReady.store (true);
        }

        // Refers to the memory of audio instead of copying it, so block sizes can change without a
        // new buffer.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, numSamples);
        p.processBlock (view, midi);
        ASSERT_TRUE (sane (view, numSamples)) << "block " << block;
    }

    // Both threads use running and the processor by reference, so they must be stopped and joined
    // before those go out of scope.
    running.store (false);
    automation.join();
    loader.join();
}

TEST (RealtimeSafety, VoicesRenderWithoutBlocking)
{
    DirectSynthesiser synth;
    // The synthesiser takes ownership of the sound and the voice. The raw pointers stay usable for
    // as long as synth exists.
    auto* sound = new TarvikSamplerSound();
    synth.addSound (sound);
    auto* voice = new TarvikSamplerVoice();
    synth.addVoice (voice);
    synth.setCurrentPlaybackSampleRate (48000.0);
    voice->prepare (2, 4096);
    auto sample = testSample (2, 48000, 0.02f);
    sound->replaceSample (sample, 44100.0, 40);

    std::atomic<bool> running { true };
    std::thread loader ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            auto next = testSample (1 + i % 2, 500 + (i * 3571) % 40000, 0.01f);
            sound->replaceSample (next, 48000.0, 30 + i % 30);
            // Sweeps the fine tuning from -100 to 99 and the drive through 0, 0.4 and 0.8 while
            // the voice may be rendering.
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

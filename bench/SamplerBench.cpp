/*
 * Measures the cost of rendering one block with eight sampler voices sounding at once. The voices
 * are prepared, the sample is loaded and the notes are started before the timed loop, which then
 * renders blocks without MIDI events. Two counters turn the measured time into a cost per voice
 * sample and a real-time factor.
 */
#include "plugin/engine/SamplerVoice.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Eight voices, stereo, 48 kHz, 512-sample blocks, from a ten-second stereo sample.
static void BM_SamplerEightVoices (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numVoices = 8;

    juce::Synthesiser synth;
    // The synthesiser takes ownership of the sound and of the voices added below, so nothing here
    // deletes them.
    auto* sound = new TarvikSamplerSound();
    synth.addSound (sound);
    for (int i = 0; i < numVoices; ++i)
    {
        auto* voice = new TarvikSamplerVoice();
        voice->releaseTime.store (8.0f);
        voice->driveAmount.store (0.5f);
        synth.addVoice (voice);
    }
    synth.setCurrentPlaybackSampleRate (sampleRate);
    for (int i = 0; i < numVoices; ++i)
        dynamic_cast<TarvikSamplerVoice*> (synth.getVoice (i))->prepare (2, 4096);

    juce::AudioBuffer<float> sample (2, 480000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sample.getNumSamples(); ++i)
            sample.setSample (c, i, 0.5f * std::sin ((float) i * 0.01f));
    sound->replaceSample (sample, 44100.0, 33);

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    for (int n = 0; n < numVoices; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + n, (juce::uint8) 100), 0);
    // The note-ons are spent in this untimed block; clearing midi afterwards keeps the timed
    // blocks from starting the notes again.
    synth.renderNextBlock (out, midi, 0, blockSize);
    midi.clear();

    for (auto _ : state)
    {
        // Restart the notes when the sample is about to run out, outside the timing.
        if (dynamic_cast<TarvikSamplerVoice*> (synth.getVoice (0))->getReadPosition() > 400000.0)
        {
            state.PauseTiming();
            juce::MidiBuffer restart;
            for (int n = 0; n < numVoices; ++n)
                restart.addEvent (juce::MidiMessage::noteOn (1, 30 + n, (juce::uint8) 100), 0);
            synth.renderNextBlock (out, restart, 0, blockSize);
            state.ResumeTiming();
        }
        // Synthesiser voices add to what the buffer holds, so without this the output would pile
        // up from block to block.
        out.clear();
        synth.renderNextBlock (out, midi, 0, blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    // One iteration counts as 512 * 8 = 4096 voice samples.
    const double voiceSamples = (double) state.iterations() * blockSize * numVoices;
    state.counters["seconds_per_voice_sample"] = benchmark::Counter (voiceSamples,
                                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Each iteration yields 512 / 48000 s, about 10.7 ms of audio; over the measured time that
    // gives how many times faster than real time it runs.
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SamplerEightVoices)->Unit (benchmark::kMicrosecond);

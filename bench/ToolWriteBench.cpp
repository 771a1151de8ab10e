// What one tuned file costs the tool to write, from an opened source to the finished WAV bytes
// (24-bit, every channel, the software mark): by channel count, and for an MP3, whose decoder's
// delay and encoder padding are trimmed as it is read. In memory, so the disk does not count.

#include "core/decoding/SampleDecoding.h"
#include "core/render/Retune.h"
#include "core/render/TunedRender.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A one-second 808-like hit at 44.1 kHz as a 24-bit WAV file in memory.
juce::MemoryBlock wavHit (int channels)
{
    juce::AudioBuffer<float> audio (channels, 44100);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i,
                             0.7f * std::exp (-3.0f * (float) i / 44100.0f)
                                 * std::sin (2.0f * 3.14159265f * 55.0f * (float) i / 44100.0f));
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, (unsigned int) channels, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

void writeTuned (benchmark::State& state, const juce::MemoryBlock& file)
{
    juce::int64 samples = 0;
    for (auto _ : state)
    {
        auto opened = SampleAnalysis::openAudio (std::make_unique<juce::MemoryInputStream> (file, false));
        if (opened.reader == nullptr)
        {
            state.SkipWithError ("the source does not open");
            return;
        }
        TunedRender::StreamedWrite options;
        options.metadata = TunedRender::rootNoteMetadata (29, 0.0, opened.reader->sampleRate);
        auto out = std::make_unique<juce::MemoryOutputStream>();
        benchmark::DoNotOptimize (
            TunedRender::writeTunedWav (std::move (out), *opened.reader, opened.length, Retune::speedRatio (-3.7), options)
                .wasOk());
        samples += opened.length * (juce::int64) opened.reader->numChannels;
    }
    state.SetItemsProcessed (samples);
}
} // namespace

static void BM_ToolWriteWav (benchmark::State& state) { writeTuned (state, wavHit ((int) state.range (0))); }
BENCHMARK (BM_ToolWriteWav)->Arg (1)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);

static void BM_ToolWriteMp3 (benchmark::State& state)
{
    juce::MemoryBlock mp3;
    if (! juce::File (TARVIK_FIXTURES_DIR "/sine_a1.mp3").loadFileAsData (mp3))
    {
        state.SkipWithError ("no MP3 fixture");
        return;
    }
    writeTuned (state, mp3);
}
BENCHMARK (BM_ToolWriteMp3)->Unit (benchmark::kMicrosecond);

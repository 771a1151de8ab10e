#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "tests/support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
// A typical 808: two seconds of G1 falling from three times its pitch (8 ms glide) and decaying
// 60 dB in two seconds, mono 24-bit WAV, written once per rate.
TestSignals::Drum benchDrum()
{
    TestSignals::Drum d;
    d.f0 = 49.0;
    d.startMultiple = 3.0;
    d.glideMs = 8.0;
    d.decaySeconds = 2.0;
    return d;
}

const juce::File& benchFile (double sampleRate)
{
    static TestSignals::TempDir dir;
    static std::map<double, juce::File> files;
    auto& file = files[sampleRate];
    if (file == juce::File())
    {
        file = dir.file ("808_" + juce::String ((int) sampleRate) + ".wav");
        TestSignals::writeAudioFile (file, TestSignals::drum (benchDrum(), sampleRate, 2.0), sampleRate, "wav", 24);
    }
    return file;
}

// The whole analysis of one file, as the plug-in's loader and the tool run it: decode and pitch.
void BM_AnalyseFile (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const auto& file = benchFile (sampleRate);
    for (auto _ : state)
    {
        DecodedSample result;
        benchmark::DoNotOptimize (SampleAnalysis::decodeAndAnalyse (file, result));
        benchmark::DoNotOptimize (result.pitch.frequency);
    }
}

// The pitch analysis alone, on the decoded audio.
void BM_AnalysePitch (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const auto audio = TestSignals::drum (benchDrum(), sampleRate, 2.0);
    for (auto _ : state)
        benchmark::DoNotOptimize (SampleAnalysis::analysePitch (audio, sampleRate).frequency);
}
} // namespace

BENCHMARK (BM_AnalyseFile)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AnalysePitch)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond);

#include "core/render/Retune.h"
#include "core/render/TunedRender.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sys/resource.h>

static long long peakResidentBytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (long long) usage.ru_maxrss * 1024;
}

// The export's render on a ten-second stereo sample at 44.1 kHz.
static void BM_TunedRender (benchmark::State& state)
{
    juce::AudioBuffer<float> source (2, 441000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.5f * std::sin ((float) i * 0.01f));

    const double ratio = Retune::speedRatio ((double) state.range (0));
    juce::AudioBuffer<float> block (2, TunedRender::blockSamples);
    const auto total = TunedRender::outputLength (source.getNumSamples(), ratio);
    for (auto _ : state)
    {
        for (juce::int64 done = 0; done < total; done += TunedRender::blockSamples)
        {
            const int count = (int) std::min<juce::int64> (TunedRender::blockSamples, total - done);
            TunedRender::renderBlock (source, ratio, done, block, count);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    }
    state.SetItemsProcessed (state.iterations() * total * 2);
}
BENCHMARK (BM_TunedRender)->Arg (-12)->Arg (-1)->Arg (7)->Unit (benchmark::kMillisecond);

// The export's worst case: root override 127 to C0, -115 semitones, about 767 times the
// length. Written block by block, so the process's peak memory grows by about one block
// whatever the shift; the counter reports that growth.
static void BM_ExportHugeDownwardShift (benchmark::State& state)
{
    juce::AudioBuffer<float> source (1, 22050);
    for (int i = 0; i < source.getNumSamples(); ++i)
        source.setSample (0, i, 0.5f * std::sin ((float) i * 0.01f));
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarvik-bench-deep.wav");

    const auto peakBefore = peakResidentBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize (TunedRender::writeTunedWav (target, source, 44100.0, Retune::speedRatio (-115)).wasOk());
    state.counters["output_MB"] = (double) target.getSize() / 1.0e6;
    state.counters["peak_memory_growth_MB"] = (double) (peakResidentBytes() - peakBefore) / 1.0e6;
    target.deleteFile();
}
BENCHMARK (BM_ExportHugeDownwardShift)->Unit (benchmark::kMillisecond)->Iterations (1);

#include "TunedRender.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The export's render on a ten-second stereo sample at 44.1 kHz.
static void BM_TunedRender (benchmark::State& state)
{
    juce::AudioBuffer<float> source (2, 441000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.5f * std::sin ((float) i * 0.01f));

    const double ratio = TunedRender::speedRatio ((double) state.range (0));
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

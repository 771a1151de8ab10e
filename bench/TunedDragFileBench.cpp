#include "core/render/TunedRender.h"
#include "plugin/ui/TunedDragFile.h"

#include <benchmark/benchmark.h>

#include <cmath>

// A drag out of the window at the size limit: the largest output a drag renders, written and
// placed while the drag starts on the window's thread. Argument 0: a new name (render, then
// move into place); 1: the same state dragged again (render, then compare with the file there).
static void BM_DragFileAtTheSizeLimit (benchmark::State& state)
{
    const bool repeated = state.range (0) != 0;
    juce::AudioBuffer<float> source (2, 480000); // ten seconds of 48 kHz stereo, the loader's longest
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.5f * std::sin ((float) i * 0.01f));

    const auto frames = TunedDragFile::maxDataBytes / (3 * source.getNumChannels());
    const double ratio = (double) source.getNumSamples() / (double) frames;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarvik-bench-dragged");
    folder.deleteRecursively();
    const auto write = [&] (const juce::File& f) { return TunedRender::writeTunedWav (f, source, 48000.0, ratio); };

    juce::File placed;
    if (repeated)
        TunedDragFile::place (folder, "bench_A1.wav", write, placed);
    for (auto _ : state)
    {
        if (! repeated)
        {
            state.PauseTiming();
            folder.deleteRecursively();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize (TunedDragFile::place (folder, "bench_A1.wav", write, placed).wasOk());
    }
    state.counters["output_MB"] = (double) placed.getSize() / 1.0e6;
    folder.deleteRecursively();
}
BENCHMARK (BM_DragFileAtTheSizeLimit)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

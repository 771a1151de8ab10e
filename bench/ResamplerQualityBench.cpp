// How clean each render of the tool is: a kick with a full-band click, a hard-clipped 808 and
// a sine sweep, 24-bit at 44.1 kHz, retuned by each shift with the linear render and with the
// band-limited one, each against an ideal resampler (a float64 Kaiser-windowed sinc evaluated
// at every output position, the sound held at both ends as both renders hold it). The counter
// snr_dB is the ideal's energy over the error's in 2-20 kHz of the output; the time is the
// render's own.
#include "core/render/BandLimitedRender.h"
#include "core/render/Retune.h"
#include "core/render/TunedRender.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

namespace
{
constexpr double rate = 44100.0;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

float toTwentyFourBits (double value) { return (float) (std::round (juce::jlimit (-1.0, 1.0, value) * 8388607.0) / 8388607.0); }

// A kick: a falling sine and a click of 2-19 kHz (a sum of partials with random phases under a
// 2 ms rise and a 4 ms decay), so that its band is the one measured.
juce::AudioBuffer<float> kick()
{
    juce::AudioBuffer<float> out (1, (int) rate);
    std::mt19937 random (7);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    std::vector<double> partials (300), phases (300);
    for (size_t p = 0; p < partials.size(); ++p)
    {
        partials[p] = 2000.0 + 17000.0 * uniform (random);
        phases[p] = twoPi * uniform (random);
    }
    double phase = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        phase += twoPi * 50.0 * (1.0 + 3.0 * std::exp (-t / 0.03)) / rate;
        double click = 0.0;
        if (t < 0.03)
            for (size_t p = 0; p < partials.size(); ++p)
                click += std::sin (twoPi * partials[p] * t + phases[p]);
        // A rise of 2 ms: the click keeps to its own band (below 20 kHz), not a step's.
        const double rise = t < 0.002 ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / 0.002) : 1.0;
        click *= 0.01 * rise * std::exp (-t / 0.004);
        out.setSample (0, i, toTwentyFourBits (0.7 * std::exp (-t / 0.3) * std::sin (phase) + click));
    }
    // Below full scale throughout: a clipped click would be another test (the 808's).
    jassert (out.getMagnitude (0, 0, out.getNumSamples()) < 1.0f);
    return out;
}

juce::AudioBuffer<float> clipped808()
{
    juce::AudioBuffer<float> out (1, (int) rate);
    double phase = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        phase += twoPi * 49.0 * (1.0 + 2.0 * std::exp (-t / 0.004)) / rate;
        out.setSample (0, i, toTwentyFourBits (juce::jlimit (-0.9, 0.9, 4.0 * std::exp (-t / 0.8) * std::sin (phase))));
    }
    return out;
}

juce::AudioBuffer<float> sweep()
{
    juce::AudioBuffer<float> out (1, (int) rate);
    const double seconds = 1.0, k = std::log (20000.0 / 20.0);
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        out.setSample (0, i, toTwentyFourBits (0.5 * std::sin (twoPi * 20.0 * seconds / k * (std::exp (t / seconds * k) - 1.0))));
    }
    return out;
}

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The reference: the source held at both ends, low-passed at the lower of the two Nyquists by a
// sinc of 256 zero crossings on either side under a Kaiser window (beta 14, about 140 dB down).
// The window comes from a fine table; the sinc is exact.
std::vector<double> ideal (const juce::AudioBuffer<float>& source, double ratio)
{
    const auto n = (juce::int64) source.getNumSamples();
    const auto m = TunedRender::outputLength (n, ratio);
    const double cutoff = std::min (1.0, 1.0 / ratio); // of the source's Nyquist
    const double halfWidth = 256.0 / cutoff;           // in source samples
    const double beta = 14.0, norm = besselI0 (beta);
    constexpr int tableSize = 1 << 16;
    std::vector<double> window (tableSize + 2);
    for (int j = 0; j <= tableSize + 1; ++j)
    {
        const double u = std::min (1.0, (double) j / tableSize);
        window[(size_t) j] = besselI0 (beta * std::sqrt (1.0 - u * u)) / norm;
    }
    const float* x = source.getReadPointer (0);
    std::vector<double> out ((size_t) m);
    for (juce::int64 i = 0; i < m; ++i)
    {
        const double position = (double) i * ratio;
        const auto first = (juce::int64) std::ceil (position - halfWidth), last = (juce::int64) std::floor (position + halfWidth);
        double sum = 0.0;
        for (auto k = first; k <= last; ++k)
        {
            const double t = position - (double) k;
            const double place = std::abs (t) / halfWidth * tableSize;
            const auto j = (size_t) place;
            const double w = window[j] + (place - (double) j) * (window[j + 1] - window[j]);
            const double arg = juce::MathConstants<double>::pi * cutoff * t;
            const double sinc = t == 0.0 ? 1.0 : std::sin (arg) / arg;
            sum += x[juce::jlimit<juce::int64> (0, n - 1, k)] * cutoff * sinc * w;
        }
        out[(size_t) i] = sum;
    }
    return out;
}

// The energy of a signal in [lowHz, highHz], from one transform over its whole length.
double bandEnergy (const std::vector<double>& signal, double lowHz, double highHz)
{
    int order = 1;
    while ((size_t) (1 << order) < signal.size())
        ++order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order), 0.0f);
    // The last fifth fades out, so that the transform does not see the file's end as a step.
    const auto fadeStart = signal.size() - signal.size() / 5;
    for (size_t i = 0; i < signal.size(); ++i)
        data[i] = (float) (signal[i]
                           * (i < fadeStart ? 1.0
                                            : 0.5
                                                  + 0.5
                                                        * std::cos (juce::MathConstants<double>::pi * (double) (i - fadeStart)
                                                                    / (double) (signal.size() - fadeStart))));
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    const double binHz = rate / (double) (1 << order);
    double energy = 0.0;
    for (int bin = (int) std::ceil (lowHz / binHz); bin <= (int) (highHz / binHz) && bin <= (1 << (order - 1)); ++bin)
        energy += (double) data[(size_t) bin] * data[(size_t) bin];
    return energy;
}

// A reader over a buffer, as the tool's render reads a file: a float WAV in memory.
std::unique_ptr<juce::AudioFormatReader> readerOver (const juce::AudioBuffer<float>& source)
{
    auto* block = new juce::MemoryBlock();
    juce::WavAudioFormat wav;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (*block, false), rate, 1, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples());
    }
    struct Owning : juce::MemoryInputStream
    {
        explicit Owning (juce::MemoryBlock* b) : juce::MemoryInputStream (*b, false), owned (b) {}
        std::unique_ptr<juce::MemoryBlock> owned;
    };
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new Owning (block), true));
}

juce::AudioBuffer<float> renderBandLimited (const juce::AudioBuffer<float>& source, double ratio)
{
    auto reader = readerOver (source);
    BandLimitedRender render (*reader, source.getNumSamples(), ratio);
    const auto length = TunedRender::outputLength (source.getNumSamples(), ratio);
    juce::AudioBuffer<float> out (1, (int) length), block (1, TunedRender::blockSamples);
    for (juce::int64 done = 0; done < length;)
    {
        const int count = (int) std::min<juce::int64> (length - done, TunedRender::blockSamples);
        render.renderNext (block, count);
        out.copyFrom (0, (int) done, block, 0, 0, count);
        done += count;
    }
    return out;
}

void measure (benchmark::State& state, juce::AudioBuffer<float> (*signal)(), bool bandLimited)
{
    const auto source = signal();
    const double ratio = Retune::speedRatio ((double) state.range (0));
    juce::AudioBuffer<float> out;
    for (auto _ : state)
    {
        out = bandLimited ? renderBandLimited (source, ratio) : TunedRender::render (source, ratio);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    const auto reference = ideal (source, ratio);
    std::vector<double> error (reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        error[i] = (double) out.getSample (0, (int) i) - reference[i];
    state.counters["snr_dB"] = 10.0 * std::log10 (bandEnergy (reference, 2000.0, 20000.0) / bandEnergy (error, 2000.0, 20000.0));
}

void BM_Linear_Kick (benchmark::State& s) { measure (s, kick, false); }
void BM_Soxr_Kick (benchmark::State& s) { measure (s, kick, true); }
void BM_Linear_Clipped808 (benchmark::State& s) { measure (s, clipped808, false); }
void BM_Soxr_Clipped808 (benchmark::State& s) { measure (s, clipped808, true); }
void BM_Linear_Sweep (benchmark::State& s) { measure (s, sweep, false); }
void BM_Soxr_Sweep (benchmark::State& s) { measure (s, sweep, true); }
} // namespace

#define TARVIK_SHIFTS ->Arg (-12)->Arg (-7)->Arg (-1)->Arg (1)->Arg (7)->Arg (12)->Unit (benchmark::kMillisecond)
BENCHMARK (BM_Linear_Kick) TARVIK_SHIFTS;
BENCHMARK (BM_Soxr_Kick) TARVIK_SHIFTS;
BENCHMARK (BM_Linear_Clipped808) TARVIK_SHIFTS;
BENCHMARK (BM_Soxr_Clipped808) TARVIK_SHIFTS;
BENCHMARK (BM_Linear_Sweep) TARVIK_SHIFTS;
BENCHMARK (BM_Soxr_Sweep) TARVIK_SHIFTS;

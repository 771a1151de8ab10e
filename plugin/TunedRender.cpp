/*
 * Resamples audio by linear interpolation at a constant step and streams the result to a file. The
 * ratio is both the step through the source per output sample and the divisor of its length, so 2
 * gives half as many samples, an octave up. One function fixes the total length, another computes
 * a range of it without keeping state, and both the one-buffer and the file route build on these
 * two.
 */
#include "TunedRender.h"

#include <cmath>
#include <limits>

namespace TunedRender
{
double speedRatio (double semitoneShift) { return std::pow (2.0, semitoneShift / 12.0); }

juce::int64 outputLength (int sourceLength, double ratio)
{
    const double length = (double) sourceLength / ratio;
    // Negated so that NaN, which fails every ordered comparison, also gives 1.
    if (! (length >= 1.0))
        return 1;
    // The cast truncates: 1000 / 1.5 gives 666. The cap lies below 2^63, so even an infinite
    // quotient fits the cast.
    return (juce::int64) std::min (length, 9.0e18);
}

void renderBlock (const juce::AudioBuffer<float>& source, double ratio, juce::int64 firstOutput,
                  juce::AudioBuffer<float>& dest, int count)
{
    const juce::int64 length = source.getNumSamples();
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        const float* src = source.getReadPointer (c);
        float* out = dest.getWritePointer (c);
        for (int i = 0; i < count; ++i)
        {
            // Computed from the index, not accumulated, so rounding errors don't build up. At
            // ratio 1.5, output 3 lies at 4.5, halfway between source samples 4 and 5.
            const double position = (double) (firstOutput + i) * ratio;
            const auto k = (juce::int64) position;
            const float fraction = (float) (position - (double) k);
            // The last source sample is held, not faded; beyond the end is silence.
            const float a = k < length ? src[k] : 0.0f;
            const float d = k + 1 < length ? src[k + 1] - src[k] : 0.0f;
            out[i] = fraction * d + a;
        }
    }
}

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& source, double ratio)
{
    const auto length = outputLength (source.getNumSamples(), ratio);
    jassert (length <= std::numeric_limits<int>::max());
    juce::AudioBuffer<float> out (source.getNumChannels(), (int) length);
    renderBlock (source, ratio, 0, out, (int) length);
    return out;
}

juce::Result writeTunedWav (const juce::File& target, const juce::AudioBuffer<float>& source, double sampleRate,
                            double ratio)
{
    const int channels = source.getNumChannels();
    if (channels < 1 || source.getNumSamples() < 1)
        return juce::Result::fail ("no audio to write");
    if (target.isDirectory())
        return juce::Result::fail ("cannot write: is a folder");

    // Deletes its file when destroyed, so the early returns below leave the target as it was.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return juce::Result::fail ("cannot write: " + target.getParentDirectory().getFullPathName());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("cannot create a 24-bit WAV writer");
        // Released only after the null check: without a writer, the stream must still be freed
        // here.
        stream.release(); // the writer owns it now

        const juce::int64 total = outputLength (source.getNumSamples(), ratio);
        juce::AudioBuffer<float> block (channels, (int) std::min<juce::int64> (total, blockSamples));
        for (juce::int64 done = 0; done < total;)
        {
            // The last block may be shorter: 100000 samples are written as 65536 and 34464.
            const int count = (int) std::min<juce::int64> (total - done, block.getNumSamples());
            renderBlock (source, ratio, done, block, count);
            if (! writer->writeFromAudioSampleBuffer (block, 0, count))
                return juce::Result::fail ("cannot write: " + target.getFullPathName());
            done += count;
        }
        if (! writer->flush())
            return juce::Result::fail ("cannot write: " + target.getFullPathName());
    }

    // The writer went out of scope above and closed the file, which Windows requires before it can
    // be moved over the target.
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace: " + target.getFullPathName());
    return juce::Result::ok();
}
} // namespace TunedRender

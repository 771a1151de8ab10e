#include "core/render/BandLimitedRender.h"

#include "core/decoding/SampleDecoding.h"

#if TARVIK_HAS_SOXR
    #include <soxr.h>
#endif

namespace
{
// Source samples handed to the resampler at a time: bounded whatever the file's length.
constexpr int inputBlock = 1 << 14;
} // namespace

#if TARVIK_HAS_SOXR
bool BandLimitedRender::available() { return true; }

BandLimitedRender::BandLimitedRender (juce::AudioFormatReader& source, juce::int64 sourceLength, double ratio)
    : reader (source),
      length (sourceLength),
      channels ((int) source.numChannels),
      input (channels, inputBlock),
      inputChannels ((size_t) channels),
      outputChannels ((size_t) channels),
      offsets ((size_t) channels, true)
{
    input.clear();

    // High quality (20 bits: aliases some 120 dB down, far below a sample's own noise), its
    // passband widened to 99 % of Nyquist: a hit's top octave comes through as a sharp ideal
    // low-pass would pass it, and 20 kHz at 44.1 kHz whole. Very high quality measured no
    // cleaner against the ideal and takes about 1.7 times as long. Its double-precision
    // engine, as the very high quality uses: the single-precision one takes SIMD paths that
    // differ between builds, and the Windows tool must write the Linux tool's bytes. Linear
    // phase, so that every frequency of a hit keeps its place.
    auto quality = soxr_quality_spec (SOXR_HQ, SOXR_DOUBLE_PRECISION);
    quality.passband_end = 0.99;
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    // One thread: the tool already renders a file per core.
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t failure = nullptr;
    // Only the ratio of the two rates counts: input at `ratio` per output sample.
    auto* created = soxr_create (ratio, 1.0, (unsigned) channels, &failure, &io, &quality, &runtime);
    if (failure != nullptr)
        error = juce::String ("resampler: ") + failure;
    resampler = created;
}

BandLimitedRender::~BandLimitedRender() { soxr_delete (static_cast<soxr_t> (resampler)); }

void BandLimitedRender::refill()
{
    used = 0;
    if (read >= length)
    {
        // Past the end: the last sample held (already less its offset), as long as asked.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c), input.getSample (c, held), inputBlock);
        held = 0;
        filled = inputBlock;
        return;
    }

    const int fresh = (int) juce::jmin ((juce::int64) inputBlock, length - read);
    input.clear (0, fresh);
    if (! sourceFailed)
        sourceFailed = ! reader.read (&input, 0, fresh, read, true, true);
    if (refusal.isEmpty())
        refusal = SampleAnalysis::tooLoud (SampleAnalysis::zeroNonFinite (input, 0, fresh));
    if (read == 0)
        for (int c = 0; c < channels; ++c)
            offsets[c] = input.getSample (c, 0);
    // The resampler starts from silence: taking the first sample out of the whole sound makes
    // that silence the first sample held, so a sound that starts at full level starts without
    // a step for the filter to ring on. It goes back in on the way out.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::add (input.getWritePointer (c), -offsets[c], fresh);
    read += fresh;
    held = fresh - 1;
    filled = fresh;
}

void BandLimitedRender::renderNext (juce::AudioBuffer<float>& dest, int count)
{
    auto* soxr = static_cast<soxr_t> (resampler);
    int done = 0;
    // Never told that the input ends: the held end goes on for as long as outputs are asked
    // for, and the last outputs see it on both sides as the linear render does.
    while (done < count && error.isEmpty())
    {
        if (used == filled)
            refill();
        for (int c = 0; c < channels; ++c)
        {
            inputChannels[c] = input.getReadPointer (c, used);
            outputChannels[c] = dest.getWritePointer (c, done);
        }
        size_t consumed = 0, produced = 0;
        if (const auto failure = soxr_process (soxr, inputChannels.get(), (size_t) (filled - used), &consumed,
                                               outputChannels.get(), (size_t) (count - done), &produced))
            error = juce::String ("resampler: ") + failure;
        used += (int) consumed;
        done += (int) produced;
    }
    if (done < count)
        dest.clear (done, count - done);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::add (dest.getWritePointer (c), offsets[c], done);
}
#else
bool BandLimitedRender::available() { return false; }

BandLimitedRender::BandLimitedRender (juce::AudioFormatReader& source, juce::int64 sourceLength, double)
    : reader (source),
      length (sourceLength),
      channels ((int) source.numChannels),
      error ("this build has no band-limited resampler")
{
}

BandLimitedRender::~BandLimitedRender() = default;

void BandLimitedRender::refill() {}

void BandLimitedRender::renderNext (juce::AudioBuffer<float>& dest, int count) { dest.clear (0, count); }
#endif

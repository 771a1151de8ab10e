#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The tool's default render: the sample retuned by a change of speed through libsoxr's
// band-limited resampler, so that up-shifts do not fold the band above the new Nyquist back
// down and down-shifts keep their top octave. It keeps what the linear render gives: exactly
// TunedRender::outputLength outputs, output i at source position i * ratio (a hit lands where
// the linear render puts it), the sound taken as held at its first sample before it starts
// and at its last one after it ends, so the filter neither rings in front of the first sample
// nor rings out the end. Samples beyond full scale are left for the writer to count and clip.
class BandLimitedRender
{
public:
    // Whether this build has the resampler; where it has not, the tool renders linearly.
    static bool available();

    // Reads the source's first sourceLength samples itself, once and in order, as outputs are
    // asked for. Non-finite samples become silence, and so does whatever follows a failed read.
    BandLimitedRender (juce::AudioFormatReader& source, juce::int64 sourceLength, double ratio);
    ~BandLimitedRender();

    // Empty, or why the resampler could not be set up (nothing is rendered then).
    juce::String getError() const { return error; }

    // The next count outputs, every channel, into dest from its start.
    void renderNext (juce::AudioBuffer<float>& dest, int count);

    // Whether the source's decoder has ended before sourceLength (a header that claimed more
    // than the file holds): the output should end there too.
    bool sourceEnded() const { return sourceFailed; }

    // Empty, or why the source was refused midway: louder than a sample may be (see tooLoud).
    juce::String getRefusal() const { return refusal; }

private:
    // Reads the resampler's next input: the source less its first sample, then the last
    // sample held for as long as outputs are wanted.
    void refill();

    juce::AudioFormatReader& reader;
    const juce::int64 length;
    const int channels;
    juce::AudioBuffer<float> input;
    juce::HeapBlock<const float*> inputChannels;
    juce::HeapBlock<float*> outputChannels;
    juce::HeapBlock<float> offsets; // each channel's first sample, taken out before the filter
    juce::int64 read = 0;           // source samples read so far
    int filled = 0, used = 0;       // input holds `filled` samples, of which the resampler took `used`
    int held = 0;                   // where in input the last source sample is, once the source is read
    bool sourceFailed = false;
    juce::String error, refusal;
    void* resampler = nullptr; // soxr_t, kept out of this header

    JUCE_DECLARE_NON_COPYABLE (BandLimitedRender)
};

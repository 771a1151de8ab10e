#include "SampleAnalysis.h"

#include "PitchDetector.h"

#include <cmath>
#include <vector>

namespace SampleAnalysis
{
namespace
{
constexpr int decodeChunkSamples = 1 << 16;

bool cancelled (const CancelCheck& shouldCancel) { return shouldCancel && shouldCancel(); }

PitchEstimate estimateFromFrequency (float frequency)
{
    PitchEstimate estimate;
    estimate.frequency = frequency;
    if (frequency >= minFrequency && frequency <= maxFrequency)
    {
        estimate.note = frequencyToMidiNote (frequency);
        estimate.noteName = PitchDetector::midiNoteToName (estimate.note);
        estimate.found = true;
    }
    return estimate;
}
} // namespace

const juce::StringArray& acceptedExtensions()
{
    static const juce::StringArray extensions { ".wav", ".aiff", ".aif", ".flac", ".mp3", ".ogg" };
    return extensions;
}

bool hasAcceptedExtension (const juce::File& file)
{
    return acceptedExtensions().contains (file.getFileExtension(), true);
}

bool isClearReading (const PitchEstimate& estimate)
{
    // Provisional until the detector reports a measured clarity.
    return estimate.found;
}

void zeroNonFinite (juce::AudioBuffer<float>& audio, int start, int count)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        float* data = audio.getWritePointer (c, start);
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

int findLoudestWindow (const float* mono, int numSamples, int window)
{
    const int hop = window / 2;
    int bestStart = 0;
    // A hop of 0 (rates below 40 Hz) would never advance.
    if (hop <= 0 || numSamples <= window)
        return bestStart;

    float bestRms = -1.0f;
    for (int start = 0; start + window < numSamples; start += hop)
    {
        float sumOfSquares = 0.0f;
        for (int i = start; i < start + window; ++i)
            sumOfSquares += mono[i] * mono[i];
        const float rms = std::sqrt (sumOfSquares / (float) window);
        if (rms > bestRms)
        {
            bestRms = rms;
            bestStart = start;
        }
    }
    return bestStart;
}

PitchEstimate analysePitch (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int length = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if (length < minSamplesToAnalyse || channels == 0)
        return {};

    const int analysed = std::min ((int) (analysisSeconds * sampleRate), length);
    std::vector<float> mono ((size_t) std::max (analysed, 0), 0.0f);
    const float channelWeight = 1.0f / (float) channels;
    for (int c = 0; c < channels; ++c)
    {
        const float* data = audio.getReadPointer (c);
        for (int i = 0; i < analysed; ++i)
            mono[(size_t) i] += data[i] * channelWeight;
    }

    const int window = (int) (windowSeconds * sampleRate);
    const int segmentStart = std::max (0, findLoudestWindow (mono.data(), analysed, window));
    const int segmentLength = analysed - segmentStart;
    if (segmentLength < minSegmentSamples)
        return {};

    const PitchDetector detector;
    float frequency = detector.runYin (mono.data() + segmentStart, segmentLength, sampleRate);
    if (frequency < minFrequency || frequency > maxFrequency)
        frequency = detector.runYin (mono.data(), analysed, sampleRate);

    return estimateFromFrequency (frequency);
}

DecodeOutcome decodeAndAnalyse (const juce::File& file, DecodedSample& result, const CancelCheck& shouldCancel)
{
    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (file.existsAsFile())
        reader.reset (formats.createReaderFor (file));
    if (reader == nullptr)
        return DecodeOutcome::unreadable;

    // A corrupt header must not turn into a gigantic allocation or a division by zero:
    // such a file is treated like one no format can open.
    const double sampleRate = reader->sampleRate;
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > maxSampleRate || reader->numChannels == 0)
        return DecodeOutcome::unreadable;

    if (cancelled (shouldCancel))
        return DecodeOutcome::unreadable;

    const juce::int64 maxLength = (juce::int64) sampleRate * (juce::int64) maxSeconds;
    const int length = (int) juce::jlimit ((juce::int64) 0, maxLength, reader->lengthInSamples);
    const int channels = (int) std::min (reader->numChannels, 2u);

    // Cleared first: a short or failed read leaves silence, never stale memory.
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    for (int start = 0; start < length; start += decodeChunkSamples)
    {
        if (cancelled (shouldCancel))
            return DecodeOutcome::cancelled;
        const int count = std::min (decodeChunkSamples, length - start);
        reader->read (&audio, start, count, start, true, true);
        zeroNonFinite (audio, start, count);
    }

    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;

    result.pitch = analysePitch (audio, sampleRate);
    result.sampleRate = sampleRate;
    result.audio = std::move (audio);

    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;
    return DecodeOutcome::decoded;
}
} // namespace SampleAnalysis

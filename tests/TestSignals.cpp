/*
 * Synthesises test signals, writes them to audio files and estimates the strongest frequency in a
 * run of samples. The generators return mono vectors, which toBuffer copies to as many channels as
 * needed before writeAudioFile encodes them. The signals depend only on their arguments, the noise
 * seed included, so a test can work out the expected result in advance. TempDir holds the written
 * files for as long as the object lives.
 */
#include "TestSignals.h"

#include <cmath>
#include <random>

namespace TestSignals
{
std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return out;
}

std::vector<float> eightOhEight (double f0, double sampleRate, int numSamples, double startMultiple)
{
    std::vector<float> out ((size_t) numSamples);
    double phase = 0.0;
    // The pitch envelope of an 808: exponential, settled well within 50 ms.
    const double glideTimeConstant = 0.004;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double glide = 1.0 + (startMultiple - 1.0) * std::exp (-t / glideTimeConstant);
        // The phase is summed step by step because the frequency changes with time. With f0 at 55
        // Hz and a multiple of 3 the pitch starts at 165 Hz, is about 95 Hz after 4 ms and is
        // practically 55 Hz after 50 ms.
        phase += 2.0 * juce::MathConstants<double>::pi * f0 * glide / sampleRate;
        const double envelope = std::exp (-t / 1.0);
        // The click falls in a straight line from 0.5 to zero over the first 40 samples.
        const double click = i < 40 ? 0.5 * (1.0 - i / 40.0) : 0.0;
        out[(size_t) i] = (float) (0.9 * envelope * std::sin (phase) + click);
    }
    return out;
}

std::vector<float> noise (int numSamples, int seed)
{
    // The fixed seed makes the noise repeatable from run to run.
    std::mt19937 random ((unsigned) seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = uniform (random);
    return out;
}

juce::AudioBuffer<float> toBuffer (const std::vector<float>& mono, int channels)
{
    juce::AudioBuffer<float> buffer (channels, (int) mono.size());
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, mono.data(), (int) mono.size());
    return buffer;
}

void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     const juce::String& format, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    int quality = 0;
    if (format == "wav")
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == "aiff")
        audioFormat = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "ogg")
    {
        audioFormat = std::make_unique<juce::OggVorbisAudioFormat>();
        quality = 5;
    }
    jassert (audioFormat != nullptr);

    // JUCE's output stream appends to a file that exists, so old content has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    jassert (stream != nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (
        stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bitsPerSample, {}, quality));
    jassert (writer != nullptr);
    if (writer == nullptr)
        return;
    // The writer owns the stream only once it has been created. Releasing it after the null check
    // means that the stream is still freed when no writer could be made.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Tries every frequency in steps of 0.05 Hz, so 40 to 70 Hz takes about 600 passes over the
// samples. It needs at least two samples, because the window divides by numSamples - 1.
double dominantFrequency (const float* samples, int numSamples, double sampleRate, double lowHz, double highHz)
{
    // Starting below zero lets the first frequency win even on silence, which then gives lowHz. An
    // empty range gives 0.
    double bestFrequency = 0.0, bestPower = -1.0;
    for (double f = lowHz; f <= highHz; f += 0.05)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
        for (int i = 0; i < numSamples; ++i)
        {
            // Hann window keeps leakage from neighbouring partials out of the peak.
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (numSamples - 1));
            re += samples[i] * window * std::cos (w * i);
            im += samples[i] * window * std::sin (w * i);
        }
        const double power = re * re + im * im;
        if (power > bestPower)
        {
            bestPower = power;
            bestFrequency = f;
        }
    }
    return bestFrequency;
}

TempDir::TempDir()
    : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("tarvik-test", "", false))
{
    dir.createDirectory();
}

TempDir::~TempDir() { dir.deleteRecursively(); }
} // namespace TestSignals

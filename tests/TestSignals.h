#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// Generated test signals and fixture files.
namespace TestSignals
{
std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 0.8f);

// An 808-style hit: a sine whose pitch falls exponentially from startMultiple × f0 to f0
// (4 ms time constant, so settled within 50 ms),
// with a short click at the start and an exponential decay.
std::vector<float> eightOhEight (double f0, double sampleRate, int numSamples, double startMultiple = 3.0);

std::vector<float> noise (int numSamples, int seed = 1);

juce::AudioBuffer<float> toBuffer (const std::vector<float>& mono, int channels = 1);

// Writes audio with one of JUCE's writers: "wav", "aiff", "flac" or "ogg".
void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     const juce::String& format = "wav", int bitsPerSample = 24);

// Frequency of the strongest partial between lowHz and highHz by a fine DFT scan.
double dominantFrequency (const float* samples, int numSamples, double sampleRate, double lowHz, double highHz);

// A fresh, empty temporary directory, deleted with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    const juce::File& get() const { return dir; }

private:
    juce::File dir;
};
} // namespace TestSignals

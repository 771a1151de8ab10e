#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Rendering a sample retuned by a plain change of speed, and writing it as 24-bit WAV:
// shared by the plug-in's export and the command-line tool.
namespace TunedRender
{
constexpr int blockSamples = 1 << 16;

// Speed ratio for a shift in semitones: 2^(shift / 12).
double speedRatio (double semitoneShift);

// Output length (int)(sourceLength / ratio), at least 1. 64-bit: huge downward shifts of
// long samples exceed the int range.
juce::int64 outputLength (int sourceLength, double ratio);

// Output samples [firstOutput, firstOutput + count) of the retuned source into dest
// (source's channel count, at least count samples). Each output sample depends only on its
// index, so rendering block by block gives exactly the one-buffer result.
void renderBlock (const juce::AudioBuffer<float>& source, double ratio, juce::int64 firstOutput,
                  juce::AudioBuffer<float>& dest, int count);

// The whole retuned sample in one buffer; for tests and short renders.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& source, double ratio);

// Streams the retuned sample as 24-bit PCM WAV at sampleRate into a file beside target and
// only then replaces target, so a failed write never costs the user an existing file.
// Memory stays bounded by one block whatever the ratio.
juce::Result writeTunedWav (const juce::File& target, const juce::AudioBuffer<float>& source, double sampleRate,
                            double ratio);
} // namespace TunedRender

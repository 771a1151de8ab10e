#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// How many separate hits a stretch of sound holds: a one-shot holds one (a click and the body
// it starts are one hit), a loop or a bounce several. A hit is an onset: the level (the peak
// of each 5 ms) rising by riseDb or more within riseSeconds to within reachDb of the
// stretch's loudest moment and aboveDb over the loudest of the lookbackSeconds before the
// rise, at least gapSeconds after the previous hit. A decay, a reverb tail, the beating of a
// drum's modes, a vibrato or a noise floor does not rise like that.
namespace HitCount
{
constexpr double frameSeconds = 0.005; // the level is followed in frames of 5 ms
constexpr float riseDb = 12.0f;
constexpr double riseSeconds = 0.02;
constexpr float reachDb = 24.0f;
constexpr double gapSeconds = 0.08;
constexpr float aboveDb = 6.0f;
constexpr double lookbackSeconds = 0.1;

// The hits in the first numSamples of audio (every channel counts); 0 for silence.
int countHits (const juce::AudioBuffer<float>& audio, int numSamples, double sampleRate);
} // namespace HitCount

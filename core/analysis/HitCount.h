#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// How many separate hits a stretch of sound holds: a one-shot holds one (a click and the body
// it starts are one hit), a loop or a bounce several. A hit is an onset, seen in either of two
// views of the sound, each followed in frames of 5 ms: its level (each frame's peak), and its
// change (the energy of its second difference, which a hit's attack fills with high partials
// even where a compressor holds the level up between hits; it must hold over three frames,
// which a click from an edit does not). In a view, an onset rises by riseDb or more within
// riseSeconds to within reachDb of that view's loudest frame, and aboveDb over the loudest of
// the lookbackSeconds before the rise, where the level too is within reachDb of its loudest,
// at least gapSeconds after the previous one; an onset in both views within gapSeconds is one
// hit. A decay, a reverb tail, the beating of a drum's modes, a body that swells again, a
// vibrato, a noise floor or a rattle far down a tail does not rise like that.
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

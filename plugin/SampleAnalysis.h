#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Finding the root note of decoded audio: the one implementation that the plug-in's loader and
// the command-line tool share. Opening and decoding files is SampleDecoding's.

struct PitchEstimate
{
    float frequency = 0.0f; // Hz; the rejected value when outside 20..250 Hz or pinned at
                            // either end of the search, 0 when not analysed
    int note = -1;          // MIDI note, -1 when none
    juce::String noteName;  // empty when none
    bool found = false;
    float clarity = 0.0f;   // 0..1: how sure the reading is; 0 when none
};

namespace SampleAnalysis
{
constexpr double analysisSeconds = 2.0;
constexpr double windowSeconds = 0.05;
constexpr float minFrequency = 20.0f;
constexpr float maxFrequency = 250.0f;
constexpr int minSamplesToAnalyse = 64;
constexpr int minSegmentSamples = 128;

// The pitch of decoded audio, within its first two seconds: the pitch of the body of the
// sound, past the falling attack. Short frames from the loudest 50 ms on follow the pitch;
// where it stops falling the body starts, and its loud part (within 20 dB of its loudest) is
// read with runYin on a stretch centred on its middle, low-passed and levelled by its decay.
// A body steady from the loudest window on is read from there to the end, as before. When the
// body gives nothing between 20 and 250 Hz: the loudest 50 ms onward, then the whole two
// seconds. A reading pinned at either end of runYin's lag range is no reading.
// clarity: over the body's frames (over every loud frame of the two seconds for a reading of
// the fallbacks), the share that agree with the reading within 50 cents, each counted by its
// periodicity (1 - YIN's c); 0 when nothing is found.
PitchEstimate analysePitch (const juce::AudioBuffer<float>& audio, double sampleRate);

// The clarity from which a reading is clear. On the generated set (scripts/analysis_grid.sh)
// every 808 and kick of the five kinds reads 0.965 or more, steady tones 0.984 or more; the
// acoustic kicks, whose inharmonic modes give no single period and which all read wrong, read
// 0.87 or less. 0.9 lies between, nearer the wrong readings.
constexpr float minClarity = 0.9f;

// Whether a reading is clear enough to trust without listening; unclear ones are marked.
bool isClearReading (const PitchEstimate& estimate);

// Start of the loudest window (earliest on a tie) in mono, by RMS over windows of
// `window` samples advanced by half a window; 0 when the hop would be 0.
int findLoudestWindow (const float* mono, int numSamples, int window);
} // namespace SampleAnalysis

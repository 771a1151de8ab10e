#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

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

// What the analysis saw on its way to a reading, for showing why it reads what it reads: the
// frame track it followed and the stretch of the sound it read. Filled only when asked for.
struct AnalysisTrace
{
    struct Frame
    {
        double timeMs = 0.0;     // the middle of the frame, from the start of the sound
        float hz = 0.0f;         // the frame's pitch; 0 where it holds none
        float levelDb = -300.0f; // RMS level, dB against full scale
    };
    std::vector<Frame> frames;   // empty when the rate is too low to follow the pitch
    double readStartMs = -1.0, readEndMs = -1.0; // the stretch the reading was taken from; -1 when none
};

namespace SampleAnalysis
{
constexpr double analysisSeconds = 2.0;
constexpr double windowSeconds = 0.05;
constexpr float minFrequency = 20.0f;
constexpr float maxFrequency = 250.0f;
constexpr int minSamplesToAnalyse = 64;
constexpr int minSegmentSamples = 128;

// The pitch of decoded audio, within its first two seconds: the pitch the body of the sound
// stands on, past the falling attack. Short frames from the loudest 50 ms on follow the pitch
// (sized to the pitch of a sound too short for 20 Hz frames); where it stops falling the body
// starts. Its loud part (within 20 dB of its loudest) is split into plateaus where the pitch
// holds within 20 cents, and the one with the most energy is read with YIN's steps on a stretch
// centred where that energy sits, low-passed, levelled by the decay and read at no more than
// 192 kHz. An octave guard takes twice the lag where YIN's dip there is clearly deeper, or where
// the frames read an octave lower. A body steady from the loudest window on is read by runYin
// from there to the end, as before. When the body gives nothing between 20 and 250 Hz: the
// loudest 50 ms onward, then the whole two seconds. A reading pinned at either end of the lag
// range is no reading.
// clarity: of the energy of the body's frames with a steady pitch (of every loud frame of the
// two seconds for a reading of the fallbacks; with the loud part before the body, past the
// glide, that a room's beats kept from settling, judged by its pitch held over the beats), the
// share that agrees with the reading within 35 cents, each frame counted by its periodicity
// (1 - YIN's c); halved when the pitch is seen moving on (stopping, turning back or speeding up)
// to more than 25 cents from the reading, or sliding through the loud part without slowing down
// to 50 cents or more from where it began (no one reading is within 25 cents of such a sound; a
// kick's fall slows); 0 when nothing is found.
// With a trace, also what was seen on the way (costs nothing when null; the reading is the same).
PitchEstimate analysePitch (const juce::AudioBuffer<float>& audio, double sampleRate, AnalysisTrace* trace = nullptr);

// The clarity from which a reading is clear: a slide, scoop, bend or wobble, or a sound with
// no single period (an acoustic kick's inharmonic modes), falls below it; an 808 or a kick
// that stands on its pitch, or keeps falling ever more slowly through its decay, stays above.
constexpr float minClarity = 0.9f;

// Whether a reading is clear enough to trust without listening; unclear ones are marked.
bool isClearReading (const PitchEstimate& estimate);

// Start of the loudest window (earliest on a tie) in mono, by RMS over windows of
// `window` samples advanced by half a window; 0 when the hop would be 0.
int findLoudestWindow (const float* mono, int numSamples, int window);
} // namespace SampleAnalysis

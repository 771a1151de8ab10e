#pragma once

#include "core/analysis/PitchDetector.h"
#include "core/analysis/detail/AnalysisTypes.h"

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
    float clarity = 0.0f;              // 0..1: how sure the reading is; 0 when none
    BodyShape shape = BodyShape::none; // the clear kind the body is nearest to
    UnclearReason reason;              // why a reading is not clear; none when it is, or when there is none
};

// What the analysis saw on its way to a reading, for showing why it reads what it reads: the
// frame track it followed and the stretch of the sound it read. Filled only when asked for.
struct AnalysisTrace
{
    struct Frame
    {
        double timeMs = 0.0;                       // the middle of the frame, from the start of the sound
        float hz = 0.0f;                           // the frame's pitch; 0 where it holds none
        float levelDb = SampleAnalysis::silenceDb; // RMS level, dB against full scale
    };
    std::vector<Frame> frames;                   // empty when the rate is too low to follow the pitch
    double readStartMs = -1.0, readEndMs = -1.0; // the stretch the reading was taken from; -1 when none
    // The share of the stretch's energy within shareBandCents of the reading; -1 when the
    // spectrum gave no reading to measure it about.
    double shareOnTheReading = -1.0;
};

namespace SampleAnalysis
{
constexpr double analysisSeconds = 2.0;
constexpr double windowSeconds = 0.05;
constexpr int minSamplesToAnalyse = 64;
constexpr int minSegmentSamples = 128;

// The pitch of decoded audio, within its first two seconds. Short frames from the loudest
// 50 ms on follow the pitch (sized to the pitch of a sound too short for 20 Hz frames). The
// glide ends where the pitch's local slope falls below 20 cents per period of the pitch; the
// body is the frames from there on within 15 dB of its loudest, less the frames half an octave
// or more off its steady pitch (octave and subharmonic errors); frames whose body sits on twice
// or three times the period of the spectrum's peak (or half of it), where the spectrum holds
// nothing near them, while some of them find the peak itself, are moved onto the peak's octave
// and the body found again. The reading is where the
// spectrum of the body holds its energy: the peak of a Hann-windowed spectrum from one and a
// half periods after the loudest period to 45 dB below it, the peak near the body's pitch, in
// the octave the spectrum supports (see readBodySpectrum). Every duration is the sound's own
// (periods of its pitch, levels from its own peak), so the same sound played faster reads
// that much higher, with the same verdict. When neither gives anything between 20 and 250 Hz:
// runYin over the loudest 50 ms onward, then over the whole two seconds. A reading pinned at
// either end of runYin's lag range is no reading.
// clarity says how far the body's shape is from the nearest shape a single note describes:
// steady (a straight-line motion of at most 30 cents, its frames close about it), kick-shaped
// (a glide over near the peak, then a fall that slows down, with half or more
// of the energy within half an octave of the reading lying within a semitone of it), or landing
// (a rise that ends on a stretch that holds, where the energy sits). minClarity and above is
// clear; a slide or bend that keeps its pace (into the body or through it: a slide onto a held
// note is read on that note, unclear), a scoop whose energy is in its rise, a wide vibrato or
// a wobble is not. Low, never clear, where the spectrum's peak is away from the
// pitch the frames followed; 0 for a reading of the fallbacks, and when
// nothing is found. An unclear reading of the body has its reason: the limit its nearest
// shape passes furthest, said as what to listen for.
// With a trace, also what was seen on the way (costs nothing when null; the reading is the same).
PitchEstimate analysePitch (const juce::AudioBuffer<float>& audio, double sampleRate, AnalysisTrace* trace = nullptr);

// The reason in words: "pitch falls 4 semitones through the body", "two notes: A1, then C2",
// "no single period (inharmonic)", "too short to judge", "octave unsure"; empty for none.
juce::String describe (const UnclearReason& reason, bool flats = false);

// Whether the analysis stands behind a reading at all, clear or not: a pitch found with some
// clarity. A pitch "found" with clarity 0 (a fallback's) is a guess it gave up on, and is no
// reading. The window shows and the tool names exactly these, each unclear one marked.
bool hasReading (const PitchEstimate& estimate);

// Whether a reading is clear enough to trust without listening; unclear ones are marked.
bool isClearReading (const PitchEstimate& estimate);

// Start of the loudest window (earliest on a tie) in mono, by RMS over windows of
// `window` samples advanced by `hop` (half a window when 0); 0 when the hop would be 0.
int findLoudestWindow (const float* mono, int numSamples, int window, int hop = 0);
} // namespace SampleAnalysis

#pragma once

#include "core/analysis/detail/AnalysisTypes.h"

#include <cmath>
#include <vector>

// Following the pitch of a sound with short YIN frames on its tracking copy.
namespace SampleAnalysis
{
// The frames' hop where the sound's start reads no pitch to size it by (a quarter period at 50 Hz).
constexpr double frameHopSeconds = 0.005;

struct Frame
{
    double time = 0.0;         // seconds: the middle of the frame's YIN window
    float levelDb = silenceDb; // RMS over the YIN window of the tracking copy
    float cents = 0.0f;        // pitch against 1 Hz, when valid
    float aperiodicity = 1.0f; // YIN's normalised difference at the period found, 0 (periodic) .. 1
    bool valid = false;        // a period was found, and the level is a number
};

float centsOf (double frequency);
inline double hzOf (double cents) { return std::exp2 (cents / 1200.0); }

// Frames every quarter period of what the sound's start reads (every frameHopSeconds when it
// reads nothing) from sample `first` of the tracking copy on, each searching from a little
// above 250 Hz (so that a root near 250 Hz is not pinned) down to a margin below what its
// start reads, in periods of that pitch (never below 20 Hz); a short sound's margin is
// narrower.
std::vector<Frame> trackPitch (const std::vector<float>& copy, int first);
} // namespace SampleAnalysis

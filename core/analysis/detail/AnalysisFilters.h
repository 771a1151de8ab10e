#pragma once

#include <vector>

// The filters of the analysis: the copy of the sound that its pitch is followed on.
namespace SampleAnalysis
{
// The pitch is followed on a copy at this rate, low-passed to the fundamental and the first
// few harmonics, so that the same sound gives the same copy at every rate from 8 kHz up.
constexpr double trackingRate = 4000.0;

// A copy of mono at trackingRate exactly, sample k at time k / trackingRate, band-limited to
// 1 kHz.
std::vector<float> trackingCopy (const float* mono, int numSamples, double sampleRate);
} // namespace SampleAnalysis

#pragma once

#include "core/analysis/PitchDetector.h"

// What every part of the analysis shares: the range it reads in and the level of silence. The
// front door (SampleAnalysis) and its parts take these from here, so the parts never depend on
// the front door.
namespace SampleAnalysis
{
// The level of silence in dB: below anything a frame or a spectrum measures.
constexpr float silenceDb = -300.0f;

// The range a reading lies in: where kicks and 808s have their fundamental.
constexpr float minFrequency = (float) PitchDetector::lowestHz;
constexpr float maxFrequency = (float) PitchDetector::highestHz;
} // namespace SampleAnalysis

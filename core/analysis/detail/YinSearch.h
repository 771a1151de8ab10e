#pragma once

#include "core/analysis/PitchDetector.h"
#include "core/analysis/detail/AnalysisTypes.h"

#include <vector>

// YIN's search for a period, shared by every step of the analysis that reads one: the lag
// range at a rate, and the steps of runYin with an octave guard after them.
namespace SampleAnalysis
{
using LagRange = PitchDetector::LagRange;

// Whether a frequency that runYin returned sits on either end of its lag range: such a
// minimum is the edge of the search, not a period (a sub-20 Hz tone reads 20.00 Hz, one above
// 250 Hz reads the shortest lag). runYin returns sampleRate / lag, unrefined at the ends.
bool isPinnedToTheSearchEdge (float frequency, double sampleRate);

struct LagReading
{
    float lag = 0.0f;          // samples; 0 when no lag qualifies or it sits on either end
    float aperiodicity = 1.0f; // YIN's normalised difference at the lag: 0 periodic .. 1
};

// YIN's steps (runYin's difference, normalisation and pick) over a window of x, which holds
// window + range.longest samples, then the octave guard: a strong 2nd harmonic leaves a dip at
// half the period that can pass YIN's first threshold, so twice the lag is taken where the dip
// there is clearly the deeper one. Keeps its scratch between calls; one per thread.
class YinSearch
{
public:
    explicit YinSearch (LagRange range);
    LagReading read (const float* x, int window);
    const LagRange& range() const { return lags; }

private:
    LagRange lags;
    std::vector<float> difference, normalised;
};
} // namespace SampleAnalysis

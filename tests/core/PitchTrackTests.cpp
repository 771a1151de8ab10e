#include "core/analysis/detail/AnalysisFilters.h"
#include "core/analysis/detail/PitchTrack.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

// The frames the pitch is followed with, on the tracking copy of generated sounds.
namespace
{
using namespace SampleAnalysis;

std::vector<float> copyOf (const juce::AudioBuffer<float>& audio, double rate)
{
    return trackingCopy (audio.getReadPointer (0), audio.getNumSamples(), rate);
}
} // namespace

// The frames are in the sound's own time: one sound played at another speed is followed at
// the same points of its periods, so that every measure over them (a run of frames, the reach
// of a slope) covers the same stretch of the sound. Three octaves of one 808 and a tone with
// no start to size them by, whose frames keep a fixed hop.
TEST (PitchTrack, FramesFollowEverySpeedOfASoundAtTheSamePointsOfItsPeriods)
{
    constexpr double rate = 44100.0;
    for (const double f0 : { 30.0, 60.0, 120.0, 240.0 })
    {
        SCOPED_TRACE (f0);
        const auto hit = TestSignals::drum (TestSignals::makeDrum (TestSignals::Drum::Kind::clean808, f0, 2.0, 6.0, 1.0), rate,
                                            1.2);
        const auto frames = trackPitch (copyOf (hit, rate), 0);
        ASSERT_GT (frames.size(), 20u);
        const double hopInPeriods = (frames[1].time - frames[0].time) * f0;
        EXPECT_NEAR (hopInPeriods, 0.25, 0.02);
        for (size_t k = 2; k < frames.size(); ++k)
            ASSERT_NEAR (frames[k].time - frames[k - 1].time, frames[1].time - frames[0].time, 1.0e-9);
    }
    const auto frames = trackPitch (std::vector<float> (8000, 0.0f), 0);
    ASSERT_GT (frames.size(), 2u);
    EXPECT_NEAR (frames[1].time - frames[0].time, frameHopSeconds, 1.0e-9);
}

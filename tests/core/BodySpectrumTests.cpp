#include "core/analysis/detail/AnalysisFilters.h"
#include "core/analysis/detail/BodySpectrum.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

// Where the spectrum of a body holds its energy, and the octave it supports, on the tracking
// copy of generated kicks: what the spectrum says whatever pitch the frames followed.
namespace
{
using namespace SampleAnalysis;
using TestSignals::Drum;

double centsOff (double hz, double truth) { return 1200.0 * std::log2 (hz / truth); }

std::vector<float> copyOf (const Drum& d, double seconds, double leadingSilence = 0.0)
{
    constexpr double rate = 44100.0;
    const auto audio = TestSignals::drum (d, rate, seconds);
    const int lead = (int) std::lround (leadingSilence * rate);
    std::vector<float> mono ((size_t) (lead + audio.getNumSamples()), 0.0f);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        mono[(size_t) (lead + i)] = audio.getSample (0, i);
    return trackingCopy (mono.data(), (int) mono.size(), rate);
}

Drum kick (double f0, double harmonicDb)
{
    Drum d;
    d.kind = harmonicDb > -100.0 ? Drum::Kind::harmonic808 : Drum::Kind::clean808;
    d.f0 = f0;
    d.startMultiple = 2.0;
    d.glideMs = 5.0;
    d.decaySeconds = 0.5;
    d.harmonicDb = harmonicDb;
    return d;
}
} // namespace

// The frames may follow a subharmonic or the octave above; the reading moves to the octave
// the spectrum holds its energy in. A 2nd harmonic louder than its fundamental (an 808
// driven hard) keeps the fundamental; no guide at all finds the strongest peak.
TEST (BodySpectrum, TheOctaveIsTheOneTheSpectrumSupports)
{
    struct Case
    {
        const char* name;
        Drum drum;
        double guideHz, expectedHz;
        bool guided; // a peak of the spectrum sits near the pitch the frames followed
    };
    const Case cases[] {
        { "frames on the pitch", kick (50.0, -200.0), 50.0, 50.0, true },
        { "frames on a subharmonic", kick (50.0, -200.0), 25.5, 50.0, false },
        { "frames an octave up, 2nd harmonic 12 dB down", kick (44.0, -12.0), 87.0, 44.0, true },
        { "frames on the pitch, 2nd harmonic 12 dB up", kick (44.0, 12.0), 44.0, 44.0, true },
        { "no frames", kick (60.0, -200.0), 0.0, 60.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reading = readBodySpectrum (copyOf (c.drum, 0.6), c.guideHz);
        EXPECT_NEAR (centsOff (reading.hz, c.expectedHz), 0.0, 2.0) << reading.hz;
        EXPECT_EQ (reading.guided, c.guided);
    }
}

// Silence before the hit does not count: the stretch moves with the hit, and the reading is
// the same (against a hit 20 ms in, whose loud part is whole from its first sample).
TEST (BodySpectrum, LeadingSilenceDoesNotCount)
{
    const auto drum = kick (48.0, -200.0);
    const auto early = readBodySpectrum (copyOf (drum, 0.5, 0.02), 48.0);
    for (const double silence : { 0.14, 0.5 })
    {
        const auto late = readBodySpectrum (copyOf (drum, 0.5, silence), 48.0);
        EXPECT_NEAR (centsOff (late.hz, early.hz), 0.0, 0.1) << silence;
        EXPECT_NEAR (late.fromSeconds - early.fromSeconds, silence - 0.02, 0.001) << silence;
        EXPECT_NEAR (late.toSeconds - early.toSeconds, silence - 0.02, 0.001) << silence;
    }
}

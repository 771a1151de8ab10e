#include "core/analysis/detail/PitchClarity.h"

#include "core/analysis/detail/PitchReading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SampleAnalysis
{
namespace
{
// Guards for every kind. Durations are in periods of the body's pitch.
constexpr double minBodyPeriods = 1.0;
constexpr double bodyBelowPeakDb = 30.0;
// The body's frames' mean aperiodicity (YIN's normalised difference at their period): an
// acoustic kick's inharmonic modes have no single period.
constexpr double maxAperiodicity = 0.2;

// Steady: its straight-line motion, and the median distance of its frames from that line. A
// long 808 may hold a pitch within ±20 cents; a vibrato or a room's wobble swings wider.
constexpr double steadyCents = 30.0;
constexpr double steadySwingCents = 15.0;
// Or it holds within ±20 cents, however it meanders in between, over its heard frames.
constexpr double steadyBandCents = 40.0;

// Kick-shaped.
// The glide is over within 150 ms at 50 Hz.
constexpr double glideOverPeriods = 7.5;
constexpr double glideEndBelowPeakDb = 15.0;
constexpr double decelerationRatio = 0.7;
constexpr double kickMotionCents = 200.0;

// Landing: the drift over the last landingPeriods of the heard frames; and where the energy
// sits against where it lands, for a landing is one note only when the landing holds the
// energy: a scoop whose energy is in its rise is a moving pitch.
constexpr double landingDriftCents = 20.0;
constexpr double landingReadCents = 10.0;

constexpr double never = std::numeric_limits<double>::infinity();

// How far past its limit a measure is: measure / limit, 1 on the limit.
double excess (double measure, double limit) { return std::abs (measure) / limit; }

float clarityOf (double worstExcess)
{
    const float line = minClarity;
    if (! (worstExcess < never))
        return 0.0f;
    if (worstExcess <= 1.0)
        return 1.0f - (1.0f - line) * (float) worstExcess;
    return line / (float) (worstExcess * worstExcess);
}

double guards (const std::vector<Frame>& frames, const Body& body)
{
    double aperiodicity = 0.0;
    for (const int k : body.frames)
        aperiodicity += frames[(size_t) k].aperiodicity;
    aperiodicity /= (double) std::max<size_t> (1, body.frames.size());
    const double periods = body.periods (body.seconds (frames));
    return std::max ({ periods > 0.0 ? minBodyPeriods / periods : never, excess (body.peakDb - body.loudestDb, bodyBelowPeakDb),
                       excess (aperiodicity, maxAperiodicity) });
}

// The spread of the pitch of some frames: from its 10th to its 90th percentile.
double bandCents (const std::vector<Frame>& frames, const std::vector<int>& which)
{
    std::vector<float> pitches;
    for (const int k : which)
        pitches.push_back (frames[(size_t) k].cents);
    std::sort (pitches.begin(), pitches.end());
    const auto at = [&] (double share) { return (double) pitches[(size_t) std::lround (share * (double) (pitches.size() - 1))]; };
    return at (0.9) - at (0.1);
}

double steadyExcess (const std::vector<Frame>& frames, const Body& body)
{
    const auto line = fitLine (frames, body.frames);
    if (! line.fitted)
        return never;
    const double straight = std::max (excess (line.motion(), steadyCents), excess (line.swing, steadySwingCents));
    // The band is judged over all that is heard of it: a slide whose loud part moves as little
    // as a wobble does goes on moving as it fades.
    return std::min (straight, excess (bandCents (frames, body.heard), steadyBandCents));
}

double kickShapedExcess (const std::vector<Frame>& frames, const Body& body)
{
    if (body.glideEnd < 0 || body.frames.empty())
        return never;
    const auto& glideEnd = frames[(size_t) body.glideEnd];
    const double middle = 0.5 * (frames[(size_t) body.frames.front()].time + frames[(size_t) body.frames.back()].time);
    std::vector<int> earlier, later;
    for (const int k : body.frames)
        (frames[(size_t) k].time < middle ? earlier : later).push_back (k);
    const auto first = fitLine (frames, earlier), second = fitLine (frames, later);
    // It falls: a body that rises is a landing or nothing.
    if (! first.fitted || ! second.fitted || ! (first.slope < 0.0))
        return never;
    // Its later half may level off, even turn back a little, but no more than a steady pitch
    // moves: a fall that swings back up is a wobble or a bend.
    const double deceleration = std::max (0.0, second.slope / first.slope);
    const double turnBack = std::max (0.0, second.motion());
    const double motion = first.startCents - (second.startCents + second.motion());
    return std::max ({ excess (body.periods (glideEnd.time - body.onset), glideOverPeriods),
                       excess (body.peakDb - glideEnd.levelDb, glideEndBelowPeakDb), excess (deceleration, decelerationRatio),
                       excess (turnBack, steadyCents), excess (motion, kickMotionCents) });
}

double landingExcess (const std::vector<Frame>& frames, const Body& body, double readingCents)
{
    const auto overall = fitLine (frames, body.frames);
    const auto stretch = landingStretch (frames, body);
    if (! overall.fitted || ! (overall.slope > 0.0) || stretch.empty() || stretch.front() == body.heard.front())
        return never;
    const auto landing = fitLine (frames, stretch);
    const double seconds = landingSeconds (frames, body);
    if (! landing.fitted || landing.seconds < 0.8 * seconds)
        return never;
    const double landsOn = landing.startCents + 0.5 * landing.motion();
    return std::max ({ excess (landing.slope * seconds * 1000.0, landingDriftCents), excess (landing.swing, steadySwingCents),
                       excess (readingCents - landsOn, landingReadCents) });
}
} // namespace

Verdict judgeShape (const std::vector<Frame>& frames, const Body& body, double readingCents)
{
    Verdict verdict;
    if (body.frames.empty())
        return verdict;
    const double guard = guards (frames, body);
    const std::pair<BodyShape, double> kinds[] { { BodyShape::steady, steadyExcess (frames, body) },
                                                 { BodyShape::kickShaped, kickShapedExcess (frames, body) },
                                                 { BodyShape::landing, landingExcess (frames, body, readingCents) } };
    for (const auto& [shape, kindExcess] : kinds)
    {
        const float clarity = clarityOf (std::max (guard, kindExcess));
        // A landing is read where it lands, not where the body's energy sits: it is the
        // verdict only when neither other kind is clear, so that it stays the rare case.
        const bool landingOverAClearKind = shape == BodyShape::landing && verdict.clarity >= minClarity;
        if (clarity > verdict.clarity && ! landingOverAClearKind)
            verdict = { clarity, shape };
    }
    return verdict;
}
} // namespace SampleAnalysis

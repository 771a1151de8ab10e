#include "core/analysis/detail/KickBody.h"

#include "core/analysis/detail/Median.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SampleAnalysis
{
namespace
{
// The glide ends at the first frame where the pitch's local slope, fitted over a period of it
// either side (never fewer than minReachFrames), falls below glideEndCentsPerPeriod: a kick's
// attack falls at 4 to 20 c/ms, 80 to 400 cents a period at 50 Hz, its body far slower. In
// periods, a copy played faster ends its glide at the same point of its own motion.
constexpr double slopeReachPeriods = 1.0;
constexpr int minReachFrames = 3;
constexpr double glideEndCentsPerPeriod = 20.0;
// Half an octave: further from the body's steady pitch is an octave or a subharmonic.
constexpr double octaveGuardCents = 600.0;
// A glide whose later half moves this share of it or more keeps its pace: a slide.
constexpr double slideLaterShare = 0.35;

// The time between one frame and the next.
double hopOf (const std::vector<Frame>& frames) { return frames.size() > 1 ? frames[1].time - frames[0].time : frameHopSeconds; }

// The pitch's slope at frame k in cents per period of its pitch, over the valid frames within
// slopeReachPeriods either side that are on the pitch of the middle of them; infinite with too
// few to fit.
double localSlope (const std::vector<Frame>& frames, int k)
{
    constexpr double none = std::numeric_limits<double>::infinity();
    const double periodSeconds = 1.0 / hzOf (frames[(size_t) k].cents);
    const int reach = std::max (minReachFrames, (int) std::lround (slopeReachPeriods * periodSeconds / hopOf (frames)));
    std::vector<int> around;
    std::vector<double> pitches;
    for (int j = std::max (0, k - reach); j <= std::min ((int) frames.size() - 1, k + reach); ++j)
        if (frames[(size_t) j].valid)
        {
            around.push_back (j);
            pitches.push_back (frames[(size_t) j].cents);
        }
    if ((int) around.size() <= reach)
        return none;
    const double middle = median (pitches);
    around.erase (std::remove_if (around.begin(), around.end(),
                                  [&] (int j) { return std::abs (frames[(size_t) j].cents - middle) > octaveGuardCents; }),
                  around.end());
    const auto line = fitLine (frames, around);
    return line.fitted && (int) around.size() > reach ? std::abs (line.slope) * 1000.0 / hzOf (middle) : none;
}

// The weighted median of the frames' pitch, by amplitude.
double weightedMedianCents (const std::vector<Frame>& frames, const std::vector<int>& which)
{
    std::vector<std::pair<double, double>> pitches; // cents, weight
    double total = 0.0;
    for (const int k : which)
    {
        const double weight = std::pow (10.0, frames[(size_t) k].levelDb / 20.0);
        pitches.push_back ({ frames[(size_t) k].cents, weight });
        total += weight;
    }
    std::sort (pitches.begin(), pitches.end());
    double sum = 0.0;
    for (const auto& [cents, weight] : pitches)
        if ((sum += weight) >= 0.5 * total)
            return cents;
    return pitches.empty() ? 0.0 : pitches.back().first;
}
} // namespace

Glide glideOf (const std::vector<Frame>& frames, const Body& body)
{
    Glide glide;
    int first = 0;
    while (first < body.glideEnd && ! frames[(size_t) first].valid)
        ++first;
    if (first >= body.glideEnd)
        return glide;
    const auto& end = frames[(size_t) body.glideEnd];
    glide.seconds = end.time - frames[(size_t) first].time;
    glide.cents = end.cents - frames[(size_t) first].cents;
    const double middle = 0.5 * (frames[(size_t) first].time + end.time);
    int half = body.glideEnd;
    for (int k = first; k < body.glideEnd; ++k)
        if (frames[(size_t) k].valid && frames[(size_t) k].time >= middle)
        {
            half = k;
            break;
        }
    if (std::abs (glide.cents) > 0.0)
        glide.laterShare = (end.cents - frames[(size_t) half].cents) / glide.cents;
    return glide;
}

double slideExcess (const std::vector<Frame>& frames, const Body& body)
{
    if (body.glideEnd < 0)
        return 0.0;
    const auto glide = glideOf (frames, body);
    return std::min (body.periods (glide.seconds) / kickGlidePeriods, std::abs (glide.laterShare) / slideLaterShare);
}

Line fitLine (const std::vector<Frame>& frames, const std::vector<int>& which)
{
    Line line;
    if (which.size() < 3)
        return line;
    const double t0 = frames[(size_t) which.front()].time, p0 = frames[(size_t) which.front()].cents;
    double st = 0.0, sp = 0.0, stt = 0.0, stp = 0.0;
    for (const int k : which)
    {
        const double t = frames[(size_t) k].time - t0, p = frames[(size_t) k].cents - p0;
        st += t;
        sp += p;
        stt += t * t;
        stp += t * p;
    }
    const double n = (double) which.size();
    const double denominator = n * stt - st * st;
    line.seconds = frames[(size_t) which.back()].time - t0;
    if (! (denominator > 1.0e-12) || ! (line.seconds > 0.0))
        return line;
    const double perSecond = (n * stp - st * sp) / denominator;
    line.slope = perSecond / 1000.0;
    line.startCents = p0 + (sp - perSecond * st) / n;
    std::vector<double> off;
    for (const int k : which)
        off.push_back (std::abs (frames[(size_t) k].cents - (line.startCents + perSecond * (frames[(size_t) k].time - t0))));
    line.swing = median (off);
    line.fitted = true;
    return line;
}

Body findBody (const std::vector<Frame>& frames)
{
    Body body;
    if (frames.empty())
        return body;
    body.onset = frames.front().time;
    for (const auto& frame : frames)
        if (std::isfinite (frame.levelDb))
            body.peakDb = std::max (body.peakDb, frame.levelDb);

    const int n = (int) frames.size();
    for (int k = 0; k < n && body.glideEnd < 0; ++k)
        if (frames[(size_t) k].valid && localSlope (frames, k) < glideEndCentsPerPeriod)
            body.glideEnd = k;
    int start = body.glideEnd;
    for (int k = 0; k < n && start < 0; ++k)
        if (frames[(size_t) k].valid)
            start = k;
    if (start < 0)
        return body;

    float loudest = silenceDb;
    for (int k = start; k < n; ++k)
        if (frames[(size_t) k].valid)
            loudest = std::max (loudest, frames[(size_t) k].levelDb);
    body.floorDb = loudest - bodyRangeDb;
    std::vector<int> loud;
    for (int k = start; k < n; ++k)
        if (frames[(size_t) k].valid && frames[(size_t) k].levelDb >= body.floorDb)
            loud.push_back (k);
    body.steadyCents = weightedMedianCents (frames, loud);
    auto onPitch = [&] (int k) { return std::abs (frames[(size_t) k].cents - body.steadyCents) <= octaveGuardCents; };
    for (const int k : loud)
        if (onPitch (k))
        {
            body.frames.push_back (k);
            body.loudestDb = std::max (body.loudestDb, frames[(size_t) k].levelDb);
        }
    for (int k = start; k < n; ++k)
        if (frames[(size_t) k].valid && frames[(size_t) k].levelDb >= loudest - landingRangeDb && onPitch (k))
            body.heard.push_back (k);
    return body;
}
} // namespace SampleAnalysis

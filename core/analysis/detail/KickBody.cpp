#include "core/analysis/detail/KickBody.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SampleAnalysis
{
namespace
{
// The glide ends at the first frame where the pitch's local slope, fitted over this either
// side, falls below glideEndCentsPerMs: a kick's attack falls at 4 to 20 c/ms, its body far
// slower.
constexpr double slopeReachSeconds = 0.02;
constexpr double glideEndCentsPerMs = 1.0;
// The body's first frames count in full once they have slowed to this. A wide ramp up to it
// keeps a frame's weight from hanging on its slope's last hair, which differs from rate to rate.
constexpr double fadedInCentsPerMs = 0.25;
// Half an octave: further from the body's steady pitch is an octave or a subharmonic.
constexpr double octaveGuardCents = 600.0;

double median (std::vector<double> values)
{
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

// The pitch's slope at frame k in cents per ms, over the valid frames within slopeReachSeconds
// either side that are on the pitch of the middle of them; infinite with too few to fit.
double localSlope (const std::vector<Frame>& frames, int k)
{
    constexpr double none = std::numeric_limits<double>::infinity();
    const int reach = (int) std::lround (slopeReachSeconds / frameHopSeconds);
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
    return line.fitted && (int) around.size() > reach ? std::abs (line.slope) : none;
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
        if (frames[(size_t) k].valid && localSlope (frames, k) < glideEndCentsPerMs)
            body.glideEnd = k;
    int start = body.glideEnd;
    for (int k = 0; k < n && start < 0; ++k)
        if (frames[(size_t) k].valid)
            start = k;
    if (start < 0)
        return body;

    float loudest = -300.0f;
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
    // The first frames of the body, still slowing from the glide, fade in: a frame just past
    // the glide's end and one just before it count alike, so that the same sound at another
    // rate, whose glide ends a frame sooner or later, reads the same.
    body.weights.assign (body.frames.size(), 1.0f);
    for (size_t i = 0; i < body.frames.size() && body.glideEnd >= 0; ++i)
    {
        const double slope = localSlope (frames, body.frames[i]);
        if (slope <= fadedInCentsPerMs)
            break;
        body.weights[i] = (float) std::clamp ((glideEndCentsPerMs - slope) / (glideEndCentsPerMs - fadedInCentsPerMs), 0.0, 1.0);
    }
    for (int k = start; k < n; ++k)
        if (frames[(size_t) k].valid && frames[(size_t) k].levelDb >= loudest - landingRangeDb && onPitch (k))
            body.heard.push_back (k);
    return body;
}
} // namespace SampleAnalysis

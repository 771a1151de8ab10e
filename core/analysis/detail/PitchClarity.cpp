#include "core/analysis/detail/PitchClarity.h"

#include "core/analysis/detail/PitchReading.h"
#include "core/music/Notes.h"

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
// Or it holds within a quarter tone either way (±25 cents), however it meanders in between,
// over its heard frames: a short kick that drifts that far through its body is one note to the
// ear; a slide that must stay unclear moves 80 cents or more.
constexpr double steadyBandCents = 50.0;

// Kick-shaped.
constexpr double glideEndBelowPeakDb = 15.0;
constexpr double decelerationRatio = 0.7;
// However far it falls, half of the body's energy sits within a semitone of the reading: a
// real kick's fall may pass several semitones through its body and still put most of its
// energy on one note, where a fall onto a held note spreads it over everything it passes.
constexpr double kickShareOnTheReading = 0.5;

// Landing: the drift over the last landingPeriods of the heard frames; and where the energy
// sits against where it lands, for a landing is one note only when the landing holds the
// energy: a scoop whose energy is in its rise is a moving pitch.
constexpr double landingDriftCents = 20.0;
constexpr double landingReadCents = 10.0;

constexpr double never = std::numeric_limits<double>::infinity();

// Two notes in turn: runs of at least this many heard frames, each within this (its standard
// deviation) of its own mean.
constexpr int minRunFrames = 6;
constexpr double twoNotesSwingCents = 20.0;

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

// How far a body is past a kind's limits, and why, in what a producer can listen for.
struct Judged
{
    double excess = never;
    UnclearReason reason;
};

UnclearReason because (UnclearReason::Kind kind) { return { kind, 0, -1, -1 }; }

// A motion through the body, said in whole semitones (at least one).
UnclearReason moving (double cents)
{
    return { cents < 0.0 ? UnclearReason::Kind::falls : UnclearReason::Kind::rises,
             std::max (1, (int) std::lround (std::abs (cents) / 100.0)), -1, -1 };
}

// The worse of two judgements.
Judged worse (const Judged& a, const Judged& b) { return b.excess > a.excess ? b : a; }

int noteOf (double cents) { return Notes::frequencyToMidiNote ((float) hzOf (cents)); }

// Whether the heard frames are two held notes, one after the other: split (less the frames of
// the move between them, up to a quarter of all) where the two runs each hold closest to
// their own mean (each within twoNotesSwingCents), their means a semitone or more apart. The notes in the order heard; -1 when not.
std::pair<int, int> twoNotes (const std::vector<Frame>& frames, const Body& body)
{
    const auto& heard = body.heard;
    const int n = (int) heard.size();
    if (n < 2 * minRunFrames)
        return { -1, -1 };
    std::vector<double> sum ((size_t) n + 1, 0.0), squares ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
    {
        const double c = frames[(size_t) heard[(size_t) i]].cents;
        sum[(size_t) i + 1] = sum[(size_t) i] + c;
        squares[(size_t) i + 1] = squares[(size_t) i] + c * c;
    }
    auto mean = [&] (int from, int to) { return (sum[(size_t) to] - sum[(size_t) from]) / (to - from); };
    auto spread = [&] (int from, int to)
    {
        const double m = mean (from, to);
        return std::sqrt (std::max (0.0, (squares[(size_t) to] - squares[(size_t) from]) / (to - from) - m * m));
    };
    // The move from one note to the other may take a few frames of its own.
    int best = -1, bestGap = 0;
    double bestSpread = twoNotesSwingCents;
    for (int gap = 0; gap <= n / 4; ++gap)
        for (int split = minRunFrames; split + gap <= n - minRunFrames; ++split)
        {
            const double worst = std::max (spread (0, split), spread (split + gap, n));
            if (worst < bestSpread && std::abs (mean (0, split) - mean (split + gap, n)) >= 100.0)
            {
                bestSpread = worst;
                best = split;
                bestGap = gap;
            }
        }
    if (best < 0)
        return { -1, -1 };
    // Each run holds its note: the halves of a smooth fall sit as close about their means, but
    // each keeps moving.
    const auto moves = [&] (int from, int to)
    { return std::abs (fitLine (frames, std::vector<int> (heard.begin() + from, heard.begin() + to)).motion()) > steadyCents; };
    if (moves (0, best) || moves (best + bestGap, n))
        return { -1, -1 };
    const int first = noteOf (mean (0, best)), second = noteOf (mean (best + bestGap, n));
    return first == second ? std::pair { -1, -1 } : std::pair { first, second };
}

double meanAperiodicity (const std::vector<Frame>& frames, const Body& body)
{
    double aperiodicity = 0.0;
    for (const int k : body.frames)
        aperiodicity += frames[(size_t) k].aperiodicity;
    return aperiodicity / (double) std::max<size_t> (1, body.frames.size());
}

Judged guards (const std::vector<Frame>& frames, const Body& body)
{
    const double aperiodicity = meanAperiodicity (frames, body);
    const double periods = body.periods (body.seconds (frames));
    Judged judged { periods > 0.0 ? minBodyPeriods / periods : never, because (UnclearReason::Kind::tooShort) };
    // A glide that lasts longer than a kick's attack and keeps its pace is a slide into the
    // body: the loud part was the slide, or the slide ran through it, whatever note it ends on.
    if (body.glideEnd >= 0)
        judged = worse (judged, { slideExcess (frames, body), moving (glideOf (frames, body).cents) });
    judged = worse (judged, { excess (body.peakDb - body.loudestDb, bodyBelowPeakDb), because (UnclearReason::Kind::tooShort) });
    return worse (judged, { excess (aperiodicity, maxAperiodicity), because (UnclearReason::Kind::inharmonic) });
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

Judged steadyExcess (const std::vector<Frame>& frames, const Body& body)
{
    const auto line = fitLine (frames, body.frames);
    if (! line.fitted)
        return {};
    const Judged straight = worse ({ excess (line.motion(), steadyCents), moving (line.motion()) },
                                   { excess (line.swing, steadySwingCents), because (UnclearReason::Kind::wavers) });
    // The band is judged over all that is heard of it: a slide whose loud part moves as little
    // as a wobble does goes on moving as it fades.
    const double band = excess (bandCents (frames, body.heard), steadyBandCents);
    return band < straight.excess ? Judged { band, straight.reason } : straight;
}

Judged kickShapedExcess (const std::vector<Frame>& frames, const Body& body, double shareOnTheReading)
{
    if (body.frames.empty())
        return {};
    const double middle = 0.5 * (frames[(size_t) body.frames.front()].time + frames[(size_t) body.frames.back()].time);
    std::vector<int> earlier, later;
    for (const int k : body.frames)
        (frames[(size_t) k].time < middle ? earlier : later).push_back (k);
    const auto first = fitLine (frames, earlier), second = fitLine (frames, later);
    // It falls: a body that rises is a landing or nothing.
    if (! first.fitted || ! second.fitted || ! (first.slope < 0.0))
        return {};
    // Its later half may level off, even turn back a little, but no more than a steady pitch
    // moves: a fall that swings back up is a wobble or a bend.
    const double deceleration = std::max (0.0, second.slope / first.slope);
    const double turnBack = std::max (0.0, second.motion());
    const double motion = first.startCents - (second.startCents + second.motion());
    const auto falls = moving (-motion);
    // A glide that never slows to a body's pace is judged with the body: the fall that slows
    // down is all of it.
    Judged judged { body.glideEnd >= 0 ? excess (body.peakDb - frames[(size_t) body.glideEnd].levelDb, glideEndBelowPeakDb) : 0.0,
                    falls };
    judged = worse (judged, { excess (deceleration, decelerationRatio), falls });
    judged = worse (judged, { excess (turnBack, steadyCents), because (UnclearReason::Kind::wavers) });
    return worse (judged, { shareOnTheReading > 0.0 ? kickShareOnTheReading / shareOnTheReading : never, falls });
}

Judged landingExcess (const std::vector<Frame>& frames, const Body& body, double readingCents)
{
    const auto overall = fitLine (frames, body.frames);
    const auto stretch = landingStretch (frames, body);
    if (! overall.fitted || ! (overall.slope > 0.0) || stretch.empty() || stretch.front() == body.heard.front())
        return {};
    const auto landing = fitLine (frames, stretch);
    const double seconds = landingSeconds (frames, body);
    if (! landing.fitted || landing.seconds < 0.8 * seconds)
        return {};
    const double landsOn = landing.startCents + 0.5 * landing.motion();
    const double drift = landing.slope * seconds * 1000.0;
    Judged judged { excess (drift, landingDriftCents), moving (drift) };
    judged = worse (judged, { excess (landing.swing, steadySwingCents), because (UnclearReason::Kind::wavers) });
    // Read away from where it lands: the energy sits on the note before the landing, or, where
    // that is the same note, on the rise into it.
    const int before = noteOf (readingCents), after = noteOf (landsOn);
    return worse (judged, { excess (readingCents - landsOn, landingReadCents),
                            before != after ? UnclearReason { UnclearReason::Kind::twoNotes, 0, before, after }
                                            : moving (overall.motion()) });
}
} // namespace

bool hasNoSinglePeriod (const std::vector<Frame>& frames, const Body& body)
{
    return ! body.frames.empty() && meanAperiodicity (frames, body) > maxAperiodicity;
}

Verdict judgeShape (const std::vector<Frame>& frames, const Body& body, double readingCents, double shareOnTheReading)
{
    Verdict verdict;
    if (body.frames.empty())
    {
        verdict.reason = because (UnclearReason::Kind::tooShort);
        return verdict;
    }
    const auto guard = guards (frames, body);
    const std::pair<BodyShape, Judged> kinds[] { { BodyShape::steady, steadyExcess (frames, body) },
                                                 { BodyShape::kickShaped, kickShapedExcess (frames, body, shareOnTheReading) },
                                                 { BodyShape::landing, landingExcess (frames, body, readingCents) } };
    // The reason of a kind that fits no body at all: how the body moves from its start to its end.
    const auto line = fitLine (frames, body.heard);
    verdict.reason = line.fitted ? moving (line.motion()) : because (UnclearReason::Kind::tooShort);
    for (const auto& [shape, judged] : kinds)
    {
        const auto worst = worse (judged, guard);
        const float clarity = clarityOf (worst.excess);
        // A landing is read where it lands, not where the body's energy sits: it is the
        // verdict only when neither other kind is clear, so that it stays the rare case.
        const bool landingOverAClearKind = shape == BodyShape::landing && verdict.clarity >= minClarity;
        if (clarity > verdict.clarity && ! landingOverAClearKind)
            verdict = { clarity, shape, worst.reason };
    }
    // A body that holds two notes in turn says so, whatever limit its nearest kind passed.
    if (verdict.clarity < minClarity && guard.excess <= 1.0)
        if (const auto [first, second] = twoNotes (frames, body); first >= 0)
            verdict.reason = { UnclearReason::Kind::twoNotes, 0, first, second };
    if (verdict.clarity >= minClarity)
        verdict.reason = {};
    return verdict;
}
} // namespace SampleAnalysis

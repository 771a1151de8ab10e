#pragma once

#include "core/analysis/detail/AnalysisTypes.h"
#include "core/analysis/detail/KickBody.h"

// Whether a body's shape is one that a single note describes, and how far it is from that.
namespace SampleAnalysis
{
struct Verdict
{
    float clarity = 0.0f;                // 0..1; minClarity and above is clear
    BodyShape nearest = BodyShape::none; // the clear kind the shape is nearest to
    UnclearReason reason;                // when not clear: the limit the nearest kind passes furthest
};

// The body judged against each clear kind of shape:
// - steady: its pitch moves at most 30 cents in a straight line across it and its frames sit
//   close about that line, or it holds within ±25 cents;
// - kick-shaped: a glide over near the peak (or one that never slows to a body's pace, and is
//   then judged as the body's own fall), then a fall that slows
//   down (its later half moves at most 0.7 of its earlier half's pace), with half or more of
//   the body's energy within a semitone of the reading (shareOnTheReading, see
//   BodySpectrum): real kicks move 40 cents to several semitones through their body and are
//   still one note to the ear when their energy settles on one;
// - landing: a body that rises and, among its heard frames, ends on a stretch that holds, where
//   the reading (readingCents, where the energy sits) is.
// Every kind needs a body of some length, loud against the peak, periodic, and no slide into it
// (a glide longer than a kick's attack that keeps its pace, see slideExcess). The clarity of
// a kind is 1 when the shape meets every limit with room to spare, minClarity when its worst
// measure sits on its limit, and falls towards 0 as that measure goes past; the verdict is
// the nearest kind's, and so is the reason it is not clear: the limit that kind passes
// furthest (a motion says how far the pitch moves; a body of two held notes says which).
Verdict judgeShape (const std::vector<Frame>& frames, const Body& body, double readingCents, double share = 1.0);

// Whether the body's frames hold no single period (an acoustic kick's inharmonic modes): the
// guard every kind shares.
bool hasNoSinglePeriod (const std::vector<Frame>& frames, const Body& body);
} // namespace SampleAnalysis

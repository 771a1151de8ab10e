#pragma once

#include "core/analysis/detail/PitchTrack.h"

#include <vector>

// The body of a kick or an 808: where its pitch stops gliding, and the loud frames after that.
namespace SampleAnalysis
{
// A kick's attack glides down onto its body within this many periods of its pitch (150 ms at
// 50 Hz); a glide that lasts longer is a slide into the body.
constexpr double kickGlidePeriods = 7.5;

// The body's level range: its frames are within this of its loudest.
constexpr float bodyRangeDb = 15.0f;

// A straight line through the pitch of some frames, by least squares.
struct Line
{
    double slope = 0.0;      // cents per millisecond
    double startCents = 0.0; // the line at the first frame
    double seconds = 0.0;    // from the first frame to the last
    double swing = 0.0;      // cents: the median distance of the frames from the line
    bool fitted = false;     // three frames or more over some time

    // How far the line moves from the first frame to the last, in cents.
    double motion() const { return slope * seconds * 1000.0; }
};

Line fitLine (const std::vector<Frame>& frames, const std::vector<int>& which);

struct Body
{
    double onset = 0.0;          // seconds: the first frame
    float peakDb = silenceDb;    // the loudest frame of all
    int glideEnd = -1;           // the first frame whose pitch no longer glides; -1 when it never stops
    std::vector<int> frames;     // the body: valid, within bodyRangeDb of its loudest, on its pitch
    std::vector<int> heard;      // the same within a wider range (landingRangeDb), for where it lands
    float loudestDb = silenceDb; // the body's loudest frame
    float floorDb = silenceDb;   // the level its frames reach down to: bodyRangeDb below the loudest
    double steadyCents = 0.0;    // the body's level-weighted median pitch

    double seconds (const std::vector<Frame>& all) const
    {
        return frames.empty() ? 0.0 : all[(size_t) frames.back()].time - all[(size_t) frames.front()].time;
    }
    // A duration in periods of the body's pitch: the sound's own unit of time.
    double periods (double durationSeconds) const { return durationSeconds * hzOf (steadyCents); }
};

// The frames from the end of the glide on (from the first if it never ends) whose level is
// within bodyRangeDb of the loudest of them; those more than half an octave from the body's
// steady pitch are a frame's octave or subharmonic error and are left out.
Body findBody (const std::vector<Frame>& frames);

// How a glide moves, as far as the frames follow it (from the first frame with a pitch in range
// to the glide's end): how long, how far in all (cents), and the share of that which its later
// half (in time) moves. An 808's or a kick's attack falls
// exponentially, most of the way at once: its later half moves a tenth or two of it. A slide
// keeps its pace, or eases in and out: its later half moves half of it.
struct Glide
{
    double seconds = 0.0, cents = 0.0, laterShare = 0.0;
};
Glide glideOf (const std::vector<Frame>& frames, const Body& body);

// How far a body's glide is past being a kick's attack: above 1 when it both lasts longer than
// kickGlidePeriods and keeps its pace (its later half moves a third of it or more): a slide
// into the body. 0 when there is no glide.
double slideExcess (const std::vector<Frame>& frames, const Body& body);

// The level range among whose frames a body that rises looks for where it lands.
constexpr float landingRangeDb = 25.0f;
} // namespace SampleAnalysis

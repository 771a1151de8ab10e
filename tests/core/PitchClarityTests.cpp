#include "core/analysis/detail/KickBody.h"
#include "core/analysis/detail/PitchClarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

// The body, its reading and its verdict on frame tracks of exact shape: the judgement alone,
// without the tracker's own error.
namespace
{
using namespace SampleAnalysis;

constexpr double pi = 3.14159265358979323846;

// Frames every 5 ms from 25 ms on for `seconds`: the pitch cents(t) against f0 (here 50 Hz, a
// kick's, whose period the judgement measures time in), the level falling dbPerSecond from 0 dB.
std::vector<Frame> track (double seconds, double dbPerSecond, const std::function<double (double)>& cents)
{
    std::vector<Frame> frames;
    for (double t = 0.025; t <= seconds; t += frameHopSeconds)
    {
        Frame frame;
        frame.time = t;
        frame.levelDb = (float) (-dbPerSecond * t);
        frame.cents = centsOf (50.0) + (float) cents (t);
        frame.aperiodicity = 0.02f;
        frame.valid = true;
        frames.push_back (frame);
    }
    return frames;
}

// A glide from +600 cents, falling fast (tau 8 ms), into whatever follows.
double glide (double t) { return 600.0 * std::exp (-(t - 0.025) / 0.008); }

struct ShapeCase
{
    std::string name;
    std::vector<Frame> frames;
    bool clear;
    BodyShape kind; // the nearest clear kind, when only one fits (none: not checked)
    // How much of the body's energy its spectrum puts within a semitone of the reading: most of
    // it, as for a sound that sits on its note, unless a case says otherwise.
    double shareOnTheReading = 0.9;
};
} // namespace

TEST (PitchClarity, OneNoteShapesAreClearAndMovingOnesAreNot)
{
    const ShapeCase cases[] {
        { "808 holding within 15 c",
          track (1.2, 20.0, [] (double t) { return glide (t) + 15.0 * std::sin (2.0 * pi * 1.3 * t); }), true, BodyShape::none },
        { "808 holding still", track (1.2, 20.0, [] (double t) { return glide (t); }), true, BodyShape::steady },
        // Within a quarter tone either way of its middle, however short.
        { "short kick drifting 56 c after its glide", track (0.2, 80.0, [] (double t) { return glide (t) - 80.0 * t / 0.2; }),
          true, BodyShape::steady },
        { "kick slowing through a 70 c fall",
          track (0.45, 80.0, [] (double t) { return glide (t) + 150.0 * std::exp (-t / 0.08); }), true, BodyShape::kickShaped },
        { "kick slowing from 1 c/ms, 100 dB/s",
          track (0.4, 100.0, [] (double t) { return glide (t) + 260.0 * std::exp (-t / 0.06); }), true, BodyShape::kickShaped },
        { "scoop up 100 c that lands and holds",
          track (1.0, 25.0, [] (double t) { return t < 0.3 ? -100.0 * (0.5 + 0.5 * std::cos (pi * t / 0.3)) : 0.0; }), true,
          BodyShape::landing },
        { "slide down at 0.25 c/ms", track (0.8, 40.0, [] (double t) { return -250.0 * t; }), false, BodyShape::none },
        { "slide up at 0.19 c/ms after a glide", track (0.8, 40.0, [] (double t) { return glide (t) + 190.0 * t; }), false,
          BodyShape::none },
        { "scoop that never lands", track (1.0, 40.0, [] (double t) { return -200.0 + 200.0 * t; }), false, BodyShape::none },
        { "vibrato 40 c either way", track (1.2, 20.0, [] (double t) { return 40.0 * std::sin (2.0 * pi * 2.0 * t); }), false,
          BodyShape::none },
        { "a fall that speeds up", track (0.5, 60.0, [] (double t) { return -2000.0 * t * t; }), false, BodyShape::none },
        // Slowing from 0.95 to 0.05 c/ms over 600 ms: 300 cents. Whether it is one note is where its
        // energy lies: on the note it settles towards, or spread over the notes it passes.
        { "a slowing fall of 300 c, its energy spread",
          track (0.65, 25.0, [] (double t) { return -(950.0 * t - 750.0 * t * t); }), false, BodyShape::none, 0.3 },
        { "a slowing fall of 300 c, its energy on one note",
          track (0.65, 25.0, [] (double t) { return -(950.0 * t - 750.0 * t * t); }), true, BodyShape::kickShaped, 0.7 },
        // A kick still falling fast after its glide and slowing, 4 semitones through its body.
        { "kick slowing through a 400 c fall",
          track (0.45, 60.0, [] (double t) { return glide (t) + 450.0 * std::exp (-t / 0.1); }), true, BodyShape::kickShaped,
          0.6 },
        { "the same fall, its energy off the note",
          track (0.45, 60.0, [] (double t) { return glide (t) + 450.0 * std::exp (-t / 0.1); }), false, BodyShape::none, 0.4 },
        { "a body of 15 ms", track (0.04, 1000.0, [] (double) { return 0.0; }), false, BodyShape::none },
        // Into a held note: a slide at a steady pace over 400 ms (20 periods), against a glide
        // as long (9 periods) that falls most of the way at once, as an 808's attack does.
        { "a slide onto a held note", track (1.0, 20.0, [] (double t) { return t < 0.4 ? 1200.0 * (1.0 - t / 0.4) : 0.0; }),
          false, BodyShape::none },
        { "a long glide onto a held note", track (1.0, 20.0, [] (double t) { return 1200.0 * std::exp (-t / 0.06); }), true,
          BodyShape::steady },
    };
    for (const auto& c : cases)
    {
        const auto body = findBody (c.frames);
        // Read where the frames hold: the landing's pitch for a scoop that lands (0 c), or the body's.
        const auto verdict = judgeShape (c.frames, body, c.kind == BodyShape::landing ? centsOf (50.0) : body.steadyCents,
                                         c.shareOnTheReading);
        EXPECT_EQ (verdict.clarity >= minClarity, c.clear) << c.name << ": clarity " << verdict.clarity;
        EXPECT_GE (verdict.clarity, 0.0f) << c.name;
        EXPECT_LE (verdict.clarity, 1.0f) << c.name;
        if (c.clear && c.kind != BodyShape::none)
        {
            EXPECT_EQ (verdict.nearest, c.kind) << c.name;
        }
    }
}

TEST (PitchClarity, TheGlideEndsWhereThePitchSlowsAndTheBodyKeepsToItsPitch)
{
    // The glide falls at 600 / 8 = 75 c/ms at first and slows below 1 c/ms after about 35 ms
    // (600/8 e^(-t/8) = 1 at t = 8 ln 75); frames an octave off are left out of the body.
    auto frames = track (0.6, 30.0, [] (double t) { return glide (t); });
    frames[40].cents += 1200.0f;
    frames[60].cents -= 1200.0f;
    const auto body = findBody (frames);
    ASSERT_GE (body.glideEnd, 0);
    EXPECT_NEAR (frames[(size_t) body.glideEnd].time - 0.025, 0.0345, 0.012);
    EXPECT_EQ (body.frames.front(), body.glideEnd);
    EXPECT_EQ (std::count (body.frames.begin(), body.frames.end(), 40), 0);
    EXPECT_EQ (std::count (body.frames.begin(), body.frames.end(), 60), 0);
    // Within 15 dB of the loudest at or after the glide's end, at 30 dB/s: half a second.
    EXPECT_NEAR (frames[(size_t) body.frames.back()].time - frames[(size_t) body.glideEnd].time, 0.5, 0.01);
}

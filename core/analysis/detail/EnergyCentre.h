#pragma once

#include <vector>

// Where a body's energy sits by its instantaneous pitch, for placing the reading where the
// energy is when the spectrum's peak is not: a bend after a long held note reads the held note.
namespace SampleAnalysis
{
// The pitch, within half an octave of hz, that holds the most of the body's energy within a
// band of tens of cents (centreBandCents), and how much it holds; and how much the band about
// hz itself holds. The body is the copy (at trackingRate) from sample `from` to `to`; its
// pitch is the phase advance of its analytic signal within half an octave of hz over a period
// about each sample, each sample weighing its energy: all in the sound's own periods.
struct EnergyCentre
{
    double hz = 0.0;
    double share = 0.0;     // 0..1: the body's energy within the band about hz
    double shareAtHz = 0.0; // 0..1: and within the band about the hz it was asked about
};
EnergyCentre energyCentre (const std::vector<float>& copy, int from, int to, double hz);
} // namespace SampleAnalysis

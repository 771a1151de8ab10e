#pragma once

#include <limits>
#include <vector>

// Where the spectrum of a sound's body holds its energy: what a producer's analyser shows for
// the body, and the octave that the spectrum supports.
namespace SampleAnalysis
{
struct SpectralReading
{
    double hz = 0.0;                           // 0 when the spectrum holds no peak in range
    double fromSeconds = 0.0, toSeconds = 0.0; // the stretch of the copy that was read
    double share = 0.0;                        // about hz, as shareOnTheReading measures it
    bool guided = false;                       // the peak was found near the guide (before its octave was checked)
};

// The stretch of the body: from one and a half periods (of guideHz, or of the spectrum's own
// peak when there is no guide) after the loudest period of the copy (the first within a
// decibel of it; silence before it does not count) to where its level, over periods, has
// fallen 45 dB below that. Every length is the sound's own,
// so a copy played faster has the same stretch, shorter. Its spectrum is that of a Hann window
// over it, zero-padded fine enough to place a peak to a hair of a cent.
// The reading is the strongest peak within half an octave of guideHz (the body's pitch as the
// frames followed it), or the strongest in 20..250 Hz without one (a peak stands well over
// the range's median and within 30 dB of the strongest: a side lobe or noise is none); then its octave is checked
// against the spectrum: a peak at half of it nearly as strong is the fundamental (the frames
// read an octave up), and one at twice it far stronger means the frames read a subharmonic.
// A reading more than half a semitone from the pitch that sized the stretch is read again
// over the stretch its own periods give.
// copy is at trackingRate.
// The stretch starts no earlier than notBeforeSeconds: after a slide into the body, whose
// energy would pull the peak off the note the body holds. Its loudest period is the loudest of
// those that start by loudestBySeconds: a held sound that swells to the end of the copy is
// read from where it first grows loud, not from that end.
SpectralReading readBodySpectrum (const std::vector<float>& copy, double guideHz, double notBeforeSeconds = 0.0,
                                  double loudestBySeconds = std::numeric_limits<double>::infinity());

// How much of the body sits on a reading: the share of the energy of the stretch's spectrum
// (through the same window, among what lies within half an octave of hz: the note's own
// harmonics are not another note) that lies within a semitone either side of hz.
// A body on one note, or a kick whose fall settles on it, holds most of it there; a slide
// spreads it over the notes it passes, and an acoustic kick over its modes. Relative in
// frequency, over the sound's own stretch: a copy at another speed measures the same.
double shareOnTheReading (const std::vector<float>& copy, const SpectralReading& reading, double hz);
} // namespace SampleAnalysis

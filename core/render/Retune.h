#pragma once

#include "core/music/Notes.h"

// A tuning by a plain change of speed, as the window's export and the tool both make it: from a
// root to a target note, the speed ratio that moves the sound, and the pitch it then sounds at.
namespace Retune
{
// Speed ratio for a shift in semitones: 2^(shift / 12).
double speedRatio (double semitoneShift);

// The shift in semitones a speed ratio makes.
double semitonesOf (double ratio);

// The ratio that moves a sound measured at measuredHz exactly onto the target note, its cents
// off the root's note removed.
double ratioOnto (int targetNote, double measuredHz, float a4Hz = Notes::standardA4Hz);

// The pitch a retuned sound has: the measured frequency moved by the ratio or, for a root named
// by ear (measuredHz not positive), which names a note and not a frequency, the target note's own.
double outputPitch (double measuredHz, double ratio, int targetNote, float a4Hz = Notes::standardA4Hz);

// The pitch a tuned file really has, as samplers read it against A4 = 440: the MIDI unity note
// at or below it and the cents above that note (0..99.99). A file 30 cents flat of F1 is E1
// and 70 cents.
struct UnityPitch
{
    int note = 60;
    double centsAbove = 0.0;
};
UnityPitch unityPitchOf (double hz);
} // namespace Retune

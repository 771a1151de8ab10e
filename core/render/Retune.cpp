/*
 * Converts between semitone shifts, speed ratios and sounding pitches, with note frequencies taken
 * from Notes; passing ratioOnto's result to outputPitch with the same measured pitch gives back
 * the target note's frequency.
 */
#include "core/render/Retune.h"

#include <cmath>

namespace Retune
{
double speedRatio (double semitoneShift) { return std::pow (2.0, semitoneShift / 12.0); }

double semitonesOf (double ratio) { return 12.0 * std::log2 (ratio); }

double ratioOnto (int targetNote, double measuredHz, float a4Hz)
{
    return (double) Notes::midiNoteToFrequency (targetNote, a4Hz) / measuredHz;
}

double outputPitch (double measuredHz, double ratio, int targetNote, float a4Hz)
{
    return measuredHz > 0.0 ? measuredHz * ratio : (double) Notes::midiNoteToFrequency (targetNote, a4Hz);
}

UnityPitch unityPitchOf (double hz)
{
    const double midi = Notes::a4Note + 12.0 * std::log2 (hz / (double) Notes::standardA4Hz);
    // To a hundredth of a cent, so that an exact landing is fraction 0 and not 99.999.
    const double rounded = std::round (midi * 10000.0) / 10000.0;
    const double unity = std::floor (rounded);
    UnityPitch pitch;
    pitch.note = juce::jlimit (Notes::lowestNote, Notes::highestNote, (int) unity);
    // Once the note has been clamped, the leftover cents would count from a different note, so
    // they are dropped: 130.5 gives 127 and 0 cents.
    pitch.centsAbove = pitch.note == (int) unity ? (rounded - unity) * 100.0 : 0.0;
    return pitch;
}
} // namespace Retune

#pragma once

#include <juce_core/juce_core.h>

// Finds the fundamental of a kick or 808 with YIN, searching 20 Hz to 250 Hz only.
// Stateless: one instance serves any number of threads.
class PitchDetector
{
public:
    static constexpr int maxInputSamples = 65536;
    static constexpr int minInputSamples = 64;

    // Detected fundamental in Hz, or 0 when there is no pitch or the input is unusable.
    float runYin (const float* samples, int numSamples, double sampleRate) const;

    // "C-1" … "G9"; "?" outside 0..127.
    static juce::String midiNoteToName (int midiNote);

    // The same name as a reference into a static table that lives as long as the program:
    // a pointer to it can be published between threads without copying or freeing.
    static const juce::String& noteNameReference (int midiNote);

    // The twelve sharp-only pitch-class names, "C" … "B".
    static const juce::String& pitchClassName (int pitchClass);

    // The steps of runYin, public so that tests can drive each one with exact inputs.
    // d[tau] = sum_{j<W} (x[j] - x[j+tau])^2 for tau = 1 .. maxLag, each summed in
    // increasing j in single precision; d[0] = 0. Reads x[0 .. W - 1 + maxLag].
    static void differenceFunction (const float* x, int window, int maxLag, float* d);
    // Cumulative mean normalised difference c[0 .. maxLag] from d.
    static void normaliseDifference (const float* d, int maxLag, float* c);
    // Picks the period from c by the thresholds and the fallback minimum and refines it
    // by parabolic interpolation; returns the fractional lag, or 0 when none qualifies.
    static float pickPeriod (const float* c, int minLag, int maxLag);
};

// MIDI note nearest to a frequency (A4 = a4Hz is note 69), in single precision with
// halves rounded away from zero; -1 for a frequency that is not positive and finite.
int frequencyToMidiNote (float frequencyHz, float a4Hz = 440.0f);

// Frequency of a MIDI note in single precision.
float midiNoteToFrequency (int midiNote, float a4Hz = 440.0f);

// Distance of a frequency from a MIDI note in cents.
float centsFromNote (float frequencyHz, int midiNote, float a4Hz = 440.0f);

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

    // "C-1" … "G9"; "?" outside 0..127 (the names of Notes::noteName).
    static juce::String midiNoteToName (int midiNote);

    // The steps of runYin, public so that tests can drive each one with exact inputs.
    // d[tau] = sum_{j<W} (x[j] - x[j+tau])^2 for tau = 1 .. maxLag, each summed in
    // increasing j in single precision; d[0] = 0. Reads x[0 .. W - 1 + maxLag].
    static void differenceFunction (const float* x, int window, int maxLag, float* d);
    // Cumulative mean normalised difference c[0 .. maxLag] from d.
    static void normaliseDifference (const float* d, int maxLag, float* c);
    // Picks the period from c by the thresholds and the fallback minimum and refines it
    // by parabolic interpolation; returns the fractional lag, or 0 when none qualifies.
    static float pickPeriod (const float* c, int minLag, int maxLag);

    // The lags (in samples) a search looks at: from the period of the highest pitch looked for
    // down to that of the lowest, 20 Hz.
    struct LagRange
    {
        int shortest = 1, longest = 1;
    };
    // runYin's own lag range at a rate: 250 Hz down to 20 Hz; or from highestHz down.
    static LagRange lagRange (double sampleRate, double highest = highestHz);

    // The lag refined by the parabola through c[lag - 1], c[lag] and c[lag + 1]; lag itself
    // where they lie on a line.
    static float refineParabolic (const float* c, int lag);

    // The range searched, 20 Hz to 250 Hz: where kicks and 808s have their fundamental.
    static constexpr double lowestHz = 20.0, highestHz = 250.0;
};

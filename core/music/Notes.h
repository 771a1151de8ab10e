#pragma once

#include <juce_core/juce_core.h>

#include <utility>

// Notes as the plug-in and the tool name and count them: MIDI numbers with 60 = C4 and
// A4 (note 69) at a4Hz, 440 Hz unless the tool is told otherwise.
namespace Notes
{
constexpr int a4Note = 69;
constexpr float standardA4Hz = 440.0f;
constexpr int lowestNote = 0, highestNote = 127;

// Frequency of a MIDI note, in single precision.
float midiNoteToFrequency (int midiNote, float a4Hz = standardA4Hz);

// MIDI note nearest to a frequency, in single precision with halves rounded away from zero;
// -1 for a frequency that is not positive and finite.
int frequencyToMidiNote (float frequencyHz, float a4Hz = standardA4Hz);

// Distance of a frequency from a MIDI note in cents.
float centsFromNote (float frequencyHz, int midiNote, float a4Hz = standardA4Hz);

// Cents from referenceHz up to hz.
double centsBetween (double hz, double referenceHz);

// The twelve pitch-class names, "C" … "B": sharps ("C#") or flats ("Db").
const juce::String& pitchClassName (int pitchClass, bool flats = false);

// "C-1" … "G9" (sharps, or flats such as "Bb1"); "?" outside 0..127. A reference into a table
// that lives as long as the program, so a pointer to it can be published between threads
// without copying or freeing.
const juce::String& noteName (int midiNote, bool flats = false);

// A name split into its pitch class and its octave: "A#1" is "A#" and "1", "C-1" is "C" and
// "-1" (the octave is the trailing run of digits and '-').
std::pair<juce::String, juce::String> splitName (const juce::String& name);

// "A1", "F#2", "Bb1", "F♯1", "B♭0", "C-1" or a MIDI number "33"; -1 when it is none of these or
// outside 0..127.
int parseNote (const juce::String& text);

// A frequency as a producer writes one from a tuner: "51.6Hz", "51.6 Hz", "43.65hz"; 0 when the
// text is not a positive, finite number of Hz.
double parseHz (const juce::String& text);

// The MIDI note nearest a frequency against a4Hz; -1 when it lies outside 0..127 or is no frequency.
int nearestNote (double hz, float a4Hz = standardA4Hz);

// A note as parseNote reads it, or a frequency as parseHz reads it, which names its nearest note
// against a4Hz and is given in hz (0 for a note name); -1 when it is neither, or outside 0..127.
int parseNoteOrFrequency (const juce::String& text, float a4Hz, double& hz);

// "F", "F#", "Bb", "F♯", "c": 0..11 (C = 0); -1 when it is not a bare pitch class.
int parsePitchClass (const juce::String& text);

// The note of pitch class `key` nearest to `root`: a shift of -6..+5 semitones, a tie going down.
int nearestNoteOfKey (int root, int key);

// The note of pitch class `key` nearest to `root` among octaves lowestOctave..highestOctave
// (C1 is in octave 1), a tie going down; the in-range note when the nearest one lies outside;
// -1 when none of them is a MIDI note.
int nearestNoteOfKeyWithin (int root, int key, int lowestOctave, int highestOctave);
} // namespace Notes

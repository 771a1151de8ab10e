/*
 * Converts between MIDI notes, frequencies, cents and written names, all on a scale of twelve
 * equal semitones per octave counted from A4. The text parsers trim their input and report failure
 * by value, -1 for notes and 0 for hertz. Note names and bare pitch classes share one reader for
 * letter and accidental, and parseNoteOrFrequency tries hertz before names. The name tables are
 * function-local statics, built on first use and then only read.
 */
#include "core/music/Notes.h"

#include <array>
#include <cmath>

namespace Notes
{
float midiNoteToFrequency (int midiNote, float a4Hz) { return a4Hz * std::pow (2.0f, (float) (midiNote - a4Note) / 12.0f); }

int frequencyToMidiNote (float frequencyHz, float a4Hz)
{
    // Negated comparisons, so that NaN fails them too. A valid frequency can still give a note
    // outside 0..127, which nearestNote filters out.
    if (! (frequencyHz > 0.0f) || ! std::isfinite (frequencyHz) || ! (a4Hz > 0.0f))
        return -1;
    // 450 Hz against 440 gives 12 * log2(1.0227) + 69 = 69.39, so note 69.
    const float semitones = 12.0f * std::log2 (frequencyHz / a4Hz) + (float) a4Note;
    return (int) std::round (semitones);
}

float centsFromNote (float frequencyHz, int midiNote, float a4Hz)
{
    return 1200.0f * std::log2 (frequencyHz / midiNoteToFrequency (midiNote, a4Hz));
}

double centsBetween (double hz, double referenceHz) { return 1200.0 * std::log2 (hz / referenceHz); }

const juce::String& pitchClassName (int pitchClass, bool flats)
{
    static const std::array<juce::String, 12> sharpNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const std::array<juce::String, 12> flatNames { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    return (flats ? flatNames : sharpNames)[(size_t) juce::jlimit (0, 11, pitchClass)];
}

const juce::String& noteName (int midiNote, bool flats)
{
    using Table = std::array<juce::String, highestNote + 1>;
    static const auto makeTable = [] (bool withFlats)
    {
        Table table;
        // Integer division counts octaves from note 0, and the -1 makes note 60 come out as 60 /
        // 12 - 1 = 4, "C4".
        for (int note = lowestNote; note <= highestNote; ++note)
            table[(size_t) note] = pitchClassName (note % 12, withFlats) + juce::String (note / 12 - 1);
        return table;
    };
    static const Table sharpNames = makeTable (false), flatNames = makeTable (true);
    static const juce::String unknown { "?" };

    if (midiNote < lowestNote || midiNote > highestNote)
        return unknown;
    return (flats ? flatNames : sharpNames)[(size_t) midiNote];
}

std::pair<juce::String, juce::String> splitName (const juce::String& name)
{
    int split = name.length();
    // Scans back from the end, so an accidental stays with the letter; a name without an octave
    // gets an empty second part.
    while (split > 0 && (juce::CharacterFunctions::isDigit (name[split - 1]) || name[split - 1] == '-'))
        --split;
    return { name.substring (0, split), name.substring (split) };
}

namespace
{
// The letter and accidental at the start of t; the pitch class may be -1 or 12 (Cb, B#),
// which the octave arithmetic carries over. False when t does not start with a note letter.
bool readPitchClass (const juce::String& t, int& pitchClass, int& pos)
{
    static const int naturals[] { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    const auto letter = juce::CharacterFunctions::toUpperCase (t[0]);
    if (letter < 'A' || letter > 'G')
        return false;
    pitchClass = naturals[letter - 'A'];
    pos = 1;
    constexpr juce::juce_wchar sharpSign = 0x266f, flatSign = 0x266d; // ♯ and ♭
    if (t[pos] == '#' || t[pos] == sharpSign)
    {
        ++pitchClass;
        ++pos;
    }
    else if (t[pos] == 'b' || t[pos] == flatSign)
    {
        --pitchClass;
        ++pos;
    }
    return true;
}
} // namespace

int parsePitchClass (const juce::String& text)
{
    const auto t = text.trim();
    int pitchClass = 0, pos = 0;
    if (! readPitchClass (t, pitchClass, pos) || pos != t.length())
        return -1;
    // Wraps the two overshoots: Cb is -1 and becomes 11, B# is 12 and becomes 0.
    return (pitchClass + 12) % 12;
}

int nearestNoteOfKey (int root, int key)
{
    // The remainder of a negative number is negative in C++, hence the + 12 and second % 12. Root
    // 33 with key 0: -33 % 12 is -9, which becomes 3, giving note 36.
    int shift = ((key - root) % 12 + 12) % 12; // 0..11 upwards
    if (shift > 5)
        shift -= 12; // 6 becomes -6: a tie goes down
    return root + shift;
}

int nearestNoteOfKeyWithin (int root, int key, int lowestOctave, int highestOctave)
{
    int best = -1;
    for (int octave = lowestOctave; octave <= highestOctave; ++octave)
    {
        const int note = (octave + 1) * 12 + key;
        // Ascending, and only a strictly nearer note replaces: a tie goes down.
        if (note >= 0 && note <= 127 && (best < 0 || std::abs (note - root) < std::abs (best - root)))
            best = note;
    }
    return best;
}

double parseHz (const juce::String& text)
{
    const auto t = text.trim();
    if (! t.endsWithIgnoreCase ("hz"))
        return 0.0;
    const auto number = t.dropLastCharacters (2).trimEnd();
    // Digits with at most one point: no sign, exponent or trailing text for JUCE to pass over.
    if (number.isEmpty() || ! number.containsOnly ("0123456789.") || number.indexOfChar ('.') != number.lastIndexOfChar ('.')
        || number == "." || number.length() > 16)
        return 0.0;
    const double hz = number.getDoubleValue();
    return std::isfinite (hz) && hz > 0.0 ? hz : 0.0;
}

int nearestNote (double hz, float a4Hz)
{
    const int note = frequencyToMidiNote ((float) hz, a4Hz);
    return note >= lowestNote && note <= highestNote ? note : -1;
}

int parseNoteOrFrequency (const juce::String& text, float a4Hz, double& hz)
{
    // On success hz stays set even when its nearest note is out of range and -1 is returned.
    hz = parseHz (text);
    return hz > 0.0 ? nearestNote (hz, a4Hz) : parseNote (text);
}

int parseNote (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return -1;

    if (t.containsOnly ("0123456789"))
    {
        const int n = t.getIntValue();
        // The length limit rejects long digit runs whatever value they convert to, and zero-padded
        // ones such as "0033" too.
        return t.length() <= 3 && n <= 127 ? n : -1;
    }

    int pitchClass = 0, pos = 0;
    if (! readPitchClass (t, pitchClass, pos))
        return -1;

    const auto octaveText = t.substring (pos);
    // A lone "-" needs its own test, because the empty text left after the sign passes
    // containsOnly.
    if (octaveText.isEmpty() || ! octaveText.substring (octaveText[0] == '-' ? 1 : 0).containsOnly ("0123456789")
        || octaveText == "-")
        return -1;
    // The unwrapped pitch class crosses the octave here: Cb4 is 5 * 12 - 1 = 59, the same note as
    // B3. Cb-1 falls to -1 and is rejected.
    const int note = (octaveText.getIntValue() + 1) * 12 + pitchClass;
    return note >= 0 && note <= 127 ? note : -1;
}
} // namespace Notes

#pragma once

#include "core/analysis/PitchDetector.h"

// What every part of the analysis shares: the range it reads in, the level of silence, the
// line of a clear reading, the kinds of shape a body is judged against and why a reading is
// not clear. The front door (SampleAnalysis) and its parts take these from here, so the parts
// never depend on the front door.
namespace SampleAnalysis
{
// The level of silence in dB: below anything a frame or a spectrum measures.
constexpr float silenceDb = -300.0f;

// The range a reading lies in: where kicks and 808s have their fundamental.
constexpr float minFrequency = (float) PitchDetector::lowestHz;
constexpr float maxFrequency = (float) PitchDetector::highestHz;

// The clarity from which a reading is clear: a slide, scoop, bend or wobble, or a sound with
// no single period (an acoustic kick's inharmonic modes), falls below it; an 808 or a kick
// that stands on its pitch, or keeps falling ever more slowly through its decay, stays above.
constexpr float minClarity = 0.9f;

// How much of a body sits on its reading is its energy within this either side of it: a
// semitone, as far as a kick's settling fall may lie from the note it is heard on.
constexpr double shareBandCents = 100.0;
} // namespace SampleAnalysis

// The clear kind of shape a sound's body is nearest to (see analysePitch).
enum class BodyShape
{
    none,       // no body was judged: the reading, if any, comes from the fallbacks
    steady,     // holds one pitch
    kickShaped, // a glide, then a fall that slows down
    landing     // rises to a pitch that it then holds
};

// Why a reading is not clear, in what a producer can listen for: from the same judgement that
// found it unclear.
struct UnclearReason
{
    enum class Kind
    {
        none,         // clear, or no reading at all
        tooShort,     // too little body to judge
        inharmonic,   // no single period: an acoustic kick's modes, noise
        octaveUnsure, // the frames and the spectrum read different octaves
        falls,        // the pitch falls through the body
        rises,        // the pitch rises through the body
        twoNotes,     // the body holds one note, then another
        wavers        // the pitch swings about the note
    };
    Kind kind = Kind::none;
    int semitones = 0;                   // falls, rises: how far, at least 1
    int firstNote = -1, secondNote = -1; // two notes: their MIDI notes, in the order heard

    bool operator== (const UnclearReason& other) const
    {
        return kind == other.kind && semitones == other.semitones && firstNote == other.firstNote
               && secondNote == other.secondNote;
    }
    bool operator!= (const UnclearReason& other) const { return ! (*this == other); }
};

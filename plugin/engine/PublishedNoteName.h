#pragma once

#include "core/analysis/PitchDetector.h"
#include "core/music/Notes.h"

#include <atomic>

// The published root-note name, written by the audio thread and the message thread and read
// by the window. It holds a pointer into the detector's static name table, so publishing is
// one atomic store: a reader never sees a torn string, and nothing is ever freed or allocated
// on the audio thread.
class PublishedNoteName
{
public:
    juce::String get() const { return *name.load(); }
    operator juce::String() const { return get(); }

    // The name of a MIDI note, or the empty name for a negative note.
    void setNote (int midiNote) noexcept { name.store (midiNote < 0 ? &empty() : &Notes::noteName (midiNote)); }

private:
    static const juce::String& empty() noexcept
    {
        static const juce::String emptyName;
        return emptyName;
    }

    std::atomic<const juce::String*> name { &empty() };
};

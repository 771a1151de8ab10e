#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

// One chunk of a RIFF/RF64 or AIFF file as JUCE's reader comes to it (see WavChunks and
// AiffChunks, which walk them as the readers do).
struct ReaderChunk
{
    juce::uint8 tag[4] {};
    juce::int64 position = 0; // where its header starts
    juce::int64 size = 0;     // its own 32-bit size
    juce::int64 next = 0;     // where the reader goes on from it

    bool is (const char* name) const { return std::memcmp (tag, name, 4) == 0; }
    juce::int64 bodyStart() const { return position + 8; }
};

#pragma once

#include <juce_core/juce_core.h>

// JUCE 7's WAV reader parses a file's metadata chunks while it opens it, trusting every size
// and handing metadata XML to a recursive parser: a cut-off cue list makes it loop forever,
// entries that claim too few bytes each copy the rest of the file, and deeply nested XML
// overflows the stack. The chunk list is checked here first, so such a file is refused with a
// reason before the reader ever sees it.
namespace WavChunks
{
// Deeper than this, metadata XML is damaged: real iXML and axml nest a handful of levels.
constexpr int maxXmlDepth = 64;

// Why the WAV stream's chunks must not reach JUCE's reader, or empty when they are sound.
// Reads the stream from its start; leaves its position anywhere.
juce::String findDamage (juce::InputStream& in);

// The channel count its fmt chunk gives, or -1 without one. JUCE's reader builds a speaker
// layout of that many channels while it opens the file, past its enum's range for hundreds.
int channelCount (juce::InputStream& in);

// How deep the elements of an XML text nest, stopping once it is beyond limit.
int xmlDepth (const char* text, size_t length, int limit);
} // namespace WavChunks

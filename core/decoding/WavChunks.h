#pragma once

#include "core/decoding/ReaderChunk.h"

#include <juce_core/juce_core.h>

#include <functional>

// JUCE 7's WAV reader parses a file's metadata chunks while it opens it, trusting every size
// and handing metadata XML to a recursive parser: a cut-off cue list makes it loop forever,
// entries that claim too few bytes each copy the rest of the file, and deeply nested XML
// overflows the stack. The chunk list is checked here first, so such a file is refused with a
// reason before the reader ever sees it. Every check walks the chunks exactly as the reader
// does (forEachChunk): a chunk the walk skipped but the reader visits would pass unchecked.
namespace WavChunks
{
using Chunk = ReaderChunk;

// Calls visit for each chunk JUCE's reader visits, in its order, until visit returns false:
// from the end of RIFF's size (or RF64's ds64) to the end the RIFF (or ds64) size gives or the
// stream's end, an RF64 data chunk skipped by the size ds64 gives, and stopping where the reader
// stops, at an empty chunk it does not know.
void forEachChunk (juce::InputStream& in, const std::function<bool (const Chunk&)>& visit);

// Where the reader takes the sample data to start (its last data chunk), or -1 without one.
// sizeUnknown: that chunk's size says 0xffffffff (a writer that never came back to fill it in),
// so the data runs to the end of the file.
juce::int64 dataStart (juce::InputStream& in, bool& sizeUnknown);

// Whether text ends inside a character: a UTF-8 lead byte among its last three bytes that claims
// more bytes than are left. JUCE's XML parser steps over a character by what its lead byte
// claims, never looking at the bytes it steps over, and so walks past the end of the string.
bool endsInsideACharacter (const char* text, size_t length);

// Deeper than this, metadata XML is damaged: real iXML and axml nest a handful of levels.
constexpr int maxXmlDepth = 64;

// Why the WAV stream's chunks must not reach JUCE's reader, or empty when they are sound.
// Reads the stream from its start; leaves its position anywhere.
juce::String findDamage (juce::InputStream& in);

// The channel count its first fmt chunk gives, or -1 without one. JUCE's reader builds a speaker
// layout of that many channels while it opens the file, past its enum's range for hundreds.
int channelCount (juce::InputStream& in);

// How deep the elements of an XML text nest, stopping once it is beyond limit.
int xmlDepth (const char* text, size_t length, int limit);
} // namespace WavChunks

#pragma once

#include "core/decoding/ReaderChunk.h"

#include <juce_core/juce_core.h>

#include <functional>

// JUCE 7's AIFF reader parses a file's chunks while it opens it and trusts what they claim: an
// INST chunk's size is allocated whole (4 GB for a damaged one), a cate chunk's tags each become
// a string running to the chunk's end (memory in the square of its size), marker and comment
// counts are read past their chunk, and a short COMM takes its rate from the chunk after it.
// The chunk list is checked here first, walked exactly as the reader walks it, so such a file
// is refused with a reason before the reader ever sees it.
namespace AiffChunks
{
using Chunk = ReaderChunk;

// Calls visit for each chunk JUCE's reader visits, in its order, until visit returns false:
// within the FORM's (signed) size and the stream, each at the even position after the one
// before, stopping where the reader stops (an FVER of a version it does not know, or a chunk it
// does not know once it has the version, the format and the sound data, or at the stream's end).
void forEachChunk (juce::InputStream& in, const std::function<bool (const Chunk&)>& visit);

// Why the AIFF stream's chunks must not reach JUCE's reader, or empty when they are sound.
// Reads the stream from its start; leaves its position anywhere.
juce::String findDamage (juce::InputStream& in);

// Where the reader takes the sample data to start (its last SSND chunk, after that chunk's
// offset), or -1 without one.
juce::int64 dataStart (juce::InputStream& in);
} // namespace AiffChunks

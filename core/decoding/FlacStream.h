#pragma once

#include <juce_core/juce_core.h>

// JUCE 7's FLAC reader takes the length from the STREAMINFO block as given and fills whatever
// lies past the stream's real end with silence: a header claiming 0xffffffff samples in a 60 KB
// file becomes gigabytes of output. Where the claim is far beyond what the file's bytes could
// plausibly hold, the real length is counted by decoding the stream once. The reader also
// turns every frame that fails its check, and a stream whose metadata it cannot get past, into
// silence without a word: such a stream is refused first.
namespace FlacStream
{
// Why the FLAC stream must not reach JUCE's reader (its metadata cannot be read, or not one
// frame passes its check), or empty. Decodes up to the first sound frame; leaves the stream's
// position anywhere.
juce::String findDamage (juce::InputStream& in);

// The samples the stream really decodes to, or -1 when it cannot be decoded from the start.
// Reads the whole stream; leaves its position anywhere.
juce::int64 count (juce::InputStream& in);

// Whether a claim of `samples` frames of `frameBytes` bytes each, from a file of fileBytes,
// is beyond any compression of real audio (16 to 1) and so worth counting.
bool claimIsImplausible (juce::int64 samples, juce::int64 frameBytes, juce::int64 fileBytes);
} // namespace FlacStream

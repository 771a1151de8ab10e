#pragma once

#include <juce_core/juce_core.h>

// JUCE 7's MP3 decoder writes past its buffers when it undoes intensity stereo in some frames
// (a frame whose right channel fills the top band, as a damaged or crafted file's may). It cannot
// be told from the frame headers which frames would, and LAME and the encoders built on it never
// write intensity stereo, so a stream holding such frames is refused before JUCE decodes it.
namespace Mp3Frames
{
// Whether any layer III frame the decoder would reach uses intensity stereo. The frames are
// found as JUCE's decoder finds them: past an ID3v2 tag, then each the first valid header at or
// after the end of the one before. Leaves the stream's position anywhere.
bool usesIntensityStereo (juce::InputStream& in);
} // namespace Mp3Frames

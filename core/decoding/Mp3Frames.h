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

// The samples the decoder gives for the stream, counted from the frames it finds (found as
// above): 384 a frame for layer I, 1152 for layer II and for layer III in MPEG-1, 576 for layer
// III in MPEG-2 and 2.5; none for a first frame that holds a Xing or Info header. JUCE's reader
// instead guesses from the first frame's size, at 1152 a frame: twice the length of an MPEG-2
// file, and anything for a VBR file without a frame count. Leaves the stream's position anywhere.
juce::int64 decodedSamples (juce::InputStream& in, bool firstFrameIsVbrHeader);
} // namespace Mp3Frames

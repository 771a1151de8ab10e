#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// An MP3 decodes longer than what was encoded: the encoder puts silence before the audio (its
// delay) and after it (padding to whole frames), and the decoder's filter bank adds a delay of
// its own. Left in, a kick's hit lands tens of milliseconds late. LAME (and ffmpeg, which writes
// the same tag) records its delay and padding in the Xing/Info header frame; with them the
// decoded audio is cut back to exactly what was encoded.
namespace Mp3Gapless
{
// Samples by which JUCE's MP3 decoder output lags the audio it decodes, the usual MPEG layer
// III synthesis delay (528 + 1). Measured: a click encoded by LAME 3.100 at sample 1000 with
// an encoder delay of 576 decodes at sample 2105, at 44.1, 48 and 22.05 kHz, mono and stereo.
constexpr int decoderDelay = 529;

struct Trim
{
    int encoderDelay = 0;    // from the LAME tag; 0 without one
    int padding = 0;         // from the LAME tag; 0 without one
    juce::int64 frames = 0;  // audio frames the Xing/Info header counts; 0 without one
    int samplesPerFrame = 0; // 1152 for MPEG-1, 576 for MPEG-2 and 2.5; 0 when not found
    bool hasLameTag = false;
    bool hasVbrHeader = false; // the first frame holds a Xing/Info header, not audio
    bool noFrames = false;     // the stream ends without a frame after its ID3 tag (a tag alone)
};

// Reads the first frame's Xing/Info header and its LAME tag (after any ID3v2 tag) from the
// start of stream; leaves the stream's position wherever reading it ended.
Trim readTrim (juce::InputStream& stream);

// The decoded samples to skip at the start and the samples that are the encoded audio, given
// how long the decoder says the stream is. Without a LAME tag only the decoder's delay goes.
juce::int64 firstSample (const Trim& trim);
juce::int64 audioLength (const Trim& trim, juce::int64 decodedLength);
// Whether the stream ends before the frames its Xing/Info header counts.
bool endsEarly (const Trim& trim, juce::int64 decodedLength);

// reader cut to the encoded audio as trim describes it, of a stream that decodes to
// decodedLength samples (the reader is taken over).
std::unique_ptr<juce::AudioFormatReader> trimReader (std::unique_ptr<juce::AudioFormatReader> reader, const Trim& trim,
                                                     juce::int64 decodedLength);
} // namespace Mp3Gapless

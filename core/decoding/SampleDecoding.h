#pragma once

#include "core/analysis/SampleAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// Opening and decoding a sample file by what its bytes hold: the one implementation that the
// plug-in's loader and the command-line tool share. The root analysis of the decoded audio is
// SampleAnalysis::analysePitch.

struct DecodedSample
{
    juce::AudioBuffer<float> audio; // at most ten seconds and two channels, at the file's rate
    double sampleRate = 0.0;
    PitchEstimate pitch;
};

enum class DecodeOutcome
{
    decoded,    // audio and pitch are filled in
    unreadable, // no format could open the file, or it was refused (see openAudio)
    cancelled   // stopped on request; nothing usable
};

namespace SampleAnalysis
{
constexpr double maxSeconds = 10.0;

// A corrupt header may claim any rate; above this the file is not treated as audio.
constexpr double maxSampleRate = 1536000.0;

// More channels than this are refused: a drum sample has one or two.
constexpr unsigned int maxChannels = 64;

using CancelCheck = std::function<bool()>;

// Decodes at most ten seconds and two channels of a WAV, AIFF, FLAC, MP3 or Ogg Vorbis file
// and analyses its pitch. shouldCancel is polled between steps and between decoded chunks.
// A file louder than tooLoud allows is unreadable.
DecodeOutcome decodeAndAnalyse (const juce::File& file, DecodedSample& result, const CancelCheck& shouldCancel = {});

// An audio file opened by what its bytes hold, whatever its name says.
struct OpenedAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when it could not be opened
    juce::int64 length = 0;                          // samples the file really holds: less than its header says when truncated
    bool truncated = false;                          // the audio data ends before the header says it does
    juce::String kind;                               // "WAV", "AIFF", "FLAC", "Ogg Vorbis" or "MP3" as found in the content
    juce::String error;                              // why it could not be opened
};

// Opens a WAV, AIFF, FLAC, Ogg Vorbis or MP3 stream by its content; the stream must be able
// to seek. A header that claims more data than the stream holds is reported as truncated
// and opened for what is there. Refused, with the reason in error: more than maxChannels
// channels, a frame size the decoders cannot read, a file with no audio frames, and whatever
// the checks that run before JUCE's readers find damaged (WavChunks, AiffChunks, FlacStream,
// OggLinks, Mp3Frames). An MP3 is as long as its frames (Mp3Frames::decodedSamples).
OpenedAudio openAudio (std::unique_ptr<juce::InputStream> stream);

// The pitch of an opened file's start, decoded and analysed exactly as decodeAndAnalyse does
// but without decoding beyond what the analysis looks at. Nothing when cancelled, and nothing
// when the start is louder than a sample may be: then error (when given) says so (see tooLoud).
// decodedStart (when given) receives the audio analysed, its first two channels, so that a
// caller looking at the same stretch need not decode it again.
PitchEstimate analyseStart (juce::AudioFormatReader& reader, juce::int64 length, const CancelCheck& shouldCancel = {},
                            AnalysisTrace* trace = nullptr, juce::String* error = nullptr,
                            juce::AudioBuffer<float>* decodedStart = nullptr);

// Replaces every non-finite sample in [start, start + count) of each channel with 0: one inf or
// NaN in a float file would otherwise poison a voice's filters and everything after the plug-in.
// Returns the largest magnitude left.
float zeroNonFinite (juce::AudioBuffer<float>& audio, int start, int count);

// The loudest a sample may be: +24 dBFS. A drum sample peaks near full scale; a float file far
// beyond it (or garbage decoded as audio) would put a blast or inf on the host's bus.
constexpr float maxSampleMagnitude = 15.848932f;

// Why audio that peaks at peak is refused ("samples reach +180 dBFS"), or empty.
juce::String tooLoud (float peak);

// The file extensions the plug-in and the tool accept, lower case with the dot.
const juce::StringArray& acceptedExtensions();
bool hasAcceptedExtension (const juce::File& file);
// The same for a bare name (or any text that ends with one), in any letter case.
bool hasAcceptedExtension (const juce::String& fileName);
// The same extensions as a file dialog's pattern: "*.wav;*.aiff;...".
juce::String acceptedFilePattern();
} // namespace SampleAnalysis

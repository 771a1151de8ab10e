#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// Decoding a sample file and finding its root note: the one implementation that the
// plug-in's loader and the command-line tool share.

struct PitchEstimate
{
    float frequency = 0.0f; // Hz; the rejected value when outside 20..250 Hz or pinned at
                            // either end of the search, 0 when not analysed
    int note = -1;          // MIDI note, -1 when none
    juce::String noteName;  // empty when none
    bool found = false;
    float clarity = 0.0f;   // 0..1: how sure the reading is; 0 when none
};

struct DecodedSample
{
    juce::AudioBuffer<float> audio; // at most ten seconds and two channels, at the file's rate
    double sampleRate = 0.0;
    PitchEstimate pitch;
};

enum class DecodeOutcome
{
    decoded,    // audio and pitch are filled in
    unreadable, // no format could open the file (or it was cancelled right after opening)
    cancelled   // stopped on request; nothing usable
};

namespace SampleAnalysis
{
constexpr double maxSeconds = 10.0;
constexpr double analysisSeconds = 2.0;
constexpr double windowSeconds = 0.05;
constexpr float minFrequency = 20.0f;
constexpr float maxFrequency = 250.0f;
constexpr int minSamplesToAnalyse = 64;
constexpr int minSegmentSamples = 128;

// A corrupt header may claim any rate; above this the file is not treated as audio.
constexpr double maxSampleRate = 1536000.0;

using CancelCheck = std::function<bool()>;

// Decodes at most ten seconds and two channels of a WAV, AIFF, FLAC, MP3 or Ogg Vorbis file
// and analyses its pitch. shouldCancel is polled between steps and between decoded chunks.
DecodeOutcome decodeAndAnalyse (const juce::File& file, DecodedSample& result, const CancelCheck& shouldCancel = {});

// An audio file opened by what its bytes hold, whatever its name says.
struct OpenedAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when it could not be opened
    juce::int64 length = 0;  // samples the file really holds: less than its header says when truncated
    bool truncated = false;  // the audio data ends before the header says it does
    juce::String kind;       // "WAV", "AIFF", "FLAC", "Ogg Vorbis" or "MP3" as found in the content
    juce::String error;      // why it could not be opened
};

// Opens a WAV, AIFF, FLAC, Ogg Vorbis or MP3 stream by its content; the stream must be able
// to seek. A header that claims more data than the stream holds is reported as truncated
// and opened for what is there.
OpenedAudio openAudio (std::unique_ptr<juce::InputStream> stream);

// The pitch of an opened file's start, decoded and analysed exactly as decodeAndAnalyse does
// but without decoding beyond what the analysis looks at. Nothing when cancelled.
PitchEstimate analyseStart (juce::AudioFormatReader& reader, juce::int64 length, const CancelCheck& shouldCancel = {});

// The pitch of decoded audio, within its first two seconds: the pitch of the body of the
// sound, past the falling attack. Short frames from the loudest 50 ms on follow the pitch;
// where it stops falling the body starts, and its loud part (within 20 dB of its loudest) is
// read with runYin on a stretch centred on its middle, low-passed and levelled by its decay.
// A body steady from the loudest window on is read from there to the end, as before. When the
// body gives nothing between 20 and 250 Hz: the loudest 50 ms onward, then the whole two
// seconds. A reading pinned at either end of runYin's lag range is no reading.
// clarity: over the body's frames (over every loud frame of the two seconds for a reading of
// the fallbacks), the share that agree with the reading within 50 cents, each counted by its
// periodicity (1 - YIN's c); 0 when nothing is found.
PitchEstimate analysePitch (const juce::AudioBuffer<float>& audio, double sampleRate);

// The clarity from which a reading is clear. On the generated set (scripts/analysis_grid.sh)
// every 808 and kick of the five kinds reads 0.965 or more, steady tones 0.984 or more; the
// acoustic kicks, whose inharmonic modes give no single period and which all read wrong, read
// 0.87 or less. 0.9 lies between, nearer the wrong readings.
constexpr float minClarity = 0.9f;

// Whether a reading is clear enough to trust without listening; unclear ones are marked.
bool isClearReading (const PitchEstimate& estimate);

// Replaces every non-finite sample in [start, start + count) of each channel with 0: one inf or
// NaN in a float file would otherwise poison a voice's filters and everything after the plug-in.
void zeroNonFinite (juce::AudioBuffer<float>& audio, int start, int count);

// Start of the loudest window (earliest on a tie) in mono, by RMS over windows of
// `window` samples advanced by half a window; 0 when the hop would be 0.
int findLoudestWindow (const float* mono, int numSamples, int window);

// The file extensions the plug-in and the tool accept, lower case with the dot.
const juce::StringArray& acceptedExtensions();
bool hasAcceptedExtension (const juce::File& file);
// The same extensions as a file dialog's pattern: "*.wav;*.aiff;...".
juce::String acceptedFilePattern();
} // namespace SampleAnalysis

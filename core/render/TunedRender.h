#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// Rendering a sample retuned by a plain change of speed, and writing it as 24-bit WAV:
// shared by the plug-in's export and the command-line tool.
namespace TunedRender
{
constexpr int blockSamples = 1 << 16;

// Output length (int)(sourceLength / ratio), at least 1. 64-bit: huge downward shifts of
// long samples exceed the int range.
juce::int64 outputLength (juce::int64 sourceLength, double ratio);

// Output samples [firstOutput, firstOutput + count) of the retuned source into dest
// (source's channel count, at least count samples). Each output sample depends only on its
// index, so rendering block by block gives exactly the one-buffer result.
void renderBlock (const juce::AudioBuffer<float>& source, double ratio, juce::int64 firstOutput, juce::AudioBuffer<float>& dest,
                  int count);

// The same render from a window of a longer source: `window` holds source samples
// [windowStart, windowStart + window.getNumSamples()) of a source of sourceLength samples, and
// must cover every sample the outputs [firstOutput, firstOutput + count) read below sourceLength.
void renderBlock (const juce::AudioBuffer<float>& window, juce::int64 windowStart, juce::int64 sourceLength, double ratio,
                  juce::int64 firstOutput, juce::AudioBuffer<float>& dest, int count);

// The whole retuned sample in one buffer; for tests and short renders.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& source, double ratio);

// Every tuned file, from the tool or the window, ends with a LIST/INFO chunk whose software
// entry (ISFT) holds softwareTag(): "tarvik-tune <version>". A file whose entry starts with
// softwareMark is an earlier output, which the tool does not tune again. The chunk follows the
// audio (JUCE's writer would write it only together with a smpl chunk); a file beyond 4 GiB,
// written as RF64, carries none.
extern const juce::String softwareMark;
juce::String softwareTag();

// Streams the retuned sample as 24-bit PCM WAV at sampleRate into a file beside target and
// only then replaces target, so a failed write never costs the user an existing file.
// Memory stays bounded by one block whatever the ratio. shouldCancel is polled between
// blocks; a cancelled write removes its temporary file and leaves target as it was. metadata
// as for the streamed write below.
juce::Result writeTunedWav (const juce::File& target, const juce::AudioBuffer<float>& source, double sampleRate, double ratio,
                            const std::function<bool()>& shouldCancel = {}, const juce::StringPairArray& metadata = {});

// Bytes of the 24-bit WAV file that writeTunedWav makes for frames × channels, without metadata
// or the software mark.
juce::int64 wavFileBytes (juce::int64 frames, int channels);

// Whether a 24-bit WAV of frames × channels can be written: a plain RIFF WAV describes at most
// 4 GiB (beyond that JUCE's writer switches to RF64, which many samplers refuse), and the file
// must fit in freeBytes. Checked before writing, so a refusal costs nothing.
juce::Result checkOutputFits (juce::int64 frames, int channels, juce::int64 freeBytes);

// The same against the free space of the volume target would be written on.
juce::Result checkOutputFits (const juce::File& target, juce::int64 frames, int channels);

// How a tuned file is streamed from a reader, and what came of it.
struct StreamedWrite
{
    juce::StringPairArray metadata;   // WAV metadata keys (see rootNoteMetadata); empty for none
    juce::String comment;             // a comment entry (ICMT) beside the software mark; empty for none
    int bitsPerSample = 24;           // 24: PCM, clipped at full scale; 32: float, which keeps what lies beyond
    std::function<bool()> shouldStop; // polled between blocks; a stop fails the write
    // Another render of the same outputs, asked for them in order and reading the source
    // itself; empty for the linear render.
    std::function<void (juce::AudioBuffer<float>& block, int count)> renderNext;
    juce::int64 clippedSamples = 0; // out: rendered samples beyond full scale, clipped by the writer
    bool stopped = false;           // out: the write ended because shouldStop said so
    bool sourceEnded = false;       // out: the source's decoder ended a block or more before sourceLength, and so did the file
    juce::String refusal;           // out: why the source was refused midway (see tooLoud); empty if not
};

// Streams the whole source (its first `sourceLength` samples, every channel) retuned
// by ratio as 24-bit PCM (or 32-bit float) WAV into `stream`, which it takes over. Source and output are held
// one block at a time, so memory does not grow with the file's length. Non-finite source
// samples become silence; a source louder than tooLoud allows fails the write with its reason.
// The output ends where the source's decoder does, even before sourceLength. Any other failure
// says only "cannot write": the caller knows its stream.
juce::Result writeTunedWav (std::unique_ptr<juce::OutputStream> stream, juce::AudioFormatReader& source, juce::int64 sourceLength,
                            double ratio, StreamedWrite& options);

// The metadata that writes a `smpl` chunk naming the root note: MIDI unity note `note`, and
// a pitch `centsAbove` the note (0..99), so that samplers map the file to its key by themselves.
juce::StringPairArray rootNoteMetadata (int note, double centsAbove, double sampleRate);
} // namespace TunedRender

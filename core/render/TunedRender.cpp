#include "core/render/TunedRender.h"

#include "core/decoding/SampleDecoding.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace TunedRender
{
namespace
{
using BlockSource = std::function<void (juce::int64 firstOutput, juce::AudioBuffer<float>& block, int count)>;

juce::int64 countClipped (const juce::AudioBuffer<float>& block, int count)
{
    juce::int64 clipped = 0;
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const float* data = block.getReadPointer (c);
        for (int i = 0; i < count; ++i)
            clipped += std::abs (data[i]) > 1.0f ? 1 : 0;
    }
    return clipped;
}

// The one write loop of both exports: `total` outputs rendered `blockOutputs` at a time into
// the writer, which the caller flushes.
bool writeBlocks (juce::AudioFormatWriter& writer, int channels, juce::int64 total, int blockOutputs,
                  const BlockSource& renderInto, StreamedWrite* progress)
{
    juce::AudioBuffer<float> block (channels, (int) std::max<juce::int64> (1, std::min<juce::int64> (total, blockOutputs)));
    for (juce::int64 done = 0; done < total;)
    {
        if (progress != nullptr && progress->shouldStop && progress->shouldStop())
        {
            progress->stopped = true;
            return false;
        }
        const int count = (int) std::min<juce::int64> (total - done, block.getNumSamples());
        renderInto (done, block, count);
        if (progress != nullptr && progress->refusal.isNotEmpty())
            return false;
        if (progress != nullptr)
            progress->clippedSamples += countClipped (block, count);
        if (! writer.writeFromAudioSampleBuffer (block, 0, count))
            return false;
        done += count;
        // The decoder's real end: what its header claimed beyond it would be only silence.
        if (progress != nullptr && progress->sourceEnded)
        {
            progress->sourceEnded = done < total;
            break;
        }
    }
    return true;
}

// Hands every write to the stream it wraps and notes where the file ends and what its first
// four bytes are; when the writer is done with it (the writer deletes its stream after its
// final header), appends the software mark (and a comment, when there is one) after the audio
// and counts it in the RIFF size.
class SoftwareTaggingStream final : public juce::OutputStream
{
public:
    explicit SoftwareTaggingStream (std::unique_ptr<juce::OutputStream> wrapped, juce::String commentText = {})
        : inner (std::move (wrapped)),
          comment (std::move (commentText))
    {
    }
    ~SoftwareTaggingStream() override { appendTag(); }

    void flush() override { inner->flush(); }
    bool setPosition (juce::int64 position) override { return inner->setPosition (position); }
    juce::int64 getPosition() override { return inner->getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const auto position = inner->getPosition();
        if (position == 0 && numBytes >= 4)
            std::memcpy (magic, data, 4);
        if (! inner->write (data, numBytes))
            return false;
        end = std::max (end, position + (juce::int64) numBytes);
        return true;
    }

private:
    void appendTag()
    {
        if (std::memcmp (magic, "RIFF", 4) != 0 || end < 12)
            return;
        juce::MemoryOutputStream entry;
        entry.write ("INFO", 4);
        const auto writeEntry = [&entry] (const char* id, const juce::String& value)
        {
            entry.write (id, 4);
            const auto valueBytes = (int) value.getNumBytesAsUTF8() + 1; // with its terminating NUL
            entry.writeInt (valueBytes);
            entry.write (value.toRawUTF8(), (size_t) valueBytes);
            if ((valueBytes & 1) != 0)
                entry.writeByte (0);
        };
        writeEntry ("ISFT", softwareTag());
        if (comment.isNotEmpty())
            writeEntry ("ICMT", comment);
        juce::MemoryOutputStream chunk;
        chunk.write ("LIST", 4);
        chunk.writeInt ((int) entry.getDataSize());
        chunk << entry.getMemoryBlock();

        const auto start = end + (end & 1); // chunks start on even offsets
        const auto riffSize = start + (juce::int64) chunk.getDataSize() - 8;
        if (riffSize > 0xffffffffLL || ! inner->setPosition (end))
            return;
        if ((end & 1) != 0)
            inner->writeByte (0);
        inner->write (chunk.getData(), chunk.getDataSize());
        if (inner->setPosition (4))
            inner->writeInt ((int) (juce::uint32) riffSize); // little-endian, as RIFF is
        inner->flush();
    }

    std::unique_ptr<juce::OutputStream> inner;
    juce::String comment;
    char magic[4] {};
    juce::int64 end = 0;
};
} // namespace

const juce::String softwareMark = "tarvik-tune";

juce::String softwareTag() { return softwareMark + " " + TARVIK_VERSION; }

juce::int64 outputLength (juce::int64 sourceLength, double ratio)
{
    const double length = (double) sourceLength / ratio;
    if (! (length >= 1.0))
        return 1;
    return (juce::int64) std::min (length, 9.0e18);
}

void renderBlock (const juce::AudioBuffer<float>& source, double ratio, juce::int64 firstOutput, juce::AudioBuffer<float>& dest,
                  int count)
{
    renderBlock (source, 0, source.getNumSamples(), ratio, firstOutput, dest, count);
}

void renderBlock (const juce::AudioBuffer<float>& window, juce::int64 windowStart, juce::int64 sourceLength, double ratio,
                  juce::int64 firstOutput, juce::AudioBuffer<float>& dest, int count)
{
    const juce::int64 length = sourceLength;
    for (int c = 0; c < window.getNumChannels(); ++c)
    {
        const float* src = window.getReadPointer (c);
        float* out = dest.getWritePointer (c);
        for (int i = 0; i < count; ++i)
        {
            const double position = (double) (firstOutput + i) * ratio;
            const auto k = (juce::int64) position;
            const auto w = k - windowStart; // k's place in the window
            const float fraction = (float) (position - (double) k);
            // The last source sample is held, not faded; beyond the end is silence.
            const float a = k < length ? src[w] : 0.0f;
            const float d = k + 1 < length ? src[w + 1] - src[w] : 0.0f;
            out[i] = fraction * d + a;
        }
    }
}

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& source, double ratio)
{
    const auto length = outputLength (source.getNumSamples(), ratio);
    jassert (length <= std::numeric_limits<int>::max());
    juce::AudioBuffer<float> out (source.getNumChannels(), (int) length);
    renderBlock (source, ratio, 0, out, (int) length);
    return out;
}

juce::int64 wavFileBytes (juce::int64 frames, int channels)
{
    // JUCE's header without metadata: RIFF, a JUNK chunk kept for a later RF64 header, fmt and
    // the data chunk's header, 104 bytes for either fmt layout; data padded to an even size.
    constexpr juce::int64 headerBytes = 104;
    const juce::int64 data = frames * channels * 3;
    return headerBytes + data + (data & 1);
}

juce::Result checkOutputFits (juce::int64 frames, int channels, juce::int64 freeBytes)
{
    // The RIFF size field counts the file minus its first 8 bytes in 32 bits.
    constexpr juce::int64 maxRiffFileBytes = 0xffffffffLL + 8;
    constexpr juce::int64 maxFrames = std::numeric_limits<juce::int64>::max() / 16;
    if (frames < 0 || frames > maxFrames || channels < 1 || channels > 2)
        return juce::Result::fail ("too long to write as WAV");

    const auto bytes = wavFileBytes (frames, channels);
    if (bytes > maxRiffFileBytes)
        return juce::Result::fail ("too long to write as WAV: " + juce::File::descriptionOfSizeInBytes (bytes));
    if (bytes > freeBytes)
        return juce::Result::fail ("not enough free space: needs " + juce::File::descriptionOfSizeInBytes (bytes));
    return juce::Result::ok();
}

juce::Result checkOutputFits (const juce::File& target, juce::int64 frames, int channels)
{
    return checkOutputFits (frames, channels, target.getParentDirectory().getBytesFreeOnVolume());
}

juce::Result writeTunedWav (const juce::File& target, const juce::AudioBuffer<float>& source, double sampleRate, double ratio,
                            const std::function<bool()>& shouldCancel, const juce::StringPairArray& metadata)
{
    const int channels = source.getNumChannels();
    if (channels < 1 || source.getNumSamples() < 1)
        return juce::Result::fail ("no audio to write");
    if (target.isDirectory())
        return juce::Result::fail ("cannot write: is a folder");

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        std::unique_ptr<juce::OutputStream> file = temporary.getFile().createOutputStream();
        if (file == nullptr)
            return juce::Result::fail ("cannot write: " + target.getParentDirectory().getFullPathName());
        auto stream = std::make_unique<SoftwareTaggingStream> (std::move (file));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, metadata, 0));
        if (writer == nullptr)
            return juce::Result::fail ("cannot create a 24-bit WAV writer");
        stream.release(); // the writer owns it now

        const juce::int64 total = outputLength (source.getNumSamples(), ratio);
        const auto renderInto = [&] (juce::int64 first, juce::AudioBuffer<float>& block, int count)
        { renderBlock (source, ratio, first, block, count); };
        StreamedWrite progress;
        progress.shouldStop = shouldCancel;
        if (! writeBlocks (*writer, channels, total, blockSamples, renderInto, &progress))
            return juce::Result::fail (progress.stopped ? juce::String ("cancelled")
                                                        : "cannot write: " + target.getFullPathName());
        if (! writer->flush())
            return juce::Result::fail ("cannot write: " + target.getFullPathName());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace: " + target.getFullPathName());
    return juce::Result::ok();
}

juce::Result writeTunedWav (std::unique_ptr<juce::OutputStream> stream, juce::AudioFormatReader& source, juce::int64 sourceLength,
                            double ratio, StreamedWrite& options)
{
    // Every channel goes through: a 5.1 file comes out 5.1. The reader's own layout names the
    // channels where it knows them; otherwise the count's usual layout does.
    const int channels = (int) source.numChannels;
    if (channels < 1 || sourceLength < 1 || stream == nullptr)
        return juce::Result::fail ("no audio to write");

    stream = std::make_unique<SoftwareTaggingStream> (std::move (stream), options.comment);
    juce::WavAudioFormat wav;
    const int bits = options.bitsPerSample == 32 ? 32 : 24;
    auto layout = source.getChannelLayout();
    if (layout.size() != channels || ! wav.isChannelLayoutSupported (layout))
        layout = juce::AudioChannelSet::canonicalChannelSet (channels);
    if (layout.size() != channels)
        layout = juce::AudioChannelSet::discreteChannels (channels);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), source.sampleRate, layout, bits, options.metadata, 0));
    // JUCE's writer knows no WAV speaker mask for some layouts other formats name (7.0 and 7.1
    // from FLAC, Ogg or AIFF): the channels then go out unnamed, as a WAV would bring them in.
    if (writer == nullptr && ! layout.isDiscreteLayout())
        writer.reset (wav.createWriterFor (stream.get(), source.sampleRate, juce::AudioChannelSet::discreteChannels (channels),
                                           bits, options.metadata, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot create a " + juce::String (bits) + "-bit WAV writer");
    stream.release(); // the writer owns it now

    // The source window slides forward only, so every reader (compressed ones too) is read
    // once, in order. A block of outputs spans at most blockSamples source samples whatever
    // the ratio, so a steep upward shift cannot make the window grow.
    const int blockOutputs = (int) juce::jlimit (1.0, (double) blockSamples, std::floor ((double) blockSamples / ratio));
    const int capacity = blockSamples + 4;
    juce::AudioBuffer<float> window (channels, capacity);
    window.clear();
    juce::int64 windowStart = 0, windowEnd = 0;
    // Set by a read the source could not fill: what follows it is silence, and a broken
    // stream is not asked again for every block.
    bool sourceFailed = false;

    const auto renderInto = [&] (juce::int64 first, juce::AudioBuffer<float>& block, int count)
    {
        const auto firstSource = std::min ((juce::int64) ((double) first * ratio), sourceLength);
        const auto lastSource = (juce::int64) ((double) (first + count - 1) * ratio);
        const auto neededEnd = std::min (std::min (lastSource + 2, sourceLength), firstSource + capacity);

        if (firstSource >= windowEnd)
        {
            windowStart = windowEnd = firstSource;
        }
        else if (firstSource > windowStart)
        {
            const auto keep = (int) (windowEnd - firstSource);
            for (int c = 0; c < channels; ++c)
                std::memmove (window.getWritePointer (c), window.getReadPointer (c, (int) (firstSource - windowStart)),
                              (size_t) keep * sizeof (float));
            windowStart = firstSource;
        }
        if (neededEnd > windowEnd)
        {
            const int offset = (int) (windowEnd - windowStart);
            const int fresh = (int) (neededEnd - windowEnd);
            window.clear (offset, fresh);
            if (! sourceFailed)
                sourceFailed = options.sourceEnded = ! source.read (&window, offset, fresh, windowEnd, true, true);
            options.refusal = SampleAnalysis::tooLoud (SampleAnalysis::zeroNonFinite (window, offset, fresh));
            windowEnd = neededEnd;
        }
        renderBlock (window, windowStart, sourceLength, ratio, first, block, count);
    };

    const BlockSource renderNext = [&] (juce::int64, juce::AudioBuffer<float>& block, int count)
    { options.renderNext (block, count); };
    if (! writeBlocks (*writer, channels, outputLength (sourceLength, ratio), options.renderNext ? blockSamples : blockOutputs,
                       options.renderNext ? renderNext : BlockSource (renderInto), &options))
        return juce::Result::fail (options.stopped ? "stopped" : options.refusal.isNotEmpty() ? options.refusal : "cannot write");
    if (! writer->flush())
        return juce::Result::fail ("cannot write");
    return juce::Result::ok();
}

juce::StringPairArray rootNoteMetadata (int note, double centsAbove, double sampleRate)
{
    // The pitch fraction counts fractions of a semitone upwards in all 32 bits; JUCE parses the
    // value as a signed int, so the bits are handed over in that form.
    const auto fraction = (juce::uint32) juce::jlimit (0.0, 4294967295.0, std::round (centsAbove / 100.0 * 4294967296.0));
    juce::StringPairArray metadata;
    metadata.set ("MidiUnityNote", juce::String (juce::jlimit (0, 127, note)));
    metadata.set ("MidiPitchFraction", juce::String ((int) fraction));
    metadata.set ("SamplePeriod", juce::String ((int) std::round (1.0e9 / sampleRate)));
    metadata.set ("NumSampleLoops", "0");
    return metadata;
}
} // namespace TunedRender

#include "core/decoding/Mp3Gapless.h"

#include <cstring>

namespace Mp3Gapless
{
namespace
{
juce::uint32 big32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }

// The first bytes of an MPEG audio layer III frame header, as a decoder would take them.
bool isLayer3Header (const juce::uint8* b)
{
    const int version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3, bitrate = b[2] >> 4, rate = (b[2] >> 2) & 3;
    return b[0] == 0xff && (b[1] & 0xe0) == 0xe0 && version != 1 && layer == 1 && bitrate != 15 && rate != 3;
}

// How far to look past the ID3 tag for the first frame: encoders may leave a little junk.
constexpr int searchBytes = 4096;
} // namespace

Trim readTrim (juce::InputStream& stream)
{
    Trim trim;
    juce::int64 start = 0;
    juce::uint8 id3[10] {};
    if (stream.setPosition (0) && stream.read (id3, 10) == 10 && std::memcmp (id3, "ID3", 3) == 0)
    {
        const juce::int64 size = ((id3[6] & 0x7f) << 21) | ((id3[7] & 0x7f) << 14) | ((id3[8] & 0x7f) << 7) | (id3[9] & 0x7f);
        start = 10 + size + ((id3[5] & 0x10) != 0 ? 10 : 0);
    }

    juce::HeapBlock<juce::uint8> data (searchBytes, true);
    if (start >= stream.getTotalLength() || ! stream.setPosition (start))
    {
        trim.noFrames = true;
        return trim;
    }
    const int got = stream.read (data.get(), searchBytes);
    int frame = 0;
    while (frame + 4 <= got && ! isLayer3Header (data + frame))
        ++frame;
    if (frame + 4 > got)
    {
        // Everything after the tag was looked at: JUCE's decoder would search it uninitialised.
        trim.noFrames = got < searchBytes;
        return trim;
    }

    const juce::uint8* header = data + frame;
    const bool mpeg1 = ((header[1] >> 3) & 3) == 3, mono = ((header[3] >> 6) & 3) == 3;
    const bool crc = (header[1] & 1) == 0;
    const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    int at = frame + 4 + (crc ? 2 : 0) + sideInfo;
    if (at + 8 > got || (std::memcmp (data + at, "Xing", 4) != 0 && std::memcmp (data + at, "Info", 4) != 0))
        return trim;

    trim.hasVbrHeader = true;
    const auto flags = big32 (data + at + 4);
    at += 8;
    if ((flags & 1) != 0)
    {
        if (at + 4 > got)
            return trim; // a header cut off at the end of what was read: no frame count to trust
        trim.frames = big32 (data + at);
        trim.samplesPerFrame = mpeg1 ? 1152 : 576;
        at += 4;
    }
    at += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);

    // The LAME tag: a 9-byte encoder name, then (21 bytes in) 12 bits of delay and 12 of padding.
    if (at + 24 > got)
        return trim;
    const auto* tag = data + at;
    const bool knownEncoder = std::memcmp (tag, "LAME", 4) == 0 || std::memcmp (tag, "Lavc", 4) == 0
                              || std::memcmp (tag, "Lavf", 4) == 0;
    if (! knownEncoder)
        return trim;
    trim.encoderDelay = (tag[21] << 4) | (tag[22] >> 4);
    trim.padding = ((tag[22] & 0x0f) << 8) | tag[23];
    trim.hasLameTag = true;
    return trim;
}

juce::int64 firstSample (const Trim& trim) { return trim.encoderDelay + decoderDelay; }

juce::int64 audioLength (const Trim& trim, juce::int64 decodedLength)
{
    const auto available = std::max<juce::int64> (0, decodedLength - firstSample (trim));
    if (! trim.hasLameTag || trim.frames <= 0)
        return available;
    const auto encoded = trim.frames * trim.samplesPerFrame - trim.encoderDelay - trim.padding;
    return juce::jlimit ((juce::int64) 0, available, encoded);
}

bool endsEarly (const Trim& trim, juce::int64 decodedLength) { return decodedLength < trim.frames * trim.samplesPerFrame; }

std::unique_ptr<juce::AudioFormatReader> trimReader (std::unique_ptr<juce::AudioFormatReader> reader, const Trim& trim,
                                                     juce::int64 decodedLength)
{
    if (reader == nullptr)
        return reader;
    // The subsection holds to its source's length, which JUCE's reader only guessed.
    reader->lengthInSamples = decodedLength;
    const auto length = audioLength (trim, decodedLength);
    return std::make_unique<juce::AudioSubsectionReader> (reader.release(), firstSample (trim), length, true);
}
} // namespace Mp3Gapless

#include "core/decoding/Mp3Frames.h"

#include <cstring>

namespace Mp3Frames
{
namespace
{
// How far the decoder searches for the next header before it gives up on the stream.
constexpr juce::int64 searchBytes = 32768;

int layerOf (juce::uint32 header) { return 4 - (int) ((header >> 17) & 3); }

// The header test of JUCE's decoder: a sync, a layer, the layer of the frame before (when there
// was one), a bitrate, a rate and an emphasis it takes.
bool isValidHeader (juce::uint32 header, int oldLayer)
{
    const int layer = layerOf (header);
    return (header & 0xffe00000) == 0xffe00000 && layer != 4 && (oldLayer <= 0 || layer == oldLayer)
           && ((header >> 12) & 15) != 15 && ((header >> 10) & 3) != 3 && (header & 3) != 2;
}

// The bytes after the header, as the decoder counts them; -1 for a free-format frame, where the
// decoder stops.
int bodyBytes (juce::uint32 header)
{
    static constexpr int kbps[2][3][16] { { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
                                            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
                                            { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
                                          { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
                                            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
                                            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } } };
    static constexpr int frequencies[] { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };
    const bool mpeg25 = (header & (1 << 20)) == 0;
    const int lsf = mpeg25 ? 1 : ((header & (1 << 19)) != 0 ? 0 : 1);
    const int rate = frequencies[(int) ((header >> 10) & 3) + (mpeg25 ? 6 : lsf * 3)];
    const int bitrate = (int) ((header >> 12) & 15), padding = (int) ((header >> 9) & 1);
    if (bitrate == 0)
        return -1;
    switch (layerOf (header))
    {
        case 1:
            return ((kbps[lsf][0][bitrate] * 12000) / rate + padding) * 4 - 4;
        case 2:
            return (kbps[lsf][1][bitrate] * 144000) / rate + padding - 4;
        default:
            return (kbps[lsf][2][bitrate] * 144000) / (rate << lsf) + padding - 4;
    }
}

// Where the first valid header at or after position starts, within the decoder's search, or -1.
juce::int64 nextHeader (juce::InputStream& in, juce::int64 position, int layer, juce::uint32& header)
{
    if (! in.setPosition (position))
        return -1;
    header = 0;
    for (juce::int64 end = position; ! in.isExhausted() && end < position + searchBytes + 4;)
    {
        header = (header << 8) | (juce::uint8) in.readByte();
        if (++end - 4 >= position && isValidHeader (header, layer))
            return end - 4;
    }
    return -1;
}

// Calls visit with each header the decoder reaches from position on, until visit returns false.
// False when visit stopped the walk.
template <typename Visit>
bool walk (juce::InputStream& in, juce::int64 position, Visit&& visit)
{
    int layer = 0;
    juce::uint32 header = 0;
    for (juce::int64 at; (at = nextHeader (in, position, layer, header)) >= 0;)
    {
        layer = layerOf (header);
        if (! visit (header))
            return false;
        const int body = bodyBytes (header);
        if (body < 0)
            return true;
        position = at + 4 + body;
    }
    return true;
}

bool walkFinds (juce::InputStream& in, juce::int64 position)
{
    return ! walk (in, position,
                   [] (juce::uint32 header)
                   {
                       const int mode = (int) ((header >> 6) & 3), extension = (int) ((header >> 4) & 3);
                       return ! (layerOf (header) == 3 && mode == 1 && (extension & 1) != 0);
                   });
}

int samplesPerFrame (juce::uint32 header)
{
    const bool mpeg1 = (header & (3 << 19)) == (3 << 19);
    return layerOf (header) == 1 ? 384 : layerOf (header) == 2 || mpeg1 ? 1152 : 576;
}

// Where the first header the decoder takes starts: past an ID3v2 tag exactly as the decoder
// skips one, from the stream's start and only for a size it can read. -1 without one.
juce::int64 firstHeader (juce::InputStream& in, juce::uint32& header)
{
    juce::int64 start = 0;
    juce::uint8 id3[10];
    if (in.setPosition (0) && in.read (id3, 10) == 10 && std::memcmp (id3 + 1, "D3", 2) == 0 && id3[0] == 'I' && id3[4] != 0xff
        && ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80) == 0)
        start = 10 + (((juce::int64) id3[6] << 21) | (id3[7] << 14) | (id3[8] << 7) | id3[9]);
    return nextHeader (in, start, 0, header);
}
} // namespace

bool usesIntensityStereo (juce::InputStream& in)
{
    juce::BufferedInputStream buffered (&in, 1 << 16, false);
    // The decoder skips its first frame by the size a VBR header inside it gives, which need
    // not be the frame's own: the walk from just past the first header covers that too.
    juce::uint32 header = 0;
    const auto first = firstHeader (buffered, header);
    return first >= 0 && (walkFinds (buffered, first) || walkFinds (buffered, first + 4));
}

juce::int64 decodedSamples (juce::InputStream& in, bool firstFrameIsVbrHeader)
{
    juce::BufferedInputStream buffered (&in, 1 << 16, false);
    juce::uint32 header = 0;
    const auto first = firstHeader (buffered, header);
    if (first < 0)
        return 0;
    juce::int64 samples = 0;
    walk (buffered, first,
          [&samples] (juce::uint32 h)
          {
              samples += samplesPerFrame (h);
              return true;
          });
    return std::max<juce::int64> (0, samples - (firstFrameIsVbrHeader ? samplesPerFrame (header) : 0));
}
} // namespace Mp3Frames

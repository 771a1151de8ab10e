#include "core/decoding/OggLinks.h"

#include <cstring>
#include <vector>

namespace OggLinks
{
namespace
{
struct Layout
{
    int channels = 0;
    juce::uint32 rate = 0;
};

// The layout a page announces when it begins a Vorbis stream: its first packet is the
// identification header, "\x01vorbis", a 4-byte version, then channels and rate.
bool readStreamStart (juce::InputStream& in, juce::int64 page, Layout& layout)
{
    juce::uint8 header[27 + 255 + 16];
    if (! in.setPosition (page))
        return false;
    const int got = in.read (header, (int) sizeof (header));
    if (got < 27 || (header[5] & 0x02) == 0)
        return false;
    const int body = 27 + header[26];
    if (got < body + 16 || std::memcmp (header + body, "\x01vorbis", 7) != 0)
        return false;
    layout.channels = header[body + 11];
    layout.rate = juce::ByteOrder::littleEndianInt (header + body + 12);
    return true;
}
} // namespace

juce::String findDamage (juce::InputStream& in)
{
    // Every page that begins a stream is looked at, wherever it lies: the decoder finds pages
    // by searching for them too, past any garbage.
    constexpr int blockBytes = 1 << 16;
    std::vector<juce::uint8> block (blockBytes + 3);
    juce::int64 blockStart = 0;
    int carried = 0;
    bool seen = false;
    Layout first;
    for (;;)
    {
        if (! in.setPosition (blockStart + carried))
            break;
        const int got = in.read (block.data() + carried, blockBytes);
        if (got <= 0)
            break;
        const int n = carried + got;
        for (int i = 0; i + 4 <= n; ++i)
        {
            if (std::memcmp (block.data() + i, "OggS", 4) != 0)
                continue;
            Layout layout;
            if (! readStreamStart (in, blockStart + i, layout))
                continue;
            if (! seen)
            {
                first = layout;
                seen = true;
            }
            else if (layout.channels != first.channels || layout.rate != first.rate)
            {
                return "a chained Ogg Vorbis stream whose links change from " + juce::String (first.channels) + " channels at "
                       + juce::String (first.rate) + " Hz to " + juce::String (layout.channels) + " at "
                       + juce::String (layout.rate) + " Hz";
            }
        }
        carried = std::min (n, 3);
        std::memmove (block.data(), block.data() + n - carried, (size_t) carried);
        blockStart += n - carried;
    }
    return {};
}
} // namespace OggLinks

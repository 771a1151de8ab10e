#include "core/decoding/OggLinks.h"

#include <array>
#include <cstring>
#include <vector>

namespace OggLinks
{
namespace
{
// The largest page: a 27-byte header, 255 segments in its table and 255 bytes in each.
constexpr int maxPageBytes = 27 + 255 + 255 * 255;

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

// The checksum of an Ogg page: CRC-32 with the polynomial 0x04c11db7, unreflected, from 0.
juce::uint32 pageChecksum (const juce::uint8* bytes, size_t count)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};
        for (juce::uint32 i = 0; i < 256; ++i)
        {
            juce::uint32 r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    juce::uint32 crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 0xff];
    return crc;
}

// Where the pages that follow one another from the stream's start end: each "OggS", version 0,
// its segment table and its body, whose checksum holds.
juce::int64 endOfPages (juce::InputStream& in)
{
    std::vector<juce::uint8> page (maxPageBytes);
    juce::int64 position = 0;
    while (in.setPosition (position) && in.read (page.data(), 27) == 27 && std::memcmp (page.data(), "OggS", 4) == 0
           && page[4] == 0)
    {
        const int segments = page[26];
        if (in.read (page.data() + 27, segments) != segments)
            break;
        int body = 0;
        for (int i = 0; i < segments; ++i)
            body += page[27 + (size_t) i];
        const int header = 27 + segments;
        if (in.read (page.data() + header, body) != body)
            break;
        const auto stated = juce::ByteOrder::littleEndianInt (page.data() + 22);
        std::memset (page.data() + 22, 0, 4);
        if (pageChecksum (page.data(), (size_t) (header + body)) != stated)
            break;
        position += header + body;
    }
    return position;
}
} // namespace

juce::String findDamage (juce::InputStream& in)
{
    // libvorbisfile looks for the last page from the end back, trying every "OggS" it meets with
    // work that grows with the distance: megabytes of them after the last page take minutes.
    // More than a page (a cut-off last page) that is not pages is damage.
    const auto trailing = in.getTotalLength() - endOfPages (in);
    if (trailing > maxPageBytes)
        return "a damaged Ogg stream (its last " + juce::String (trailing) + " bytes are not Ogg pages)";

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

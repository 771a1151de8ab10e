#include "core/decoding/WavChunks.h"

#include <cstring>

namespace WavChunks
{
namespace
{
juce::uint32 little32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }

bool isTag (const juce::uint8* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }

// More than this is not metadata but a lying size: the reader would copy it all into memory.
constexpr juce::int64 maxMetadataBytes = 64 << 20;

juce::String damaged (const juce::String& what) { return "a damaged WAV header (" + what + ")"; }

juce::String tagName (const juce::uint8* p) { return juce::String (juce::CharPointer_ASCII ((const char*) p), 4).trim(); }

// The label, note and text entries of a cue list, each within its list: the reader takes
// every entry's size as given and reads its text from where it starts.
juce::String checkCueList (const juce::MemoryBlock& list)
{
    const auto* bytes = static_cast<const juce::uint8*> (list.getData());
    const auto end = (juce::int64) list.getSize();
    for (juce::int64 at = 4; at < end;)
    {
        if (at + 8 > end)
            return damaged ("an entry of its cue list is cut off");
        const auto size = (juce::int64) little32 (bytes + at + 4);
        const auto* tag = bytes + at;
        const juce::int64 least = isTag (tag, "ltxt") ? 20 : (isTag (tag, "labl") || isTag (tag, "note")) ? 4 : 0;
        if (size < least || at + 8 + size > end)
            return damaged ("an entry of its cue list claims " + juce::String (size) + " bytes");
        at += 8 + size + (size & 1);
    }
    return {};
}

bool readChunk (juce::InputStream& in, juce::int64 start, juce::int64 size, juce::MemoryBlock& body)
{
    body.setSize ((size_t) size);
    return in.setPosition (start) && in.read (body.getData(), (int) size) == (int) size;
}
} // namespace

int xmlDepth (const char* text, size_t length, int limit)
{
    const char* p = text;
    const char* const end = text + length;
    const auto startsWith = [&] (const char* s)
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    };
    const auto skipPast = [&] (const char* s)
    {
        const auto n = std::strlen (s);
        while (p < end && ! startsWith (s))
            ++p;
        p = std::min (end, p + n);
    };

    // Every construct the parser treats as other than markup (comments, CDATA, declarations
    // and quoted attribute values) is skipped whole, so that none of it counts as a closing tag.
    int depth = 0, deepest = 0;
    while (p < end && deepest <= limit)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (startsWith ("<!--"))
            skipPast ("-->");
        else if (startsWith ("<![CDATA["))
            skipPast ("]]>");
        else if (startsWith ("<?"))
            skipPast ("?>");
        else if (startsWith ("<!"))
        {
            int brackets = 0;
            for (++p; p < end && (brackets > 0 || *p != '>'); ++p)
                brackets += *p == '[' ? 1 : *p == ']' ? -1 : 0;
            ++p;
        }
        else if (startsWith ("</"))
        {
            depth = std::max (0, depth - 1);
            skipPast (">");
        }
        else
        {
            char quote = 0, last = 0;
            for (++p; p < end && (quote != 0 || *p != '>'); ++p)
            {
                if (quote != 0)
                    quote = *p == quote ? 0 : quote;
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
                    last = *p;
            }
            ++p;
            if (last != '/')
                deepest = std::max (deepest, ++depth);
        }
    }
    return deepest;
}

int channelCount (juce::InputStream& in)
{
    juce::uint8 header[12];
    const auto total = in.getTotalLength();
    for (juce::int64 position = 12; position + 8 <= total && in.setPosition (position) && in.read (header, 12) >= 8;)
    {
        const auto size = (juce::int64) little32 (header + 4);
        if (isTag (header, "fmt "))
            return size >= 4 && position + 12 <= total ? (int) juce::ByteOrder::littleEndianShort (header + 10) : -1;
        position += 8 + size + (size & 1);
    }
    return -1;
}

juce::String findDamage (juce::InputStream& in)
{
    juce::uint8 riff[12];
    if (! in.setPosition (0) || in.read (riff, 12) != 12)
        return {};
    const auto total = in.getTotalLength();
    const auto declared = isTag (riff, "RIFF") ? 8 + (juce::int64) little32 (riff + 4) : total;
    const auto end = std::min (total, declared);

    // RF64 gives the data chunk's real size in its ds64 chunk; the reader skips the data by it.
    juce::int64 rf64DataBytes = -1;
    juce::uint8 ds64[28];
    if (isTag (riff, "RF64") && in.setPosition (12) && in.read (ds64, 28) == 28 && isTag (ds64, "ds64"))
        rf64DataBytes = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);

    juce::int64 position = 12;
    juce::uint8 header[12];
    while (position + 8 <= end && in.setPosition (position) && in.read (header, 12) >= 8)
    {
        auto size = (juce::int64) little32 (header + 4);
        if (isTag (header, "data") && size == 0xffffffff && rf64DataBytes > 0)
            size = rf64DataBytes;
        const auto bodyStart = position + 8;
        const auto held = total - bodyStart;
        const bool pastTheEnd = size > held;
        const bool cueList = isTag (header, "LIST") && position + 12 <= total && isTag (header + 8, "adtl");

        // Read whole into memory by the reader, at the size the header gives.
        const bool readWhole = isTag (header, "bext") || isTag (header, "smpl") || isTag (header, "inst")
                               || isTag (header, "INST") || isTag (header, "cue ");
        if ((cueList || readWhole) && pastTheEnd)
            return damaged ("its " + (cueList ? juce::String ("cue list") : tagName (header) + " chunk")
                            + " runs past the end of the file");

        // The reader takes PCM, float and extensible (PCM or float inside) and reads any other
        // encoding as no frames at all.
        if (isTag (header, "fmt ") && size >= 2 && position + 10 <= total)
        {
            const int encoding = juce::ByteOrder::littleEndianShort (header + 8);
            if (encoding != 1 && encoding != 3 && encoding != 0xfffe)
            {
                const bool vorbis = (encoding & 0xfff0) == 0x6740 || (encoding & 0xfff0) == 0x6770;
                return "its encoding ("
                       + (vorbis ? juce::String ("Ogg Vorbis in WAV")
                                 : "WAV format 0x" + juce::String::toHexString (encoding).paddedLeft ('0', 4))
                       + ") is not supported";
            }
        }

        const bool xml = isTag (header, "iXML") || isTag (header, "axml");
        if ((cueList || xml) && std::min (size, held) > maxMetadataBytes)
            return damaged ("its " + (cueList ? juce::String ("cue list") : tagName (header) + " chunk") + " claims "
                            + juce::String (size) + " bytes");

        juce::MemoryBlock body;
        if (cueList)
        {
            if (! readChunk (in, bodyStart, size, body))
                return damaged ("its cue list cannot be read");
            const auto error = checkCueList (body);
            if (error.isNotEmpty())
                return error;
        }
        if (xml)
        {
            if (! readChunk (in, bodyStart, std::min (size, std::max<juce::int64> (held, 0)), body))
                return damaged ("its " + tagName (header) + " chunk cannot be read");
            if (xmlDepth (static_cast<const char*> (body.getData()), body.getSize(), maxXmlDepth) > maxXmlDepth)
                return damaged ("its " + tagName (header) + " metadata nests more than " + juce::String (maxXmlDepth)
                                + " levels deep");
        }
        position = bodyStart + size + (size & 1);
    }
    return {};
}
} // namespace WavChunks

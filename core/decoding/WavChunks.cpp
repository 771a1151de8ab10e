#include "core/decoding/WavChunks.h"

#include <algorithm>
#include <cstring>
#include <limits>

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
// What is wrong with one chunk the reader visits, or empty. formats counts the fmt chunks so far.
juce::String checkChunk (juce::InputStream& in, const Chunk& chunk, juce::int64 total, int& formats)
{
    const auto size = chunk.size;
    const auto bodyStart = chunk.bodyStart();
    const auto held = total - bodyStart;
    const bool pastTheEnd = size > held;
    juce::uint8 kind[4] {};
    const bool cueList = chunk.is ("LIST") && in.setPosition (bodyStart) && in.read (kind, 4) == 4 && isTag (kind, "adtl");

    // Read whole into memory by the reader, at the size the header gives.
    const bool readWhole = chunk.is ("bext") || chunk.is ("smpl") || chunk.is ("inst") || chunk.is ("INST") || chunk.is ("cue ");
    if ((cueList || readWhole) && pastTheEnd)
        return damaged ("its " + (cueList ? juce::String ("cue list") : tagName (chunk.tag) + " chunk")
                        + " runs past the end of the file");

    if (chunk.is ("fmt "))
    {
        // The reader takes the last fmt it meets: one after the data would change how the
        // data is read, so a second is damage, not a choice to make.
        if (++formats > 1)
            return damaged ("it has more than one fmt chunk");
        // The reader reads 16 bytes whatever the size says: the rest from the chunk after.
        if (size < 16)
            return damaged ("its fmt chunk holds " + juce::String (size) + " bytes");
        // The reader takes PCM, float and extensible (PCM or float inside) and reads any other
        // encoding as no frames at all.
        juce::uint8 field[2];
        if (in.setPosition (bodyStart) && in.read (field, 2) == 2)
        {
            const int encoding = juce::ByteOrder::littleEndianShort (field);
            if (encoding != 1 && encoding != 3 && encoding != 0xfffe)
            {
                const bool vorbis = (encoding & 0xfff0) == 0x6740 || (encoding & 0xfff0) == 0x6770;
                return "its encoding ("
                       + (vorbis ? juce::String ("Ogg Vorbis in WAV")
                                 : "WAV format 0x" + juce::String::toHexString (encoding).paddedLeft ('0', 4))
                       + ") is not supported";
            }
        }
    }

    const bool xml = chunk.is ("iXML") || chunk.is ("axml");
    if ((cueList || xml) && std::min (size, held) > maxMetadataBytes)
        return damaged ("its " + (cueList ? juce::String ("cue list") : tagName (chunk.tag) + " chunk") + " claims "
                        + juce::String (size) + " bytes");

    juce::MemoryBlock body;
    if (cueList)
    {
        if (! readChunk (in, bodyStart, size, body))
            return damaged ("its cue list cannot be read");
        return checkCueList (body);
    }
    if (xml)
    {
        if (! readChunk (in, bodyStart, std::min (size, std::max<juce::int64> (held, 0)), body))
            return damaged ("its " + tagName (chunk.tag) + " chunk cannot be read");
        if (xmlDepth (static_cast<const char*> (body.getData()), body.getSize(), maxXmlDepth) > maxXmlDepth)
            return damaged ("its " + tagName (chunk.tag) + " metadata nests more than " + juce::String (maxXmlDepth)
                            + " levels deep");
        if (endsInsideACharacter (static_cast<const char*> (body.getData()), body.getSize()))
            return damaged ("its " + tagName (chunk.tag) + " metadata ends inside a character");
    }
    return {};
}
} // namespace

bool endsInsideACharacter (const char* text, size_t length)
{
    // The text as JUCE makes a string of it: up to its first zero byte.
    const auto end = (size_t) (std::find (text, text + length, '\0') - text);
    for (size_t back = 1; back <= std::min<size_t> (3, end); ++back)
    {
        // How many bytes after it a lead byte takes with it, as JUCE's step over a character
        // counts them (from the lead byte's bits alone, at most three).
        const auto lead = (juce::uint8) text[end - back];
        size_t takes = 0;
        if ((lead & 0x80) != 0)
            for (juce::uint8 bit = 0x40; (lead & bit) != 0 && bit > 0x8; bit >>= 1)
                ++takes;
        if (takes >= back)
            return true;
    }
    return false;
}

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

void forEachChunk (juce::InputStream& in, const std::function<bool (const Chunk&)>& visit)
{
    // The reader reads each 32-bit field whole or takes it for 0.
    const auto fields = [&in] (juce::int64 position, juce::uint8* bytes, int count)
    {
        const int got = in.setPosition (position) ? std::max (0, in.read (bytes, count)) : 0;
        std::memset (bytes + got / 4 * 4, 0, (size_t) (count - got / 4 * 4));
    };
    juce::uint8 riff[12];
    fields (0, riff, 12);
    const bool rf64 = isTag (riff, "RF64");
    if (! (rf64 || isTag (riff, "RIFF")) || ! isTag (riff + 8, "WAVE"))
        return;
    const auto total = in.getTotalLength();

    // The RIFF size is unsigned 32 bits; RF64's is ds64's 64, from the same place, and without
    // a ds64 chunk the reader takes none.
    juce::uint64 end = 8 + (juce::uint64) little32 (riff + 4);
    juce::int64 position = 12, rf64DataBytes = 0;
    if (rf64)
    {
        juce::uint8 ds64[28];
        fields (12, ds64, 28);
        const auto size = little32 (ds64 + 4);
        if (! isTag (ds64, "ds64") || size < 28)
            return;
        end = (juce::uint64) juce::ByteOrder::littleEndianInt64 (ds64 + 8) + 8;
        rf64DataBytes = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);
        position = 20 + (juce::int64) size + (size & 1);
    }

    static const char* const known[] { "fmt ", "data", "bext", "smpl", "inst", "INST",
                                       "cue ", "axml", "iXML", "LIST", "acid", "Trkn" };
    while ((juce::uint64) position < end && position < total)
    {
        Chunk chunk;
        juce::uint8 header[8];
        fields (position, header, 8);
        std::memcpy (chunk.tag, header, 4);
        chunk.position = position;
        chunk.size = (juce::int64) little32 (header + 4);
        auto skipped = chunk.size + (chunk.size & 1);
        if (rf64 && chunk.is ("data") && rf64DataBytes > 0)
            skipped = rf64DataBytes + (rf64DataBytes & 1);
        // Saturated: a claim of 2^63 bytes ends the walk rather than wrapping it back.
        chunk.next = skipped > std::numeric_limits<juce::int64>::max() - chunk.bodyStart()
                         ? std::numeric_limits<juce::int64>::max()
                         : chunk.bodyStart() + skipped;
        if (! visit (chunk))
            return;
        if (chunk.size == 0
            && std::none_of (std::begin (known), std::end (known), [&chunk] (const char* t) { return chunk.is (t); }))
            return;
        position = chunk.next;
    }
}

juce::int64 dataStart (juce::InputStream& in, bool& sizeUnknown)
{
    juce::int64 start = -1;
    sizeUnknown = false;
    forEachChunk (in,
                  [&] (const Chunk& chunk)
                  {
                      if (chunk.is ("data"))
                      {
                          start = chunk.bodyStart();
                          sizeUnknown = chunk.size == 0xffffffff;
                      }
                      return true;
                  });
    return start;
}

int channelCount (juce::InputStream& in)
{
    int channels = -1;
    forEachChunk (in,
                  [&] (const Chunk& chunk)
                  {
                      if (! chunk.is ("fmt "))
                          return true;
                      juce::uint8 field[2];
                      if (chunk.size >= 4 && in.setPosition (chunk.bodyStart() + 2) && in.read (field, 2) == 2)
                          channels = juce::ByteOrder::littleEndianShort (field);
                      return false;
                  });
    return channels;
}

juce::String findDamage (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    juce::String damage;
    int formats = 0;
    forEachChunk (in,
                  [&] (const Chunk& chunk)
                  {
                      damage = checkChunk (in, chunk, total, formats);
                      return damage.isEmpty();
                  });
    return damage;
}
} // namespace WavChunks

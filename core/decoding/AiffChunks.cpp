#include "core/decoding/AiffChunks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace AiffChunks
{
namespace
{
juce::uint32 big32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }

bool isTag (const juce::uint8* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }

juce::String damaged (const juce::String& what) { return "a damaged AIFF header (" + what + ")"; }

// The reader reads each 32-bit field whole or takes it for 0.
void readFields (juce::InputStream& in, juce::int64 position, juce::uint8* bytes, int count)
{
    const int got = in.setPosition (position) ? std::max (0, in.read (bytes, count)) : 0;
    std::memset (bytes + got / 4 * 4, 0, (size_t) (count - got / 4 * 4));
}

// No real marker or comment takes fewer bytes than this.
constexpr juce::int64 minEntryBytes = 8;

// A cate chunk lists a loop's tags in fields of 50 (or, for a genre, 118) bytes: a few kilobytes.
constexpr juce::int64 maxCateBytes = 1 << 20;

// What the reader's tag strings may take together: each runs from its tag to the first zero byte
// or the chunk's end, which in a real chunk is the end of its field.
constexpr juce::int64 maxCateTagBytes = 1 << 20;

bool isAsciiTag (const std::vector<juce::uint8>& b, size_t at)
{
    const auto byte = [&] (size_t i) { return at + i < b.size() ? b[at + i] : 0; };
    return byte (0) >= 'A' && byte (0) <= 'Z' && byte (1) >= 'a' && byte (1) <= 'z' && byte (2) >= 'a' && byte (2) <= 'z';
}

// The bytes the reader's strings would take for a cate chunk's body, walked as the reader walks
// it from tag to tag.
juce::int64 cateTagBytes (const std::vector<juce::uint8>& body)
{
    static const char* const genres[] { "Rock/Blues",        "Electronic/Dance", "Jazz",         "Urban",        "World/Ethnic",
                                        "Cinematic/New Age", "Orchestral",       "Country/Folk", "Experimental", "Other Genre" };
    const auto n = body.size();
    std::vector<size_t> nextZero (n + 1, n);
    for (size_t i = n; i-- > 0;)
        nextZero[i] = body[i] == 0 ? i : nextZero[i + 1];

    juce::int64 bytes = 0;
    for (size_t at = 0; at < n;)
    {
        bool genre = false;
        if (isAsciiTag (body, at))
        {
            const auto length = nextZero[at] - at;
            bytes += (juce::int64) length;
            genre = std::any_of (std::begin (genres), std::end (genres),
                                 [&] (const char* g)
                                 { return std::strlen (g) == length && std::memcmp (g, body.data() + at, length) == 0; });
        }
        at += genre ? 118 : 50;
        if (at < n && body[at] == 0)
        {
            if (at + 52 < n && isAsciiTag (body, at + 50))
                at += 50;
            else if (at + 120 < n && isAsciiTag (body, at + 118))
                at += 118;
            else if (at + 170 < n && isAsciiTag (body, at + 168))
                at += 168;
        }
    }
    return bytes;
}

// What is wrong with one chunk the reader visits, or empty. formats counts the COMM chunks so far.
juce::String checkChunk (juce::InputStream& in, const Chunk& chunk, juce::int64 formEnd, juce::int64 total, int& formats)
{
    const auto held = total - chunk.bodyStart();
    if (chunk.is ("COMM"))
    {
        // The reader takes the last COMM it meets, and reads 18 bytes of it whatever its size says.
        if (++formats > 1)
            return damaged ("it has more than one COMM chunk");
        if (chunk.size < 18)
            return damaged ("its COMM chunk holds " + juce::String (chunk.size) + " bytes");
    }
    // The reader allocates what an INST chunk claims and reads that much.
    if (chunk.is ("INST") && chunk.size > held)
        return damaged ("its INST chunk runs past the end of the file");

    // The reader trusts the entry count of a MARK or COMT chunk and keeps parsing up to 65535
    // entries past the chunk's end, each into its metadata map: a 1 KB file then costs a second.
    if (chunk.is ("MARK") || chunk.is ("COMT"))
    {
        juce::uint8 count[2] {};
        in.setPosition (chunk.bodyStart());
        in.read (count, 2);
        const auto entries = (juce::int64) juce::ByteOrder::bigEndianShort (count) & 0xffff;
        if (entries * minEntryBytes > std::min (chunk.size, formEnd - chunk.bodyStart()) - 2)
            return damaged ("it lists more markers or comments than it holds");
    }

    if (chunk.is ("cate"))
    {
        // The reader skips 4 bytes and reads the size less 4: for a size below 4, the rest of the file.
        const auto bodyStart = chunk.bodyStart() + 4;
        const auto claimed = chunk.size < 4 ? total - bodyStart : chunk.size - 4;
        const auto length = std::max<juce::int64> (0, std::min (claimed, total - bodyStart));
        if (length > maxCateBytes)
            return damaged ("its cate chunk claims " + juce::String (claimed) + " bytes");
        std::vector<juce::uint8> body ((size_t) length);
        if (! in.setPosition (bodyStart) || in.read (body.data(), (int) length) != (int) length)
            return damaged ("its cate chunk cannot be read");
        if (cateTagBytes (body) > maxCateTagBytes)
            return damaged ("its cate chunk's tags are not closed");
    }
    return {};
}
} // namespace

void forEachChunk (juce::InputStream& in, const std::function<bool (const Chunk&)>& visit)
{
    juce::uint8 form[12];
    readFields (in, 0, form, 12);
    if (! isTag (form, "FORM") || ! (isTag (form + 8, "AIFF") || isTag (form + 8, "AIFC")))
        return;
    const auto end = 8 + (juce::int64) (juce::int32) big32 (form + 4);
    const auto total = in.getTotalLength();
    bool version = false, format = false, sound = false;
    for (juce::int64 position = 12; position < end && position < total;)
    {
        Chunk chunk;
        juce::uint8 header[12];
        readFields (in, position, header, 12);
        std::memcpy (chunk.tag, header, 4);
        chunk.position = position;
        chunk.size = big32 (header + 4);
        // Chunks start at even positions.
        chunk.next = chunk.bodyStart() + chunk.size + ((chunk.bodyStart() + chunk.size) & 1);
        if (! visit (chunk))
            return;
        if (chunk.is ("FVER"))
        {
            version = true;
            if (const auto v = big32 (header + 8); v != 0 && v != 0xa2805140)
                return;
        }
        format = format || chunk.is ("COMM");
        sound = sound || chunk.is ("SSND");
        static const char* const known[] { "FVER", "COMM", "SSND", "MARK", "COMT", "INST", "basc", "cate" };
        const bool isKnown = std::any_of (std::begin (known), std::end (known),
                                          [&chunk] (const char* t) { return chunk.is (t); });
        if (! isKnown && ((version && format && sound) || chunk.bodyStart() >= total))
            return;
        position = chunk.next;
    }
}

juce::String findDamage (juce::InputStream& in)
{
    juce::uint8 form[8] {};
    readFields (in, 0, form, 8);
    const auto total = in.getTotalLength();
    const auto formEnd = std::min (total, 8 + (juce::int64) big32 (form + 4));
    juce::String damage;
    int formats = 0;
    forEachChunk (in,
                  [&] (const Chunk& chunk)
                  {
                      damage = checkChunk (in, chunk, formEnd, total, formats);
                      return damage.isEmpty();
                  });
    return damage;
}

juce::int64 dataStart (juce::InputStream& in)
{
    juce::int64 start = -1;
    forEachChunk (in,
                  [&] (const Chunk& chunk)
                  {
                      juce::uint8 offset[4];
                      if (chunk.is ("SSND"))
                      {
                          readFields (in, chunk.bodyStart(), offset, 4);
                          // The offset is signed to the reader.
                          start = chunk.bodyStart() + 8 + (juce::int32) big32 (offset);
                      }
                      return true;
                  });
    return start < 0 ? -1 : start;
}
} // namespace AiffChunks

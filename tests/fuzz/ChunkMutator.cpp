/*
 * Parses the bytes behind the first one into a list of chunks or Ogg pages, makes one random
 * change to that copy and writes it back over the input. mutate drives it: parseChunks,
 * mutateChunks and serialise for RIFF and AIFF, otherwise parsePages and mutatePages. Sizes and
 * contents are held apart between parsing and writing, so that a wrong size survives the trip. The
 * input buffer is not written until the result is known to fit, so each failed step can still hand
 * the untouched input to LLVMFuzzerMutate. The structured choices draw from one generator seeded
 * by the caller, so the order of the draws is part of the result.
 */
#include "tests/fuzz/ChunkMutator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// libFuzzer defines this and ships no header for it, so it is declared here by hand.
extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace ChunkMutator
{
namespace
{
using Bytes = std::vector<uint8_t>;
using Random = std::minstd_rand;

// claimed and body.size() are independent on purpose. Nothing may bring them into line on the way
// through, or the lying sizes would be lost.
struct Chunk
{
    std::array<uint8_t, 4> tag {};
    uint32_t claimed = 0; // what its size field says
    Bytes body;           // what it holds
};

// A file as its container lays it out: the 12-byte head ("RIFF" size "WAVE", "FORM" size
// "AIFF"), then its chunks, each read at the size it claims or to the end of the file.
struct ChunkList
{
    bool bigEndian = false;
    Bytes head;
    std::vector<Chunk> chunks;
};

// Each byte is widened before its shift, as shifting a promoted int by 24 could reach the sign
// bit. Bytes 00 00 01 00 read as 256 big-endian and 65536 little-endian.
uint32_t read32 (const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | p[3]
                     : (uint32_t) p[3] << 24 | (uint32_t) p[2] << 16 | (uint32_t) p[1] << 8 | p[0];
}

void write32 (uint8_t* p, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t) (v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// Expects an empty list, as chunks are appended. Returns false with the list untouched when the
// head is short or unknown; a bare 12-byte head is accepted with no chunks.
bool parseChunks (const uint8_t* file, size_t size, ChunkList& list)
{
    if (size < 12)
        return false;
    const bool riff = (std::memcmp (file, "RIFF", 4) == 0 || std::memcmp (file, "RF64", 4) == 0)
                      && std::memcmp (file + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp (file, "FORM", 4) == 0
                      && (std::memcmp (file + 8, "AIFF", 4) == 0 || std::memcmp (file + 8, "AIFC", 4) == 0);
    if (! riff && ! aiff)
        return false;
    list.bigEndian = aiff;
    list.head.assign (file, file + 12);
    // Fewer than 8 bytes left cannot hold a tag and a size, so such a remainder is dropped and
    // does not come back in serialise.
    for (size_t at = 12; at + 8 <= size;)
    {
        Chunk chunk;
        std::memcpy (chunk.tag.data(), file + at, 4);
        chunk.claimed = read32 (file + at + 4, aiff);
        // The loop condition keeps the subtraction from wrapping. A chunk that claims 100 with 20
        // bytes left gets a body of 20 and still claims 100.
        const size_t held = std::min<size_t> (chunk.claimed, size - at - 8);
        chunk.body.assign (file + at + 8, file + at + 8 + held);
        list.chunks.push_back (std::move (chunk));
        // Chunks start at even offsets, so an odd body is followed by a pad byte: a body of 5
        // advances by 14. Past an odd last body this may land one beyond size, which ends the
        // loop.
        at += 8 + held + (held & 1);
    }
    return true;
}

// The padding follows the real body, not the claim: a body of 3 that claims 100 becomes 8 + 3 + 1
// = 12 bytes.
Bytes chunkBytes (const Chunk& chunk, bool bigEndian)
{
    Bytes b (chunk.tag.begin(), chunk.tag.end());
    b.resize (8);
    write32 (b.data() + 4, chunk.claimed, bigEndian);
    b.insert (b.end(), chunk.body.begin(), chunk.body.end());
    if (chunk.body.size() & 1)
        b.push_back (0);
    return b;
}

Bytes serialise (const ChunkList& list, bool honestHead)
{
    Bytes file = list.head;
    for (const auto& chunk : list.chunks)
    {
        const auto b = chunkBytes (chunk, list.bigEndian);
        file.insert (file.end(), b.begin(), b.end());
    }
    // The field counts what follows its own 8 bytes: a file of 24 bytes stores 16. RF64 keeps its
    // field, since its real size belongs in ds64. A size set by the default case of mutateChunks
    // therefore lasts only without honestHead or in an RF64 file.
    if (honestHead && std::memcmp (file.data(), "RF64", 4) != 0)
        write32 (file.data() + 4, (uint32_t) (file.size() - 8), list.bigEndian);
    return file;
}

// Sizes that have broken readers: none, one, odd, just past the body, all of a 32-bit field.
uint32_t hostileSize (Random& random, uint32_t honest)
{
    const uint32_t sizes[] { 0,          1,          2,          3,          4,          10,
                             17,         honest - 1, honest + 1, honest + 8, honest * 2, honest / 2,
                             0x7fffffff, 0x80000000, 0xfffffff0, 0xfffffffe, 0xffffffff };
    return sizes[random() % (sizeof (sizes) / sizeof (sizes[0]))];
}

// Four bytes of each entry are copied, so short names need their trailing space. mutateChunks
// counts the tables with sizeof, so a new entry is picked up by itself.
const char* const wavTags[] { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ",
                              "LIST", "iXML", "axml", "acid", "Trkn", "ds64", "JUNK" };
const char* const aiffTags[] { "COMM", "SSND", "FVER", "MARK", "COMT", "INST", "basc", "cate", "APPL", "NAME" };

// A body worth giving a chunk of this tag: nested XML, a cue list, tags without an end, an
// entry count far beyond the chunk, or noise.
Bytes bodyFor (const std::array<uint8_t, 4>& tag, Random& random, size_t room)
{
    const auto is = [&tag] (const char* t) { return std::memcmp (tag.data(), t, 4) == 0; };
    Bytes body;
    const size_t length = room == 0 ? 0 : random() % std::min<size_t> (room, 4096);
    if (is ("iXML") || is ("axml"))
    {
        const std::string open = random() % 2 ? "<A>" : "<A x='>'>";
        // The floor of 3 lets one "<A>" in even at length 0; the 9-byte form needs a length of 9
        // or more. No element is closed, so each one nests in the last.
        while (body.size() + open.size() <= std::max<size_t> (length, 3))
            body.insert (body.end(), open.begin(), open.end());
    }
    else if (is ("LIST"))
    {
        body = { 'a', 'd', 't', 'l', 'l', 'a', 'b', 'l' };
        body.resize (12);
        // This is the size of the labl entry inside the list, set apart from the size of the LIST
        // chunk itself. Little-endian suffices because only wavTags has LIST.
        write32 (body.data() + 8, hostileSize (random, 8), false);
        body.resize (body.size() + length % 64, 'x');
    }
    else if (is ("cate"))
    {
        body.assign (4, 0);
        // Whole words without a terminator, so the body can pass length by up to 4 bytes: a length
        // of 10 grows 4, 9, 14.
        while (body.size() < length)
            body.insert (body.end(), { 'D', 'r', 'u', 'm', 's' });
    }
    else if (is ("MARK") || is ("COMT"))
    {
        // The first two bytes are a big-endian count: 0x12 0x34 announces 4660 entries, with at
        // most 31 zero bytes behind it.
        body = { (uint8_t) (random() % 256), (uint8_t) (random() % 256) };
        body.resize (2 + length % 32, 0);
    }
    else
    {
        body.resize (length);
        for (auto& b : body)
            b = (uint8_t) random();
    }
    return body;
}

// A ds64 chunk whose RIFF, data and sample sizes each may or may not agree with the file.
Chunk ds64For (const ChunkList& list, Random& random)
{
    uint64_t dataBytes = 0;
    // With several data chunks the last one counts, and its real body is measured, not its claim.
    for (const auto& chunk : list.chunks)
        if (std::memcmp (chunk.tag.data(), "data", 4) == 0)
            dataBytes = chunk.body.size();
    const uint64_t choices[] { dataBytes,     dataBytes / 2,      dataBytes + 1,     0, 1, 100,
                               ~(uint64_t) 0, (uint64_t) 1 << 40, (uint64_t) 1 << 63 };
    Chunk ds64;
    std::memcpy (ds64.tag.data(), "ds64", 4);
    // Three 64-bit fields take 24 bytes; the last 4, the table length, stay zero.
    ds64.body.resize (28);
    for (int field = 0; field < 3; ++field)
    {
        const auto v = choices[random() % (sizeof (choices) / sizeof (choices[0]))];
        // Low half first, as the format is little-endian: 1 << 40 is stored as 0 and then 256.
        write32 (ds64.body.data() + 8 * field, (uint32_t) v, false);
        write32 (ds64.body.data() + 8 * field + 4, (uint32_t) (v >> 32), false);
    }
    ds64.claimed = random() % 4 == 0 ? hostileSize (random, 28) : 28;
    return ds64;
}

// Makes one change and returns true, or returns false before touching the list when the drawn
// change does not apply.
bool mutateChunks (ChunkList& list, Random& random, size_t room)
{
    auto& chunks = list.chunks;
    const auto* tags = list.bigEndian ? aiffTags : wavTags;
    const size_t tagCount = list.bigEndian ? sizeof (aiffTags) / sizeof (aiffTags[0]) : sizeof (wavTags) / sizeof (wavTags[0]);
    // The maximum only avoids a modulo by zero. For an empty list this gives 0, which is no valid
    // index, so callers rule that out first.
    const auto pick = [&] { return random() % std::max<size_t> (chunks.size(), 1); };
    switch (random() % 7)
    {
        case 0: // a size that lies
            if (chunks.empty())
                return false;
            {
                auto& chunk = chunks[pick()];
                chunk.claimed = hostileSize (random, (uint32_t) chunk.body.size());
            }
            return true;
        case 1: // a chunk of a tag the readers parse, anywhere
        {
            Chunk chunk;
            std::memcpy (chunk.tag.data(), tags[random() % tagCount], 4);
            chunk.body = bodyFor (chunk.tag, random, room);
            chunk.claimed = random() % 3 == 0 ? hostileSize (random, (uint32_t) chunk.body.size()) : (uint32_t) chunk.body.size();
            chunks.insert (chunks.begin() + (long) (random() % (chunks.size() + 1)), std::move (chunk));
            return true;
        }
        case 2: // a chunk twice (a second fmt or COMM)
            if (chunks.empty())
                return false;
            {
                const auto copy = chunks[pick()];
                chunks.insert (chunks.begin() + (long) (random() % (chunks.size() + 1)), copy);
            }
            return true;
        case 3: // a chunk hidden inside another's body (inside the audio, say)
        {
            if (chunks.empty())
                return false;
            auto& outer = chunks[pick()];
            Chunk inner;
            std::memcpy (inner.tag.data(), tags[random() % tagCount], 4);
            inner.body = bodyFor (inner.tag, random, room);
            inner.claimed = random() % 2 ? hostileSize (random, (uint32_t) inner.body.size()) : (uint32_t) inner.body.size();
            const auto b = chunkBytes (inner, list.bigEndian);
            const auto at = outer.body.empty() ? 0 : random() % outer.body.size();
            outer.body.insert (outer.body.begin() + (long) at, b.begin(), b.end());
            // Otherwise the outer chunk keeps its old claim. If it honestly claimed 100 and gained
            // 20 bytes, a reader looks for the next chunk 20 bytes early, inside the old body.
            if (random() % 2)
                outer.claimed = (uint32_t) outer.body.size();
            return true;
        }
        case 4: // an RF64 whose ds64 may disagree with the chunks
            if (list.bigEndian)
                return false;
            std::memcpy (list.head.data(), "RF64", 4);
            // In RF64 0xffffffff means that the real size is in ds64; the data chunks below get
            // the same mark half the time.
            write32 (list.head.data() + 4, 0xffffffff, false);
            // ds64 has its place directly after the head, so an existing one there is replaced and
            // not doubled.
            if (chunks.empty() || std::memcmp (chunks.front().tag.data(), "ds64", 4) != 0)
                chunks.insert (chunks.begin(), ds64For (list, random));
            else
                chunks.front() = ds64For (list, random);
            for (auto& chunk : chunks)
                if (std::memcmp (chunk.tag.data(), "data", 4) == 0 && random() % 2)
                    chunk.claimed = 0xffffffff;
            return true;
        case 5: // a chunk gone, or moved
            if (chunks.empty())
                return false;
            {
                const auto at = pick();
                // Copied before the erase destroys the original. Half the time it is not put back,
                // and a moved chunk may land where it was.
                const auto moved = chunks[at];
                chunks.erase (chunks.begin() + (long) at);
                if (random() % 2)
                    chunks.insert (chunks.begin() + (long) (random() % (chunks.size() + 1)), moved);
            }
            return true;
        default: // the container's own size lies
            write32 (list.head.data() + 4, hostileSize (random, read32 (list.head.data() + 4, list.bigEndian)), list.bigEndian);
            return true;
    }
}

// The checksum of an Ogg page (CRC-32, polynomial 0x04c11db7, unreflected, from 0), its own
// field taken as zero.
void resealPage (uint8_t* page, size_t size)
{
    // Built on the first call. Entry 1 shifts its bit to the top in seven steps, and the eighth
    // leaves the polynomial itself, 0x04c11db7.
    static const auto table = []
    {
        std::array<uint32_t, 256> t {};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::memset (page + 22, 0, 4);
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ page[i]) & 0xff];
    write32 (page + 22, crc, false);
}

// Stops at the first place without "OggS", and what follows is dropped. The last page may be cut
// short by the end of the file.
bool parsePages (const uint8_t* file, size_t size, std::vector<Bytes>& pages)
{
    for (size_t at = 0; at + 27 <= size && std::memcmp (file + at, "OggS", 4) == 0;)
    {
        const size_t segments = file[at + 26];
        // The lacing values are read next, so the whole table must lie inside the file.
        if (at + 27 + segments > size)
            break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += file[at + 27 + i];
        // Two segments with lacing values 255 and 10 make 27 + 2 + 265 = 294 bytes.
        const size_t length = std::min (27 + segments + body, size - at);
        pages.emplace_back (file + at, file + at + length);
        at += length;
    }
    return ! pages.empty();
}

// pages must not be empty, as its size is a divisor. The cases that add or remove pages return at
// once: page may dangle after them and must not reach the resealing below.
bool mutatePages (std::vector<Bytes>& pages, Random& random, size_t room)
{
    auto& page = pages[random() % pages.size()];
    switch (random() % 5)
    {
        case 0: // a header field: the flags, the serial number, the granule, a lacing value
        {
            // Offsets into the page header: flags, both ends of the granule, serial number,
            // sequence number and segment count. The checksum at 22 is left out because resealing
            // would overwrite it.
            const size_t fields[] { 5, 6, 13, 14, 18, 26 };
            const size_t at = random() % 3 == 0 && page.size() > 27 ? 27 + random() % (page.size() - 27) : fields[random() % 6];
            if (at < page.size())
                page[at] = (uint8_t) random();
            break;
        }
        case 1: // a page again, elsewhere
            pages.insert (pages.begin() + (long) (random() % (pages.size() + 1)), page);
            return true;
        case 2: // a page gone
            if (pages.size() < 2)
                return false;
            pages.erase (pages.begin() + (long) (random() % pages.size()));
            return true;
        case 3: // what follows the last page: "OggS" over and over, or a cut-off page
        {
            Bytes tail;
            // Below the free room, so the tail cannot push the file past maxSize. A length of 10
            // gives "OggS" twice.
            const size_t length = room == 0 ? 0 : random() % room;
            if (random() % 2)
                while (tail.size() + 4 <= length)
                    tail.insert (tail.end(), { 'O', 'g', 'g', 'S' });
            else
                tail.assign (page.begin(), page.begin() + (long) std::min (page.size(), length));
            pages.push_back (std::move (tail));
            return true;
        }
        default: // a byte of a body
            // Starts behind the header and the first lacing value. The mask is 1 to 255, never 0,
            // so the byte does change.
            if (page.size() > 28)
                page[28 + random() % (page.size() - 28)] ^= (uint8_t) (1 + random() % 255);
            break;
    }
    // Mostly resealed, so that the change gets past the checksum to the parts behind it.
    if (random() % 4 != 0 && page.size() >= 27)
        resealPage (page.data(), page.size());
    return true;
}
} // namespace

size_t mutate (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    Random random (seed);
    if (size < 2 || random() % 2 == 0)
        return LLVMFuzzerMutate (data, size, maxSize);

    const uint8_t* file = data + 1;
    // room is how far the input may still grow, and 0 when it is already full.
    const size_t fileSize = size - 1, room = maxSize > size ? maxSize - size : 0;
    Bytes mutated;
    ChunkList list;
    std::vector<Bytes> pages;
    // A RIFF or AIFF file whose change was refused also fails parsePages, which wants "OggS" at
    // the start, and so ends in the byte mutation below.
    if (parseChunks (file, fileSize, list) && mutateChunks (list, random, room))
        mutated = serialise (list, random() % 4 != 0);
    else if (parsePages (file, fileSize, pages) && mutatePages (pages, random, room))
        for (const auto& page : pages)
            mutated.insert (mutated.end(), page.begin(), page.end());
    // Repeated chunks or pages can outgrow the buffer; the 1 is the selector byte. data is still
    // as it came, so the fallback works on the original input.
    if (mutated.empty() || mutated.size() + 1 > maxSize)
        return LLVMFuzzerMutate (data, size, maxSize);
    // data[0] is kept, so the file goes to the same extension as before.
    std::memcpy (data + 1, mutated.data(), mutated.size());
    return mutated.size() + 1;
}
} // namespace ChunkMutator

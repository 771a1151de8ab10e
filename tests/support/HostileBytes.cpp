/*
 * Builds WAV, RF64, AIFF, FLAC and Ogg Vorbis bytes in memory for tests of readers. The put
 * functions append fields to a growing vector, chunk wraps a body in a tag and a size, and the WAV
 * and AIFF builders string such chunks together behind a file header. A size that a caller claims
 * changes the size field alone, not the bytes laid down. The Ogg and FLAC streams come from JUCE's
 * own writers instead.
 */
#include "tests/support/HostileBytes.h"

#include "tests/support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

namespace HostileBytes
{
void put32 (Bytes& b, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((juce::uint8) (v >> (8 * i)));
}

void put16 (Bytes& b, int v)
{
    b.push_back ((juce::uint8) v);
    b.push_back ((juce::uint8) (v >> 8));
}

void putBig32 (Bytes& b, juce::uint32 v)
{
    for (int shift : { 24, 16, 8, 0 })
        b.push_back ((juce::uint8) (v >> shift));
}

// The size leaves out the tag, itself and the padding: a body of 5 bytes gives a size of 5 and 14
// bytes in all. A claimedSize of 0 is written as it is; only a negative one means the real size.
Bytes chunk (const char* tag, const Bytes& body, juce::int64 claimedSize, bool bigEndian)
{
    Bytes b (tag, tag + 4);
    (bigEndian ? putBig32 : put32) (b, (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) body.size()));
    b.insert (b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back (0);
    return b;
}

Bytes text (const std::string& s) { return Bytes (s.begin(), s.end()); }

Bytes wavBytes (const Wav& w)
{
    const int frameBytes = w.channels * w.bits / 8;
    Bytes fmt;
    put16 (fmt, w.encoding);
    put16 (fmt, w.channels);
    put32 (fmt, 44100);
    put32 (fmt, (juce::uint32) (44100LL * frameBytes));
    put16 (fmt, frameBytes);
    put16 (fmt, w.bits);
    // The extension overwrites the encoding with 0xfffe and grows fmt from 16 to 40 bytes: a
    // length field of 2, then 22 bytes of valid bits, channel mask and subformat.
    if (w.channelMask >= 0)
    {
        fmt[0] = 0xfe;
        fmt[1] = 0xff;
        put16 (fmt, 22);
        put16 (fmt, w.bits);
        put32 (fmt, (juce::uint32) w.channelMask);
        const juce::uint8 pcm[16] { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        fmt.insert (fmt.end(), pcm, pcm + 16);
    }

    Bytes data;
    for (int i = 0; i < w.frames; ++i)
        for (int c = 0; c < w.channels; ++c)
        {
            const float v = w.sample (i);
            if (w.encoding == 3 && w.bits == 32)
            {
                juce::uint32 raw;
                std::memcpy (&raw, &v, 4);
                put32 (data, raw);
            }
            else
            {
                // The top bytes of the sample as a 32-bit one, lowest first.
                const auto full = (juce::uint32) (juce::int64) (v * 2147483647.0f);
                // At 16 bits the shifts are 16 and 24, so 0.5, which is 0x40000000 here, is stored
                // as 00 40.
                for (int byte = 0; byte < w.bits / 8; ++byte)
                    data.push_back ((juce::uint8) (full >> (32 - 8 * (w.bits / 8) + 8 * byte)));
            }
        }

    Bytes body = text ("WAVE");
    const auto append = [&body] (const Bytes& b) { body.insert (body.end(), b.begin(), b.end()); };
    for (const auto& c : w.first)
        append (c);
    append (chunk ("fmt ", fmt));
    for (const auto& c : w.before)
        append (c);
    append (chunk ("data", data, w.dataSizeField));
    for (const auto& c : w.after)
        append (c);
    Bytes file (w.riff, w.riff + 4);
    // An RF64 file holds its real size in the ds64 chunk, so this field carries all ones.
    // Otherwise it counts what was laid down, whatever dataSizeField claims.
    put32 (file, std::strcmp (w.riff, "RF64") == 0 ? 0xffffffffu : (juce::uint32) body.size());
    file.insert (file.end(), body.begin(), body.end());
    return file;
}

Bytes nested (int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<A>";
    return text (xml);
}

Bytes cueList (const std::vector<Bytes>& entries, juce::int64 claimedSize)
{
    Bytes body = text ("adtl");
    for (const auto& e : entries)
        body.insert (body.end(), e.begin(), e.end());
    return chunk ("LIST", body, claimedSize);
}

Bytes label (juce::uint32 id, const std::string& s)
{
    // The text first and the id put in front of it: GCC 12's -O3 warns, wrongly, of an
    // overflow when a range is appended to a vector just grown by single bytes.
    auto b = text (s + '\0');
    Bytes front;
    put32 (front, id);
    b.insert (b.begin(), front.begin(), front.end());
    // The terminator counts as text, so "Kick" makes a body of 4 + 5 = 9 bytes, which chunk pads
    // to 10.
    return chunk ("labl", b);
}

Bytes oggBytes (int channels, double rate)
{
    juce::MemoryBlock block;
    {
        // The writer finishes the stream as it is destroyed, so this scope must close before block
        // is read.
        juce::OggVorbisAudioFormat ogg;
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            ogg.createWriterFor (stream.get(), rate, (unsigned) channels, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer's now
        const auto audio = TestSignals::toBuffer (TestSignals::eightOhEight (55.0, rate, 8000), channels);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    return Bytes (bytes, bytes + block.getSize());
}

Bytes repeatedOggS (size_t bytes)
{
    Bytes b;
    while (b.size() + 4 <= bytes)
        b.insert (b.end(), { 'O', 'g', 'g', 'S' });
    return b;
}

Bytes joined (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes bigChunk (const char* tag, const Bytes& body, juce::int64 claimedSize) { return chunk (tag, body, claimedSize, true); }

Bytes aiffBytes (const Aiff& a)
{
    Bytes comm { 0, 1 };
    putBig32 (comm, (juce::uint32) a.frames);
    comm.insert (comm.end(), { 0, 16, 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 });
    // 18 bytes are complete; a smaller commBytes cuts from the end, so 8 keeps the channels, frame
    // count and sample size but loses the rate, and a larger one adds zeros.
    comm.resize ((size_t) a.commBytes, 0);
    Bytes sound (8, 0);
    for (int i = 0; i < a.frames; ++i)
    {
        const auto v = (juce::int16) (16000.0 * std::sin (i * 0.0784));
        sound.push_back ((juce::uint8) (v >> 8));
        sound.push_back ((juce::uint8) v);
    }
    Bytes body = text ("AIFF");
    const auto append = [&body] (const Bytes& b) { body.insert (body.end(), b.begin(), b.end()); };
    append (bigChunk ("COMM", comm));
    for (const auto& c : a.before)
        append (c);
    append (bigChunk ("SSND", sound));
    for (const auto& c : a.after)
        append (c);
    Bytes file = text ("FORM");
    putBig32 (file, (juce::uint32) body.size());
    file.insert (file.end(), body.begin(), body.end());
    return file;
}

Bytes rf64Hiding (const Bytes& hidden)
{
    Wav w;
    w.riff = "RF64";
    w.frames = 50;
    w.after.push_back (hidden);
    // The 50 frames of 16-bit mono take 100 bytes, an even count, so no padding separates them
    // from hidden, and the claimed size ends just where hidden does.
    w.dataSizeField = 100 + (juce::int64) hidden.size();
    Bytes ds64;
    const auto put64 = [&ds64] (juce::uint64 v)
    {
        put32 (ds64, (juce::uint32) v);
        put32 (ds64, (juce::uint32) (v >> 32));
    };
    put64 (0x7fffffff);
    put64 (100);
    put64 (50);
    put32 (ds64, 0);
    w.first.push_back (chunk ("ds64", ds64));
    return wavBytes (w);
}

Bytes cateChunk (int tags, bool closed)
{
    Bytes body (4, 0);
    for (int i = 0; i < tags; ++i)
    {
        Bytes field = text ("Drums");
        field.resize (50, closed ? 0 : 'x');
        body.insert (body.end(), field.begin(), field.end());
    }
    return bigChunk ("cate", body);
}

Bytes flacBytes()
{
    TestSignals::TempDir dir;
    const auto file = dir.file ("kick.flac");
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 30000)), 44100.0, "flac",
                                 16);
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    return Bytes (bytes, bytes + block.getSize());
}

std::vector<size_t> flacBlocks (const Bytes& flac)
{
    std::vector<size_t> starts;
    // A block header is a last-block flag, a type and a 24-bit big-endian length. STREAMINFO's 34
    // bytes put the next block at 4 + 4 + 34 = 42. A length that leads past the end stops the walk
    // with the starts found so far.
    for (size_t at = 4; at + 4 <= flac.size();)
    {
        starts.push_back (at);
        if ((flac[at] & 0x80) != 0)
            break;
        at += 4 + ((size_t) flac[at + 1] << 16 | (size_t) flac[at + 2] << 8 | flac[at + 3]);
    }
    return starts;
}

Bytes withSeekTable (Bytes flac, int claimed)
{
    // Clears the last-block flag on STREAMINFO so that a reader goes on to the table. The table is
    // not marked last either, so the stream needs a further metadata block after it.
    flac[4] &= 0x7f;
    // Only the low byte of the size is filled, so claimed can say 0 to 255; one point really takes
    // 18.
    Bytes table { 3, 0, 0, (juce::uint8) claimed };
    table.resize (4 + 18, 0);
    flac.insert (flac.begin() + 4 + 4 + 34, table.begin(), table.end());
    return flac;
}
} // namespace HostileBytes

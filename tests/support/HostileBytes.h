#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// Sample files built byte by byte, so that their headers can say what no writer would: chunk
// sizes that disagree, chunks hidden inside others, claims far beyond the file. The damaged and
// hostile files of the window's and the tool's tests are made from these.
namespace HostileBytes
{
using Bytes = std::vector<juce::uint8>;

void put32 (Bytes& b, juce::uint32 v); // little-endian
void put16 (Bytes& b, int v);
void putBig32 (Bytes& b, juce::uint32 v);
Bytes text (const std::string& s);
Bytes joined (Bytes a, const Bytes& b);

// A RIFF chunk, or (bigEndian) an AIFF one; its size field says claimedSize when given.
Bytes chunk (const char* tag, const Bytes& body, juce::int64 claimedSize = -1, bool bigEndian = false);
Bytes bigChunk (const char* tag, const Bytes& body, juce::int64 claimedSize = -1);

struct Wav
{
    int encoding = 1, channels = 1, bits = 16;
    std::vector<Bytes> first;         // whole chunks before fmt (an RF64 file's ds64)
    std::vector<Bytes> before, after; // whole chunks around the data chunk
    int frames = 4410;
    std::function<float (int)> sample = [] (int i) { return 0.5f * (float) std::sin (i * 0.0784); };
    juce::int64 dataSizeField = -1; // what the data chunk says, when not its real size
    const char* riff = "RIFF";
    juce::int64 channelMask = -1; // an extensible (WAVE_FORMAT_EXTENSIBLE) PCM fmt with this mask
};

// A WAV's bytes as a writer (or a damaged file) would lay them out.
Bytes wavBytes (const Wav& w);

// XML elements nested depth deep, never closed.
Bytes nested (int depth);
// A LIST adtl chunk of these entries, and a labl entry.
Bytes cueList (const std::vector<Bytes>& entries, juce::int64 claimedSize = -1);
Bytes label (juce::uint32 id, const std::string& s);

// An RF64 whose ds64 says its audio is 100 bytes while the data chunk's own size also covers
// `hidden`, the chunk that follows those 100 bytes.
Bytes rf64Hiding (const Bytes& hidden);

struct Aiff
{
    int commBytes = 18;               // the COMM chunk's size: 18 in a plain AIFF
    std::vector<Bytes> before, after; // whole chunks around the sound data
    int frames = 4410;
};

// A 16-bit mono AIFF at 44100 Hz, its chunks as a writer (or a damaged file) would lay them out.
Bytes aiffBytes (const Aiff& a);

// A cate chunk whose tags are each a field of 50 bytes; unclosed, no field ends in a zero byte.
Bytes cateChunk (int tags, bool closed);

// A short kick as an Ogg Vorbis stream of its own (one link).
Bytes oggBytes (int channels, double rate);
// "OggS" again and again, `bytes` of it: what libvorbisfile searched for minutes.
Bytes repeatedOggS (size_t bytes);

// A kick as JUCE's FLAC writer writes it.
Bytes flacBytes();
// Where a FLAC stream's metadata blocks each start, from STREAMINFO at 4 to its last.
std::vector<size_t> flacBlocks (const Bytes& flac);
// The stream with a seek table of one point after its STREAMINFO, its size field saying claimed.
Bytes withSeekTable (Bytes flac, int claimed);
} // namespace HostileBytes

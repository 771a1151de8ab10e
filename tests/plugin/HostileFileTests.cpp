// Damaged and hostile files built byte by byte: each one once crashed, froze or flooded the
// shared decode that the window and the tool both use. Every one must be refused (or read) in
// good time with a reason, and the sound files beside them must still open.

#include "core/decoding/SampleDecoding.h"
#include "tests/plugin/ProcessorRig.h"
#include "tests/support/HostileBytes.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using TestSignals::TempDir;
using namespace HostileBytes;

namespace
{
void save (const juce::File& file, const Bytes& bytes) { ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())); }

struct Result
{
    juce::String error;
    juce::int64 length = 0;
    bool truncated = false;
    DecodeOutcome outcome = DecodeOutcome::unreadable;
    juce::String analysisError;
};

// Opened, analysed and decoded as the tool and the window do, on a thread of its own: a file
// that makes a reader loop forever fails the test by the deadline instead of hanging it.
std::optional<Result> openWithin (const juce::File& file, std::chrono::seconds deadline = std::chrono::seconds (30))
{
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    std::thread (
        [file, promise]
        {
            Result r;
            auto opened = SampleAnalysis::openAudio (file.createInputStream());
            r.error = opened.reader == nullptr ? opened.error : juce::String();
            r.length = opened.length;
            r.truncated = opened.truncated;
            if (opened.reader != nullptr)
                SampleAnalysis::analyseStart (*opened.reader, opened.length, {}, nullptr, &r.analysisError);
            DecodedSample decoded;
            r.outcome = SampleAnalysis::decodeAndAnalyse (file, decoded);
            promise->set_value (r);
        })
        .detach(); // left running past the deadline: it cannot be stopped
    if (future.wait_for (deadline) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

struct Case
{
    const char* name;
    Bytes bytes;
    const char* error; // empty: opens and decodes
};

void expectEach (const std::vector<Case>& cases, const char* extension = ".wav")
{
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dir.file (juce::String (c.name) + extension);
        save (file, c.bytes);
        const auto r = openWithin (file);
        ASSERT_TRUE (r.has_value()) << "still opening after the deadline";
        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (r->error, "");
            EXPECT_EQ (r->outcome, DecodeOutcome::decoded);
        }
        else
        {
            EXPECT_TRUE (r->error.contains (c.error)) << r->error;
            EXPECT_EQ (r->outcome, DecodeOutcome::unreadable);
        }
    }
}

} // namespace

// JUCE's WAV reader parses metadata XML recursively while it opens the file: 50 000 nested
// elements overflow the stack (20 000 under a sanitizer). Sound metadata still opens.
TEST (HostileFiles, DeeplyNestedMetadataXmlIsRefused)
{
    const auto withChunk = [] (Bytes c)
    {
        Wav w;
        w.before.push_back (std::move (c));
        return wavBytes (w);
    };
    const std::string real = R"(<?xml version="1.0"?><BWFXML><!-- a comment </A> --><SPEED><NOTE>a &lt; b</NOTE>)"
                             R"(<TAKE x="/>"/></SPEED><![CDATA[</BWFXML></BWFXML>]]></BWFXML>)";
    expectEach ({
        { "iXML 50000 deep", withChunk (chunk ("iXML", nested (50000))), "iXML metadata nests more than 64 levels deep" },
        { "axml 20000 deep", withChunk (chunk ("axml", nested (20000))), "axml metadata nests more than 64 levels deep" },
        { "iXML 65 deep", withChunk (chunk ("iXML", nested (65))), "nests more than 64" },
        { "iXML 64 deep", withChunk (chunk ("iXML", nested (64))), "" },
        { "ordinary iXML", withChunk (chunk ("iXML", text (real))), "" },
    });
}

// JUCE's XML parser steps over a character by what its UTF-8 lead byte claims, without looking
// at the bytes it steps over: metadata text that ends inside a character walked it past the end
// of its string (found by the fuzzer, under the address sanitizer). Text whose characters are
// whole still opens.
TEST (HostileFiles, MetadataXmlThatEndsInsideACharacterIsRefused)
{
    const auto withChunk = [] (Bytes c)
    {
        Wav w;
        w.before.push_back (std::move (c));
        return wavBytes (w);
    };
    expectEach ({
        { "axml ending in a lead byte", withChunk (chunk ("axml", text ("<A x='>'>text\xcd"))),
          "axml metadata ends inside a character" },
        { "iXML ending two bytes into three", withChunk (chunk ("iXML", text ("<A>text\xe2\x82"))),
          "iXML metadata ends inside a character" },
        { "cut inside a character by a zero",
          withChunk (chunk ("axml", text (std::string ("<A>\xf0\x9f", 5) + std::string (1, '\0') + "</A>"))),
          "ends inside a character" },
        { "ending in a whole character", withChunk (chunk ("axml", text ("<A>caf\xc3\xa9</A>\xc3\xa9"))), "" },
    });
}

// A cue list cut off by an unfinished download made JUCE's reader loop forever at the end of
// the file; entries that claim less than their own header each copied the rest of the file
// (gigabytes for a file under a megabyte). Each entry must lie within its list.
TEST (HostileFiles, CueListsThatClaimMoreOrLessThanTheyHoldAreRefused)
{
    const auto withList = [] (Bytes list)
    {
        Wav w;
        w.after.push_back (std::move (list));
        return wavBytes (w);
    };
    Bytes claimsTwo;
    put32 (claimsTwo, 1);
    std::vector<Bytes> tinyLabels (20000, chunk ("labl", {}, 2));
    for (auto& l : tinyLabels)
        l.insert (l.end(), { 0, 0 });
    std::vector<Bytes> shortText { chunk ("ltxt", Bytes (8, 0)) };
    expectEach ({
        { "cut off", withList (cueList ({ label (1, "hit") }, 1 << 20)), "cue list runs past the end of the file" },
        { "labels claiming 2 bytes", withList (cueList (tinyLabels)), "an entry of its cue list claims 2 bytes" },
        { "region text too short", withList (cueList (shortText)), "an entry of its cue list claims 8 bytes" },
        { "label past its list", withList (cueList ({ chunk ("labl", Bytes (8, 0), 400) })), "claims 400 bytes" },
        { "ordinary labels", withList (cueList ({ label (1, "hit"), label (2, "tail") })), "" },
        { "empty list", withList (cueList ({})), "" },
    });
}

// The reader allocates what a bext, smpl, inst or cue chunk claims, and reads that much.
TEST (HostileFiles, MetadataChunksPastTheEndAreRefused)
{
    std::vector<Case> cases;
    for (const char* tag : { "bext", "smpl", "cue " })
    {
        Wav w;
        w.after.push_back (chunk (tag, Bytes (40, 0), 0xfffffff0u));
        cases.push_back ({ tag, wavBytes (w), "chunk runs past the end of the file" });
    }
    expectEach (cases);
}

// JUCE's reader skips an RF64's audio by the size its ds64 gives, and went on to read chunks
// hidden inside audio that the checks had skipped by the data chunk's own size: XML nested
// 100 000 deep overflowed the stack, a smpl claiming 4 GB asked for it.
TEST (HostileFiles, ChunksHiddenInsideRf64AudioAreChecked)
{
    Bytes smpl (40, 0);
    expectEach ({
        { "iXML inside the audio", rf64Hiding (chunk ("iXML", nested (100000))), "iXML metadata nests more than 64 levels deep" },
        { "smpl inside the audio", rf64Hiding (chunk ("smpl", smpl, 0xfffffff0u)), "smpl chunk runs past the end of the file" },
        { "ordinary chunk inside the audio", rf64Hiding (chunk ("iXML", text ("<BWFXML/>"))), "" },
    });
}

// Headers that read as a confident note though they are damaged: the reader takes a second fmt
// found after the data, and reads a short COMM's rate from the chunk after it.
TEST (HostileFiles, HeadersThatContradictThemselvesAreRefused)
{
    Wav secondFormat;
    Bytes fmt22k;
    put16 (fmt22k, 1);
    put16 (fmt22k, 1);
    put32 (fmt22k, 22050);
    put32 (fmt22k, 44100);
    put16 (fmt22k, 2);
    put16 (fmt22k, 16);
    secondFormat.after.push_back (chunk ("fmt ", fmt22k));
    // Its fmt without the sample size, which the reader then takes from the data chunk's name.
    auto shortFormat = wavBytes ({});
    shortFormat.erase (shortFormat.begin() + 34, shortFormat.begin() + 36);
    shortFormat[16] = 14;
    shortFormat[4] = (juce::uint8) (shortFormat[4] - 2);
    Aiff shortComm;
    shortComm.commBytes = 10;
    Aiff twoComms;
    twoComms.after.push_back (bigChunk ("COMM", Bytes (18, 0)));
    expectEach ({
        { "a second fmt after the data", wavBytes (secondFormat), "a damaged WAV header (it has more than one fmt chunk)" },
        { "a 14-byte fmt", shortFormat, "a damaged WAV header (its fmt chunk holds 14 bytes)" },
    });
    expectEach (
        {
            { "a 10-byte COMM", aiffBytes (shortComm), "a damaged AIFF header (its COMM chunk holds 10 bytes)" },
            { "a second COMM", aiffBytes (twoComms), "a damaged AIFF header (it has more than one COMM chunk)" },
            { "plain", aiffBytes ({}), "" },
        },
        ".aiff");
}

// JUCE's AIFF reader allocates what an INST chunk claims (4 GB in an 88 KB file, then a null
// dereferenced where it cannot be had), and makes every cate tag a string running to the chunk's
// end: 256 KB of tags with no zero byte took 1.35 GB. Real tags are closed within their fields.
TEST (HostileFiles, AiffMetadataThatClaimsTooMuchIsRefused)
{
    Aiff inst;
    inst.before.push_back (bigChunk ("INST", Bytes (20, 0), 0xfffffff0u));
    Aiff unclosed;
    unclosed.after.push_back (cateChunk (256 * 1024 / 50, false));
    Aiff tags;
    tags.after.push_back (cateChunk (12, true));
    expectEach (
        {
            { "INST claiming 4 GB", aiffBytes (inst), "a damaged AIFF header (its INST chunk runs past the end of the file)" },
            { "256 KB of unclosed tags", aiffBytes (unclosed), "a damaged AIFF header (its cate chunk's tags are not closed)" },
            { "ordinary tags", aiffBytes (tags), "" },
        },
        ".aiff");
}

// An encoding JUCE does not read was reported as "truncated" or "no audio frames"; 12- and
// 20-bit samples decoded as silence of the wrong length; 65535 channels were "4294967295".
TEST (HostileFiles, UnreadableEncodingsSayWhatTheyAre)
{
    const auto wav = [] (int encoding, int channels, int bits, int frames = 4410)
    {
        Wav w;
        w.encoding = encoding;
        w.channels = channels;
        w.bits = bits;
        w.frames = frames;
        return wavBytes (w);
    };
    expectEach ({
        { "vorbis in wav", wav (0x674f, 2, 16), "its encoding (Ogg Vorbis in WAV) is not supported" },
        { "mp3 in wav", wav (0x0055, 2, 16), "its encoding (WAV format 0x0055) is not supported" },
        { "12 bits", wav (1, 1, 12), "12-bit samples: only 8, 16, 24 and 32 bits are read" },
        { "20 bits", wav (1, 2, 20), "20-bit samples" },
        { "65535 channels", wav (1, 0xffff, 16, 2), "65535 channels: 64 channels at most" },
        { "16-bit float", wav (3, 1, 16), "16-bit float samples: only 32-bit float is read" },
        { "24-bit float", wav (3, 2, 24), "24-bit float samples" },
        { "float", wav (3, 1, 32), "" },
    });
}

// JUCE's WAV reader names every channel of an extensible file while it opens it: for hundreds
// of channels the names run past its speaker enum (undefined behaviour) before the count could
// be refused. An ordinary extensible stereo file still opens.
TEST (HostileFiles, ExtensibleWavWithHundredsOfChannelsIsRefusedFirst)
{
    const auto wav = [] (int channels, juce::int64 mask)
    {
        Wav w;
        w.channels = channels;
        w.channelMask = mask;
        w.frames = 4;
        return wavBytes (w);
    };
    expectEach ({
        { "300 channels", wav (300, 0xffffffffLL), "300 channels: 64 channels at most" },
        { "65 channels", wav (65, 0), "65 channels: 64 channels at most" },
        { "stereo", wav (2, 3), "" },
    });
}

// An AIFF whose chunk before the sound data runs past the end left JUCE's reader reading from a
// position it never set; an MP3 that is an ID3 tag alone made its decoder branch on memory it
// never wrote. Both are refused with a reason.
TEST (HostileFiles, AiffWithoutSoundDataAndMp3WithoutFramesAreRefused)
{
    const auto big32 = [] (Bytes& b, juce::uint32 v)
    {
        for (int shift : { 24, 16, 8, 0 })
            b.push_back ((juce::uint8) (v >> shift));
    };
    Bytes aiff = text ("FORM");
    big32 (aiff, 4 + 26 + 8 + 16);
    const auto a = text ("AIFFCOMM");
    aiff.insert (aiff.end(), a.begin(), a.end());
    big32 (aiff, 18);
    const juce::uint8 comm[18] { 0, 1, 0, 0, 0x11, 0x3a, 0, 16, 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    aiff.insert (aiff.end(), comm, comm + 18);
    const auto junk = text ("APPL");
    aiff.insert (aiff.end(), junk.begin(), junk.end());
    big32 (aiff, 1 << 20);
    aiff.insert (aiff.end(), 16, 0);

    Bytes id3 = text ("ID3");
    id3.insert (id3.end(), { 3, 0, 0, 0, 0, 0, 100 });
    id3.insert (id3.end(), 100, 0);
    Bytes shortTag = text ("ID3");
    shortTag.insert (shortTag.end(), { 3, 0, 0, 0, 0, 0x7f, 0x7f });

    TempDir dir;
    const struct
    {
        const char* name;
        const Bytes& bytes;
        const char* error;
    } cases[] { { "cut.aiff", aiff, "a damaged AIFF header (its sound data is missing or cut off)" },
                { "tag only.mp3", id3, "no audio frames" },
                { "tag past the end.mp3", shortTag, "no audio frames" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        save (dir.file (c.name), c.bytes);
        const auto r = openWithin (dir.file (c.name));
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error, c.error);
        EXPECT_EQ (r->outcome, DecodeOutcome::unreadable);
    }
}

// Only non-finite samples were cleared: 1e30 × full scale played at 9e34 and became inf after
// the gain. Beyond +24 dBFS a file is refused with its peak; a loud but sane one is kept.
TEST (HostileFiles, SamplesFarBeyondFullScaleAreRefused)
{
    TempDir dir;
    const struct
    {
        const char* name;
        float peak;
        const char* error;
    } cases[] { { "1e30", 1.0e30f, "samples reach +600 dBFS" },
                { "1e9", 1.0e9f, "samples reach +180 dBFS" },
                { "+30 dB", 31.6f, "samples reach +30 dBFS" },
                { "+20 dB", 10.0f, "" },
                { "full scale", 1.0f, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Wav w;
        w.encoding = 3;
        w.bits = 32;
        w.frames = 22050;
        const float peak = c.peak;
        w.sample = [peak] (int i) { return peak * (float) std::sin (i * 0.0784) * std::exp (-i / 8000.0f); };
        const auto file = dir.file (juce::String (c.name) + ".wav");
        save (file, wavBytes (w));
        const auto r = openWithin (file);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->analysisError, c.error);
        EXPECT_EQ (r->outcome, juce::String (c.error).isEmpty() ? DecodeOutcome::decoded : DecodeOutcome::unreadable);
    }
}

// A data size of 0xffffffff (a writer that never came back to fill it in) means "to the end
// of the file": the length is what the file holds, not four gigabytes of silence.
TEST (HostileFiles, LyingDataSizesAreBoundByTheBytesPresent)
{
    TempDir dir;
    const struct
    {
        const char* name;
        juce::int64 field;
        bool truncated;
    } cases[] { { "size unknown", 0xffffffffLL, false }, { "claims more", 0x7ffffff0LL, true }, { "true size", -1, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Wav w;
        w.dataSizeField = c.field;
        const auto file = dir.file (juce::String (c.name) + ".wav");
        save (file, wavBytes (w));
        const auto r = openWithin (file);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error, "");
        EXPECT_EQ (r->length, 4410);
        EXPECT_EQ (r->truncated, c.truncated);
    }

    // RF64 gives the data size in its ds64 chunk; a lie there was believed too.
    for (const juce::uint64 claimed : { (juce::uint64) 8820, (juce::uint64) 1 << 40 })
    {
        SCOPED_TRACE ((juce::int64) claimed);
        Wav w;
        w.riff = "RF64";
        w.dataSizeField = 0xffffffffLL;
        Bytes ds64;
        const auto put64 = [&ds64] (juce::uint64 v)
        {
            put32 (ds64, (juce::uint32) v);
            put32 (ds64, (juce::uint32) (v >> 32));
        };
        put64 (8820 + 100);
        put64 (claimed);
        put64 (claimed / 2);
        put32 (ds64, 0);
        w.first.push_back (chunk ("ds64", ds64));
        const auto file = dir.file ("rf64.wav");
        save (file, wavBytes (w));
        const auto r = openWithin (file);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error, "");
        EXPECT_EQ (r->length, 4410);
        EXPECT_EQ (r->truncated, claimed > 8820);
    }
}

// A FLAC header may claim any length: 0xffffffff samples in a 40 KB file became gigabytes of
// silence. Far beyond what the bytes could hold, the length is what the stream decodes to.
TEST (HostileFiles, FlacLengthsBeyondTheStreamAreCounted)
{
    TempDir dir;
    const auto file = dir.file ("kick.flac");
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 30000)), 44100.0, "flac",
                                 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto honest = openWithin (file);
    ASSERT_TRUE (honest.has_value());
    EXPECT_EQ (honest->length, 30000);
    EXPECT_FALSE (honest->truncated);
    DecodedSample expected;
    ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (file, expected), DecodeOutcome::decoded);

    for (const juce::uint32 claim : { 0xffffffffu, 3000000u })
    {
        SCOPED_TRACE ((juce::int64) claim);
        bytes[21] = (char) (bytes[21] & 0xf0);
        for (int i = 0; i < 4; ++i)
            bytes[22 + (size_t) i] = (char) (claim >> (24 - 8 * i));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto r = openWithin (file);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error, "");
        EXPECT_EQ (r->length, 30000);
        EXPECT_TRUE (r->truncated);
        EXPECT_EQ (r->outcome, DecodeOutcome::decoded);
        // Counting went through the reader's own stream: its decode goes on where it was.
        DecodedSample decoded;
        ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (file, decoded), DecodeOutcome::decoded);
        ASSERT_EQ (decoded.audio.getNumSamples(), expected.audio.getNumSamples());
        for (int i = 0; i < decoded.audio.getNumSamples(); i += 7)
            ASSERT_EQ (decoded.audio.getSample (0, i), expected.audio.getSample (0, i)) << i;
    }
}

// JUCE's FLAC reader turns a frame that fails its check into silence, and a stream whose
// metadata it cannot get past into no frames: such a file read as "no pitch found", and with a
// root given was written out as silence.
TEST (HostileFiles, DamagedFlacStreamsAreRefused)
{
    const auto flac = flacBytes();
    const auto blocks = flacBlocks (flac);
    ASSERT_FALSE (blocks.empty());
    auto lastFlagCleared = flac;
    lastFlagCleared[blocks.back()] &= 0x7f;
    // The last byte of each frame (its check) changed: each frame ends where a sync code starts.
    auto everyCheckFails = flac;
    const auto audio = blocks.back() + 4
                       + ((size_t) flac[blocks.back() + 1] << 16 | (size_t) flac[blocks.back() + 2] << 8
                          | flac[blocks.back() + 3]);
    for (size_t i = audio + 2; i + 1 < flac.size(); ++i)
        if (flac[i] == 0xff && (flac[i + 1] & 0xfe) == 0xf8)
            everyCheckFails[i - 1] ^= 0x55;
    everyCheckFails.back() ^= 0x55;
    expectEach (
        {
            { "every frame fails its check", everyCheckFails, "a damaged FLAC stream (no frame passes its check)" },
            { "last metadata flag cleared", lastFlagCleared, "a damaged FLAC stream (its metadata cannot be read)" },
            { "a 17-byte seek table", withSeekTable (flac, 17), "a damaged FLAC stream (its metadata cannot be read)" },
            { "an 18-byte seek table", withSeekTable (flac, 18), "" },
            { "as written", flac, "" },
        },
        ".flac");
}

// Two Ogg Vorbis files joined (a chained stream): JUCE's reader keeps the first link's channel
// count and, on a mono link after a stereo one, writes past its buffers. Links that agree in
// layout play as one stream.
TEST (HostileFiles, ChainedOggWhoseLayoutChangesIsRefused)
{
    const auto stereo = oggBytes (2, 44100.0), mono = oggBytes (1, 44100.0), stereo48 = oggBytes (2, 48000.0);
    expectEach (
        {
            { "stereo then mono", joined (stereo, mono), "links change from 2 channels at 44100 Hz to 1 at 44100 Hz" },
            { "rate changes", joined (stereo, stereo48), "to 2 at 48000 Hz" },
            { "stereo twice", joined (stereo, stereo), "" },
            { "one link", mono, "" },
        },
        ".ogg");
}

// libvorbisfile searched a megabyte of "OggS" after the last page for 10 s (4 MB for minutes),
// deaf to Ctrl-C. More than a page of bytes after the pages is refused; less (as a last page cut
// off would leave) still opens.
TEST (HostileFiles, OggWithMegabytesAfterItsPagesIsRefused)
{
    const auto mono = oggBytes (1, 44100.0);
    const auto repeated = repeatedOggS (1 << 20);
    expectEach (
        {
            { "a megabyte of OggS", joined (mono, repeated), "a damaged Ogg stream (its last 1048576 bytes are not Ogg pages)" },
            { "less than a page of junk", joined (mono, Bytes (60000, 'O')), "" },
            { "a few bytes after it", joined (mono, text ("TAG")), "" },
        },
        ".ogg");
}

// Each hostile file dropped on the window: the loader ends in good time, and the sample, its
// root and the target picked stay as they were.
TEST (HostileFiles, TheWindowKeepsItsSampleAndNoLoaderIsLeftRunning)
{
    TempDir dir;
    ProcessorRig rig (44100.0, 512);
    const auto kick = dir.file ("kick.wav");
    TestSignals::writeAudioFile (kick, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 22050)), 44100.0);
    rig.loadAndPublish (kick);
    ASSERT_TRUE (rig.processor.sampleLoaded.load());
    rig.processor.setTargetKey (5);
    const int root = rig.processor.rootNote.load();
    const int target = rig.processor.getTargetMidiNote();

    const auto withList = [] (Bytes list)
    {
        Wav w;
        w.after.push_back (std::move (list));
        return wavBytes (w);
    };
    Wav deep;
    deep.before.push_back (chunk ("iXML", nested (50000)));
    Wav loud;
    loud.encoding = 3;
    loud.bits = 32;
    loud.sample = [] (int i) { return 1.0e30f * (float) std::sin (i * 0.0784); };
    std::vector<Bytes> tinyLabels (2000, chunk ("labl", { 0, 0 }, 2));
    Aiff hugeInst;
    hugeInst.before.push_back (bigChunk ("INST", Bytes (20, 0), 0xfffffff0u));
    Aiff unclosedCate;
    unclosedCate.after.push_back (cateChunk (256 * 1024 / 50, false));
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] { { "cut list.wav", withList (cueList ({ label (1, "hit") }, 1 << 20)) },
                { "tiny labels.wav", withList (cueList (tinyLabels)) },
                { "deep.wav", wavBytes (deep) },
                { "loud.wav", wavBytes (loud) },
                { "chained.ogg", joined (oggBytes (2, 44100.0), oggBytes (1, 44100.0)) },
                { "hidden in rf64.wav", rf64Hiding (chunk ("iXML", nested (100000))) },
                { "inst.aiff", aiffBytes (hugeInst) },
                { "cate.aiff", aiffBytes (unclosedCate) },
                { "tail.ogg", joined (oggBytes (1, 44100.0), repeatedOggS (1 << 20)) },
                { "seek table.flac", withSeekTable (flacBytes(), 17) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dir.file (c.name);
        save (file, c.bytes);
        rig.processor.loadSampleFromFile (file);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (rig.processor.loadingThread != nullptr && rig.processor.loadingThread->isThreadRunning()
               && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_FALSE (rig.processor.loadingThread != nullptr && rig.processor.loadingThread->isThreadRunning())
            << "still loading after 30 s";
        rig.block();
        EXPECT_EQ (rig.processor.sampleName, "kick");
        EXPECT_EQ (rig.processor.rootNote.load(), root);
        EXPECT_EQ (rig.processor.getTargetMidiNote(), target);
        EXPECT_EQ (TarvikTunerAudioProcessor::LoadingThread::abandonedStillRunning(), 0);
    }
}

// JUCE's MP3 decoder writes past its buffers undoing intensity stereo in some frames; no LAME
// file uses it. One frame switched to intensity stereo is enough to refuse the stream.
TEST (HostileFiles, Mp3WithIntensityStereoIsRefused)
{
    juce::MemoryBlock fixture;
    ASSERT_TRUE (juce::File (TARVIK_FIXTURES_DIR).getChildFile ("sine_a1.mp3").loadFileAsData (fixture));
    const auto* bytes = static_cast<const juce::uint8*> (fixture.getData());
    Bytes mp3 (bytes, bytes + fixture.getSize());
    // The header of a frame well inside the stream: the fixture's frames all match its first.
    size_t frame = 2000;
    while (frame + 4 < mp3.size()
           && ! (mp3[frame] == mp3[0] && mp3[frame + 1] == mp3[1] && (mp3[frame + 2] & 0xf0) == (mp3[2] & 0xf0)))
        ++frame;
    ASSERT_LT (frame + 4, mp3.size());
    Bytes intensity = mp3;
    intensity[frame + 3] = (juce::uint8) ((mp3[frame + 3] & 0x0f) | 0x50); // joint stereo, intensity on

    TempDir dir;
    const struct
    {
        const char* name;
        const Bytes& bytes;
        bool refused;
    } cases[] { { "intensity.mp3", intensity, true }, { "as encoded.mp3", mp3, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        save (dir.file (c.name), c.bytes);
        const auto r = openWithin (dir.file (c.name));
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error == "its encoding (MP3 with intensity stereo) is not supported", c.refused) << r->error;
    }
}

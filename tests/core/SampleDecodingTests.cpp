#include "core/decoding/SampleDecoding.h"
#include "core/render/TunedRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using TestSignals::RawPcmHeader;
using TestSignals::TempDir;

namespace
{
struct Opened
{
    juce::String error; // empty when the file opened
    juce::int64 length = 0;
    DecodeOutcome outcome = DecodeOutcome::unreadable;
};

// Opens and decodes the file on a thread of its own and gives up after a deadline, so that a
// header that makes a reader loop forever fails the test instead of hanging it.
std::optional<Opened> openWithin (const juce::File& file, std::chrono::seconds deadline)
{
    auto promise = std::make_shared<std::promise<Opened>>();
    auto result = promise->get_future();
    std::thread (
        [file, promise]
        {
            Opened opened;
            const auto audio = SampleAnalysis::openAudio (file.createInputStream());
            opened.error = audio.reader == nullptr ? audio.error : juce::String();
            opened.length = audio.length;
            DecodedSample decoded;
            opened.outcome = SampleAnalysis::decodeAndAnalyse (file, decoded);
            promise->set_value (opened);
        })
        .detach(); // left running past the deadline: it cannot be stopped
    if (result.wait_for (deadline) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

constexpr auto deadline = std::chrono::seconds (30);
} // namespace

// A drum sample has one or two channels; a file with hundreds would crash the tool's writer
// (which takes at most 256) and make the window allocate gigabytes. 64 is the most taken.
TEST (SampleDecoding, RefusesMoreThanSixtyFourChannels)
{
    TempDir dir;
    const struct
    {
        int channels;
        bool opens;
    } cases[] { { 2, true }, { 64, true }, { 65, false }, { 300, false }, { 30000, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        // Twenty frames of audio whatever the channel count: 1.2 MB for 30000 channels.
        const auto file = dir.file (juce::String (c.channels) + ".wav");
        TestSignals::writeRawWav (file, { c.channels, 16, 44100, (juce::int64) c.channels * 2 * 20 });
        const auto opened = openWithin (file, deadline);
        ASSERT_TRUE (opened.has_value()) << "still decoding after the deadline";
        if (c.opens)
        {
            EXPECT_EQ (opened->error, "");
            EXPECT_EQ (opened->length, 20);
            EXPECT_EQ (opened->outcome, DecodeOutcome::decoded);
        }
        else
        {
            EXPECT_EQ (opened->error, juce::String (c.channels) + " channels: 64 channels at most");
            EXPECT_EQ (opened->outcome, DecodeOutcome::unreadable);
        }
    }
}

// JUCE 7's AIFF reader copies through a buffer of 5760 bytes: a larger frame reads nothing per
// pass and loops forever, a frame of no bytes divides by zero.
TEST (SampleDecoding, RefusesFramesTheReadersCannotCopy)
{
    TempDir dir;
    const struct
    {
        const char* name;
        int channels, bits;
        const char* error;
    } cases[] { { "huge frames", 2, 30000, "its header gives 7500 bytes per frame" },
                { "just too large", 2, 23048, "its header gives 5762 bytes per frame" },
                { "frames of no bytes", 1, 4, "its header gives 0 bytes per frame" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dir.file (juce::String (c.name) + ".aiff");
        TestSignals::writeRawAiff (file, { c.channels, c.bits, 44100, 600000 }, 80);
        const auto opened = openWithin (file, deadline);
        ASSERT_TRUE (opened.has_value()) << "still decoding after the deadline";
        EXPECT_EQ (opened->error, c.error);
        EXPECT_EQ (opened->outcome, DecodeOutcome::unreadable);
    }
}

// A file that holds no audio frames is refused like any other file that cannot be used, so
// that it never takes the place of a loaded sample.
TEST (SampleDecoding, RefusesFilesWithNoFrames)
{
    TempDir dir;
    TestSignals::writeRawWav (dir.file ("header only.wav"), { 2, 16, 44100, 0 });
    TestSignals::writeRawAiff (dir.file ("header only.aiff"), { 1, 16, 44100, 0 }, 0);
    // A header that promises a second of audio, in a file cut off right after it.
    const auto cut = dir.file ("cut.wav");
    TestSignals::writeRawWav (cut, { 1, 16, 44100, 88200 });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cut.loadFileAsData (bytes));
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), 44));

    for (const auto* name : { "header only.wav", "header only.aiff", "cut.wav" })
    {
        SCOPED_TRACE (name);
        const auto opened = openWithin (dir.file (name), deadline);
        ASSERT_TRUE (opened.has_value());
        EXPECT_EQ (opened->error, "no audio frames");
        EXPECT_EQ (opened->outcome, DecodeOutcome::unreadable);
    }

    // One frame is audio.
    TestSignals::writeRawWav (dir.file ("one frame.wav"), { 2, 16, 44100, 4 });
    const auto one = openWithin (dir.file ("one frame.wav"), deadline);
    ASSERT_TRUE (one.has_value());
    EXPECT_EQ (one->outcome, DecodeOutcome::decoded);
}

// A decode stopped on request at any point says it was cancelled, never that the file was bad.
TEST (SampleDecoding, ACancelAtAnyStepIsACancel)
{
    TempDir dir;
    const auto file = dir.file ("808.wav");
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100 * 3)), 44100.0);

    int checksInAFullDecode = 0;
    {
        DecodedSample decoded;
        ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (file, decoded, [&] { return ++checksInAFullDecode < 0; }),
                   DecodeOutcome::decoded);
    }
    ASSERT_GE (checksInAFullDecode, 3);
    for (int cancelAt = 1; cancelAt <= checksInAFullDecode; ++cancelAt)
    {
        SCOPED_TRACE (cancelAt);
        int checks = 0;
        DecodedSample decoded;
        EXPECT_EQ (SampleAnalysis::decodeAndAnalyse (file, decoded, [&] { return ++checks >= cancelAt; }),
                   DecodeOutcome::cancelled);
    }
}

namespace
{
// A reader whose every pass fails, as a broken stream's does: it counts how often it is asked.
class FailingReader : public juce::AudioFormatReader
{
public:
    FailingReader() : juce::AudioFormatReader (nullptr, "failing")
    {
        sampleRate = 44100.0;
        numChannels = 2;
        bitsPerSample = 16;
        lengthInSamples = 10 * 44100;
    }

    bool readSamples (int* const*, int, int, juce::int64, int) override
    {
        ++passes;
        return false;
    }

    std::atomic<int> passes { 0 };
};
} // namespace

// Our own read loops give up on a source at its first pass that reads nothing, instead of
// asking it again for every chunk of ten seconds.
TEST (SampleDecoding, ReadLoopsStopAtAPassThatReadsNothing)
{
    {
        FailingReader reader;
        const auto estimate = SampleAnalysis::analyseStart (reader, reader.lengthInSamples);
        EXPECT_FALSE (estimate.found);
        EXPECT_EQ (reader.passes.load(), 1);
    }
    {
        FailingReader reader;
        TunedRender::StreamedWrite options;
        const auto written = TunedRender::writeTunedWav (std::make_unique<juce::MemoryOutputStream>(), reader,
                                                         reader.lengthInSamples, 1.0, options);
        EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();
        EXPECT_EQ (reader.passes.load(), 1);
    }
}

// JUCE's AIFF reader believes the entry count of a marker or comment chunk and parses up to
// 65535 entries past the chunk's end; a header that lists more than its chunk holds is refused
// before that, while a chunk that holds what it lists opens as usual.
TEST (SampleDecoding, RefusesMarkersAndCommentsBeyondTheirChunk)
{
    TempDir dir;
    const auto bigEndian16 = [] (int v) { return std::vector<juce::uint8> { (juce::uint8) (v >> 8), (juce::uint8) v }; };
    const struct
    {
        const char* name;
        const char* tag;
        int entries;
        std::vector<juce::uint8> body; // after the count
        bool opens;
    } cases[] {
        { "comments past the chunk", "COMT", 65535, std::vector<juce::uint8> (6, 0xff), false },
        { "markers past the chunk", "MARK", 4000, std::vector<juce::uint8> (10, 0), false },
        { "one marker that fits", "MARK", 1, { 0, 1, 0, 0, 0, 0, 0, 0 }, true },
        { "no comments", "COMT", 0, {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto plain = dir.file ("plain.aiff");
        TestSignals::writeRawAiff (plain, { 1, 16, 44100, 2 * 4410 }, 4410);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (plain.loadFileAsData (bytes));

        std::vector<juce::uint8> chunk (c.tag, c.tag + 4);
        const auto size = (juce::uint32) (2 + c.body.size());
        for (int shift : { 24, 16, 8, 0 })
            chunk.push_back ((juce::uint8) (size >> shift));
        for (auto b : bigEndian16 (c.entries))
            chunk.push_back (b);
        chunk.insert (chunk.end(), c.body.begin(), c.body.end());
        if (size & 1)
            chunk.push_back (0);

        juce::MemoryOutputStream out;
        out.write (bytes.getData(), 12);
        out.write (chunk.data(), chunk.size());
        out.write (static_cast<const char*> (bytes.getData()) + 12, bytes.getSize() - 12);
        auto block = out.getMemoryBlock();
        const auto formSize = (juce::uint32) (block.getSize() - 8);
        for (int i = 0; i < 4; ++i)
            block[4 + (size_t) i] = (char) (formSize >> (24 - 8 * i));
        const auto file = dir.file (juce::String (c.name) + ".aiff");
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

        const auto opened = openWithin (file, deadline);
        ASSERT_TRUE (opened.has_value()) << "still decoding after the deadline";
        if (c.opens)
        {
            EXPECT_EQ (opened->error, "");
            EXPECT_EQ (opened->outcome, DecodeOutcome::decoded);
        }
        else
        {
            EXPECT_TRUE (opened->error.contains ("damaged AIFF")) << opened->error;
            EXPECT_EQ (opened->outcome, DecodeOutcome::unreadable);
        }
    }
}

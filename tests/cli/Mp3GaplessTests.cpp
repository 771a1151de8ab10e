// MP3 files start on their first encoded sample and end on their last, in the tool and in the
// plug-in's loader: checked on files encoded by LAME, the way a user's MP3s are made.

#include "core/decoding/Mp3Gapless.h"
#include "core/decoding/SampleDecoding.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
// Index of the largest magnitude in channel 0.
int peakIndex (const juce::AudioBuffer<float>& audio)
{
    int best = 0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, best)))
            best = i;
    return best;
}

juce::AudioBuffer<float> readWavFile (const juce::File& file, juce::int64& length, int& channels)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    length = reader->lengthInSamples;
    channels = (int) reader->numChannels;
    juce::AudioBuffer<float> audio (channels, (int) length);
    reader->read (&audio, 0, (int) length, 0, true, true);
    return audio;
}
} // namespace

// An MP3 starts on its hit and ends where the encoded audio ends, in the tool and in the
// plug-in's loader: LAME's delay and padding and the decoder's own delay are removed.
TEST (Mp3Gapless, EncoderAndDecoderDelayAreRemoved)
{
    if (::access ("/usr/bin/lame", X_OK) != 0)
        GTEST_SKIP() << "no lame to encode the MP3s";

    struct Case
    {
        double rate;
        int channels;
        const char* bitrate;
    };
    const Case cases[] { { 44100.0, 1, "128" }, { 48000.0, 2, "192" }, { 22050.0, 1, "64" } };
    constexpr int length = 66150, hitAt = 1000;
    TempDir dir;
    for (const auto& c : cases)
    {
        const auto stem = "click" + juce::String ((int) c.rate) + "_" + juce::String (c.channels);
        SCOPED_TRACE (stem);
        // A short, loud, alternating click: its peak is its first sample.
        juce::AudioBuffer<float> audio (c.channels, length);
        audio.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 20; ++i)
                audio.setSample (ch, hitAt + i, 0.6f * (1.0f - (float) i / 20.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
        TestSignals::writeAudioFile (dir.file (stem + ".wav"), audio, c.rate, "wav", 16);
        juce::ChildProcess lame;
        ASSERT_TRUE (
            lame.start (juce::StringArray { "lame", "--quiet", "-b", c.bitrate, dir.file (stem + ".wav").getFullPathName(),
                                            dir.file (stem + ".mp3").getFullPathName() }));
        lame.waitForProcessToFinish (60000);
        ASSERT_EQ (lame.getExitCode(), 0u);

        const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--root", "A1", "--force", "--out", "out", stem + ".mp3" });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        juce::int64 written = 0;
        int channels = 0;
        const auto tuned = readWavFile (dir.file ("out/" + stem + "_A1.wav"), written, channels);
        EXPECT_EQ (written, length);
        EXPECT_EQ (channels, c.channels);
        EXPECT_NEAR (peakIndex (tuned), hitAt, 2);

        DecodedSample loaded;
        ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (dir.file (stem + ".mp3"), loaded), DecodeOutcome::decoded);
        EXPECT_EQ (loaded.audio.getNumSamples(), length);
        EXPECT_NEAR (peakIndex (loaded.audio), hitAt, 2);
    }
}

// A Xing header whose frame count would lie past the bytes the reader looked at is not read
// (the address sanitizer sees any byte read beyond them); what the header does hold is kept.
TEST (Mp3Gapless, HeaderCutOffAtTheEndOfTheSearchIsNotReadPastIt)
{
    constexpr int searched = 4096;
    for (const int spare : { 0, 3, 4 })
    {
        SCOPED_TRACE (spare);
        juce::MemoryBlock bytes ((size_t) searched, true);
        // An MPEG-1 layer III stereo frame header without CRC, placed so that its "Xing" tag
        // and flags end `spare` bytes before the end of the searched window.
        const int xingAt = searched - 8 - spare;
        const int frameAt = xingAt - 4 - 32;
        const juce::uint8 header[] = { 0xff, 0xfb, 0x90, 0x00 };
        bytes.copyFrom (header, frameAt, sizeof (header));
        const char xing[] = { 'X', 'i', 'n', 'g', 0, 0, 0, 1 }; // flags: a frame count follows
        bytes.copyFrom (xing, xingAt, sizeof (xing));
        // What is left of the window holds the start of the frame count: all of it (300
        // frames) when four bytes are left.
        const juce::uint8 frameCount[] = { 0, 0, 0x01, 0x2c };
        bytes.copyFrom (frameCount, xingAt + 8, (size_t) spare);

        // Only `searched` bytes exist in the stream, as in a file that ends there.
        juce::MemoryInputStream stream (bytes, false);
        const auto trim = Mp3Gapless::readTrim (stream);
        EXPECT_FALSE (trim.hasLameTag);
        EXPECT_EQ (trim.frames, spare == 4 ? 300 : 0);
        EXPECT_EQ (trim.samplesPerFrame, spare == 4 ? 1152 : 0);
        EXPECT_EQ (Mp3Gapless::firstSample (trim), Mp3Gapless::decoderDelay);
    }
}

// Without a Xing/Info frame count JUCE's reader guessed the length from the first frame's size
// at 1152 samples a frame: an MPEG-2 file read twice its length, an MPEG-2.5 one more than
// twice, a VBR one anything (its tuned file cut off mid-sound), and a healthy CBR file was
// warned about as truncated and padded with silence. The length is counted from the frames.
TEST (Mp3Gapless, LengthsWithoutAFrameCountAreCountedFromTheFrames)
{
    if (::access ("/usr/bin/lame", X_OK) != 0)
        GTEST_SKIP() << "no lame to encode the MP3s";

    struct Case
    {
        const char* name;
        double rate, seconds;
        juce::StringArray lameOptions;
    };
    const Case cases[] { { "mpeg2 22050 Hz", 22050.0, 6.0, { "-t", "-b", "64" } },
                         { "mpeg1 44100 Hz", 44100.0, 1.0, { "-t", "-b", "128" } },
                         { "mpeg2.5 8000 Hz", 8000.0, 1.0, { "-t", "-b", "32" } },
                         { "vbr", 44100.0, 3.0, { "-t", "-V0" } },
                         { "with a frame count", 22050.0, 2.0, { "-b", "64" } } };
    constexpr double fadeSeconds = 0.5, tolerance = 0.1;
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A steady tone that fades out over its last half second: sound up to its very end.
        const int length = (int) (c.rate * c.seconds), fade = (int) (c.rate * fadeSeconds);
        auto tone = TestSignals::sine (55.0, c.rate, length, 0.5f);
        for (int i = length - fade; i < length; ++i)
            tone[(size_t) i] *= (float) (length - i) / (float) fade;
        const auto stem = juce::String (c.name).replaceCharacter (' ', '_');
        TestSignals::writeAudioFile (dir.file (stem + ".wav"), TestSignals::toBuffer (tone), c.rate, "wav", 16);
        juce::StringArray command { "lame", "--quiet" };
        command.addArray (c.lameOptions);
        command.addArray ({ dir.file (stem + ".wav").getFullPathName(), dir.file (stem + ".mp3").getFullPathName() });
        juce::ChildProcess lame;
        ASSERT_TRUE (lame.start (command));
        lame.waitForProcessToFinish (60000);
        ASSERT_EQ (lame.getExitCode(), 0u);

        auto opened = SampleAnalysis::openAudio (dir.file (stem + ".mp3").createInputStream());
        ASSERT_NE (opened.reader, nullptr) << opened.error;
        EXPECT_NEAR ((double) opened.length / c.rate, c.seconds, tolerance);
        EXPECT_FALSE (opened.truncated);

        const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--root", "A1", "--force", "--out", "out", stem + ".mp3" });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_FALSE (run.err.contains ("truncated")) << run.err;
        // Written, not skipped as too long for a one-shot.
        ASSERT_TRUE (dir.file ("out/" + stem + "_A1.wav").existsAsFile()) << describe (run);
        juce::int64 written = 0;
        int channels = 0;
        const auto tuned = readWavFile (dir.file ("out/" + stem + "_A1.wav"), written, channels);
        EXPECT_NEAR ((double) written / c.rate, c.seconds, tolerance);
        // The sound is there up to where its fade begins, not silence or a cut.
        const int before = std::min ((int) written, length - fade) - (int) (0.2 * c.rate);
        ASSERT_GT (before, 0);
        EXPECT_GT (tuned.getRMSLevel (0, before, (int) (0.2 * c.rate)), 0.2f);
    }
}

// Inputs that once crashed or froze tarvik-tune, made fresh here: each one runs to a clear
// message about that file, and tuning leaves nothing behind for it.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CliRun;
using TestSignals::TempDir;

TEST (CliRefusedInputs, EachRunsToAClearMessageAndLeavesNothingBehind)
{
    TempDir dir;
    writeEightOhEight (dir.file ("in/good.wav"), 55.0);
    // Hundreds of channels crashed the tuned write; a header claiming 30000 channels (or frames
    // larger than the decoder's buffer) made the decode loop forever; a header without frames
    // counted as a sample.
    TestSignals::writeRawWav (dir.file ("in/wide.wav"), { 300, 16, 44100, 300 * 2 * 2000 });
    TestSignals::writeRawWav (dir.file ("in/claims.wav"), { 30000, 16, 44100, 600000 });
    TestSignals::writeRawAiff (dir.file ("in/frames.aiff"), { 2, 30000, 44100, 600000 }, 80);
    TestSignals::writeRawWav (dir.file ("in/empty.wav"), { 2, 16, 44100, 0 });
    // A cue list cut off at the end of the file made the WAV reader loop forever (and the
    // first Ctrl-C went unheard); a float file at 1e9 times full scale was tuned as it was.
    {
        const auto cut = dir.file ("in/cut list.wav");
        TestSignals::writeRawWav (cut, { 1, 16, 44100, 2 * 4410 });
        juce::MemoryBlock bytes;
        ASSERT_TRUE (cut.loadFileAsData (bytes));
        juce::MemoryOutputStream wav (bytes, true);
        wav.write ("LIST", 4);
        wav.writeInt (1 << 20);
        wav.write ("adtllabl", 8);
        wav.flush();
        const auto riffSize = (juce::uint32) (bytes.getSize() - 8 - 16 + 8 + (1 << 20));
        for (int i = 0; i < 4; ++i)
            bytes[4 + (size_t) i] = (char) (riffSize >> (8 * i));
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    {
        juce::AudioBuffer<float> loud (1, 8820);
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample (0, i, 1.0e9f * std::sin ((float) i * 0.08f));
        TestSignals::writeAudioFile (dir.file ("in/loud.wav"), loud, 44100.0, "wav", 32);
    }
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] { { "wide.wav", "300 channels: 64 channels at most" },
                { "claims.wav", "30000 channels: 64 channels at most" },
                { "frames.aiff", "its header gives 7500 bytes per frame" },
                { "empty.wav", "no audio frames" },
                { "cut list.wav", "a damaged WAV header (its cue list runs past the end of the file)" },
                { "loud.wav", "samples reach +180 dBFS" } };

    juce::Array<juce::File> inputs;
    dir.file ("in").findChildFiles (inputs, juce::File::findFiles, true, "*");

    for (const auto* command : { "analyse", "tune" })
    {
        SCOPED_TRACE (command);
        Launch launch;
        launch.args = { command, "--jobs", "1", "in" };
        if (juce::String (command) == "tune")
            launch.args = { command, "--to", "F1", "--root", "A1", "--jobs", "1", "--out", "out", "in" };
        const auto run = Process (dir.get(), launch).wait (30000);
        EXPECT_EQ (run.exitCode, 1) << describe (run);
        for (const auto& c : cases)
        {
            bool said = false;
            for (const auto& errLine : juce::StringArray::fromLines (run.err))
                said = said || (errLine.contains (c.name) && errLine.contains (c.reason));
            EXPECT_TRUE (said) << c.name << ": " << describe (run);
        }
    }

    // The good file is tuned; the refused ones leave no output and no temporary file.
    juce::Array<juce::File> written;
    dir.file ("out").findChildFiles (written, juce::File::findFiles, true, "*");
    ASSERT_EQ (written.size(), 1);
    EXPECT_EQ (written[0].getFileName(), "good_F1.wav");
    juce::Array<juce::File> inAfter;
    dir.file ("in").findChildFiles (inAfter, juce::File::findFiles, true, "*");
    EXPECT_EQ (inAfter.size(), inputs.size());
}

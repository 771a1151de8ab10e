// The tool's two renders as a user meets them: the band-limited one by default, and
// --resampler linear for exactly the window's render.

#include "core/render/BandLimitedRender.h"
#include "core/render/Retune.h"
#include "core/render/TunedRender.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <complex>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
// A kick-like test file: a 55 Hz body, a click with a partial at 15 kHz, 24-bit.
juce::AudioBuffer<float> kickWithTopOctave()
{
    juce::AudioBuffer<float> audio (1, 22050);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = i / 44100.0;
        audio.setSample (0, i,
                         (float) (0.6 * std::exp (-t / 0.2) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                                  + 0.2 * std::exp (-t / 0.01) * std::sin (2.0 * juce::MathConstants<double>::pi * 15000.0 * t)));
    }
    return audio;
}

// What the window's linear render writes for this file and shift, with no metadata but the
// comment entry given (the tool's record of what it made the file from).
juce::MemoryBlock linearRender (const juce::File& source, double semitones, const juce::String& comment = {})
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));
    juce::MemoryBlock bytes;
    TunedRender::StreamedWrite options;
    options.comment = comment;
    EXPECT_TRUE (TunedRender::writeTunedWav (std::make_unique<juce::MemoryOutputStream> (bytes, false), *reader,
                                             reader->lengthInSamples, Retune::speedRatio (semitones), options)
                     .wasOk());
    return bytes;
}
} // namespace

// --resampler linear writes the file the window's render writes, byte for byte (with the record
// of its source the tool adds to each output, and which the window's exports leave out); the default
// writes another, of the same length, whose up-shift has no fold of the 15 kHz partial.
TEST (CliResampler, LinearIsTheWindowsRenderAndTheDefaultIsBandLimited)
{
    TempDir dir;
    TestSignals::writeAudioFile (dir.file ("kick.wav"), kickWithTopOctave(), 44100.0);
    auto run = runTool (dir.get(), { "tune", "--to", "E2", "--root", "A1", "--no-metadata", "--resampler", "linear", "--out",
                                     "lin", "kick.wav" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> tuned (
        format.createReaderFor (dir.file ("lin/kick_E2.wav").createInputStream().release(), true));
    ASSERT_NE (tuned, nullptr);
    const auto record = tuned->metadataValues.getValue (juce::WavAudioFormat::riffInfoComment2, {});
    EXPECT_TRUE (record.startsWith ("tarvik-tune made this from kick.wav (")) << record;
    const auto expected = linearRender (dir.file ("kick.wav"), 7.0, record);
    juce::MemoryBlock written;
    ASSERT_TRUE (dir.file ("lin/kick_E2.wav").loadFileAsData (written));
    EXPECT_TRUE (written == expected) << "the linear render differs from the window's";

    if (! BandLimitedRender::available())
        GTEST_SKIP() << "built without the band-limited resampler";
    run = runTool (dir.get(), { "tune", "--to", "E2", "--root", "A1", "--no-metadata", "--out", "band", "kick.wav" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    written.reset(); // loading appends
    ASSERT_TRUE (dir.file ("band/kick_E2.wav").loadFileAsData (written));
    std::unique_ptr<juce::AudioFormatReader> band (
        format.createReaderFor (dir.file ("band/kick_E2.wav").createInputStream().release(), true));
    ASSERT_NE (band, nullptr);
    const auto linearWithBandRecord = linearRender (dir.file ("kick.wav"), 7.0,
                                                    band->metadataValues.getValue (juce::WavAudioFormat::riffInfoComment2, {}));
    EXPECT_EQ (written.getSize(), linearWithBandRecord.getSize());
    EXPECT_FALSE (written == linearWithBandRecord);

    // 15 kHz up a fifth is 22.47 kHz, past the output's Nyquist: the linear render folds it to
    // 21.63 kHz; the band-limited one leaves it out. Measured in the click (its first 10 ms).
    juce::WavAudioFormat wav;
    const auto foldLevel = [&] (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> audio (1, 441);
        reader->read (&audio, 0, 441, 0, true, false);
        const double fold = 44100.0 - 15000.0 * Retune::speedRatio (7.0);
        std::complex<double> sum;
        for (int i = 0; i < 441; ++i)
            sum += (double) audio.getSample (0, i) * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / 441.0))
                   * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * fold * i / 44100.0);
        return juce::Decibels::gainToDecibels (std::abs (sum), -300.0);
    };
    EXPECT_LT (foldLevel (dir.file ("band/kick_E2.wav")), foldLevel (dir.file ("lin/kick_E2.wav")) - 40.0);
}

// The band-limited render's peaks may pass full scale where the sound's own do not (a square
// wave's edges ring): the run says how many samples the 24-bit output clipped.
TEST (CliResampler, PeaksPastFullScaleAreCountedAsClipped)
{
    if (! BandLimitedRender::available())
        GTEST_SKIP() << "built without the band-limited resampler";
    TempDir dir;
    juce::AudioBuffer<float> square (1, 44100);
    for (int i = 0; i < square.getNumSamples(); ++i)
        square.setSample (0, i, (i / 200) % 2 == 0 ? 0.999f : -0.999f);
    TestSignals::writeAudioFile (dir.file ("square.wav"), square, 44100.0);

    const auto run = runTool (dir.get(), { "tune", "--to", "C3", "--root", "A2", "--json", "--out", "out", "square.wav" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    const auto objects = jsonObjects (run, "input");
    ASSERT_EQ (objects.count ("square.wav"), 1u) << describe (run);
    EXPECT_GT ((int) objects.at ("square.wav")["clipped"], 0) << describe (run);
    EXPECT_TRUE (run.err.contains ("samples above full scale were clipped")) << describe (run);
}

TEST (CliResampler, AnUnknownResamplerIsAUsageError)
{
    TempDir dir;
    const auto run = runTool (dir.get(), { "tune", "--to", "F1", "--resampler", "cubic", "kick.wav" });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.err.contains ("--resampler: expected soxr or linear: 'cubic'")) << describe (run);
}

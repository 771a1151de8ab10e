// tarvik-tune analyse --plot and --track: the picture of an analysis and its track in the JSON,
// checked as a user would look at them: real PNG files that show the track, and the numbers.

#include "core/analysis/SampleAnalysis.h"
#include "tests/cli/CliRun.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <functional>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
// The plot's frame inside the picture, and the colour the pitch track is drawn in.
const juce::Rectangle<int> plotArea { 80, 64, 1040, 372 };
const juce::Colour trackColour { 0xff00e5a0 };

bool isTrackColour (juce::Colour c)
{
    return std::abs (c.getRed() - trackColour.getRed()) < 40 && std::abs (c.getGreen() - trackColour.getGreen()) < 40
           && std::abs (c.getBlue() - trackColour.getBlue()) < 40;
}

// The rows of the plot area where the track's colour shows, one entry per pixel.
std::vector<int> trackRows (const juce::Image& image)
{
    std::vector<int> rows;
    for (int y = plotArea.getY(); y < plotArea.getBottom(); ++y)
        for (int x = plotArea.getX(); x < plotArea.getRight(); ++x)
            if (isTrackColour (image.getPixelAt (x, y)))
                rows.push_back (y);
    return rows;
}

int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;
    return count;
}
} // namespace

// Two 808s of one stem in different folders: two pictures, neither drawn over the other, each
// of the right size with a titled plot whose pitch track sits on the reading's line, and each
// file's line (text or JSON) says which picture is its own.
TEST (CliPlot, DrawsEachFileWithItsTrackAndNumbersRepeatedStems)
{
    TempDir dir;
    writeEightOhEight (dir.file ("in/kick.wav"), 55.0);
    writeEightOhEight (dir.file ("in/more/kick.wav"), 55.0);

    const auto run = runTool (dir.get(), { "analyse", "--plot", "plots/new", "in" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_EQ (dir.file ("plots/new").getNumberOfChildFiles (juce::File::findFiles), 2);
    ASSERT_EQ (run.outLines().size(), 2) << describe (run);
    EXPECT_TRUE (run.outLines()[0].startsWith ("in/kick.wav  ") && run.outLines()[0].endsWith ("  plot: plots/new/kick.png"))
        << describe (run);
    EXPECT_TRUE (run.outLines()[1].startsWith ("in/more/kick.wav  ")
                 && run.outLines()[1].endsWith ("  plot: plots/new/kick-2.png"))
        << describe (run);
    const auto json = runTool (dir.get(), { "analyse", "--json", "--force", "--plot", "plots/new", "in/more/kick.wav" });
    ASSERT_EQ (json.exitCode, 0) << describe (json);
    EXPECT_EQ (jsonObjects (json).at ("kick.wav")["plot"].toString(), "plots/new/kick.png") << describe (json);

    for (const auto* name : { "kick.png", "kick-2.png" })
    {
        SCOPED_TRACE (name);
        const auto file = dir.file (juce::String ("plots/new/") + name);
        ASSERT_TRUE (file.existsAsFile()) << describe (run);
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1200);
        EXPECT_EQ (image.getHeight(), 500);

        // The track is there, and for a clear 808 it runs along the middle: 0 cents from the
        // reading.
        auto rows = trackRows (image);
        ASSERT_GT (rows.size(), 500u) << "no pitch track drawn";
        std::nth_element (rows.begin(), rows.begin() + (long) rows.size() / 2, rows.end());
        EXPECT_NEAR (rows[rows.size() / 2], plotArea.getCentreY(), 20);

        // The title (the note and its numbers) is drawn: text needs a font even with no display.
        EXPECT_GT (brightPixels (image, { 80, 14, 1040, 36 }), 200) << "no title text";
    }
}

// --track adds the frames to the JSON, and only then: time rising, the 808's pitch, levels in dB.
TEST (CliPlot, JsonCarriesTheTrackOnlyWhenAskedFor)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);

    const auto plain = runTool (dir.get(), { "analyse", "--json", "kick.wav" });
    ASSERT_EQ (plain.exitCode, 0) << describe (plain);
    ASSERT_EQ (jsonObjects (plain).count ("kick.wav"), 1u) << describe (plain);
    EXPECT_FALSE (jsonObjects (plain).at ("kick.wav").hasProperty ("track"));

    const auto tracked = runTool (dir.get(), { "analyse", "--json", "--track", "kick.wav" });
    ASSERT_EQ (tracked.exitCode, 0) << describe (tracked);
    const auto object = jsonObjects (tracked).at ("kick.wav");
    const auto* track = object["track"].getArray();
    ASSERT_NE (track, nullptr) << describe (tracked);
    ASSERT_GT (track->size(), 10);

    double lastMs = -1.0;
    int atThePitch = 0;
    for (const auto& frame : *track)
    {
        ASSERT_EQ (frame.size(), 3);
        const double ms = frame[0], hz = frame[1], db = frame[2];
        EXPECT_GT (ms, lastMs);
        EXPECT_LE (ms, 2000.0);
        lastMs = ms;
        EXPECT_GE (hz, 0.0);
        EXPECT_LE (db, 0.5);
        atThePitch += std::abs (hz - 55.0) < 55.0 * 0.03 ? 1 : 0;
    }
    EXPECT_GT (atThePitch, track->size() / 2) << "the track does not follow the 808";
}

// A plot already there is kept unless --force, and replacing one never writes through a link
// to another file: each plot is written whole beside its name and renamed.
TEST (CliPlot, KeepsAnExistingPlotUnlessForcedAndNeverWritesThroughALink)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    writeEightOhEight (dir.file ("sub.wav"), 49.0);
    dir.file ("plots").createDirectory();
    dir.file ("plots/kick.png").replaceWithText ("keep me");
    dir.file ("elsewhere.txt").replaceWithText ("not a plot");
    ASSERT_TRUE (dir.file ("elsewhere.txt").createSymbolicLink (dir.file ("plots/sub.png"), true));

    const auto kept = runTool (dir.get(), { "analyse", "--plot", "plots", "kick.wav", "sub.wav" });
    EXPECT_EQ (kept.exitCode, 1) << describe (kept);
    EXPECT_TRUE (kept.err.contains ("kick.wav: cannot write the plot plots/kick.png: exists (use --force")) << describe (kept);
    EXPECT_TRUE (kept.err.contains ("sub.wav: cannot write the plot plots/sub.png: exists")) << describe (kept);
    EXPECT_EQ (dir.file ("plots/kick.png").loadFileAsString(), "keep me");
    EXPECT_EQ (dir.file ("elsewhere.txt").loadFileAsString(), "not a plot");

    const auto forced = runTool (dir.get(), { "analyse", "--plot", "plots", "--force", "kick.wav", "sub.wav" });
    EXPECT_EQ (forced.exitCode, 0) << describe (forced);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (dir.file ("plots/kick.png")).isValid());
    EXPECT_FALSE (dir.file ("plots/sub.png").isSymbolicLink());
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (dir.file ("plots/sub.png")).isValid());
    EXPECT_EQ (dir.file ("elsewhere.txt").loadFileAsString(), "not a plot");
    EXPECT_EQ (dir.file ("plots").getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "a temporary was left";
}

// A --plot folder that cannot be made is said once, before any work, and the run fails.
TEST (CliPlot, FolderThatCannotBeMadeFailsTheRun)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    const auto run = runTool (dir.get(), { "analyse", "--plot", "kick.wav/plots", "kick.wav" });
    EXPECT_EQ (run.exitCode, 1) << describe (run);
    EXPECT_TRUE (run.err.contains ("--plot") && run.err.contains ("kick.wav/plots")) << describe (run);
    EXPECT_TRUE (run.out.isEmpty()) << describe (run);
}

// The trace shows the frames the analysis followed as they are: each frame's pitch is the
// sound's pitch at that frame's time (a slide's frames rise with it, an 808's settle on its
// root, silence holds none), the frames in time order within the two seconds, the stretch read
// inside the sound; and asking for it changes no reading.
TEST (AnalysisTrace, ShowsEachFrameAsTheSoundIsAndPlacesTheStretchInIt)
{
    constexpr double rate = 44100.0;
    std::vector<float> slide ((size_t) rate);
    double phase = 0.0;
    for (size_t i = 0; i < slide.size(); ++i)
    {
        phase += 2.0 * juce::MathConstants<double>::pi * (55.0 + 7.0 * (double) i / rate) / rate;
        slide[i] = (float) (0.8 * std::sin (phase));
    }
    // The pitch each sound has at a time in ms; none where any pitch will do.
    using PitchAt = std::function<double (double)>;
    const struct
    {
        const char* name;
        std::vector<float> samples;
        PitchAt pitchAt;
        double pitchedShare; // at least this share of the frames holds a pitch
        // The share of the energy read within a semitone of the reading lies between these;
        // below 0 when there is no reading of the body to measure it about.
        double leastShare, mostShare;
    } cases[] { { "808", TestSignals::eightOhEight (55.0, rate, (int) rate), [] (double ms) { return ms < 60.0 ? 0.0 : 55.0; },
                  0.5, 0.95, 1.0 },
                { "slide", slide, [] (double ms) { return 55.0 + 7.0 * ms / 1000.0; }, 0.8, 0.0, 1.0 },
                { "noise", TestSignals::noise ((int) rate / 2), nullptr, 0.0, -1.0, 1.0 },
                { "silence", std::vector<float> ((size_t) rate / 2, 0.0f), [] (double) { return -1.0; }, 0.0, -1.0, -1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto audio = TestSignals::toBuffer (c.samples);
        const auto plain = SampleAnalysis::analysePitch (audio, rate);
        AnalysisTrace trace;
        const auto traced = SampleAnalysis::analysePitch (audio, rate, &trace);
        EXPECT_EQ (traced.frequency, plain.frequency);
        EXPECT_EQ (traced.clarity, plain.clarity);
        EXPECT_EQ (traced.found, plain.found);

        ASSERT_FALSE (trace.frames.empty());
        double lastMs = -1.0;
        int pitched = 0;
        for (const auto& frame : trace.frames)
        {
            EXPECT_GT (frame.timeMs, lastMs);
            EXPECT_GE (frame.hz, 0.0f);
            lastMs = frame.timeMs;
            if (frame.hz > 0.0f)
                ++pitched;
            if (c.pitchAt == nullptr)
                continue;
            const double truth = c.pitchAt (frame.timeMs);
            if (truth < 0.0)
            {
                EXPECT_EQ (frame.hz, 0.0f) << "at " << frame.timeMs << " ms";
            }
            else if (truth > 0.0 && frame.hz > 0.0f)
            {
                EXPECT_NEAR (1200.0 * std::log2 (frame.hz / truth), 0.0, 15.0) << "at " << frame.timeMs << " ms";
            }
        }
        EXPECT_GE (pitched, c.pitchedShare * (double) trace.frames.size());
        EXPECT_LE (lastMs, 1000.0 * (double) c.samples.size() / rate);
        if (plain.found)
        {
            EXPECT_GE (trace.readStartMs, 0.0);
            EXPECT_GT (trace.readEndMs, trace.readStartMs);
            EXPECT_LE (trace.readEndMs, 1000.0 * (double) c.samples.size() / rate + 0.01);
        }
        else
        {
            EXPECT_LT (trace.readStartMs, 0.0);
            EXPECT_LT (trace.shareOnTheReading, 0.0);
        }
        EXPECT_GE (trace.shareOnTheReading, c.leastShare);
        EXPECT_LE (trace.shareOnTheReading, c.mostShare);
    }
}

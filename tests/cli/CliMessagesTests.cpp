// What the tool says as a user reads it: --quiet keeps the results, a root given by ear reads
// as given, a skip's suggested command runs as given, and a plot folder that is a file is named.

#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
// Runs a command line as the shell reads it (quotes and all), with the tool for its first word.
ToolRun runInShell (const juce::File& dir, const juce::String& command)
{
    Launch shell;
    shell.prefix = { "/bin/sh", "-c", R"(eval "\"\$1\" $2")", "sh" };
    shell.args = { command.fromFirstOccurrenceOf ("tarvik-tune ", false, false).toStdString() };
    return runTool (dir, shell);
}
} // namespace

// --quiet silences the summary and the notices, never the results: text, JSON and the
// find -print0 pipeline all still list each file.
TEST (CliQuiet, KeepsTheResultsAndDropsTheSummary)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    writeEightOhEight (dir.file ("sub.wav"), 49.0);

    const auto text = runTool (dir.get(), { "analyse", "--quiet", "kick.wav" });
    EXPECT_EQ (text.exitCode, 0) << describe (text);
    EXPECT_TRUE (text.out.startsWith ("kick.wav  A1  ")) << describe (text);
    EXPECT_TRUE (text.err.isEmpty()) << describe (text);

    const auto json = runTool (dir.get(), { "analyse", "--quiet", "--json", "kick.wav", "sub.wav" });
    EXPECT_EQ (json.exitCode, 0) << describe (json);
    EXPECT_EQ (jsonObjects (json).size(), 2u) << describe (json);
    EXPECT_TRUE (jsonSummary (json).isVoid()) << describe (json);
    EXPECT_TRUE (json.err.isEmpty()) << describe (json);

    Launch piped;
    piped.args = { "analyse", "--quiet", "-0", "-" };
    piped.stdinText = std::string ("kick.wav\0sub.wav\0", 18);
    const auto listed = runTool (dir.get(), piped);
    EXPECT_EQ (listed.exitCode, 0) << describe (listed);
    EXPECT_EQ (listed.outLines().size(), 2) << describe (listed);

    const auto tuned = runTool (dir.get(), { "tune", "--quiet", "--to", "F1", "--out", "out", "kick.wav" });
    EXPECT_EQ (tuned.exitCode, 0) << describe (tuned);
    EXPECT_TRUE (tuned.out.startsWith ("kick.wav  A1 -> F1  ")) << describe (tuned);
    EXPECT_TRUE (tuned.err.isEmpty()) << describe (tuned);
}

// A root given by ear is the user's word: no "?" in the text or the JSON, also where it names
// the very note the analysis read unclearly.
TEST (CliRootByEar, ReadsAsGivenEvenWhereItIsTheUnclearReading)
{
    TempDir dir;
    writeDrum (dir.file ("acoustic.wav"), TestSignals::Drum::Kind::acousticKick, 55.0);
    const auto analysed = runTool (dir.get(), { "analyse", "--json", "acoustic.wav" });
    ASSERT_EQ (analysed.exitCode, 0) << describe (analysed);
    const auto reading = jsonObjects (analysed).at ("acoustic.wav");
    ASSERT_FALSE ((bool) reading["clear"]) << "the fixture must read unclear: " << describe (analysed);
    const auto name = reading["name"].toString();

    const auto text = runTool (dir.get(), { "tune", "--to", "F1", "--root", name, "--out", "out", "acoustic.wav" });
    EXPECT_EQ (text.exitCode, 0) << describe (text);
    EXPECT_TRUE (text.out.startsWith ("acoustic.wav  " + name + " -> F1  ")) << describe (text);

    const auto json = runTool (dir.get(),
                               { "tune", "--to", "F1", "--root", name, "--force", "--json", "--out", "out", "acoustic.wav" });
    EXPECT_EQ (json.exitCode, 0) << describe (json);
    EXPECT_EQ (jsonObjects (json, "input").at ("acoustic.wav")["root"].toString(), name) << describe (json);

    juce::String table = "acoustic.wav\t" + name + "\n";
    dir.file ("roots.txt").replaceWithText (table);
    const auto fromTable = runTool (dir.get(),
                                    { "tune", "--to", "F1", "--roots", "roots.txt", "--force", "--out", "out", "acoustic.wav" });
    EXPECT_EQ (fromTable.exitCode, 0) << describe (fromTable);
    EXPECT_TRUE (fromTable.out.startsWith ("acoustic.wav  " + name + " -> F1  ")) << describe (fromTable);
}

// The command a skip suggests carries every option that shapes the output, quoted for the
// shell, and run as given writes the file the run would have written: in the folder --keep-tree
// mirrors, named and rendered as the run would have.
TEST (CliSkipCommand, RunsAsGivenAndWritesWhereTheRunWould)
{
    TempDir dir;
    writeDrum (dir.file ("L/deep dir/acoustic.wav"), TestSignals::Drum::Kind::acousticKick, 55.0);

    const auto skipped = runTool (dir.get(),
                                  { "tune", "--to", "G#", "--octaves", "0-1", "--keep-tree", "--out", "tuned Gs", "--flats",
                                    "--a4", "442", "--keep-cents", "--resampler", "linear", "--no-metadata", "--json", "L" });
    ASSERT_EQ (skipped.exitCode, 0) << describe (skipped);
    const auto object = jsonObjects (skipped, "input").at ("acoustic.wav");
    ASSERT_EQ (object["skip"].toString(), "unclear") << describe (skipped);
    const auto command = object["command"].toString();
    for (const char* part : { "--to 'G#'", "--octaves 0-1", "--out 'tuned Gs/deep dir'", "--flats", "--a4 442", "--keep-cents",
                              "--resampler linear", "--no-metadata", " 'L/deep dir/acoustic.wav'" })
        EXPECT_TRUE (command.contains (part)) << part << " in " << command;

    const auto ran = runInShell (dir.get(), command);
    ASSERT_EQ (ran.exitCode, 0) << describe (ran);
    const auto written = dir.file ("tuned Gs/deep dir").findChildFiles (juce::File::findFiles, false, "acoustic_Ab*.wav");
    ASSERT_EQ (written.size(), 1) << describe (ran);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (written[0].createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_FALSE (reader->metadataValues.containsKey ("MidiUnityNote")) << "--no-metadata was not carried";
}

// "--plot kick.wav" with the folder left out takes the file for the folder: the tool says so.
TEST (CliPlot, AFileNamedAsThePlotFolderIsSaidToBeAFile)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    for (const auto& args : { juce::StringArray { "analyse", "--plot", "kick.wav" },
                              juce::StringArray { "analyse", "--plot", "kick.wav", "kick.wav" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runTool (dir.get(), args);
        EXPECT_EQ (run.exitCode, 2) << describe (run);
        EXPECT_TRUE (run.err.contains ("--plot takes a folder, and 'kick.wav' is a file")) << describe (run);
        EXPECT_FALSE (run.err.contains ("no PATH given")) << describe (run);
    }
}

// A loop or a bounce is no one-shot: tune skips it as such (counted and named like the other
// skips; --include-loops tunes it) and analyse marks it, in text and JSON. A one-shot beside
// them is tuned as before.
TEST (CliOneShot, LoopsAndBouncesAreSkippedAndMarked)
{
    TempDir dir;
    const double rate = 44100.0;
    TestSignals::Drum kickRecipe;
    kickRecipe.kind = TestSignals::Drum::Kind::kick;
    kickRecipe.f0 = 52.0;
    kickRecipe.decaySeconds = 0.3;
    const auto kick = TestSignals::drum (kickRecipe, rate, 0.5);
    // A beat: kicks on one and three, a snare (noise) on two and four, three seconds of it.
    juce::AudioBuffer<float> beat (1, (int) (3.0 * rate));
    beat.clear();
    const auto snare = TestSignals::noise ((int) (0.15 * rate), 5);
    for (int bar = 0; bar < 6; ++bar)
    {
        const int at = (int) (bar * 0.5 * rate);
        if (bar % 2 == 0)
            beat.addFrom (0, at, kick, 0, 0, std::min (kick.getNumSamples(), beat.getNumSamples() - at));
        else
            for (int i = 0; i < (int) snare.size() && at + i < beat.getNumSamples(); ++i)
                beat.addSample (0, at + i, 0.5f * snare[(size_t) i] * std::exp (-(float) i / (0.03f * (float) rate)));
    }
    dir.file ("lib").createDirectory();
    TestSignals::writeAudioFile (dir.file ("lib/loop_beat.flac"), beat, rate, "flac");
    // A three-minute bounce at a low rate, so that the file stays small.
    TestSignals::writeAudioFile (dir.file ("lib/bounce.wav"),
                                 TestSignals::toBuffer (TestSignals::sine (55.0, 8000.0, 180 * 8000, 0.5f)), 8000.0, "wav", 16);
    writeEightOhEight (dir.file ("lib/kick.wav"), 55.0);

    const auto analysed = runTool (dir.get(), { "analyse", "lib" });
    EXPECT_EQ (analysed.exitCode, 0) << describe (analysed);
    EXPECT_TRUE (analysed.out.contains ("  not a one-shot: 3:00 long, more than the 10 s of a one-shot")) << describe (analysed);
    EXPECT_TRUE (analysed.out.contains ("  not a one-shot: 4 separate hits in its first 2 s")) << describe (analysed);
    EXPECT_TRUE (analysed.err.contains (", 2 not a one-shot, 0 failed")) << describe (analysed);
    const auto json = runTool (dir.get(), { "analyse", "--json", "lib" });
    const auto readings = jsonObjects (json);
    EXPECT_FALSE ((bool) readings.at ("loop_beat.flac")["one_shot"]) << describe (json);
    EXPECT_EQ ((int) readings.at ("loop_beat.flac")["hits"], 4) << describe (json);
    EXPECT_FALSE ((bool) readings.at ("bounce.wav")["one_shot"]) << describe (json);
    EXPECT_TRUE ((bool) readings.at ("kick.wav")["one_shot"]) << describe (json);

    const auto tuned = runTool (dir.get(), { "tune", "--to", "F1", "--include-unclear", "--json", "--out", "out", "lib" });
    EXPECT_EQ (tuned.exitCode, 0) << describe (tuned);
    const auto results = jsonObjects (tuned, "input");
    for (const char* loop : { "loop_beat.flac", "bounce.wav" })
    {
        SCOPED_TRACE (loop);
        EXPECT_EQ (results.at (loop)["skip"].toString(), "not_one_shot") << describe (tuned);
        EXPECT_TRUE (results.at (loop)["skipped"].toString().endsWith ("(--include-loops tunes it)")) << describe (tuned);
    }
    EXPECT_EQ ((int) jsonSummary (tuned)["not_one_shot"], 2) << describe (tuned);
    EXPECT_EQ ((int) jsonSummary (tuned)["written"], 1) << describe (tuned);
    EXPECT_TRUE (tuned.err.contains ("2 skipped: not a one-shot")) << describe (tuned);
    EXPECT_TRUE (dir.file ("out/kick_F1.wav").existsAsFile());
    EXPECT_FALSE (dir.file ("out/bounce_F1.wav").exists());

    const auto verbose = runTool (dir.get(), { "tune", "--to", "F1", "--skip-existing", "--verbose", "--out", "out", "lib" });
    EXPECT_TRUE (verbose.err.contains ("lib/bounce.wav: skipped: not a one-shot: 3:00 long")) << describe (verbose);

    const auto included = runTool (
        dir.get(), { "tune", "--to", "F1", "--include-loops", "--include-unclear", "--force", "--out", "out", "lib" });
    EXPECT_EQ (included.exitCode, 0) << describe (included);
    EXPECT_TRUE (dir.file ("out/loop_beat_F1.wav").existsAsFile()) << describe (included);
    EXPECT_TRUE (dir.file ("out/bounce_F1.wav").existsAsFile()) << describe (included);
}

// Every unclear reading says why, in the analysis's own words: after the note on its text line
// and as "reason" in JSON; a clear reading has none.
TEST (CliReasons, AnUnclearReadingSaysWhyAfterItsNote)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    writeDrum (dir.file ("acoustic.wav"), TestSignals::Drum::Kind::acousticKick, 55.0);
    DecodedSample acoustic;
    ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (dir.file ("acoustic.wav"), acoustic), DecodeOutcome::decoded);
    ASSERT_TRUE (SampleAnalysis::hasReading (acoustic.pitch) && ! SampleAnalysis::isClearReading (acoustic.pitch));
    const auto reason = SampleAnalysis::describe (acoustic.pitch.reason);
    ASSERT_TRUE (reason.isNotEmpty());

    const auto text = runTool (dir.get(), { "analyse", "acoustic.wav", "kick.wav" });
    EXPECT_EQ (text.exitCode, 0) << describe (text);
    EXPECT_TRUE (text.out.contains ("acoustic.wav  " + acoustic.pitch.noteName + "? (" + reason + ")  ")) << describe (text);
    EXPECT_TRUE (text.out.contains ("kick.wav  A1  ")) << describe (text);

    const auto json = runTool (dir.get(), { "analyse", "--json", "acoustic.wav", "kick.wav" });
    const auto readings = jsonObjects (json);
    EXPECT_EQ (readings.at ("acoustic.wav")["reason"].toString(), reason) << describe (json);
    EXPECT_TRUE (readings.at ("kick.wav")["reason"].isVoid()) << describe (json);
}

// A constant offset and a tone at the top of the band hold no pitch: "no pitch found", and
// --include-unclear does not tune them either.
TEST (CliReasons, ASoundWithNoPitchInTheRangeIsNeitherReadNorTuned)
{
    TempDir dir;
    const int length = 44100;
    writeMono (dir.file ("offset.wav"), std::vector<float> ((size_t) length, 0.5f));
    std::vector<float> nyquist ((size_t) length);
    for (int i = 0; i < length; ++i)
        nyquist[(size_t) i] = i % 2 == 0 ? 0.9f : -0.9f;
    writeMono (dir.file ("nyquist.wav"), nyquist);

    const auto text = runTool (dir.get(), { "analyse", "offset.wav", "nyquist.wav" });
    EXPECT_TRUE (text.out.contains ("offset.wav  no pitch found")) << describe (text);
    EXPECT_TRUE (text.out.contains ("nyquist.wav  no pitch found")) << describe (text);
    const auto tuned = runTool (dir.get(),
                                { "tune", "--to", "F1", "--include-unclear", "--out", "out", "offset.wav", "nyquist.wav" });
    EXPECT_FALSE (dir.file ("out/offset_F1.wav").exists()) << describe (tuned);
    EXPECT_FALSE (dir.file ("out/nyquist_F1.wav").exists()) << describe (tuned);
}

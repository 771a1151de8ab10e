// What the tool says as a user reads it: --quiet keeps the results, a root given by ear reads
// as given, a skip's suggested command runs as given, and a plot folder that is a file is named.

#include "CliRun.h"

#include <gtest/gtest.h>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
void writeDrum (const juce::File& file, TestSignals::Drum::Kind kind, double f0)
{
    TestSignals::Drum drum;
    drum.kind = kind;
    drum.f0 = f0;
    file.getParentDirectory().createDirectory();
    TestSignals::writeAudioFile (file, TestSignals::drum (drum, 44100.0, 1.0), 44100.0);
}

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

    const auto json = runTool (dir.get(), { "tune", "--to", "F1", "--root", name, "--force", "--json", "--out", "out", "acoustic.wav" });
    EXPECT_EQ (json.exitCode, 0) << describe (json);
    EXPECT_EQ (jsonObjects (json, "input").at ("acoustic.wav")["root"].toString(), name) << describe (json);

    juce::String table = "acoustic.wav\t" + name + "\n";
    dir.file ("roots.txt").replaceWithText (table);
    const auto fromTable = runTool (dir.get(), { "tune", "--to", "F1", "--roots", "roots.txt", "--force", "--out", "out", "acoustic.wav" });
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

    const auto skipped = runTool (dir.get(), { "tune", "--to", "G#", "--octaves", "0-1", "--keep-tree", "--out", "tuned Gs",
                                               "--flats", "--a4", "442", "--keep-cents", "--resampler", "linear", "--no-metadata",
                                               "--json", "L" });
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

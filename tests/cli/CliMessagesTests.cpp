// What the tool says as a user reads it: --quiet keeps the results, a root given by ear reads
// as given, a skip's suggested command runs as given, and a plot folder that is a file is named.

#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include <filesystem>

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

// Text mode speaks in words: a shift of more than 7 semitones is said on its line, the summary
// of files that read back off names no JSON field, a link to nothing is called a broken link,
// and every option --help lists sits indented under its heading.
TEST (CliMessages, TextSaysLargeShiftsBrokenLinksAndNoJsonField)
{
    TempDir dir;
    writeEightOhEight (dir.file ("tom.wav"), 130.0);

    struct Case
    {
        const char* root;
        const char* said; // what the line of a tom read as this root, tuned --to F, says
    };
    const Case cases[] { { "D#3", "tom.wav  D#3 -> F3  +2.00 st  out/tom_F3.wav" },
                         { "D3", "tom.wav  D3 -> F3  +3.00 st  out/tom_F3.wav" },
                         { "B3", "tom.wav  B3 -> F3  -6.00 st  out/tom_F3.wav" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.root);
        const auto run = runTool (dir.get(), { "tune", "--to", "F", "--root", c.root, "--dry-run", "--out", "out", "tom.wav" });
        EXPECT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (run.out.trim(), juce::String (c.said) + "  (dry run)") << describe (run);
    }
    const Case large[] { { "D#3", "tom.wav  D#3 -> F2  -10.00 st (more than 7 semitones)  out/tom_F2.wav" },
                         { "A1", "tom.wav  A1 -> E2  +7.00 st  out/tom_E2.wav" },
                         { "A1", "tom.wav  A1 -> F2  +8.00 st (more than 7 semitones)  out/tom_F2.wav" } };
    for (const auto& c : large)
    {
        SCOPED_TRACE (c.said);
        const auto target =
            juce::String (c.said).fromFirstOccurrenceOf ("-> ", false, false).upToFirstOccurrenceOf (" ", false, false);
        const auto run = runTool (dir.get(),
                                  { "tune", "--to", target, "--root", c.root, "--dry-run", "--out", "out", "tom.wav" });
        EXPECT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (run.out.trim(), juce::String (c.said) + "  (dry run)") << describe (run);
    }

    // Moved to C4, above what the analysis reads, the file reads back off.
    const auto off = runTool (dir.get(), { "tune", "--to", "C4", "--out", "out", "tom.wav" });
    EXPECT_EQ (off.exitCode, 0) << describe (off);
    EXPECT_TRUE (off.err.contains ("miss their target by more than 3 c (the end of each one's line says by how much)"))
        << describe (off);
    EXPECT_FALSE (off.err.contains ("reread_cents")) << describe (off);

    ASSERT_EQ (::symlink ("gone.wav", dir.file ("dead.wav").getFullPathName().toRawUTF8()), 0);
    const auto dead = runTool (dir.get(), { "analyse", "dead.wav" });
    EXPECT_EQ (dead.exitCode, 1) << describe (dead);
    EXPECT_TRUE (dead.err.contains ("tarvik-tune: dead.wav: a broken link to gone.wav")) << describe (dead);
    ASSERT_TRUE (dir.file ("kit").createDirectory());
    ASSERT_EQ (::symlink ("../gone.wav", dir.file ("kit/dead.wav").getFullPathName().toRawUTF8()), 0);
    const auto found = runTool (dir.get(), { "tune", "--to", "F", "--verbose", "kit", "tom.wav" });
    EXPECT_TRUE (found.err.contains ("tarvik-tune: kit/dead.wav: skipped: a broken link to ../gone.wav\n")) << describe (found);
    const auto counted = runTool (dir.get(), { "tune", "--to", "F", "--dry-run", "kit", "tom.wav" });
    EXPECT_TRUE (counted.err.contains ("1 skipped: inside the output folder, not a regular file, or a broken link"))
        << describe (counted);

    const auto help = runTool (dir.get(), { "--help" });
    for (const auto& line : juce::StringArray::fromLines (help.out))
        EXPECT_FALSE (line.startsWithChar ('-')) << "an option at the margin of --help: " << line;
    EXPECT_TRUE (help.out.contains ("\n          --json ")) << help.out;
}

// A roots table as a producer keeps one: in a folder of its own, naming the kicks beside it,
// saved with a byte-order mark, roots in Hz from a tuner and with the signs ♯ and ♭. A line
// whose file is missing is said even with --quiet.
TEST (CliRoots, AsAProducerWritesThem)
{
    TempDir dir;
    writeEightOhEight (dir.file ("work/kick01.wav"), 55.0);
    writeEightOhEight (dir.file ("work/kick02.wav"), 55.0);
    writeEightOhEight (dir.file ("work/kick03.wav"), 55.0);
    const std::string table = "\xef\xbb\xbfkick01.wav\t51.6Hz\n"
                              "kick02.wav\tF\xe2\x99\xaf"
                              "1\n"
                              "{\"file\": \"kick03.wav\", \"note\": \"B\xe2\x99\xad"
                              "0\"}\n"
                              "gone.wav\tC1\n";
    ASSERT_TRUE (dir.file ("work/roots.txt").replaceWithData (table.data(), table.size()));
    const auto run = runTool (dir.get(),
                              { "tune", "--to", "F", "--roots", "work/roots.txt", "--json", "--quiet", "--dry-run", "work" });
    EXPECT_EQ (run.exitCode, 0) << describe (run);
    const auto objects = jsonObjects (run, "input");
    ASSERT_EQ (objects.size(), 3u) << describe (run);
    // 51.6 Hz is 10 cents below G#1: it lands from that frequency exactly, not from G#1.
    EXPECT_EQ (objects.at ("kick01.wav")["root"].toString(), "G#1") << describe (run);
    EXPECT_NEAR ((double) objects.at ("kick01.wav")["shift"], 12.0 * std::log2 (43.6535 / 51.6), 0.01) << describe (run);
    EXPECT_EQ (objects.at ("kick02.wav")["root"].toString(), "F#1") << describe (run);
    EXPECT_EQ (objects.at ("kick03.wav")["root"].toString(), "A#0") << describe (run);
    EXPECT_EQ (objects.at ("kick03.wav")["target"].toString(), "F1") << describe (run);
    EXPECT_TRUE (run.err.contains ("--roots work/roots.txt: line 4: gone.wav: No such file or directory")) << describe (run);

    // The same on the command line; a frequency target names its nearest note.
    const auto given = runTool (dir.get(),
                                { "tune", "--to", "43.65Hz", "--root", "51.6Hz", "--json", "--dry-run", "work/kick01.wav" });
    EXPECT_EQ (given.exitCode, 0) << describe (given);
    EXPECT_EQ (jsonObjects (given, "input").at ("kick01.wav")["target"].toString(), "F1") << describe (given);
    EXPECT_EQ ((double) jsonObjects (given, "input").at ("kick01.wav")["shift"], (double) objects.at ("kick01.wav")["shift"]);
    Launch withSigns;
    withSigns.args = { "tune",
                       "--to",
                       "B\xe2\x99\xad"
                       "0",
                       "--root",
                       "F\xe2\x99\xaf"
                       "1",
                       "--dry-run",
                       "work/kick01.wav" };
    const auto signs = runTool (dir.get(), withSigns);
    EXPECT_EQ (signs.exitCode, 0) << describe (signs);
    EXPECT_TRUE (signs.out.startsWith ("work/kick01.wav  F#1 -> A#0  -8.00 st (more than 7 semitones)")) << describe (signs);
}

// The table analyse --json writes reads back as it is, with the note edited, even for a name
// that is not UTF-8; a table that is no table, or a note no MIDI note, stops the run (exit 2)
// before any work; an option given twice is a usage error.
TEST (CliRoots, RoundTripAndRefusals)
{
    TempDir dir;
    const std::string latin1 = "caf\xe9.wav"; // not valid UTF-8
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    ASSERT_TRUE (dir.file ("kick.wav").copyFileTo (dir.get().getChildFile ("x")));
    ASSERT_EQ (::rename (dir.file ("x").getFullPathName().toRawUTF8(),
                         (dir.get().getFullPathName().toStdString() + "/" + latin1).c_str()),
               0);
    Launch analyse;
    analyse.args = { "analyse", "--json", latin1 };
    const auto analysed = runTool (dir.get(), analyse);
    ASSERT_EQ (analysed.exitCode, 0) << describe (analysed);
    const auto line = analysed.out.upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (line.contains ("\\udce9")) << line;
    ASSERT_TRUE (line.contains ("\"note\": \"A1\"")) << line;
    ASSERT_TRUE (dir.file ("roots.jsonl").replaceWithText (line.replace ("\"note\": \"A1\"", "\"note\": \"G1\"") + "\n"));
    Launch tune;
    tune.args = { "tune", "--to", "F1", "--roots", "roots.jsonl", "--json", "--dry-run", latin1 };
    const auto tuned = runTool (dir.get(), tune);
    EXPECT_EQ (tuned.exitCode, 0) << describe (tuned);
    EXPECT_TRUE (tuned.out.contains ("\"root\": \"G1\"")) << describe (tuned);
    EXPECT_FALSE (tuned.err.contains ("roots.jsonl")) << describe (tuned);

    ASSERT_TRUE (dir.file ("folder").createDirectory());
    ASSERT_TRUE (dir.file ("huge.txt").replaceWithText ("# roots\n"));
    ASSERT_EQ (::truncate (dir.file ("huge.txt").getFullPathName().toRawUTF8(), 65 << 20), 0);
    struct Case
    {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] {
        { { "--roots", "/dev/zero" }, "--roots /dev/zero: not a regular file" },
        { { "--roots", "folder" }, "--roots folder: Is a directory" },
        { { "--roots", "huge.txt" }, "--roots huge.txt: larger than 64 MB" },
        { { "--roots", "big.jsonl" }, "--roots big.jsonl: line 1: not a note: '4294967356'" },
        { { "--roots", "negative.jsonl" }, "--roots negative.jsonl: line 1: not a note: '-1'" },
        { { "--to", "G1" }, "--to given twice" },
        { { "--out", "a", "--out", "b" }, "--out given twice" },
        { { "--root", "A1", "--root", "G1" }, "--root given twice" },
        { { "--root", "99999Hz" }, "--root: 99999 Hz is no MIDI note" },
    };
    ASSERT_TRUE (dir.file ("big.jsonl").replaceWithText ("{\"file\": \"kick.wav\", \"note\": 4294967356}\n"));
    ASSERT_TRUE (dir.file ("negative.jsonl").replaceWithText ("{\"file\": \"kick.wav\", \"note\": -1}\n"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.said);
        Launch launch;
        launch.args = { "tune", "--to", "F1" };
        launch.args.insert (launch.args.end(), c.args.begin(), c.args.end());
        launch.args.push_back ("kick.wav");
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, 2) << describe (run);
        EXPECT_TRUE (run.err.startsWith ("tarvik-tune: " + juce::String (c.said))) << describe (run);
        EXPECT_FALSE (dir.file ("tuned").exists());
    }
}

// A file of 3e9 frames at 1 Hz said "not a one-shot: -35791394:-8 long": its length in seconds
// overflowed an int. Lengths are counted in 64 bits and read as h:mm:ss beyond an hour. The
// files are sparse: only their headers and first frames are written.
TEST (CliOneShot, LengthsBeyondAnHourReadAsHoursMinutesAndSeconds)
{
    TempDir dir;
    const struct
    {
        const char* name;
        int rate, bits;
        juce::int64 frames;
        const char* says;
    } cases[] {
        { "two_hours.wav", 8000, 16, 2LL * 3600 * 8000, "not a one-shot: 2:00:00 long" },
        { "billions.wav", 1, 8, 3000000000LL, "not a one-shot: 833333:20:00 long" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dir.file (c.name);
        TestSignals::RawPcmHeader header;
        header.sampleRate = c.rate;
        header.bitsPerSample = c.bits;
        header.dataBytes = 16;
        TestSignals::writeRawWav (file, header);
        // The header claims every frame, and the file holds them (as a hole).
        const auto dataBytes = c.frames * c.bits / 8;
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.setPosition (4);
            out.writeInt ((int) (juce::uint32) (36 + dataBytes));
            out.setPosition (40);
            out.writeInt ((int) (juce::uint32) dataBytes);
        }
        std::error_code error;
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) (44 + dataBytes), error);
        if (error)
            GTEST_SKIP() << "this file system cannot hold a sparse file of " << dataBytes << " bytes: " << error.message();

        const auto run = runTool (dir.get(), { "analyse", c.name });
        EXPECT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_TRUE (run.out.contains (juce::String ("  ") + c.says + ", more than the 10 s of a one-shot")) << describe (run);
        file.deleteFile();
    }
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

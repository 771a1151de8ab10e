// tarvik-tune run as a separate process, the way a user runs it: arguments in, text on
// stdout and stderr, files on disk and an exit status out.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
// One file of the analysed folder: what it holds and what the tool must say about it.
struct AnalysedFile
{
    const char* name;
    int note;
    const char* noteName;
    double hz;
};
} // namespace

//==============================================================================
// A folder of generated WAV, FLAC and AIFF files (one in a subfolder, next to a file the tool
// must skip) and the committed MP3: the same notes in the text and in the JSON output.
TEST (CliAnalyse, FolderOfFormatsGivesTheRightNotesInTextAndJson)
{
    TempDir dir;
    writeEightOhEight (dir.file ("in/kick_a1.wav"), 55.0);
    writeMono (dir.file ("in/sub_d2.flac"), TestSignals::sine (73.42, 44100.0, 44100), "flac");
    writeMono (dir.file ("in/deeper/bass_f1.aiff"), TestSignals::sine (43.65, 44100.0, 44100), "aiff");
    ASSERT_TRUE (mp3Fixture().copyFileTo (dir.file ("in/sine_a1.mp3")));
    dir.file ("in/readme.txt").replaceWithText ("not a sample");

    const AnalysedFile expected[] { { "kick_a1.wav", 33, "A1", 55.0 },
                                    { "sub_d2.flac", 38, "D2", 73.42 },
                                    { "bass_f1.aiff", 29, "F1", 43.65 },
                                    { "sine_a1.mp3", 33, "A1", 55.0 } };

    const auto text = runTool (dir.get(), { "analyse", "in" });
    ASSERT_EQ (text.exitCode, 0) << describe (text);
    const auto lines = textFields (text);
    EXPECT_EQ (lines.size(), std::size (expected)) << describe (text);

    const auto json = runTool (dir.get(), { "analyse", "--json", "in" });
    ASSERT_EQ (json.exitCode, 0) << describe (json);
    const auto objects = jsonObjects (json);
    EXPECT_EQ (objects.size(), std::size (expected)) << describe (json);

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        ASSERT_EQ (lines.count (e.name), 1u) << describe (text);
        const auto& fields = lines.at (e.name);
        ASSERT_EQ (fields.size(), 6) << fields.joinIntoString ("|");
        EXPECT_EQ (fields[1], e.noteName);
        EXPECT_NEAR (fields[2].getDoubleValue(), e.hz, e.hz * 0.006); // within 10 cents
        EXPECT_EQ (fields[3], "Hz");
        EXPECT_LE (std::abs (fields[4].getIntValue()), 10);
        EXPECT_EQ (fields[5], "ct");

        ASSERT_EQ (objects.count (e.name), 1u) << describe (json);
        const auto& object = objects.at (e.name);
        EXPECT_TRUE ((bool) object["found"]);
        EXPECT_EQ ((int) object["midi"], e.note);
        EXPECT_EQ (object["name"].toString(), e.noteName);
        EXPECT_NEAR ((double) object["hz"], e.hz, e.hz * 0.006);
        EXPECT_LE (std::abs ((double) object["cents"]), 10.0);
        EXPECT_FALSE (object.hasProperty ("error"));
    }
}

// The reference pitch renames notes: 53 Hz is G#1 (+36 ct) against 440 Hz and A1 (−32 ct)
// against 432 Hz.
TEST (CliAnalyse, A4ReferenceShiftsNamesAndCents)
{
    TempDir dir;
    writeMono (dir.file ("low.wav"), TestSignals::sine (53.0, 44100.0, 44100));

    struct Case
    {
        const char* a4;
        int note;
        const char* name;
        double cents;
    };
    const Case cases[] { { "440", 32, "G#1", 35.8 }, { "432", 33, "A1", -31.9 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a4);
        const auto run = runTool (dir.get(), { "analyse", "--json", "--a4", c.a4, "low.wav" });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        const auto objects = jsonObjects (run);
        ASSERT_EQ (objects.count ("low.wav"), 1u) << describe (run);
        const auto& object = objects.at ("low.wav");
        EXPECT_EQ ((int) object["midi"], c.note);
        EXPECT_EQ (object["name"].toString(), c.name);
        EXPECT_NEAR ((double) object["cents"], c.cents, 3.0);
    }
}

// A file that cannot be read is reported in JSON with an error, and fails the run.
TEST (CliAnalyse, UnreadableFileIsAnErrorObjectAndExitOne)
{
    TempDir dir;
    writeEightOhEight (dir.file ("good.wav"), 55.0);
    dir.file ("bad.wav").replaceWithText ("this is text, not audio\n");

    const auto run = runTool (dir.get(), { "analyse", "--json", "good.wav", "bad.wav", "missing.wav" });
    EXPECT_EQ (run.exitCode, 1) << describe (run);
    const auto objects = jsonObjects (run);
    ASSERT_EQ (objects.count ("good.wav"), 1u) << describe (run);
    EXPECT_EQ ((int) objects.at ("good.wav")["midi"], 33);
    ASSERT_EQ (objects.count ("bad.wav"), 1u) << describe (run);
    const auto& bad = objects.at ("bad.wav");
    EXPECT_FALSE ((bool) bad["found"]);
    EXPECT_TRUE (bad["midi"].isVoid());
    EXPECT_TRUE (bad["name"].isVoid());
    EXPECT_TRUE (bad["cents"].isVoid());
    EXPECT_EQ ((double) bad["hz"], 0.0);
    EXPECT_TRUE (bad["error"].toString().isNotEmpty());
    EXPECT_TRUE (run.err.contains ("bad.wav")) << describe (run);
    EXPECT_TRUE (run.err.contains ("missing.wav")) << describe (run);
}

//==============================================================================
// Tunes a folder holding a text file named .wav: the good files are written, the bad one is
// named on stderr and the run exits 1; running again refuses to overwrite without --force.
TEST (CliTune, WritesStemNoteFilesReportsBadFilesAndRefusesToOverwrite)
{
    TempDir dir;
    writeEightOhEight (dir.file ("in/kick.wav"), 55.0);
    writeEightOhEight (dir.file ("in/sub.flac"), 55.0, "flac");
    dir.file ("in/broken.wav").replaceWithText ("this is text, not audio\n");

    const auto first = runTool (dir.get(), { "tune", "--to", "C2", "--out", "out", "in" });
    EXPECT_EQ (first.exitCode, 1) << describe (first);
    EXPECT_TRUE (first.err.contains ("broken.wav")) << describe (first);
    EXPECT_FALSE (first.err.contains ("kick.wav")) << describe (first);
    EXPECT_FALSE (dir.file ("out/broken_C2.wav").exists());

    juce::Array<juce::File> written;
    dir.file ("out").findChildFiles (written, juce::File::findFiles, false);
    written.sort();
    ASSERT_EQ (written.size(), 2) << describe (first);
    EXPECT_EQ (written[0].getFileName(), "kick_C2.wav");
    EXPECT_EQ (written[1].getFileName(), "sub_C2.wav");

    // The written files are the samples at C2 (+3 semitones from A1).
    const auto check = runTool (dir.get(), { "analyse", "--json", "out" });
    ASSERT_EQ (check.exitCode, 0) << describe (check);
    for (const auto& [name, object] : jsonObjects (check))
    {
        SCOPED_TRACE (name);
        EXPECT_EQ ((int) object["midi"], 36);
    }

    // Existing outputs are kept, byte for byte, unless --force: this tool's own output of the
    // same source is counted as kept, a file it did not write is refused.
    juce::MemoryBlock before;
    ASSERT_TRUE (dir.file ("out/kick_C2.wav").loadFileAsData (before));
    dir.file ("out/sub_C2.wav").replaceWithText ("keep me");
    const auto again = runTool (dir.get(), { "tune", "--to", "C2", "--out", "out", "in/kick.wav", "in/sub.flac" });
    EXPECT_EQ (again.exitCode, 1) << describe (again);
    EXPECT_TRUE (again.err.contains ("1 kept: already in the output folder")) << describe (again);
    EXPECT_TRUE (again.err.contains ("sub.flac: exists (use --force or --skip-existing): out/sub_C2.wav")) << describe (again);
    EXPECT_EQ (dir.file ("out/sub_C2.wav").loadFileAsString(), "keep me");
    juce::MemoryBlock kept;
    ASSERT_TRUE (dir.file ("out/kick_C2.wav").loadFileAsData (kept));
    EXPECT_EQ (kept, before);

    const auto forced = runTool (dir.get(), { "tune", "--to", "C2", "--force", "--out", "out", "in/kick.wav", "in/sub.flac" });
    EXPECT_EQ (forced.exitCode, 0) << describe (forced);
    EXPECT_NE (dir.file ("out/sub_C2.wav").loadFileAsString(), "keep me");
    juce::MemoryBlock after;
    ASSERT_TRUE (dir.file ("out/kick_C2.wav").loadFileAsData (after));
    EXPECT_EQ (after, before); // the same render again
}

// The output of one input can be named like another input ("kick.wav" to A1 is "kick_A1.wav"):
// even with --force, no input is ever replaced.
TEST (CliTune, NeverWritesOverAnInput)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 49.0);
    writeEightOhEight (dir.file ("kick_A1.wav"), 55.0);
    juce::MemoryBlock input;
    ASSERT_TRUE (dir.file ("kick_A1.wav").loadFileAsData (input));

    const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--force", "--out", ".", "kick.wav", "kick_A1.wav" });
    EXPECT_EQ (run.exitCode, 1) << describe (run);
    EXPECT_TRUE (run.err.contains ("kick.wav")) << describe (run);
    juce::MemoryBlock after;
    ASSERT_TRUE (dir.file ("kick_A1.wav").loadFileAsData (after));
    EXPECT_EQ (after, input);
    // The other input still goes through.
    EXPECT_TRUE (dir.file ("kick_A1_A1.wav").existsAsFile()) << describe (run);
}

// Two inputs in different folders with the same stem map to the same output name: the run
// must not report both as written while one output silently replaces the other. (Without
// --force the same happens now and then, when both workers pass the existence check before
// either has written.)
TEST (CliTune, TwoInputsWithTheSameStemDoNotBothClaimOneOutput)
{
    TempDir dir;
    writeEightOhEight (dir.file ("a/kick.wav"), 55.0);
    writeEightOhEight (dir.file ("b/kick.wav"), 49.0);

    const auto run = runTool (dir.get(),
                              { "tune", "--to", "A1", "--force", "--jobs", "2", "--out", "out", "a/kick.wav", "b/kick.wav" });
    juce::Array<juce::File> written;
    dir.file ("out").findChildFiles (written, juce::File::findFiles, false);
    const bool oneOutputLost = run.exitCode == 0 && written.size() < 2;
    EXPECT_FALSE (oneOutputLost) << written.size() << " file(s) written for two inputs; " << describe (run);
}

// --to lands on the target: a 808 tuned 30 cents sharp of A1 re-reads within 1 cent of the
// target, against either reference pitch (--fine, kept for scripts, is the same); with
// --keep-cents it moves by whole semitones and the source's offset, as the analysis measures
// it, stays.
TEST (CliTune, LandsWithinOneCentOfTheTargetUnlessCentsAreKept)
{
    TempDir dir;
    writeEightOhEight (dir.file ("detuned.wav"), 55.0 * std::pow (2.0, 30.0 / 1200.0));

    auto analyse = [&] (const juce::String& file, const char* a4)
    {
        const auto check = runTool (dir.get(), { "analyse", "--json", "--a4", a4, file });
        EXPECT_EQ (check.exitCode, 0) << describe (check);
        const auto objects = jsonObjects (check);
        EXPECT_EQ (objects.size(), 1u) << describe (check);
        return objects.empty() ? juce::var() : objects.begin()->second;
    };
    const double sourceCents = analyse ("detuned.wav", "440")["cents"];
    EXPECT_GT (sourceCents, 20.0);

    struct Case
    {
        const char* option;
        const char* a4;
        const char* to;
        int note;
        double cents, tolerance;
    };
    const Case cases[] { { "", "440", "A1", 33, 0.0, 1.0 },
                         { "", "440", "D2", 38, 0.0, 1.0 },
                         { "", "432", "A1", 33, 0.0, 1.0 },
                         { "--fine", "440", "D2", 38, 0.0, 1.0 },
                         { "--keep-cents", "440", "D2", 38, sourceCents, 3.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.option) + " --a4 " + c.a4 + " --to " + c.to);
        juce::StringArray args { "tune", "--to", c.to, "--a4", c.a4, "--force", "--out", "out", "detuned.wav" };
        if (*c.option != 0)
            args.add (c.option);
        const auto tuned = runTool (dir.get(), args);
        ASSERT_EQ (tuned.exitCode, 0) << describe (tuned);

        const auto result = analyse ("out/detuned_" + juce::String (c.to) + ".wav", c.a4);
        EXPECT_EQ ((int) result["midi"], c.note);
        EXPECT_NEAR ((double) result["cents"], c.cents, c.tolerance);
    }
}

// Each written file is read back with the same analysis: one that reads where it was meant to
// is said no more of; one that does not (here a 130 Hz 808 moved to C4, above the 250 Hz the
// analysis reads) is said on its line, in the summary and as reread_cents, and is no failure.
TEST (CliTune, EachWrittenFileIsReadBackAndAMissIsSaid)
{
    TempDir dir;
    writeEightOhEight (dir.file ("low.wav"), 55.0);
    writeEightOhEight (dir.file ("high.wav"), 130.0);

    // A2 is in range for both: each reads back within a few cents of where it was meant to be.
    const auto inRange = runTool (dir.get(), { "tune", "--to", "A2", "--json", "--out", "out", "low.wav", "high.wav" });
    ASSERT_EQ (inRange.exitCode, 0) << describe (inRange);
    const auto objects = jsonObjects (inRange, "input");
    ASSERT_EQ (objects.size(), 2u) << describe (inRange);
    for (const auto& [name, object] : objects)
        EXPECT_FALSE (object.hasProperty ("reread_cents")) << name << "\n" << describe (inRange);
    EXPECT_EQ ((int) jsonSummary (inRange)["reread_off"], 0) << describe (inRange);
    EXPECT_FALSE (inRange.err.contains ("read back")) << describe (inRange);

    const auto json = runTool (dir.get(), { "tune", "--to", "C4", "--json", "--out", "out", "high.wav" });
    ASSERT_EQ (json.exitCode, 0) << describe (json);
    const auto high = jsonObjects (json, "input").at ("high.wav");
    ASSERT_TRUE (high.hasProperty ("reread_cents")) << describe (json);
    EXPECT_TRUE (high["reread_cents"].isVoid()) << describe (json); // null: no reading
    EXPECT_EQ ((int) jsonSummary (json)["reread_off"], 1) << describe (json);
    EXPECT_EQ ((int) jsonSummary (json)["written"], 1) << describe (json);
    EXPECT_TRUE (dir.file ("out/high_C4.wav").existsAsFile());

    const auto text = runTool (dir.get(), { "tune", "--to", "C4", "--force", "--out", "out", "high.wav" });
    ASSERT_EQ (text.exitCode, 0) << describe (text);
    EXPECT_TRUE (text.out.contains ("high_C4.wav  (re-reads no pitch)")) << describe (text);
    EXPECT_TRUE (text.err.contains ("tarvik-tune: 1 written, read back, miss their target by more than 3 c")) << describe (text);
}

// Note names as the user types them, and the sharp-only name they come out under. With the
// root forced to A1 the shift printed on stdout follows from the note alone.
TEST (CliTune, NoteParsing)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);

    struct Case
    {
        const char* to;
        const char* fileNote;
        const char* shift;
    };
    const Case cases[] { { "A1", "A1", "+0.00 st" }, { "F#2", "F#2", "+9.00 st" }, { "Bb1", "A#1", "+1.00 st" },
                         { "33", "A1", "+0.00 st" }, { "c2", "C2", "+3.00 st" },   { "0", "C-1", "-33.00 st" },
                         { "G9", "G9", "+94.00 st" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.to);
        const auto run = runTool (
            dir.get(), { "tune", "--to", c.to, "--root", "A1", "--force", "--force-shift", "--out", "out", "kick.wav" });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_TRUE (dir.file ("out/kick_" + juce::String (c.fileNote) + ".wav").existsAsFile()) << describe (run);
        EXPECT_TRUE (run.out.contains (c.shift)) << describe (run);
    }
}

// Usage errors exit 2 with one line and a hint on stderr, write nothing and run nothing.
TEST (CliUsage, BadArgumentsExitTwoWithOneLineAndAHint)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);

    const std::vector<juce::StringArray> cases {
        {},
        { "transpose", "kick.wav" },
        { "analyse" },
        { "analyse", "--bogus", "kick.wav" },
        { "analyse", "--fine", "kick.wav" },
        { "analyse", "--a4", "1000", "kick.wav" },
        { "analyse", "--a4" },
        { "analyse", "--jobs", "0", "kick.wav" },
        { "tune", "kick.wav" },
        { "analyse", "" },
        { "analyse", "--dry-run", "kick.wav" },
        { "tune", "--to", "A1", "" },
        { "tune", "--to", "H1", "kick.wav" },
        { "tune", "--to", "H", "kick.wav" },
        { "tune", "--to", "F##", "kick.wav" },
        { "tune", "--to", "A1", "--out", "", "kick.wav" },
        { "tune", "--to", "A1", "--roots", "", "kick.wav" },
        { "tune", "--to", "128", "kick.wav" },
        { "tune", "--to", "A10", "kick.wav" },
        { "tune", "--to", "A1", "--root", "X", "kick.wav" },
        { "tune", "--to", "A1", "--out" },
        { "tune", "--to=A1", "--json=yes", "kick.wav" },
        { "tune", "--to", "A1", "--force", "--skip-existing", "kick.wav" },
        { "tune", "--to", "F", "--octaves", "2-1", "kick.wav" },
        { "tune", "--to", "F", "--octaves", "1", "kick.wav" },
        { "tune", "--to", "F", "--octaves=0-10", "kick.wav" },
        { "analyse", "--octaves", "1-2", "kick.wav" },
        { "analyse", "--track", "kick.wav" },
        { "analyse", "--plot", "", "kick.wav" },
        { "analyse", "--plot" },
        { "tune", "--to", "A1", "--plot", "plots", "kick.wav" },
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runTool (dir.get(), args);
        EXPECT_EQ (run.exitCode, 2) << describe (run);
        const auto lines = juce::StringArray::fromLines (run.err.trimEnd());
        ASSERT_EQ (lines.size(), 2) << describe (run);
        EXPECT_TRUE (lines[0].startsWith ("tarvik-tune: ")) << describe (run);
        EXPECT_EQ (lines[1], "Try 'tarvik-tune --help' for more information.");
        EXPECT_TRUE (run.out.isEmpty()) << describe (run);
    }
    EXPECT_FALSE (dir.file ("tuned").exists());

    // A value may follow its option after "=", as GNU tools take it.
    const auto inline_ = runTool (dir.get(),
                                  { "tune", "--to=A1", "--root=A1", "--jobs=2", "--a4=440", "--out=out=1", "kick.wav" });
    EXPECT_EQ (inline_.exitCode, 0) << describe (inline_);
    EXPECT_TRUE (dir.file ("out=1/kick_A1.wav").existsAsFile()) << describe (inline_);

    const auto help = runTool (dir.get(), { "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.out.contains ("Usage:"));
}

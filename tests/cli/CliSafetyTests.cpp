// tarvik-tune loses no audio and no file without a word, can be scripted safely, and keeps
// the musical result within sensible bounds: checked on what a user would see and hear.

#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
std::vector<std::string> raw (std::initializer_list<const char*> args) { return { args.begin(), args.end() }; }

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

bool hasProgram (const char* path) { return ::access (path, X_OK) == 0; }

Launch tuneLaunch (std::initializer_list<const char*> args)
{
    Launch launch;
    launch.args = raw ({ "tune" });
    launch.args.insert (launch.args.end(), args.begin(), args.end());
    return launch;
}
} // namespace

//==============================================================================
// Every channel of the input reaches the output, each one its own: a 5.1 file stays 5.1.
TEST (CliChannels, EveryChannelIsKept)
{
    TempDir dir;
    for (const int channels : { 1, 2, 6 })
    {
        SCOPED_TRACE (channels);
        const auto name = "in" + juce::String (channels) + ".wav";
        const auto hit = TestSignals::eightOhEight (55.0, 44100.0, 22050);
        juce::AudioBuffer<float> audio (channels, (int) hit.size());
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, hit[(size_t) i] * (float) (c + 1) / (float) (channels + 1));
        TestSignals::writeAudioFile (dir.file (name), audio, 44100.0, "wav", 24);

        // Shift 0: the output is the input, sample for sample, in every channel.
        const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--root", "A1", "--force", "--out", "out", name });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        const auto reader = openWav (dir.file ("out/in" + juce::String (channels) + "_A1.wav"));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ ((int) reader->numChannels, channels);
        const auto out = readAll (*reader);
        ASSERT_EQ (out.getNumSamples(), audio.getNumSamples());
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < out.getNumSamples(); i += 97)
                ASSERT_NEAR (out.getSample (c, i), audio.getSample (c, i), 1.0e-6) << "channel " << c << " sample " << i;
    }
}

//==============================================================================
// Every name prints so that no two read alike and the JSON gives the exact bytes back: a
// literal backslash, a byte that is not UTF-8, a tab, a quote, and a newline read with -0.
TEST (CliNames, UnusualNamesAreQuotedExactly)
{
    TempDir dir;
    struct Case
    {
        std::string name;
        const char* text; // as printed in text output
        const char* json; // as written inside the JSON string
    };
    const Case cases[] {
        { "caf\\xe9.wav", "$'caf\\\\xe9.wav'", "caf\\\\xe9.wav" },      { "caf\xe9.wav", "$'caf\\xe9.wav'", "caf\\udce9.wav" },
        { "tab\there.wav", "$'tab\\there.wav'", "tab\\u0009here.wav" }, { "it's.wav", "$'it\\'s.wav'", "it's.wav" },
        { "new\nline.wav", "$'new\\nline.wav'", "new\\u000aline.wav" }, { "plain é.wav", "plain é.wav", "plain é.wav" },
    };
    const auto root = dir.get().getFullPathName().toStdString();
    std::string stdinText;
    for (const auto& c : cases)
    {
        writeEightOhEight (dir.file ("x.wav"), 55.0);
        ASSERT_EQ (::rename ((root + "/x.wav").c_str(), (root + "/" + c.name).c_str()), 0);
        stdinText += c.name + '\0';
    }

    Launch text, json;
    text.args = raw ({ "analyse", "-0", "-" });
    json.args = raw ({ "analyse", "--null", "--json", "-" });
    text.stdinText = json.stdinText = stdinText;
    const auto textRun = runTool (dir.get(), text);
    const auto jsonRun = runTool (dir.get(), json);
    ASSERT_EQ (textRun.exitCode, 0) << describe (textRun);
    ASSERT_EQ (jsonRun.exitCode, 0) << describe (jsonRun);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (textRun.out.contains (juce::String::fromUTF8 (c.text) + "  A1")) << describe (textRun);
        EXPECT_TRUE (jsonRun.out.contains ("{\"file\": \"" + juce::String::fromUTF8 (c.json) + "\"")) << describe (jsonRun);
    }

    // The README's line turns the JSON names back into the very bytes.
    if (! hasProgram ("/usr/bin/python3"))
        GTEST_SKIP() << "no python3 to run the README's line that gives the bytes back";
    dir.file ("names.json").replaceWithText (jsonRun.out);
    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray {
        "/bin/sh",
        "-c",
        "cd " + dir.get().getFullPathName().quoted ('\'')
            + " && python3 -c 'import json,os,sys; [sys.stdout.buffer.write(os.fsencode(o[\"file\"]) + b\"\\0\") for o in "
              "map(json.loads, sys.stdin) if o.get(\"file\")]'"
              " < names.json > names.bin",
    }));
    python.waitForProcessToFinish (10000);
    (void) python.readAllProcessOutput();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (dir.file ("names.bin").loadFileAsData (bytes));
    const std::string output (static_cast<const char*> (bytes.getData()), bytes.getSize());
    std::set<std::string> got, expected;
    for (size_t start = 0; start < output.size();)
    {
        const auto end = std::min (output.find ('\0', start), output.size());
        got.insert (output.substr (start, end - start));
        start = end + 1;
    }
    for (const auto& c : cases)
        expected.insert (c.name);
    EXPECT_EQ (got, expected);
}

//==============================================================================
// The output folder and the inputs: --out on an input folder or on a file is one usage error
// before any work; sources a scan finds inside --out are reported and counted as skipped, never
// silently passed over.
TEST (CliOutFolder, OverlapIsAnErrorOrAReportedSkip)
{
    TempDir dir;
    writeEightOhEight (dir.file ("in/kick.wav"), 55.0);
    writeEightOhEight (dir.file ("in/tuned/old_C2.wav"), 65.4);
    dir.file ("afile").replaceWithText ("not a folder");

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* stderrText;
        int stderrLines; // 0: not checked
    };
    const Case cases[] {
        { raw ({ "--out", "in", "in" }), 2, "tarvik-tune: --out in is the input folder in", 2 },
        { raw ({ "--out", "./in/", "in/kick.wav", "in" }), 2, "is the input folder in", 2 },
        { raw ({ "--out", "afile", "in/kick.wav", "in" }), 2, "tarvik-tune: --out afile: not a folder", 2 },
        { raw ({ "--verbose", "--out", "in/tuned", "in" }), 0, "in/tuned/old_C2.wav: skipped: inside the output folder in/tuned",
          0 },
        { raw ({ "--out", "in/tuned", "in" }), 0, "tarvik-tune: 1 skipped: inside the output folder", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args[1] + " " + c.args.back());
        Launch launch = tuneLaunch ({ "--to", "C2", "--force" });
        launch.args.insert (launch.args.end(), c.args.begin(), c.args.end());
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
        EXPECT_TRUE (run.err.contains (c.stderrText)) << describe (run);
        if (c.stderrLines > 0)
        {
            EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), c.stderrLines) << describe (run);
        }
        EXPECT_FALSE (dir.file ("in/kick_C2.wav").exists());
        EXPECT_FALSE (dir.file ("in/tuned/old_C2_C2.wav").exists());
        dir.file ("in/tuned/kick_C2.wav").deleteFile();
    }

    Launch json = tuneLaunch ({ "--to", "C2", "--force", "--json", "--out", "in/tuned", "in" });
    const auto run = runTool (dir.get(), json);
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    const auto objects = jsonObjects (run, "input");
    ASSERT_EQ (objects.count ("old_C2.wav"), 1u) << describe (run);
    EXPECT_TRUE (objects.at ("old_C2.wav")["skipped"].toString().startsWith ("inside the output folder"));
    EXPECT_EQ ((int) jsonSummary (run)["skipped"], 1) << describe (run);
    EXPECT_EQ ((int) jsonSummary (run)["written"], 1) << describe (run);
}

//==============================================================================
// A report that could not be written is a failure: stdout on a full device exits 1 and says
// so on stderr; stderr on a full device exits 1.
TEST (CliOutput, WriteErrorOnStdoutOrStderrExitsOne)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    const std::vector<std::string> cases[] {
        raw ({ "analyse", "kick.wav" }),
        raw ({ "analyse", "--json", "kick.wav" }),
        raw ({ "tune", "--to", "A1", "--force", "--out", "out", "kick.wav" }),
        raw ({ "--help" }),
        raw ({ "--version" }),
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.front() + " " + args.back());
        Launch launch;
        launch.prefix = { "/bin/sh", "-c", "exec \"$@\" > /dev/full", "sh" };
        launch.args = args;
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, 1) << describe (run);
        EXPECT_TRUE (run.err.contains ("cannot write to standard output: No space left on device")) << describe (run);
    }

    // Where even stderr cannot be written, the exit status is all that is left to say it.
    Launch launch;
    launch.prefix = { "/bin/sh", "-c", "exec \"$@\" 2> /dev/full", "sh" };
    launch.args = raw ({ "analyse", "kick.wav" });
    const auto run = runTool (dir.get(), launch);
    EXPECT_EQ (run.exitCode, 1) << describe (run);
    EXPECT_TRUE (run.out.contains ("kick.wav  A1")) << describe (run);
}

//==============================================================================
// Left alone by default, counted by kind and not failures: the tool's own earlier outputs
// (known by their software tag), roots the analysis calls unclear, and with --skip-existing
// existing outputs. Each skipped file is named with --verbose and in JSON; otherwise one line
// says how many of that kind were skipped.
TEST (CliSkips, OwnOutputsUnclearRootsAndExistingOutputs)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    writeDrum (dir.file ("acoustic.wav"), TestSignals::Drum::Kind::acousticKick, 55.0);
    const auto first = runTool (dir.get(), { "tune", "--to", "C2", "--out", "first", "kick.wav" });
    ASSERT_EQ (first.exitCode, 0) << describe (first);
    {
        const auto reader = openWav (dir.file ("first/kick_C2.wav"));
        ASSERT_NE (reader, nullptr);
        EXPECT_TRUE (reader->metadataValues["ISFT"].startsWith ("tarvik-tune ")) << reader->metadataValues.getDescription();
    }
    DecodedSample acoustic;
    ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (dir.file ("acoustic.wav"), acoustic), DecodeOutcome::decoded);
    ASSERT_TRUE (acoustic.pitch.found && ! SampleAnalysis::isClearReading (acoustic.pitch)) << acoustic.pitch.clarity;

    struct Case
    {
        std::vector<std::string> args;
        const char* skipped; // nullptr: written
        const char* output;
        const char* kind;    // the JSON summary's count that holds it
        const char* summary; // the summary line on stderr
    };
    const Case cases[] {
        { raw ({ "first/kick_C2.wav" }), "written by tarvik-tune", "out/kick_C2_C2.wav", "own_output",
          "0 written, 1 own output, 0 no pitch, 0 unclear, 0 failed" },
        { raw ({ "--include-tuned", "first/kick_C2.wav" }), nullptr, "out/kick_C2_C2.wav", "written",
          "1 written, 0 own output, 0 no pitch, 0 unclear, 0 failed" },
        { raw ({ "acoustic.wav" }), "unclear root", "out/acoustic_C2.wav", "unclear",
          "0 written, 0 own output, 0 no pitch, 1 unclear, 0 failed" },
        { raw ({ "--include-unclear", "acoustic.wav" }), nullptr, "out/acoustic_C2.wav", "written",
          "1 written, 0 own output, 0 no pitch, 0 unclear, 0 failed" },
        { raw ({ "--root", "A1", "acoustic.wav" }), nullptr, "out/acoustic_C2.wav", "written",
          "1 written, 0 own output, 0 no pitch, 0 unclear, 0 failed" },
        { raw ({ "--skip-existing", "kick.wav" }), "exists, kept: out/kick_C2.wav", "out/kick_C2.wav", "kept",
          "0 written, 0 own output, 0 no pitch, 0 unclear, 1 kept, 0 failed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.front() + " " + c.args.back());
        dir.file ("out").deleteRecursively();
        if (c.args.front() == "--skip-existing")
        {
            dir.file ("out").createDirectory();
            dir.file (c.output).replaceWithText ("keep me");
        }
        for (const char* mode : { "text", "--verbose", "--json" })
        {
            Launch launch = tuneLaunch ({ "--to", "C2", "--out", "out" });
            const bool json = juce::String (mode) == "--json", verbose = juce::String (mode) == "--verbose";
            if (json || verbose)
                launch.args.push_back (mode);
            launch.args.insert (launch.args.end(), c.args.begin(), c.args.end());
            const auto run = runTool (dir.get(), launch);
            EXPECT_EQ (run.exitCode, 0) << describe (run);
            if (json)
            {
                const auto summary = jsonSummary (run);
                for (const char* kind : { "written", "own_output", "no_pitch", "unclear", "kept" })
                    EXPECT_EQ ((int) summary[kind], juce::String (kind) == c.kind ? 1 : 0) << kind << ": " << describe (run);
                EXPECT_EQ ((int) summary["skipped"], c.skipped == nullptr ? 0 : 1) << describe (run);
                EXPECT_EQ ((int) summary["failed"], 0) << describe (run);
                if (c.skipped != nullptr)
                {
                    const auto objects = jsonObjects (run, "input");
                    ASSERT_EQ (objects.size(), 1u) << describe (run);
                    EXPECT_TRUE (objects.begin()->second["skipped"].toString().contains (c.skipped)) << describe (run);
                    EXPECT_EQ (objects.begin()->second["skip"].toString(), c.kind) << describe (run);
                }
                continue;
            }
            EXPECT_TRUE (run.err.contains ("tarvik-tune: " + juce::String (c.summary) + "\n")) << describe (run);
            if (c.skipped != nullptr)
            {
                EXPECT_EQ (run.err.contains (": skipped: " + juce::String (c.skipped)), verbose) << describe (run);
                EXPECT_EQ (run.err.contains ("tarvik-tune: 1 skipped: "), ! verbose) << describe (run);
                EXPECT_TRUE (run.out.isEmpty()) << describe (run);
            }
            EXPECT_EQ (dir.file (c.output).loadFileAsString() == "keep me", c.args.front() == "--skip-existing");
            EXPECT_EQ (dir.file (c.output).existsAsFile(), c.skipped == nullptr || c.args.front() == "--skip-existing");
            dir.file ("out/kick_C2_C2.wav").deleteFile();
            dir.file ("out/acoustic_C2.wav").deleteFile();
        }
    }
}

//==============================================================================
// An ordinary folder: a clear 808, a silent file, an acoustic kick whose root is unclear, an
// earlier run's output, and files that are not audio. Nothing failed, so the run exits 0, and
// the summary counts every kind; without --verbose no skipped file gets a line of its own.
TEST (CliSkips, AnOrdinaryFolderExitsZeroWithEveryKindCounted)
{
    TempDir dir;
    writeEightOhEight (dir.file ("lib/kick.wav"), 55.0);
    writeMono (dir.file ("lib/silence.wav"), std::vector<float> (44100, 0.0f));
    writeDrum (dir.file ("lib/acoustic.wav"), TestSignals::Drum::Kind::acousticKick, 55.0);
    dir.file ("lib/readme.txt").replaceWithText ("samples");
    dir.file ("lib/cover.jpg").replaceWithText ("not a picture either");
    const auto first = runTool (dir.get(), { "tune", "--to", "C2", "--out", "lib/old", "lib/kick.wav" });
    ASSERT_EQ (first.exitCode, 0) << describe (first);

    const auto run = runTool (dir.get(), { "tune", "--to", "F1", "--out", "out", "lib" });
    EXPECT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_TRUE (run.err.contains ("tarvik-tune: 1 written, 1 own output, 1 no pitch, 1 unclear, 0 failed\n")) << describe (run);
    EXPECT_FALSE (run.err.contains (": skipped: ")) << describe (run);
    for (const char* kind : { "1 skipped: written by tarvik-tune", "1 skipped: no pitch found", "1 skipped: unclear root" })
        EXPECT_TRUE (run.err.contains (juce::String ("tarvik-tune: ") + kind)) << kind << "\n" << describe (run);
    EXPECT_EQ (run.outLines().size(), 1) << describe (run);
    EXPECT_TRUE (dir.file ("out/kick_F1.wav").existsAsFile());

    const auto json = runTool (dir.get(), { "tune", "--to", "F1", "--force", "--json", "--out", "out", "lib" });
    EXPECT_EQ (json.exitCode, 0) << describe (json);
    const auto summary = jsonSummary (json);
    for (const auto& [key, count] : { std::pair ("written", 1),
                                      { "own_output", 1 },
                                      { "no_pitch", 1 },
                                      { "unclear", 1 },
                                      { "kept", 0 },
                                      { "failed", 0 },
                                      { "skipped", 3 } })
        EXPECT_EQ ((int) summary[key], count) << key << ": " << describe (json);

    const auto analysed = runTool (dir.get(), { "analyse", "lib" });
    EXPECT_EQ (analysed.exitCode, 0) << describe (analysed);
    EXPECT_TRUE (analysed.err.contains ("tarvik-tune: 4 analysed, 1 no pitch, 1 unclear, 0 failed\n")) << describe (analysed);
}

// Unclear files have a way through: the skip names the command that tunes that one file, and
// --roots takes a root for each file decided by ear, as PATH<TAB>NOTE lines or as analyse's
// JSON lines with "note" edited (a note still ending in ? is not a decision). A root given by
// ear moves the file by whole semitones to the target.
TEST (CliSkips, RootsGivenByEarTuneUnclearFilesAndTheSkipNamesTheCommand)
{
    TempDir dir;
    writeDrum (dir.file ("lib/acoustic.wav"), TestSignals::Drum::Kind::acousticKick, 55.0);
    writeDrum (dir.file ("lib/room kick.wav"), TestSignals::Drum::Kind::acousticKick, 55.0);
    writeMono (dir.file ("lib/silence.wav"), std::vector<float> (44100, 0.0f));
    writeEightOhEight (dir.file ("lib/clear.wav"), 49.0);

    const auto skipped = runTool (dir.get(), { "tune", "--to", "C2", "--verbose", "--out", "out", "lib" });
    EXPECT_EQ (skipped.exitCode, 0) << describe (skipped);
    EXPECT_TRUE (skipped.err.contains ("lib/acoustic.wav: skipped: unclear root ")) << describe (skipped);
    EXPECT_TRUE (skipped.err.contains ("listen, then: tarvik-tune tune --to C2 --root ")) << describe (skipped);
    EXPECT_TRUE (skipped.err.contains (" --out out 'lib/room kick.wav'\n")) << describe (skipped);
    EXPECT_TRUE (skipped.err.contains ("lib/silence.wav: skipped: no pitch found; give its root by ear: "
                                       "tarvik-tune tune --to C2 --root NOTE --out out lib/silence.wav\n"))
        << describe (skipped);

    // The command a skip names tunes that one file, run by the shell as given.
    const auto json = runTool (dir.get(), { "tune", "--to", "C2", "--json", "--out", "out", "lib/acoustic.wav" });
    const auto command = jsonObjects (json, "input").at ("acoustic.wav")["command"].toString();
    ASSERT_TRUE (command.startsWith ("tarvik-tune tune --to C2 --root ")) << describe (json);
    Launch shell;
    shell.prefix = { "/bin/sh", "-c", R"(eval "\"\$1\" $2")", "sh" };
    shell.args = { command.fromFirstOccurrenceOf ("tarvik-tune ", false, false).toStdString() };
    const auto ran = runTool (dir.get(), shell);
    EXPECT_EQ (ran.exitCode, 0) << describe (ran);
    EXPECT_TRUE (dir.file ("out/acoustic_C2.wav").existsAsFile()) << describe (ran);
    dir.file ("out").deleteRecursively();

    // The table: the analysis' JSON with one note edited, one left with its ?, one as a tab line.
    const auto analysis = runTool (dir.get(), { "analyse", "--json", "lib" });
    juce::String table;
    for (auto line : analysis.outLines()) // its summary line too: the table takes it as it is
    {
        if (line.contains ("lib/acoustic.wav"))
        {
            ASSERT_TRUE (line.contains ("?\", \"midi\"")) << line; // an unclear reading, marked
            line = line.replace (
                line.fromFirstOccurrenceOf ("\"note\": \"", false, false).upToFirstOccurrenceOf ("\"", true, false), "A1\"");
        }
        table << line << "\n";
    }
    table << "lib/silence.wav\tG1\n";
    dir.file ("roots.txt").replaceWithText (table);

    const auto tuned = runTool (dir.get(), { "tune", "--to", "C2", "--json", "--roots", "roots.txt", "--out", "out", "lib" });
    EXPECT_EQ (tuned.exitCode, 0) << describe (tuned);
    const auto objects = jsonObjects (tuned, "input");
    EXPECT_EQ (objects.at ("acoustic.wav")["root"].toString(), "A1") << describe (tuned);
    EXPECT_EQ ((double) objects.at ("acoustic.wav")["shift"], 3.0) << describe (tuned);
    EXPECT_EQ ((double) objects.at ("silence.wav")["shift"], 5.0) << describe (tuned);
    EXPECT_EQ (objects.at ("room kick.wav")["skip"].toString(), "unclear") << describe (tuned);
    EXPECT_TRUE (objects.at ("clear.wav")["skipped"].isVoid()) << describe (tuned);
    for (const char* name : { "out/acoustic_C2.wav", "out/silence_C2.wav", "out/clear_C2.wav" })
        EXPECT_TRUE (dir.file (name).existsAsFile()) << name << "\n" << describe (tuned);

    // A line that is neither form is a usage error before any work.
    dir.file ("bad.txt").replaceWithText ("lib/acoustic.wav A1\n");
    const auto bad = runTool (dir.get(), { "tune", "--to", "C2", "--roots", "bad.txt", "--out", "elsewhere", "lib" });
    EXPECT_EQ (bad.exitCode, 2) << describe (bad);
    EXPECT_TRUE (bad.err.contains ("--roots bad.txt: line 1: expected PATH<TAB>NOTE")) << describe (bad);
    EXPECT_FALSE (dir.file ("elsewhere").exists());
}

//==============================================================================
// Run in place twice ("cd library; tarvik-tune tune --to F1 ."): the first run's outputs lie
// inside the scanned tree. They are the run's own: --skip-existing writes nothing and exits 0,
// --force writes them again, and neither takes them for inputs an output must not replace.
TEST (CliRerun, InPlaceTwiceKeepsOrReplacesItsOwnOutputs)
{
    TempDir dir;
    writeEightOhEight (dir.file ("lib/kick.wav"), 43.65);
    writeEightOhEight (dir.file ("lib/sub/boom.wav"), 55.0);
    const auto lib = dir.file ("lib");
    const juce::File outputs[] { dir.file ("lib/tuned/kick_F1.wav"), dir.file ("lib/tuned/boom_F1.wav") };

    const auto first = runTool (lib, { "tune", "--to", "F1", "." });
    ASSERT_EQ (first.exitCode, 0) << describe (first);
    const juce::Time long_ago (2001, 0, 1, 0, 0);
    for (const auto& output : outputs)
    {
        ASSERT_TRUE (output.existsAsFile()) << describe (first);
        output.setLastModificationTime (long_ago);
    }

    const auto kept = runTool (lib, { "tune", "--to", "F1", "--skip-existing", "--json", "." });
    EXPECT_EQ (kept.exitCode, 0) << describe (kept);
    EXPECT_EQ ((int) jsonSummary (kept)["written"], 0) << describe (kept);
    EXPECT_EQ ((int) jsonSummary (kept)["failed"], 0) << describe (kept);
    for (const auto& output : outputs)
        EXPECT_EQ (output.getLastModificationTime(), long_ago) << output.getFileName() << " was written again";

    const auto forced = runTool (lib, { "tune", "--to", "F1", "--force", "--json", "." });
    EXPECT_EQ (forced.exitCode, 0) << describe (forced);
    EXPECT_EQ ((int) jsonSummary (forced)["written"], 2) << describe (forced);
    for (const auto& output : outputs)
        EXPECT_NE (output.getLastModificationTime(), long_ago) << output.getFileName() << " was not written again";
    EXPECT_EQ (dir.file ("lib/tuned").getNumberOfChildFiles (juce::File::findFiles), 2);
}

// Output names that differ only in letter case are one file on NTFS and on macOS' default
// volumes: neither source is written, and the run fails.
TEST (CliNames, OutputsDifferingOnlyInCaseClash)
{
    TempDir dir;
    writeEightOhEight (dir.file ("a/Kick.wav"), 55.0);
    writeEightOhEight (dir.file ("b/kick.wav"), 55.0);
    const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--out", "out", "a/Kick.wav", "b/kick.wav" });
    EXPECT_EQ (run.exitCode, 1) << describe (run);
    EXPECT_TRUE (run.err.contains ("a/Kick.wav: same output file as b/kick.wav")) << describe (run);
    EXPECT_TRUE (run.err.contains ("b/kick.wav: same output file as a/Kick.wav")) << describe (run);
    EXPECT_FALSE (dir.file ("out/Kick_A1.wav").exists() || dir.file ("out/kick_A1.wav").exists());
}

//==============================================================================
// Where --to KEY lands (within --octaves, by default 1-2 so that a kick never lands near
// 20 Hz), flat names with --flats, a warning beyond an octave and a refusal beyond two.
TEST (CliGuardRails, OctavesShiftLimitsAndFlats)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* reached; // the note the output is named after; nullptr: nothing written
        double shift;
        bool warned;
    };
    const Case cases[] {
        { raw ({ "--root", "C1", "--to", "F" }), 0, "F1", 5, false },
        { raw ({ "--root", "F#0", "--to", "F" }), 0, "F1", 11, false },
        { raw ({ "--root", "F#0", "--to", "F", "--octaves", "0-2" }), 0, "F0", -1, false },
        { raw ({ "--root", "B2", "--to", "C" }), 0, "C3", 1, false },
        { raw ({ "--root", "B2", "--to", "C", "--octaves=1-2" }), 0, "C2", -11, false },
        { raw ({ "--root", "A1", "--to", "Bb", "--flats" }), 0, "Bb1", 1, false },
        { raw ({ "--root", "A1", "--to", "A2" }), 0, "A2", 12, false },
        { raw ({ "--root", "A1", "--to", "A#2" }), 0, "A#2", 13, true },
        { raw ({ "--root", "A1", "--to", "A3" }), 0, "A3", 24, true },
        { raw ({ "--root", "A1", "--to", "A#3" }), 1, nullptr, 25, false },
        { raw ({ "--root", "A1", "--to", "127" }), 1, nullptr, 94, false },
        { raw ({ "--root", "A1", "--to", "A#3", "--force-shift" }), 0, "A#3", 25, true },
        { raw ({ "--root", "A1", "--to", "A-1", "--force-shift" }), 0, "A-1", -24, true },
    };
    for (const auto& c : cases)
    {
        juce::String trace;
        for (const auto& a : c.args)
            trace << a << " ";
        SCOPED_TRACE (trace);
        dir.file ("out").deleteRecursively();
        Launch launch = tuneLaunch ({ "--json", "--out", "out", "kick.wav" });
        launch.args.insert (launch.args.end(), c.args.begin(), c.args.end());
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
        EXPECT_EQ (run.err.contains ("more than an octave"), c.warned) << describe (run);
        const auto objects = jsonObjects (run, "input");
        ASSERT_EQ (objects.count ("kick.wav"), 1u) << describe (run);
        const auto& object = objects.at ("kick.wav");
        EXPECT_EQ ((double) object["shift"], c.shift) << describe (run);
        if (c.reached == nullptr)
        {
            EXPECT_TRUE (object["error"].toString().contains ("beyond 24 semitones (use --force-shift)")) << describe (run);
            EXPECT_TRUE (object["output"].isVoid() || object["output"].toString().isEmpty()) << describe (run);
            EXPECT_FALSE (dir.file ("out").exists());
            continue;
        }
        EXPECT_EQ (object["target"].toString(), c.reached);
        EXPECT_TRUE (dir.file ("out/kick_" + juce::String (c.reached) + ".wav").existsAsFile()) << describe (run);
    }
}

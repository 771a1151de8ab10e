// tarvik-tune loses no audio and no file without a word, can be scripted safely, and keeps
// the musical result within sensible bounds: checked on what a user would see and hear.

#include "CliRun.h"
#include "SampleAnalysis.h"
#include "SampleDecoding.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
// Copies each argument into a std::string byte for byte. The strings own their text, so a table of
// cases can keep them after the initializer list is gone.
std::vector<std::string> raw (std::initializer_list<const char*> args) { return { args.begin(), args.end() }; }

// Yields null when the file does not parse as a WAV, which callers assert against before they
// read.
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // release() gives the stream away: the reader owns it from here, and the true flag has JUCE
    // delete it when no reader can be made.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

// Reads the whole file into a buffer sized from the reader's own channel count and length, so a
// file with more than two channels is read in full. The length is narrowed to int, which suits the
// short files of these tests.
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Asks about this exact path and does not search PATH. access answers 0 when the file exists and
// this user may execute it.
bool hasProgram (const char* path) { return ::access (path, X_OK) == 0; }

// Writes one synthesised drum hit as an audio file, creating its folder first. The rate is given
// twice, to the synthesis and to the file, and both must agree or the file would play at a pitch
// other than hz.
void writeDrum (const juce::File& file, TestSignals::Drum::Kind kind, double hz)
{
    TestSignals::Drum recipe;
    recipe.kind = kind;
    recipe.f0 = hz;
    file.getParentDirectory().createDirectory();
    TestSignals::writeAudioFile (file, TestSignals::drum (recipe, 44100.0, 1.0), 44100.0);
}

// Starts a command line with the tune subcommand and the options a test shares between its cases.
// Callers append the arguments of a case to args afterwards, so those come last on the line.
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
        // Each channel gets its own gain, so swapped, mixed or copied channels show up as wrong
        // levels. With 6 channels the gains run from 1/7 to 6/7; with one channel the gain is 1/2.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, hit[(size_t) i] * (float) (c + 1) / (float) (channels + 1));
        // 24 bits keep the comparison below meaningful: one step is about 1.2e-7, well inside the
        // tolerance of 1e-6, while a 16-bit step of about 3e-5 could exceed it.
        TestSignals::writeAudioFile (dir.file (name), audio, 44100.0, "wav", 24);

        // Shift 0: the output is the input, sample for sample, in every channel.
        const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--root", "A1", "--force", "--out", "out", name });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        // The output is named after the input's stem and the target note, so in6.wav becomes
        // in6_A1.wav.
        const auto reader = openWav (dir.file ("out/in" + juce::String (channels) + "_A1.wav"));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ ((int) reader->numChannels, channels);
        const auto out = readAll (*reader);
        ASSERT_EQ (out.getNumSamples(), audio.getNumSamples());
        // Every 97th sample is enough to tell the channels apart and keeps the number of
        // assertions low. The lengths were asserted equal just above, so the index is valid in
        // both buffers.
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
    // One file name and its two printed forms. The forms are C++ literals of text that is itself
    // escaped, so each printed backslash is written twice here.
    struct Case
    {
        std::string name;
        const char* text; // as printed in text output
        const char* json; // as written inside the JSON string
    };
    // The first two names are the pair that could read alike: one holds a backslash followed by
    // xe9, the other the single byte 0xE9. In text they differ by the doubled backslash. In JSON
    // the lone byte becomes the surrogate U+DC00 + 0xE9 = U+DCE9, the form Python's os.fsencode
    // turns back into that byte.
    const Case cases[] {
        { "caf\\xe9.wav", "$'caf\\\\xe9.wav'", "caf\\\\xe9.wav" },
        { "caf\xe9.wav", "$'caf\\xe9.wav'", "caf\\udce9.wav" },
        { "tab\there.wav", "$'tab\\there.wav'", "tab\\u0009here.wav" },
        { "it's.wav", "$'it\\'s.wav'", "it's.wav" },
        { "new\nline.wav", "$'new\\nline.wav'", "new\\u000aline.wav" },
        { "plain é.wav", "plain é.wav", "plain é.wav" },
    };
    const auto root = dir.get().getFullPathName().toStdString();
    std::string stdinText;
    for (const auto& c : cases)
    {
        writeEightOhEight (dir.file ("x.wav"), 55.0);
        // The audio is written under a plain name and then renamed with the POSIX call, which
        // takes the bytes as they are. A juce::File path is Unicode text and could not carry the
        // lone 0xE9.
        ASSERT_EQ (::rename ((root + "/x.wav").c_str(), (root + "/" + c.name).c_str()), 0);
        // The NUL is added as a char. As a string literal it would count as empty, and the names
        // would run together.
        stdinText += c.name + '\0';
    }

    // The two runs read the same list from standard input, one with -0 and the other with --null,
    // so both spellings of the option are covered.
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
        // fromUTF8 is needed for the name with an é. The two spaces and the note after the name
        // pin down where the printed name ends; A1 is the 55 Hz of the fixture.
        EXPECT_TRUE (textRun.out.contains (juce::String::fromUTF8 (c.text) + "  A1")) << describe (textRun);
        EXPECT_TRUE (jsonRun.out.contains ("{\"file\": \"" + juce::String::fromUTF8 (c.json) + "\"")) << describe (jsonRun);
    }

    // The README's line turns the JSON names back into the very bytes.
    if (! hasProgram ("/usr/bin/python3"))
        GTEST_SKIP() << "no python3 to run the README's line that gives the bytes back";
    // From here on python3 is present. Where it is not, the test has already ended as skipped,
    // after the checks on the printed names have run.
    dir.file ("names.json").replaceWithText (jsonRun.out);
    juce::ChildProcess python;
    // A shell does the cd and the redirections, so the names reach names.bin as raw bytes without
    // passing through a juce::String. JSON objects with no "file" entry are passed over by the
    // Python line.
    ASSERT_TRUE (python.start (juce::StringArray {
        "/bin/sh", "-c",
        "cd " + dir.get().getFullPathName().quoted ('\'') + " && python3 -c 'import json,os,sys; [sys.stdout.buffer.write(os.fsencode(o[\"file\"]) + b\"\\0\") for o in map(json.loads, sys.stdin) if o.get(\"file\")]'"
        " < names.json > names.bin",
    }));
    // names.bin is complete only once the shell has finished, so the wait has to come before the
    // file is loaded.
    python.waitForProcessToFinish (10000);
    (void) python.readAllProcessOutput();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (dir.file ("names.bin").loadFileAsData (bytes));
    const std::string output (static_cast<const char*> (bytes.getData()), bytes.getSize());
    std::set<std::string> got, expected;
    // Splits at the NULs. When no further NUL is found, min turns npos into the size, so an
    // unterminated last name is still taken. For "a\0b\0" the pieces start at 0 and 2, and start =
    // 4 ends the loop.
    for (size_t start = 0; start < output.size();)
    {
        const auto end = std::min (output.find ('\0', start), output.size());
        got.insert (output.substr (start, end - start));
        start = end + 1;
    }
    for (const auto& c : cases)
        expected.insert (c.name);
    // Compared as sets, since the order in which the names come back does not matter here.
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
    // 65.4 Hz is C2. The file lies inside in/, so a scan of in/ finds it, and also inside
    // in/tuned, the output folder of the last case.
    writeEightOhEight (dir.file ("in/tuned/old_C2.wav"), 65.4);
    dir.file ("afile").replaceWithText ("not a folder");

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* stderrText;
        int stderrLines; // 0: not checked
    };
    // The second case spells the folder as ./in/ and lists a file before it: neither the spelling
    // nor the order of the inputs may hide the overlap. In the last case the output folder lies
    // within the input, which is allowed, and only the source found inside it is skipped.
    const Case cases[] {
        { raw ({ "--out", "in", "in" }), 2, "tarvik-tune: --out in is the input folder in", 2 },
        { raw ({ "--out", "./in/", "in/kick.wav", "in" }), 2, "is the input folder in", 2 },
        { raw ({ "--out", "afile", "in/kick.wav", "in" }), 2, "tarvik-tune: --out afile: not a folder", 2 },
        { raw ({ "--out", "in/tuned", "in" }), 0, "in/tuned/old_C2.wav: skipped: inside the output folder in/tuned", 0 },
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
        // Holds for the accepted case too: its output goes to in/tuned, and old_C2.wav is not
        // tuned a second time.
        EXPECT_FALSE (dir.file ("in/kick_C2.wav").exists());
        EXPECT_FALSE (dir.file ("in/tuned/old_C2_C2.wav").exists());
        // The accepted case writes this file. Left in place, the JSON run below would find it as
        // one more source inside the output folder and count two skipped instead of one.
        dir.file ("in/tuned/kick_C2.wav").deleteFile();
    }

    Launch json = tuneLaunch ({ "--to", "C2", "--force", "--json", "--out", "in/tuned", "in" });
    const auto run = runTool (dir.get(), json);
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    const auto objects = jsonObjects (run, "input");
    // Objects are looked up by bare file name, without the folder. The count is asserted first
    // because at() throws on a missing key.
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
        // The "sh" after the script fills $0, so "$@" is the tool with all its arguments. exec
        // replaces the shell, which makes the exit status the tool's own. Writes to /dev/full fail
        // with "no space left", and only stdout goes there, so stderr can still be captured.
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
    // The results on stdout must still arrive although stderr fails.
    EXPECT_TRUE (run.out.contains ("kick.wav  A1")) << describe (run);
}

//==============================================================================
// Left alone by default, reported and counted: the tool's own earlier outputs (known by their
// software tag), roots the analysis calls unclear, and with --skip-existing existing outputs.
TEST (CliSkips, OwnOutputsUnclearRootsAndExistingOutputs)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    writeDrum (dir.file ("acoustic.wav"), TestSignals::Drum::Kind::acousticKick, 55.0);
    // Produces a real earlier output of the tool, used as an input by the first two cases.
    const auto first = runTool (dir.get(), { "tune", "--to", "C2", "--out", "first", "kick.wav" });
    ASSERT_EQ (first.exitCode, 0) << describe (first);
    {
        // ISFT is the software entry of a WAV file's INFO chunk. It is checked here first because
        // the "written by" skip below rests on it.
        const auto reader = openWav (dir.file ("first/kick_C2.wav"));
        ASSERT_NE (reader, nullptr);
        EXPECT_TRUE (reader->metadataValues["ISFT"].startsWith ("tarvik-tune ")) << reader->metadataValues.getDescription();
    }
    DecodedSample acoustic;
    ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (dir.file ("acoustic.wav"), acoustic), DecodeOutcome::decoded);
    // Checks the fixture itself: a pitch must be found and yet read as unclear, or the cases on
    // unclear roots would prove nothing.
    ASSERT_TRUE (acoustic.pitch.found && ! SampleAnalysis::isClearReading (acoustic.pitch)) << acoustic.pitch.clarity;

    // What one command line should do. unclear is counted apart from written and skipped: with
    // --include-unclear the same file counts as 1 written and 1 unclear, while a root given by
    // --root leaves the count at 0.
    struct Case
    {
        std::vector<std::string> args;
        const char* skipped; // nullptr: written
        const char* output;
        int unclear;
    };
    const Case cases[] {
        { raw ({ "first/kick_C2.wav" }), "written by tarvik-tune", "out/kick_C2_C2.wav", 0 },
        { raw ({ "--include-tuned", "first/kick_C2.wav" }), nullptr, "out/kick_C2_C2.wav", 0 },
        { raw ({ "acoustic.wav" }), "unclear root", "out/acoustic_C2.wav", 1 },
        { raw ({ "--include-unclear", "acoustic.wav" }), nullptr, "out/acoustic_C2.wav", 1 },
        { raw ({ "--root", "A1", "acoustic.wav" }), nullptr, "out/acoustic_C2.wav", 0 },
        { raw ({ "--skip-existing", "kick.wav" }), "exists, kept: out/kick_C2.wav", "out/kick_C2.wav", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.front() + " " + c.args.back());
        // Gives each case a fresh output folder, so an output of the case before cannot pass for
        // one of this case.
        dir.file ("out").deleteRecursively();
        if (c.args.front() == "--skip-existing")
        {
            dir.file ("out").createDirectory();
            // Plain text stands in for the existing output, so any rewrite would be seen in its
            // content.
            dir.file (c.output).replaceWithText ("keep me");
        }
        // The text run goes first and removes its outputs at the end of the loop body, so the JSON
        // run meets the same folder and must report the same counts.
        for (const bool json : { false, true })
        {
            Launch launch = tuneLaunch ({ "--to", "C2", "--out", "out" });
            if (json)
                launch.args.push_back ("--json");
            launch.args.insert (launch.args.end(), c.args.begin(), c.args.end());
            const auto run = runTool (dir.get(), launch);
            EXPECT_EQ (run.exitCode, 0) << describe (run);
            if (json)
            {
                const auto summary = jsonSummary (run);
                EXPECT_EQ ((int) summary["written"], c.skipped == nullptr ? 1 : 0) << describe (run);
                EXPECT_EQ ((int) summary["skipped"], c.skipped == nullptr ? 0 : 1) << describe (run);
                EXPECT_EQ ((int) summary["failed"], 0) << describe (run);
                EXPECT_EQ ((int) summary["unclear"], c.unclear) << describe (run);
                if (c.skipped != nullptr)
                {
                    const auto objects = jsonObjects (run, "input");
                    ASSERT_EQ (objects.size(), 1u) << describe (run);
                    EXPECT_TRUE (objects.begin()->second["skipped"].toString().contains (c.skipped)) << describe (run);
                }
                continue;
            }
            const auto summary = juce::String (c.skipped == nullptr ? "1 written, 0 skipped" : "0 written, 1 skipped")
                                 + ", 0 failed, " + juce::String (c.unclear) + " unclear";
            EXPECT_TRUE (run.err.contains ("tarvik-tune: " + summary)) << describe (run);
            if (c.skipped != nullptr)
            {
                EXPECT_TRUE (run.err.contains (": skipped: " + juce::String (c.skipped))) << describe (run);
                // A skip is a notice and goes to stderr; stdout carries results, and here there
                // are none.
                EXPECT_TRUE (run.out.isEmpty()) << describe (run);
            }
            // Compares two truth values, so it checks both directions: the planted text survives
            // with --skip-existing and is found in no other case. A missing file loads as an empty
            // string and compares as false.
            EXPECT_EQ (dir.file (c.output).loadFileAsString() == "keep me", c.args.front() == "--skip-existing");
            EXPECT_EQ (dir.file (c.output).existsAsFile(), c.skipped == nullptr || c.args.front() == "--skip-existing");
            // The planted out/kick_C2.wav is not removed, because the JSON run of --skip-existing
            // needs it as well.
            dir.file ("out/kick_C2_C2.wav").deleteFile();
            dir.file ("out/acoustic_C2.wav").deleteFile();
        }
    }
}

//==============================================================================
// Where --to KEY lands (within --octaves, by default 1-2 so that a kick never lands near
// 20 Hz), flat names with --flats, a warning beyond an octave and a refusal beyond two.
TEST (CliGuardRails, OctavesShiftLimitsAndFlats)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);

    // shift is the signed number of semitones from root to target. It is expected for refused
    // shifts too, since the report still names it.
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* reached; // the note the output is named after; nullptr: nothing written
        double shift;
        bool warned;
    };
    // A key without an octave goes to the nearest such note within the range: F#0 to F gives F1,
    // 11 up, because F0, 1 down, lies outside 1-2 until --octaves 0-2 admits it. A target with its
    // octave is taken as it stands, so A3 is reached. The edges are tested on both sides: 12 is
    // silent, 13 and 24 warn, 25 is refused. A bare 127 is a MIDI note; A1 is 33, hence 94.
    const Case cases[] {
        { raw ({ "--root", "C1", "--to", "F" }), 0, "F1", 5, false },
        { raw ({ "--root", "F#0", "--to", "F" }), 0, "F1", 11, false },
        { raw ({ "--root", "F#0", "--to", "F", "--octaves", "0-2" }), 0, "F0", -1, false },
        { raw ({ "--root", "B2", "--to", "C" }), 0, "C2", -11, false },
        { raw ({ "--root", "B2", "--to", "C", "--octaves=1-3" }), 0, "C3", 1, false },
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
        // Needed for the refused cases, which check that the folder does not exist afterwards.
        dir.file ("out").deleteRecursively();
        Launch launch = tuneLaunch ({ "--json", "--out", "out", "kick.wav" });
        launch.args.insert (launch.args.end(), c.args.begin(), c.args.end());
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
        // Checked in both directions, so a refused shift must not carry the warning as well.
        EXPECT_EQ (run.err.contains ("more than an octave"), c.warned) << describe (run);
        const auto objects = jsonObjects (run, "input");
        ASSERT_EQ (objects.count ("kick.wav"), 1u) << describe (run);
        const auto& object = objects.at ("kick.wav");
        // Exact comparison works because root and target are both whole notes, which makes the
        // shift a whole number.
        EXPECT_EQ ((double) object["shift"], c.shift) << describe (run);
        if (c.reached == nullptr)
        {
            EXPECT_TRUE (object["error"].toString().contains ("beyond 24 semitones (use --force-shift)")) << describe (run);
            EXPECT_TRUE (object["output"].isVoid() || object["output"].toString().isEmpty()) << describe (run);
            // A refusal must come before the output folder is created, not just before the file is
            // written.
            EXPECT_FALSE (dir.file ("out").exists());
            continue;
        }
        EXPECT_EQ (object["target"].toString(), c.reached);
        // The note goes into the file name as it is spelled, with its sharp or flat: kick_A#2.wav,
        // or kick_Bb1.wav with --flats.
        EXPECT_TRUE (dir.file ("out/kick_" + juce::String (c.reached) + ".wav").existsAsFile()) << describe (run);
    }
}

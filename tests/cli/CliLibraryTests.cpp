// tarvik-tune on what a real sample library holds: trees with junk, special files and
// non-UTF-8 names, files that fail for a reason, long and truncated files, interruption,
// and the root note written into each output.

#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "core/render/Retune.h"
#include "core/render/TunedRender.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <regex>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
// Files below dir (hidden ones too), as paths relative to it, raw bytes.
std::set<std::string> filesBelow (const juce::File& dir)
{
    std::set<std::string> found;
    const auto root = dir.getFullPathName().toStdString();
    std::function<void (const std::string&)> walk = [&] (const std::string& path)
    {
        DIR* d = ::opendir (path.c_str());
        if (d == nullptr)
            return;
        while (const auto* e = ::readdir (d))
        {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const auto child = path + "/" + name;
            struct stat st
            {
            };
            if (::lstat (child.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
                walk (child);
            else
                found.insert (child.substr (root.size() + 1));
        }
        ::closedir (d);
    };
    walk (root);
    return found;
}

struct WavInfo
{
    bool readable = false;
    juce::int64 length = 0;
    unsigned int channels = 0;
    juce::StringPairArray metadata;
    juce::AudioBuffer<float> audio;
};

WavInfo readWav (const juce::File& file, bool withAudio = false)
{
    WavInfo info;
    juce::WavAudioFormat wav;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return info;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return info;
    info.readable = true;
    info.length = reader->lengthInSamples;
    info.channels = reader->numChannels;
    info.metadata = reader->metadataValues;
    if (withAudio)
    {
        info.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&info.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return info;
}

// What sox makes of a file: its length in samples, or -1 when it cannot read it (its warnings
// on stderr, such as the one for a float WAV's short fmt chunk, left out).
juce::int64 soxLength (const juce::File& file)
{
    juce::ChildProcess sox;
    if (! sox.start (juce::StringArray { "soxi", "-s", file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return -1;
    const auto out = sox.readAllProcessOutput();
    sox.waitForProcessToFinish (10000);
    return sox.getExitCode() == 0 ? out.trim().getLargeIntValue() : -1;
}

bool hasSox() { return juce::File ("/usr/bin/soxi").existsAsFile(); }

std::vector<std::string> raw (std::initializer_list<const char*> args) { return { args.begin(), args.end() }; }

void makeFifo (const juce::File& file) { ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0); }

const std::string latin1Name = "caf\xe9"; // "café" in Latin-1: not valid UTF-8
} // namespace

//==============================================================================
// A pack as it arrives: AppleDouble and hidden junk, a FIFO and a device file under audio
// names, a Latin-1 name, a link to a file that is also given directly, the folder given twice,
// and last week's output folder inside it. Only the three real samples are tuned, once each;
// the run cannot hang on the FIFO.
TEST (CliScan, TakesRegularAudioFilesOnceAndNothingElse)
{
    TempDir dir;
    writeEightOhEight (dir.file ("in/a/kick.wav"), 55.0);
    writeEightOhEight (dir.file ("in/b/deep/sub.wav"), 49.0);
    writeEightOhEight (dir.file ("in/latin.wav"), 55.0);
    const auto latinPath = dir.file ("in").getFullPathName().toStdString() + "/" + latin1Name + ".wav";
    ASSERT_EQ (::rename (dir.file ("in/latin.wav").getFullPathName().toRawUTF8(), latinPath.c_str()), 0);
    dir.file ("in/._kick.wav").replaceWithText ("AppleDouble resource fork");
    dir.file ("in/.hidden.wav").replaceWithText ("hidden");
    makeFifo (dir.file ("in/pipe.wav"));
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (dir.file ("in/null.wav"), true));
    ASSERT_TRUE (dir.file ("in/a/kick.wav").createSymbolicLink (dir.file ("in/link.wav"), true));
    writeEightOhEight (dir.file ("in/tuned/old_C2.wav"), 65.4);

    const auto before = filesBelow (dir.file ("in/tuned"));
    Launch launch;
    launch.args = raw ({ "tune", "--to", "C2", "--verbose", "--out", "in/tuned", "in", "in/a/kick.wav", "in/link.wav", "in" });
    const auto run = runTool (dir.get(), launch);
    ASSERT_EQ (run.exitCode, 0) << describe (run);

    EXPECT_EQ (run.outLines().size(), 3) << describe (run);
    EXPECT_TRUE (run.out.contains ("$'in/caf\\xe9.wav'")) << describe (run); // printed quoted
    for (const char* skipped : { "pipe.wav: skipped: a FIFO", "null.wav: skipped: a character device",
                                 "in/tuned/old_C2.wav: skipped: inside the output folder" })
        EXPECT_TRUE (run.err.contains (skipped)) << skipped << "\n" << describe (run);

    auto expected = before;
    for (const auto& name : { std::string ("kick_C2.wav"), std::string ("sub_C2.wav"), latin1Name + "_C2.wav" })
        expected.insert (name);
    EXPECT_EQ (filesBelow (dir.file ("in/tuned")), expected) << describe (run);
}

// Two inputs that would write one name clash before any work: both are named and neither is
// written. --keep-tree mirrors the folders below each folder argument, whether it is given
// relative or absolute, and never the path above it. A file that fails holds no name.
TEST (CliScan, NameClashesKeepTreeAndFailuresHoldingNoName)
{
    TempDir dir;
    writeEightOhEight (dir.file ("a/kick.wav"), 55.0);
    writeEightOhEight (dir.file ("b/kick.wav"), 49.0);
    writeEightOhEight (dir.file ("a/kick.flac"), 55.0, "flac");
    const auto absolute = dir.get().getFullPathName().toStdString();
    dir.file ("broken/snare.wav").getParentDirectory().createDirectory();
    dir.file ("broken/snare.wav").replaceWithText ("not audio");
    writeEightOhEight (dir.file ("good/snare.wav"), 55.0);

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* error;
        std::set<std::string> written;
    };
    const Case cases[] {
        { raw ({ "a/kick.wav", "b/kick.wav" }), 1, "b/kick.wav: same output file as a/kick.wav: out/kick_C2.wav", {} },
        { raw ({ "a/kick.wav", "b/kick.wav" }), 1, "a/kick.wav: same output file as b/kick.wav: out/kick_C2.wav", {} },
        { raw ({ "--keep-tree", "a" }), 1, "a/kick.flac: same output file as a/kick.wav", {} },
        { raw ({ "--keep-tree", "a" }), 1, "out/kick_C2.wav (rename one of them", {} },
        { raw ({ "." }),
          1,
          "./b/kick.wav: same output file as ./a/kick.flac and 1 other: out/kick_C2.wav (--keep-tree keeps",
          { "snare_C2.wav" } },
        { raw ({ "--keep-tree", "b", "good" }), 0, "", { "kick_C2.wav", "snare_C2.wav" } },
        { raw ({ "--keep-tree", "." }),
          1,
          "./a/kick.wav: same output file as ./a/kick.flac: out/a/kick_C2.wav",
          { "b/kick_C2.wav", "good/snare_C2.wav" } },
        { { "--keep-tree", absolute }, 1, "/a/kick.wav: same output file as ", { "b/kick_C2.wav", "good/snare_C2.wav" } },
        { raw ({ "--keep-tree", "./a/../b/kick.wav" }), 0, "", { "kick_C2.wav" } },
        { raw ({ "broken", "good" }), 1, "broken/snare.wav: not audio of any supported kind", { "snare_C2.wav" } },
    };
    for (const auto& c : cases)
    {
        Launch launch;
        launch.args = raw ({ "tune", "--to", "C2", "--out", "out" });
        launch.args.insert (launch.args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE (c.args.back() + " with " + std::to_string (c.args.size()) + " arguments");
        dir.file ("out").deleteRecursively();
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
        EXPECT_TRUE (run.err.contains (c.error)) << describe (run);
        EXPECT_EQ (filesBelow (dir.file ("out")), c.written) << describe (run);
    }
}

// Many files that would write one name: each is said once, naming the output they share and
// how many others claim it, so the report grows with the number of files, not its square.
TEST (CliScan, AClashOfManyFilesIsOneShortLineEach)
{
    TempDir dir;
    constexpr int folders = 300;
    writeMono (dir.file ("kick.wav"), TestSignals::sine (55.0, 44100.0, 4410));
    for (int i = 0; i < folders; ++i)
    {
        const auto folder = dir.file ("lib/" + juce::String (i).paddedLeft ('0', 3));
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (dir.file ("kick.wav").copyFileTo (folder.getChildFile ("kick.wav")));
    }
    const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--root", "A1", "--out", "out", "lib" });
    EXPECT_EQ (run.exitCode, 1);
    const auto lines = juce::StringArray::fromLines (run.err.trimEnd());
    int clashes = 0;
    for (const auto& line : lines)
    {
        EXPECT_LT (line.length(), 200) << line.substring (0, 300);
        clashes += line.contains (": same output file as ") ? 1 : 0;
    }
    EXPECT_EQ (clashes, folders) << run.err.substring (0, 2000);
    EXPECT_TRUE (run.err.contains ("tarvik-tune: lib/000/kick.wav: same output file as lib/001/kick.wav and 298 others: "
                                   "out/kick_A1.wav (--keep-tree keeps the folders apart under --out)"))
        << run.err.substring (0, 2000);
    EXPECT_FALSE (dir.file ("out/kick_A1.wav").exists());
}

//==============================================================================
// Each failure names the file and the operating system's reason; a WAV with another
// format's extension is read as what it is.
TEST (CliReasons, EveryFailureSaysWhy)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    writeEightOhEight (dir.file ("wav_named.mp3"), 55.0);
    dir.file ("text.wav").replaceWithText ("this is text, not audio\n");
    dir.file ("text.mp3").replaceWithText ("this is text, not audio\n");
    makeFifo (dir.file ("pipe.wav"));
    dir.file ("out/kick_C2.wav").createDirectory();
    dir.file ("empty.wav").create();

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* stderrText;
    };
    const Case cases[] {
        { raw ({ "analyse", "missing.wav" }), 1, "missing.wav: No such file or directory" },
        { raw ({ "analyse", "text.wav" }), 1, "text.wav: not audio of any supported kind" },
        { raw ({ "analyse", "text.mp3" }), 1, "text.mp3: not audio of any supported kind" },
        { raw ({ "analyse", "pipe.wav" }), 1, "pipe.wav: is a FIFO, not a regular file" },
        { raw ({ "tune", "--to", "C2", "--out", "out", "kick.wav" }), 1,
          "kick.wav: cannot write out/kick_C2.wav: Is a directory" },
        { raw ({ "tune", "--to", "C2", "--out", "kick.wav/x", "kick.wav" }), 2, "--out kick.wav/x: Not a directory" },
        { raw ({ "analyse", "empty.wav" }), 1, "empty.wav: empty file" },
    };
    for (const auto& c : cases)
    {
        Launch launch;
        launch.args = c.args;
        SCOPED_TRACE (c.stderrText);
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, c.exitCode) << describe (run);
        EXPECT_TRUE (run.err.contains (c.stderrText)) << describe (run);
    }

    const auto lying = runTool (dir.get(), { "analyse", "--json", "wav_named.mp3" });
    ASSERT_EQ (lying.exitCode, 0) << describe (lying);
    const auto objects = jsonObjects (lying);
    ASSERT_EQ (objects.count ("wav_named.mp3"), 1u) << describe (lying);
    EXPECT_EQ ((int) objects.at ("wav_named.mp3")["midi"], 33);
}

// Permissions, as a user that they apply to: an unreadable file, an unreadable folder and an
// output folder that cannot be written each fail with "Permission denied".
TEST (CliReasons, PermissionDenied)
{
    juce::String why;
    const auto prefix = unprivilegedPrefix (why);
    if (why.isNotEmpty())
        GTEST_SKIP() << why;

    TempDir dir;
    ASSERT_EQ (::chmod (dir.get().getFullPathName().toRawUTF8(), 0777), 0);
    writeEightOhEight (dir.file ("locked.wav"), 55.0);
    writeEightOhEight (dir.file ("closed/kick.wav"), 55.0);
    writeEightOhEight (dir.file ("open.wav"), 55.0);
    dir.file ("readonly").createDirectory();
    for (const auto& [name, mode] :
         { std::pair { "locked.wav", 0000 }, { "closed", 0000 }, { "readonly", 0555 }, { "open.wav", 0644 } })
        ASSERT_EQ (::chmod (dir.file (name).getFullPathName().toRawUTF8(), (mode_t) mode), 0);

    struct Case
    {
        std::vector<std::string> args;
        const char* stderrText;
    };
    const Case cases[] {
        { raw ({ "analyse", "locked.wav" }), "locked.wav: Permission denied" },
        { raw ({ "analyse", "closed" }), "closed: Permission denied" },
        { raw ({ "tune", "--to", "C2", "--out", "readonly", "open.wav" }),
          "open.wav: cannot write in readonly: Permission denied" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stderrText);
        Launch launch;
        launch.args = c.args;
        launch.prefix = prefix;
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, 1) << describe (run);
        EXPECT_TRUE (run.err.contains (c.stderrText)) << describe (run);
    }
    EXPECT_TRUE (filesBelow (dir.file ("readonly")).empty());
    ::chmod (dir.file ("closed").getFullPathName().toRawUTF8(), 0755);
}

// A full disk: the write fails with the system's reason and leaves no partial file behind.
TEST (CliReasons, FullDiskSaysSoAndLeavesNothing)
{
    TempDir dir;
    const auto out = dir.file ("small");
    out.createDirectory();
    if (::mount ("tmpfs", out.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror (errno) << ")";

    // Three seconds of 24-bit audio: several times what the file system holds.
    writeMono (dir.file ("long.wav"), TestSignals::eightOhEight (55.0, 44100.0, 3 * 44100));
    const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--out", "small", "long.wav" });
    const auto left = filesBelow (out);
    ::umount (out.getFullPathName().toRawUTF8());

    EXPECT_EQ (run.exitCode, 1) << describe (run);
    EXPECT_TRUE (run.err.contains ("long.wav: cannot write small/long_A1.wav: No space left on device")) << describe (run);
    EXPECT_TRUE (left.empty()) << *left.begin();
}

//==============================================================================
// The smpl chunk carries the pitch the output really has against A4 = 440 Hz, as samplers
// read it: the unity note at or below it and the cents above that note (the source's own
// offset with --keep-cents, 0 by default or --fine), nothing with --no-metadata; the software
// tag is always there. JUCE and sox both read the file.
TEST (CliMetadata, SmplChunkNamesTheNoteReached)
{
    TempDir dir;
    writeEightOhEight (dir.file ("sharp.wav"), 55.0 * std::pow (2.0, 30.0 / 1200.0));
    writeEightOhEight (dir.file ("flat.wav"), 55.0 * std::pow (2.0, -30.0 / 1200.0));
    // The offset as the analysis measures it, which is what stays in the output.
    const auto analysed = runTool (dir.get(), { "analyse", "--json", "sharp.wav", "flat.wav" });
    ASSERT_EQ (analysed.exitCode, 0) << describe (analysed);
    const double sharpCents = jsonObjects (analysed).at ("sharp.wav")["cents"];
    ASSERT_GT (sharpCents, 15.0);
    const double flatCents = jsonObjects (analysed).at ("flat.wav")["cents"];
    ASSERT_LT (flatCents, -15.0);
    // A4 = 432 Hz lies this far below 440 Hz: every note named against it sounds that much lower.
    const double below432 = 1200.0 * std::log2 (440.0 / 432.0);

    struct Case
    {
        const char* file;
        std::vector<std::string> options;
        const char* output;
        int unityNote; // -1: no chunk
        double centsAbove;
    };
    const Case cases[] {
        { "sharp.wav", raw ({ "--to", "D2", "--keep-cents" }), "out/sharp_D2.wav", 38, sharpCents },
        { "sharp.wav", raw ({ "--to", "D2" }), "out/sharp_D2.wav", 38, 0.0 },
        { "sharp.wav", raw ({ "--to", "D2", "--fine" }), "out/sharp_D2.wav", 38, 0.0 },
        { "sharp.wav", raw ({ "--to", "F", "--keep-cents" }), "out/sharp_F1.wav", 29, sharpCents },
        { "sharp.wav", raw ({ "--to", "F" }), "out/sharp_F1.wav", 29, 0.0 },
        { "sharp.wav", raw ({ "--to", "D2", "--root", "A1" }), "out/sharp_D2.wav", 38, 0.0 },
        // 30 cents flat of D2 is C#2 and 70 cents.
        { "flat.wav", raw ({ "--to", "D2", "--keep-cents" }), "out/flat_D2.wav", 37, 100.0 + flatCents },
        { "flat.wav", raw ({ "--to", "D2" }), "out/flat_D2.wav", 38, 0.0 },
        // Named against 432 Hz: A1 there is G#1 and 68 cents here.
        { "sharp.wav", raw ({ "--to", "A1", "--a4", "432" }), "out/sharp_A1.wav", 32, 100.0 - below432 },
        { "sharp.wav", raw ({ "--to", "D2", "--root", "A1", "--a4", "432" }), "out/sharp_D2.wav", 37, 100.0 - below432 },
        // Whole semitones keep the source's own pitch, whatever the names are measured against:
        // at 432 Hz the source reads A#1, so D2 is 4 semitones up from 30 cents above A1.
        { "sharp.wav", raw ({ "--to", "D2", "--a4", "432", "--keep-cents" }), "out/sharp_D2.wav", 37, sharpCents },
        { "sharp.wav", raw ({ "--to", "D2", "--no-metadata" }), "out/sharp_D2.wav", -1, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.output) + " " + juce::String (c.options.size()));
        Launch launch;
        launch.args = raw ({ "tune", "--force", "--out", "out" });
        launch.args.insert (launch.args.end(), c.options.begin(), c.options.end());
        launch.args.push_back (c.file);
        const auto run = runTool (dir.get(), launch);
        ASSERT_EQ (run.exitCode, 0) << describe (run);

        const auto info = readWav (dir.file (c.output));
        ASSERT_TRUE (info.readable);
        EXPECT_TRUE (info.metadata["ISFT"].startsWith ("tarvik-tune ")) << info.metadata.getDescription();
        EXPECT_TRUE (info.metadata["ICMT"].startsWith ("tarvik-tune made this from " + juce::String (c.file) + " ("))
            << info.metadata.getDescription();
        if (c.unityNote < 0)
        {
            EXPECT_FALSE (info.metadata.containsKey ("MidiUnityNote"));
            continue;
        }
        EXPECT_EQ (info.metadata["MidiUnityNote"].getIntValue(), c.unityNote);
        const double fraction = (double) (juce::uint32) info.metadata["MidiPitchFraction"].getLargeIntValue();
        EXPECT_NEAR (fraction / 4294967296.0 * 100.0, c.centsAbove, 0.006);
        if (hasSox())
        {
            EXPECT_EQ (soxLength (dir.file (c.output)), info.length);
        }
    }
}

//==============================================================================
// A re-run into the same folder adds: the outputs an earlier run made from these very sources
// with these settings are kept and counted, the new files are written, and the run exits 0, in
// a dry run too and for a file given with its root. An output of that name made from another
// source, or with other settings, still fails its file and is left as it was; --force replaces.
TEST (CliRerun, AddsTheNewFilesAndKeepsItsOwn)
{
    TempDir dir;
    writeEightOhEight (dir.file ("lib/kick.wav"), 55.0);
    writeEightOhEight (dir.file ("lib/sub.wav"), 49.0);
    const auto first = runTool (dir.get(), { "tune", "--to", "F", "lib" });
    ASSERT_EQ (first.exitCode, 0) << describe (first);
    const auto bytesOf = [&] (const char* path)
    {
        juce::MemoryBlock bytes;
        dir.file (path).loadFileAsData (bytes);
        return bytes;
    };
    const auto kickBefore = bytesOf ("tuned/kick_F1.wav");
    ASSERT_GT (kickBefore.getSize(), 0u) << describe (first);

    writeEightOhEight (dir.file ("lib/new.wav"), 58.0);
    const auto dry = runTool (dir.get(), { "tune", "--to", "F", "--dry-run", "lib" });
    EXPECT_EQ (dry.exitCode, 0) << describe (dry);
    EXPECT_TRUE (dry.err.contains ("tarvik-tune: 2 kept: already in the output folder; --force replaces them\n"))
        << describe (dry);
    EXPECT_TRUE (dry.err.contains ("1 to write (dry run)")) << describe (dry);
    EXPECT_FALSE (dir.file ("tuned/new_F1.wav").exists());

    const auto again = runTool (dir.get(), { "tune", "--to", "F", "--json", "lib" });
    EXPECT_EQ (again.exitCode, 0) << describe (again);
    const auto objects = jsonObjects (again, "input");
    EXPECT_EQ (objects.at ("kick.wav")["skip"].toString(), "kept") << describe (again);
    EXPECT_EQ (objects.at ("kick.wav")["output"].toString(), "tuned/kick_F1.wav") << describe (again);
    EXPECT_EQ ((int) jsonSummary (again)["written"], 1) << describe (again);
    EXPECT_EQ ((int) jsonSummary (again)["kept"], 2) << describe (again);
    EXPECT_TRUE (dir.file ("tuned/new_F1.wav").existsAsFile());
    EXPECT_EQ (bytesOf ("tuned/kick_F1.wav"), kickBefore);

    // The command a skipped file is given (its root by ear) can be run again too.
    for (int run = 0; run < 2; ++run)
    {
        const auto byEar = runTool (dir.get(), { "tune", "--to", "F", "--root", "G1", "--out", "ear", "lib/kick.wav" });
        EXPECT_EQ (byEar.exitCode, 0) << describe (byEar);
        EXPECT_EQ (byEar.err.contains ("1 kept"), run == 1) << describe (byEar);
    }

    // Another kick.wav, the same sample since edited, or other settings: not this run's result.
    writeEightOhEight (dir.file ("other/kick.wav"), 52.0);
    struct Case
    {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] {
        { raw ({ "tune", "--to", "F", "other/kick.wav" }),
          "other/kick.wav: exists, made from another source or with other settings" },
        { raw ({ "tune", "--to", "F", "--resampler", "linear", "lib/kick.wav" }),
          "lib/kick.wav: exists, made from another source" },
        { raw ({ "tune", "--to", "F", "--float", "lib/kick.wav" }), "lib/kick.wav: exists, made from another source" },
        { raw ({ "tune", "--to", "F", "--root", "G1", "lib/kick.wav" }), "lib/kick.wav: exists, made from another source" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args[c.args.size() - 2]);
        Launch launch;
        launch.args = c.args;
        for (const bool dryRun : { false, true })
        {
            if (dryRun)
                launch.args.insert (launch.args.begin() + 1, "--dry-run");
            const auto run = runTool (dir.get(), launch);
            EXPECT_EQ (run.exitCode, 1) << describe (run);
            EXPECT_TRUE (run.err.contains (c.said)) << describe (run);
            EXPECT_EQ (bytesOf ("tuned/kick_F1.wav"), kickBefore);
        }
    }
    writeEightOhEight (dir.file ("lib/kick.wav"), 55.5);
    const auto edited = runTool (dir.get(), { "tune", "--to", "F", "lib/kick.wav" });
    EXPECT_EQ (edited.exitCode, 1) << describe (edited);
    EXPECT_EQ (bytesOf ("tuned/kick_F1.wav"), kickBefore);
    const auto forced = runTool (dir.get(), { "tune", "--to", "F", "--force", "lib/kick.wav" });
    EXPECT_EQ (forced.exitCode, 0) << describe (forced);
    EXPECT_NE (bytesOf ("tuned/kick_F1.wav"), kickBefore);
    const auto info = readWav (dir.file ("tuned/kick_F1.wav"));
    EXPECT_TRUE (info.metadata["ICMT"].contains ("to F1, speed ratio ")) << info.metadata.getDescription();
    EXPECT_TRUE (info.metadata.containsKey ("MidiUnityNote")) << info.metadata.getDescription();
}

//==============================================================================
// A 30-second stereo file is tuned to its full length, up and down, the end as loud as the
// start: nothing is cut at the plug-in's ten seconds (it is no one-shot: --include-loops).
TEST (CliWholeFile, ThirtySecondsComeOutWhole)
{
    TempDir dir;
    const int length = 30 * 44100;
    TestSignals::writeAudioFile (dir.file ("long.wav"),
                                 TestSignals::toBuffer (TestSignals::sine (55.0, 44100.0, length, 0.5f), 2), 44100.0);

    for (const auto& [to, semitones] : { std::pair { "A2", 12 }, { "A0", -12 } })
    {
        SCOPED_TRACE (to);
        const auto run = runTool (dir.get(),
                                  { "tune", "--to", to, "--root", "A1", "--include-loops", "--out", "out", "long.wav" });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        const auto info = readWav (dir.file ("out/long_" + juce::String (to) + ".wav"), true);
        ASSERT_TRUE (info.readable);
        EXPECT_EQ (info.channels, 2u);
        EXPECT_EQ (info.length, TunedRender::outputLength (length, Retune::speedRatio (semitones)));
        const int second = (int) info.length / 30;
        EXPECT_NEAR (info.audio.getRMSLevel (1, (int) info.length - second, second - 10), 0.5 / std::sqrt (2.0), 0.01);
    }
}

// A WAV cut short is reported as truncated and used as far as it goes.
TEST (CliWholeFile, TruncatedFileIsReportedAndUsedAsFarAsItGoes)
{
    TempDir dir;
    writeEightOhEight (dir.file ("whole.wav"), 55.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (dir.file ("whole.wav").loadFileAsData (bytes));
    const auto header = (int) bytes.getSize() - 44100 * 3;
    const int kept = 20000;
    dir.file ("cut.wav").replaceWithData (bytes.getData(), (size_t) (header + kept * 3 + 1));

    const auto analysed = runTool (dir.get(), { "analyse", "--json", "cut.wav" });
    ASSERT_EQ (analysed.exitCode, 0) << describe (analysed);
    EXPECT_TRUE (analysed.err.contains ("cut.wav: warning: truncated")) << describe (analysed);
    const auto objects = jsonObjects (analysed);
    ASSERT_EQ (objects.count ("cut.wav"), 1u);
    EXPECT_TRUE ((bool) objects.at ("cut.wav")["truncated"]);
    EXPECT_EQ ((int) objects.at ("cut.wav")["midi"], 33);

    const auto tuned = runTool (dir.get(), { "tune", "--to", "A1", "--out", "out", "cut.wav" });
    ASSERT_EQ (tuned.exitCode, 0) << describe (tuned);
    // Landing on A1's exact pitch moves it by the reading's hair of a cent: a sample either way.
    EXPECT_NEAR ((double) readWav (dir.file ("out/cut_A1.wav")).length, (double) kept, 1.0);
}

// A float file beyond full scale is written clipped, as before, and the count is reported with
// the option that keeps them; --float writes a 32-bit float WAV that keeps them.
TEST (CliWholeFile, ClippedSamplesAreCountedUnlessFloatKeepsThem)
{
    TempDir dir;
    auto samples = TestSignals::sine (55.0, 44100.0, 44100, 0.5f);
    for (int i = 0; i < 1000; ++i)
        samples[(size_t) i] = i % 2 == 0 ? 1.5f : -2.0f;
    TestSignals::writeAudioFile (dir.file ("hot.wav"), TestSignals::toBuffer (samples), 44100.0, "wav", 32);

    const auto run = runTool (dir.get(), { "tune", "--json", "--to", "A1", "--root", "A1", "--out", "out", "hot.wav" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_TRUE (run.err.contains ("hot.wav: warning: 1000 samples above full scale were clipped in the 24-bit output "
                                   "(--float keeps them)"))
        << describe (run);
    const auto objects = jsonObjects (run, "input");
    ASSERT_EQ (objects.count ("hot.wav"), 1u) << describe (run);
    EXPECT_EQ ((int) objects.at ("hot.wav")["clipped"], 1000);

    const auto kept = runTool (dir.get(),
                               { "tune", "--json", "--float", "--to", "A1", "--root", "A1", "--out", "float", "hot.wav" });
    ASSERT_EQ (kept.exitCode, 0) << describe (kept);
    EXPECT_FALSE (kept.err.contains ("clipped")) << describe (kept);
    EXPECT_EQ ((int) jsonObjects (kept, "input").at ("hot.wav")["clipped"], 0) << describe (kept);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (dir.file ("float/hot_A1.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->metadataValues.getValue ("MidiUnityNote", {}), "33"); // the smpl chunk is still there
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, false));
    EXPECT_GT (audio.getMagnitude (0, 2000), 1.4f); // the overs, kept
    if (hasSox())
    {
        EXPECT_EQ (soxLength (dir.file ("float/hot_A1.wav")), reader->lengthInSamples);
    }
}

//==============================================================================
// SIGINT, SIGTERM or SIGHUP (a closed terminal) in the middle of a long write: the temporary
// file goes, the finished output stays, the count of finished files is printed, and the exit
// status says which.
TEST (CliInterrupt, StopsCleanlyOnSignal)
{
    TempDir dir;
    writeEightOhEight (dir.file ("in/a_short.wav"), 55.0);
    writeMono (dir.file ("in/b_long.wav"), TestSignals::sine (55.0, 44100.0, 20 * 44100));

    for (const auto& [signal, status] : { std::pair { SIGINT, 130 }, { SIGTERM, 143 }, { SIGHUP, 129 } })
    {
        SCOPED_TRACE (signal);
        dir.file ("out").deleteRecursively();
        Launch launch;
        launch.args = raw ({ "tune", "--to", "A-1", "--root", "A1", "--include-loops", "--jobs", "1", "--out", "out", "in" });
        Process process (dir.get(), launch);

        // Signalled once the short file is written and the long one is being written.
        for (int waited = 0; waited < 20000 && ! dir.file ("out/a_short_A-1.wav").existsAsFile(); ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_TRUE (waitUntilWritingIn (process.pid(), dir.file ("out"))) << "the long write was never seen";
        ::kill (process.pid(), signal);
        const auto run = process.wait();

        EXPECT_EQ (run.exitCode, status) << describe (run);
        EXPECT_TRUE (run.err.contains ("interrupted: 1 of 2 files done")) << describe (run);
        EXPECT_EQ (filesBelow (dir.file ("out")), std::set<std::string> { "a_short_A-1.wav" }) << describe (run);
        EXPECT_TRUE (readWav (dir.file ("out/a_short_A-1.wav")).readable);
    }
}

// Killed outright (kill -9, a crash, a power cut) in the middle of a write, the tool had left a
// hidden partial temporary in --out. Now the file being written has no name until it is whole.
TEST (CliInterrupt, AKilledRunLeavesNothingHalfWritten)
{
    TempDir dir;
    writeMono (dir.file ("in/long.wav"), TestSignals::sine (55.0, 44100.0, 20 * 44100));
    Launch launch;
    launch.args = raw ({ "tune", "--to", "A-1", "--root", "A1", "--include-loops", "--out", "out", "in" });
    Process process (dir.get(), launch);
    ASSERT_TRUE (waitUntilWritingIn (process.pid(), dir.file ("out"))) << "the write was never seen";
    ::kill (process.pid(), SIGKILL);
    const auto run = process.wait();
    EXPECT_EQ (run.exitCode, 128 + SIGKILL) << describe (run);
    EXPECT_EQ (filesBelow (dir.file ("out")), std::set<std::string> {});
}

//==============================================================================
// --to with a key only moves each file to its nearest note of that key: -6..+5 semitones, a
// tie going down, within the default octaves 1-3 (a tom lands in its own octave, not dragged
// down to a kick's). The note reached names the file and the JSON.
TEST (CliOutput, KeyWithoutOctaveTakesTheNearestNote)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0); // A1

    struct Case
    {
        const char* key;
        const char* root; // nullptr: detected (A1)
        const char* reached;
        double shift;
    };
    const Case cases[] { { "F", nullptr, "F1", -4 }, { "D", "A1", "D2", 5 },   { "D#", "A1", "D#1", -6 },
                         { "A", "A1", "A1", 0 },     { "Bb", "A1", "A#1", 1 }, { "f", "C3", "F3", 5 },
                         { "F#", "C3", "F#2", -6 },  { "F", "D#3", "F3", 2 },  { "F", "B3", "F3", -6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " from " + (c.root != nullptr ? c.root : "A1"));
        Launch launch;
        launch.args = raw ({ "tune", "--json", "--force", "--out", "out", "--to", c.key, "kick.wav" });
        if (c.root != nullptr)
            launch.args.insert (launch.args.end(), { "--root", c.root });
        const auto run = runTool (dir.get(), launch);
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        const auto objects = jsonObjects (run, "input");
        ASSERT_EQ (objects.count ("kick.wav"), 1u) << describe (run);
        const auto& object = objects.at ("kick.wav");
        EXPECT_EQ (object["target"].toString(), c.reached);
        EXPECT_EQ ((double) object["shift"], c.shift);
        EXPECT_EQ (object["output"].toString(), "out/kick_" + juce::String (c.reached) + ".wav");
        EXPECT_TRUE (dir.file ("out/kick_" + juce::String (c.reached) + ".wav").existsAsFile());
    }
}

// tune --json carries every field with numbers rounded to 0.01 and no negative zero;
// --dry-run writes nothing; "-" reads paths from stdin; --quiet leaves the results and errors.
TEST (CliOutput, JsonDryRunStdinAndQuiet)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0 * std::pow (2.0, 13.0 / 1200.0));
    writeEightOhEight (dir.file ("sub.wav"), 49.0);
    dir.file ("bad.wav").replaceWithText ("text");
    const auto analysed = runTool (dir.get(), { "analyse", "--json", "kick.wav" });
    ASSERT_EQ (analysed.exitCode, 0) << describe (analysed);
    const double kickCents = jsonObjects (analysed).at ("kick.wav")["cents"];

    Launch dry;
    dry.args = raw ({ "tune", "--json", "--dry-run", "--fine", "--to", "A1", "--out", "out", "-" });
    dry.stdinText = "kick.wav\nsub.wav\n\n";
    const auto run = runTool (dir.get(), dry);
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_FALSE (dir.file ("out").exists());
    const auto objects = jsonObjects (run, "input");
    ASSERT_EQ (objects.size(), 2u) << describe (run);
    const auto& kick = objects.at ("kick.wav");
    for (const char* key : { "input", "output", "root", "target", "shift", "cents", "clarity", "clipped" })
        EXPECT_TRUE (kick.hasProperty (key)) << key;
    EXPECT_EQ (kick["output"].toString(), "out/kick_A1.wav");
    EXPECT_EQ ((double) kick["cents"], kickCents);
    EXPECT_NEAR ((double) kick["shift"], -kickCents / 100.0, 0.0051);
    for (const auto& line : run.outLines())
    {
        EXPECT_FALSE (std::regex_search (line.toStdString(), std::regex ("[0-9]\\.[0-9]{3}"))) << line;
        EXPECT_FALSE (line.contains ("-0,") || line.contains ("-0}") || line.contains ("-0.00")) << line;
    }

    const auto text = runTool (dir.get(), { "tune", "--dry-run", "--to", "A1", "--root", "A1", "--out", "out", "kick.wav" });
    ASSERT_EQ (text.exitCode, 0) << describe (text);
    EXPECT_EQ (text.out.trim(), "kick.wav  A1 -> A1  +0.00 st  out/kick_A1.wav  (dry run)");
    EXPECT_FALSE (dir.file ("out").exists());

    const auto quiet = runTool (dir.get(), { "tune", "--quiet", "--to", "A1", "--out", "out", "kick.wav", "bad.wav" });
    EXPECT_EQ (quiet.exitCode, 1) << describe (quiet);
    EXPECT_TRUE (quiet.out.startsWith ("kick.wav  A1 -> A1  ")) << describe (quiet);
    EXPECT_EQ (quiet.outLines().size(), 1) << describe (quiet);
    EXPECT_EQ (quiet.err.trim(), "tarvik-tune: bad.wav: not audio of any supported kind");
    EXPECT_TRUE (dir.file ("out/kick_A1.wav").existsAsFile());
}

// analyse reports the reading's clarity, and marks a reading the analysis calls unclear: the
// JSON says what the text says (the note with its ?, and "clear"), and never calls a reading
// found that has no clarity at all.
TEST (CliOutput, ClarityAndTheUnclearMark)
{
    TempDir dir;
    writeEightOhEight (dir.file ("clean.wav"), 55.0);
    auto noisy = TestSignals::noise (44100, 7);
    const auto tone = TestSignals::sine (46.25, 44100.0, 44100, 0.3f);
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] = 0.5f * noisy[i] + tone[i];
    writeMono (dir.file ("noisy.wav"), noisy);

    const auto json = runTool (dir.get(), { "analyse", "--json", "clean.wav", "noisy.wav" });
    const auto text = runTool (dir.get(), { "analyse", "clean.wav", "noisy.wav" });
    const auto objects = jsonObjects (json);
    const auto lines = textFields (text);
    for (const char* name : { "clean.wav", "noisy.wav" })
    {
        SCOPED_TRACE (name);
        DecodedSample decoded;
        ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (dir.file (name), decoded), DecodeOutcome::decoded);
        ASSERT_EQ (objects.count (name), 1u) << describe (json);
        EXPECT_NEAR ((double) objects.at (name)["clarity"], decoded.pitch.clarity, 0.005 + 1e-9);
        if (! decoded.pitch.found)
            continue;
        const auto& object = objects.at (name);
        EXPECT_FALSE ((bool) object["found"] && (double) object["clarity"] <= 0.0) << describe (json);
        if (! (bool) object["found"])
            continue;
        ASSERT_EQ (lines.count (name), 1u) << describe (text);
        EXPECT_EQ (lines.at (name)[1].endsWith ("?"), ! SampleAnalysis::isClearReading (decoded.pitch)) << describe (text);
        EXPECT_EQ (object["note"].toString(), lines.at (name)[1]) << describe (json);
        EXPECT_EQ ((bool) object["clear"], SampleAnalysis::isClearReading (decoded.pitch)) << describe (json);
    }
}

// The bar is drawn only for a terminal that wants it: not for TERM=dumb or NO_COLOR; it says
// which phase it counts.
TEST (CliOutput, ProgressBarOnlyOnAColourTerminal)
{
    if (! juce::File ("/usr/bin/script").existsAsFile())
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    TempDir dir;
    writeEightOhEight (dir.file ("a.wav"), 55.0);
    writeEightOhEight (dir.file ("b.wav"), 55.0);

    struct Case
    {
        std::vector<std::string> environment;
        bool bar;
    };
    const Case cases[] { { { "TERM=xterm" }, true }, { { "TERM=dumb" }, false }, { { "TERM=xterm", "NO_COLOR=1" }, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.environment.back());
        Launch launch;
        launch.prefix = { "/bin/sh", "-c", "exec /usr/bin/script -qec \"$*\" /dev/null", "sh" };
        launch.args = raw ({ "analyse", "a.wav", "b.wav" });
        launch.environment = c.environment;
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (run.out.contains ("\r["), c.bar) << describe (run);
    }

    // The bar names its phase: tune analyses every file first, then writes them.
    Launch tune;
    tune.prefix = { "/bin/sh", "-c", "exec /usr/bin/script -qec \"$*\" /dev/null", "sh" };
    tune.args = raw ({ "tune", "--to", "A1", "--out", "out", "a.wav", "b.wav" });
    tune.environment = { "TERM=xterm" };
    const auto run = runTool (dir.get(), tune);
    EXPECT_EQ (run.exitCode, 0) << describe (run);
    for (const char* phase : { "] analysing 1/2", "] analysing 2/2", "] writing 1/2", "] writing 2/2" })
        EXPECT_TRUE (run.out.contains (phase)) << phase << "\n" << describe (run);
}

TEST (CliOutput, VersionNamesTheLicence)
{
    TempDir dir;
    const auto run = runTool (dir.get(), { "--version" });
    EXPECT_EQ (run.exitCode, 0);
    const auto lines = run.outLines();
    ASSERT_EQ (lines.size(), 5) << describe (run);
    EXPECT_TRUE (lines[0].matchesWildcard ("tarvik-tune ?*.?*.?*", false)) << lines[0];
    EXPECT_EQ (lines[2], "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.");
}

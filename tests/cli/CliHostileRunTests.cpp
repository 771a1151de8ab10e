// tarvik-tune against files whose headers lie, runs that race for one output, signals from a
// closed pipe or terminal, and names at the length limit: no run fills a disk, loses a file or
// leaves a temporary behind.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace CliRun;
using TestSignals::TempDir;

namespace
{
std::vector<std::string> raw (std::initializer_list<const char*> args) { return { args.begin(), args.end() }; }

Launch launchOf (std::initializer_list<const char*> args)
{
    Launch launch;
    launch.args = raw (args);
    return launch;
}

void patch32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = (char) (value >> (bigEndian ? 24 - 8 * i : 8 * i));
}
} // namespace

// A WAV whose data size is 0xffffffff became 6.4 GB of silence; an MP3 whose Info header
// claims 100 000 frames, 345 MB. The output holds what the file really holds, and a file shorter
// than its header claimed says so.
TEST (CliHostileRuns, LyingLengthsWriteOnlyTheAudioThere)
{
    TempDir dir;
    writeEightOhEight (dir.file ("plain.wav"), 55.0);
    juce::MemoryBlock wav;
    ASSERT_TRUE (dir.file ("plain.wav").loadFileAsData (wav));
    size_t dataAt = 12;
    while (dataAt + 8 < wav.getSize() && std::memcmp (static_cast<const char*> (wav.getData()) + dataAt, "data", 4) != 0)
        ++dataAt;
    ASSERT_LT (dataAt + 8, wav.getSize());
    TestSignals::writeAudioFile (dir.file ("plain.flac"),
                                 TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0, "flac", 16);
    juce::MemoryBlock flac;
    ASSERT_TRUE (dir.file ("plain.flac").loadFileAsData (flac));
    // STREAMINFO's 36-bit total ends in bytes 22 to 25; its top four bits are cleared here.
    flac[21] = (char) (flac[21] & 0xf0);
    juce::MemoryBlock mp3;
    ASSERT_TRUE (mp3Fixture().loadFileAsData (mp3));
    ASSERT_EQ (std::memcmp (static_cast<const char*> (mp3.getData()) + 21, "Info", 4), 0);

    const struct
    {
        const char* name;
        const juce::MemoryBlock* source;
        size_t at;
        juce::uint32 value;
        bool bigEndian, truncated;
    } cases[] { { "unknown.wav", &wav, dataAt + 4, 0xffffffffu, false, false },
                { "claims.wav", &wav, dataAt + 4, 0x7ffffff0u, false, true },
                { "total.flac", &flac, 22, 0xffffffffu, true, true },
                { "frames.mp3", &mp3, 29, 100000, true, true },
                { "most frames.mp3", &mp3, 29, 0x7fffffffu, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = *c.source;
        patch32 (bytes, c.at, c.value, c.bigEndian);
        const auto input = dir.file (c.name);
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto run = runTool (
            dir.get(), launchOf ({ "tune", "--to", "A1", "--root", "A1", "--force", "--include-loops", "--out", "out", c.name }));
        EXPECT_EQ (run.exitCode, 0) << describe (run);
        const auto output = dir.file ("out/" + input.getFileNameWithoutExtension() + "_A1.wav");
        ASSERT_TRUE (output.existsAsFile()) << describe (run);
        // 24-bit from 16-bit WAV is 1.5 times the bytes; an MP3 decodes to about ten times its size.
        EXPECT_LT (output.getSize(), c.source == &mp3 ? bytes.getSize() * 16 : 44100 * 3 + 4096) << describe (run);
        EXPECT_EQ (run.err.contains ("truncated"), c.truncated) << describe (run);
    }
}

// Two runs into one --out with sources of one name both said "written", and one output was
// gone. A name taken since the plan is a clash for the run that comes second; a link at the
// output name, even a dangling one, is neither followed nor replaced. The two sources differ:
// a run that starts once the other has finished finds that output made from the same bytes as
// its own source, and rightly keeps it as its own.
TEST (CliHostileRuns, ConcurrentRunsIntoOneFolderNeverLoseAnOutput)
{
    TempDir dir;
    writeMono (dir.file ("a/kick.wav"), TestSignals::sine (55.0, 44100.0, 30 * 44100));
    writeMono (dir.file ("b/kick.wav"), TestSignals::sine (55.0, 44100.0, 30 * 44100, 0.5f));
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        dir.file ("out").deleteRecursively();
        Launch a, b;
        a.args = raw ({ "tune", "--to", "A1", "--root", "A1", "--include-loops", "--out", "out", "a/kick.wav" });
        b.args = raw ({ "tune", "--to", "A1", "--root", "A1", "--include-loops", "--out", "out", "b/kick.wav" });
        Process first (dir.get(), a), second (dir.get(), b);
        const auto one = first.wait(), two = second.wait();
        EXPECT_EQ ((one.exitCode == 0) + (two.exitCode == 0), 1) << describe (one) << describe (two);
        const auto& loser = one.exitCode == 0 ? two : one;
        EXPECT_TRUE (loser.err.contains ("written meanwhile by another run") || loser.err.contains ("exists"))
            << describe (loser);
        EXPECT_EQ (namesIn (dir.file ("out")), std::set<std::string> { "kick_A1.wav" });
    }

    dir.file ("out").deleteRecursively();
    ASSERT_TRUE (dir.file ("out").createDirectory());
    ASSERT_EQ (::symlink ("nowhere.wav", dir.file ("out/kick_A1.wav").getFullPathName().toRawUTF8()), 0);
    const auto run = runTool (
        dir.get(), launchOf ({ "tune", "--to", "A1", "--root", "A1", "--include-loops", "--out", "out", "a/kick.wav" }));
    EXPECT_EQ (run.exitCode, 1) << describe (run);
    EXPECT_FALSE (dir.file ("out/nowhere.wav").exists());
    EXPECT_TRUE (dir.file ("out/kick_A1.wav").isSymbolicLink());
    EXPECT_EQ (namesIn (dir.file ("out")), std::set<std::string> { "kick_A1.wav" });
}

// `tune ... | head -n1` died of SIGPIPE (141) with four temporaries left and no summary; then
// it said "cannot write to standard output: Broken pipe". A reader that went away ends the run
// as it ends standard tools, by that signal and saying nothing, once the file being written is
// cleaned up.
TEST (CliHostileRuns, AClosedPipeEndsTheRunQuietlyAndLeavesNoTemporary)
{
    if (::access ("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no python3 to start the tool on a pipe whose reader is gone";
    TempDir dir;
    for (const char* name : { "in/a.wav", "in/b.wav", "in/c.wav", "in/d.wav" })
        writeMono (dir.file (name), TestSignals::sine (55.0, 44100.0, 10 * 44100));
    // The reader is gone before the tool starts, so that its first line meets the closed pipe.
    const char* closedPipe = "import os, sys\nr, w = os.pipe()\nos.close(r)\nos.dup2(w, 1)\nos.execv(sys.argv[1], sys.argv[1:])";
    for (const auto& command : { raw ({ "tune", "--to", "A1", "--root", "A1", "--verbose", "--jobs", "2", "--out", "out", "in" }),
                                 raw ({ "analyse", "--jobs", "1", "in" }), raw ({ "analyse", "--json", "in" }) })
    {
        SCOPED_TRACE (command.front() + " " + command[1]);
        Launch launch;
        launch.prefix = { "/usr/bin/python3", "-c", closedPipe };
        launch.args = command;
        const auto run = runTool (dir.get(), launch);
        EXPECT_EQ (run.exitCode, 128 + SIGPIPE) << describe (run);
        EXPECT_EQ (run.err, "") << describe (run);
        for (const auto& name : namesIn (dir.file ("out")))
            EXPECT_NE (name[0], '.') << name;
    }
}

// Every channel count up to 64 writes; 7 and 8 channels from FLAC and AIFF failed ("cannot
// create a 24-bit WAV writer") as their layouts have no WAV speaker mask.
TEST (CliHostileRuns, SevenAndEightChannelsWriteFromEveryFormat)
{
    TempDir dir;
    const auto hit = TestSignals::eightOhEight (55.0, 44100.0, 22050);
    for (const char* format : { "flac", "aiff", "wav" })
        for (const int channels : { 7, 8 })
        {
            SCOPED_TRACE (juce::String (format) + " " + juce::String (channels));
            const auto name = juce::String (channels) + "ch." + format;
            TestSignals::writeAudioFile (dir.file (name), TestSignals::toBuffer (hit, channels), 44100.0, format, 16);
            const auto run = runTool (
                dir.get(), launchOf ({ "tune", "--to", "A1", "--root", "A1", "--force", "--out", "out", name.toRawUTF8() }));
            EXPECT_EQ (run.exitCode, 0) << describe (run);
            juce::WavAudioFormat wav;
            const auto output = dir.file ("out/" + juce::String (channels) + "ch_A1.wav");
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (output.createInputStream().release(), true));
            ASSERT_NE (reader, nullptr) << describe (run);
            EXPECT_EQ ((int) reader->numChannels, channels);
            output.deleteFile();
        }
}

// Output names of 248 to 255 bytes failed: the temporary beside them added 8 bytes. A legal
// name is written (the temporary's name is the one cut), also where the cut meets a character.
TEST (CliHostileRuns, OutputNamesUpToTheLongestAreWritten)
{
    TempDir dir;
    writeEightOhEight (dir.file ("src.wav"), 55.0);
    for (const int length : { 247, 248, 251, 255 })
        for (const bool multibyte : { false, true })
        {
            SCOPED_TRACE (juce::String (length) + (multibyte ? " with é" : ""));
            // "<stem>_A1.wav" is length bytes.
            std::string stem (length - 7, 'k');
            if (multibyte)
                stem.replace (stem.size() - 12, 2, "\xc3\xa9");
            const auto input = stem + ".wav";
            ASSERT_TRUE (dir.file ("src.wav").copyFileTo (dir.file (juce::String::fromUTF8 (input.c_str()))));
            const auto run = runTool (dir.get(), { "tune", "--to", "A1", "--root", "A1", "--force", "--out", "out",
                                                   juce::String::fromUTF8 (input.c_str()) });
            EXPECT_EQ (run.exitCode, 0) << describe (run);
            const auto names = namesIn (dir.file ("out"));
            EXPECT_EQ (names, std::set<std::string> { stem + "_A1.wav" });
            dir.file ("out").deleteRecursively();
            dir.file (juce::String::fromUTF8 (input.c_str())).deleteFile();
        }
}

// A --roots line nested 200 000 deep overflowed the stack in JUCE's JSON parser, and a long
// number overflowed its arithmetic. Both are refused with the line's number.
TEST (CliHostileRuns, RootsLinesTooDeepOrTooLongToParseAreRefused)
{
    TempDir dir;
    writeEightOhEight (dir.file ("kick.wav"), 55.0);
    const struct
    {
        const char* name;
        std::string line;
        const char* error;
    } cases[] {
        { "deep", "{\"file\": \"kick.wav\", \"x\": " + std::string (200000, '[') + "}", "a JSON line nested more than 16 deep" },
        { "long number", "{\"file\": \"kick.wav\", \"note\": 1" + std::string (40, '9') + "}", "a number too long to read" },
        { "long exponent", "{\"file\": \"kick.wav\", \"note\": 1e99999999999}", "a number too long to read" },
        { "digits in a name", "{\"file\": \"kick.wav\", \"x\": \"1" + std::string (40, '9') + "\", \"note\": 33}", "" }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (dir.file ("roots.txt").replaceWithText ("# roots\n" + c.line + "\n"));
        const auto run = runTool (
            dir.get(), launchOf ({ "tune", "--to", "A1", "--roots", "roots.txt", "--force", "--out", "out", "kick.wav" }));
        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (run.exitCode, 0) << describe (run);
        }
        else
        {
            EXPECT_EQ (run.exitCode, 2) << describe (run);
            EXPECT_TRUE (run.err.contains ("--roots roots.txt: line 2: " + juce::String (c.error))) << describe (run);
        }
    }
}

// `-j 9999` on a large folder under a memory limit aborted (std::system_error, exit 134): a
// thread per file, each with its stack, asked for more than the limit gives. The threads are as
// many as the cores at most, and every file is reported.
TEST (CliHostileRuns, AHugeJobCountUnderAMemoryLimitStillRunsEveryFile)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps more than the limit for its own shadow memory";
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "a sanitizer maps more than the limit for its own shadow memory";
    #endif
#endif
    TempDir dir;
    constexpr int files = 300;
    writeMono (dir.file ("lib/kick000.wav"), TestSignals::eightOhEight (55.0, 44100.0, 2205));
    for (int i = 1; i < files; ++i)
        ASSERT_TRUE (
            dir.file ("lib/kick000.wav").copyFileTo (dir.file ("lib/kick" + juce::String (i).paddedLeft ('0', 3) + ".wav")));
    Launch launch;
    // 2 GiB of address space: 300 threads' stacks alone take more.
    launch.prefix = { "/bin/bash", "-c", "ulimit -v 2097152 && exec \"$@\"", "bash" };
    launch.args = raw ({ "analyse", "-j", "9999", "lib" });
    const auto run = runTool (dir.get(), launch);
    EXPECT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_EQ (run.outLines().size(), files) << describe (run);
}

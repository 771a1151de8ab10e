// tarvik-tune over a folder of files built to break the shared decode: each one crashed the
// tool, filled memory, spun for minutes or read as a note it does not hold. Under a 4 GB
// address limit each must fail on its own with a reason, while the sound beside them is still
// tuned and no temporary is left.

#include "tests/cli/CliRun.h"
#include "tests/support/HostileBytes.h"

#include <gtest/gtest.h>

using namespace CliRun;
using namespace HostileBytes;
using TestSignals::TempDir;

namespace
{
// The tool run with its address space limited to 4 GB, as where 4 GB cannot be had. Under the
// address sanitizer, which reserves terabytes of shadow memory, the limit is its own allocator's.
Launch limitedLaunch (const std::vector<std::string>& args)
{
    Launch launch;
    launch.args = args;
#if ! defined(__SANITIZE_ADDRESS__)
    launch.prefix = { "/bin/sh", "-c", "ulimit -v 4194304 && exec \"$0\" \"$@\"" };
#endif
    return launch;
}

struct Case
{
    const char* name;
    Bytes bytes;
    const char* error;
};

std::vector<Case> hostileFiles()
{
    Aiff inst, cate, shortComm;
    inst.before.push_back (bigChunk ("INST", Bytes (20, 0), 0xfffffff0u));
    cate.after.push_back (cateChunk (256 * 1024 / 50, false));
    shortComm.commBytes = 10;
    Wav secondFormat;
    secondFormat.after.push_back (chunk ("fmt ", Bytes (16, 1)));
    const auto repeated = repeatedOggS (1 << 20);
    const auto flac = flacBytes();
    auto lastFlagCleared = flac;
    lastFlagCleared[flacBlocks (flac).back()] &= 0x7f;
    return {
        { "ixml in rf64.wav", rf64Hiding (chunk ("iXML", nested (100000))), "iXML metadata nests more than 64 levels deep" },
        { "smpl in rf64.wav", rf64Hiding (chunk ("smpl", Bytes (40, 0), 0xfffffff0u)),
          "smpl chunk runs past the end of the file" },
        { "second fmt.wav", wavBytes (secondFormat), "it has more than one fmt chunk" },
        { "inst.aiff", aiffBytes (inst), "its INST chunk runs past the end of the file" },
        { "cate.aiff", aiffBytes (cate), "its cate chunk's tags are not closed" },
        { "short comm.aiff", aiffBytes (shortComm), "its COMM chunk holds 10 bytes" },
        { "tail.ogg", joined (oggBytes (1, 44100.0), repeated), "its last 1048576 bytes are not Ogg pages" },
        { "last flag.flac", lastFlagCleared, "a damaged FLAC stream (its metadata cannot be read)" },
        { "seek table.flac", withSeekTable (flac, 17), "a damaged FLAC stream (its metadata cannot be read)" },
    };
}
} // namespace

TEST (CliHostileDecode, EachHostileFileFailsAloneAndTheRestIsTuned)
{
    TempDir dir;
    const auto cases = hostileFiles();
    ASSERT_TRUE (dir.file ("in").createDirectory());
    for (const auto& c : cases)
        ASSERT_TRUE (dir.file ("in/" + juce::String (c.name)).replaceWithData (c.bytes.data(), c.bytes.size()));
    writeEightOhEight (dir.file ("in/kick.wav"), 55.0);

    for (const char* command : { "analyse", "tune" })
    {
        SCOPED_TRACE (command);
        dir.file ("out").deleteRecursively();
        const auto run = runTool (dir.get(),
                                  limitedLaunch (juce::String (command) == "analyse"
                                                     ? std::vector<std::string> { "analyse", "in" }
                                                     : std::vector<std::string> { "tune", "--to", "A1", "--root", "A1",
                                                                                  "--include-loops", "--out", "out", "in" }));
        EXPECT_EQ (run.exitCode, 1) << describe (run);
        for (const auto& c : cases)
            EXPECT_TRUE (run.err.contains (juce::String (c.name) + ": ") && run.err.contains (c.error)) << c.name << "\n"
                                                                                                        << describe (run);
        EXPECT_TRUE (run.err.contains (juce::String (cases.size()) + " failed")) << describe (run);
        if (juce::String (command) == "tune")
        {
            // The one output, whole, and nothing beside it: no temporary, hidden or not.
            const auto written = dir.file ("out").findChildFiles (juce::File::findFilesAndDirectories, true);
            ASSERT_EQ (written.size(), 1) << describe (run);
            EXPECT_EQ (written[0].getFileName(), "kick_A1.wav");
            const auto reader = TestSignals::readWav (written[0]);
            ASSERT_NE (reader, nullptr);
            EXPECT_GT (reader->lengthInSamples, 44100 / 2);
        }
        else
        {
            EXPECT_TRUE (run.out.contains ("kick.wav  A1")) << describe (run);
        }
    }
}

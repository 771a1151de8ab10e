// A source that another process cuts, extends or rewrites while the tool reads it. The cut is
// made at a known point of the reading (PosixInputStream's test hook), never by a race: the
// read ends at the file's new end at once, the file fails with "changed while it was read",
// and nothing is written.

#include "cli/io/PosixStreams.h"
#include "cli/io/TunedFile.h"
#include "tests/cli/CliRun.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using CliRun::namesIn;
using TestSignals::TempDir;

namespace
{
std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

// Counts the reads of every input, and cuts the file at path to `to` bytes after read number
// `at` (never, for a negative at).
class CutWhileRead
{
public:
    CutWhileRead (const std::string& path, int at, juce::int64 to)
    {
        PosixInputStream::afterReadForTests() = [this, path, at, to] (int, juce::int64)
        {
            if (++reads == at)
                cut = ::truncate (path.c_str(), (off_t) to) == 0;
        };
    }
    ~CutWhileRead() { PosixInputStream::afterReadForTests() = nullptr; }

    int reads = 0;
    bool cut = false;
};

// Twenty seconds of a decaying 55 Hz tone: long enough that a cut lands inside the audio.
void writeLongSource (const juce::File& file, const juce::String& format)
{
    auto samples = TestSignals::eightOhEight (55.0, 44100.0, 20 * 44100);
    const auto hiss = TestSignals::noise ((int) samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * (double) i / 44100.0)
                      + 0.01f * hiss[i];
    if (format != "mp3")
    {
        TestSignals::writeAudioFile (file, TestSignals::toBuffer (samples), 44100.0, format, 16);
        return;
    }
    const auto wav = file.withFileExtension ("source.wav");
    TestSignals::writeAudioFile (wav, TestSignals::toBuffer (samples), 44100.0, "wav", 16);
    juce::ChildProcess lame;
    ASSERT_TRUE (
        lame.start (juce::StringArray { "lame", "--quiet", "-b", "128", wav.getFullPathName(), file.getFullPathName() }));
    lame.waitForProcessToFinish (60000);
    wav.deleteFile();
}

juce::int64 sizeOf (const juce::File& file) { return file.getSize(); }
} // namespace

// The stream itself: a cut ends its reads where the file now ends; a cut, a file that grew and
// one rewritten in place are all told apart from one left alone.
TEST (ChangedInput, TheStreamEndsAtTheNewEndAndTellsTheFileChanged)
{
    TempDir dir;
    const auto path = pathOf (dir.file ("data.bin"));
    const struct
    {
        const char* name;
        void (*change) (const std::string& path);
        bool changed;
    } cases[] {
        { "left alone", [] (const std::string&) {}, false },
        { "cut", [] (const std::string& p) { ASSERT_EQ (::truncate (p.c_str(), 1500), 0); }, true },
        { "grown", [] (const std::string& p) { ASSERT_EQ (::truncate (p.c_str(), 9000), 0); }, true },
        { "rewritten in place",
          [] (const std::string& p)
          {
              const int fd = ::open (p.c_str(), O_WRONLY);
              ASSERT_GE (fd, 0);
              // A modification time of its own, whatever the clock's resolution.
              const struct timespec times[2] { { 0, UTIME_OMIT }, { 1000000000, 0 } };
              ASSERT_EQ (::pwrite (fd, "x", 1, 4000), 1);
              ASSERT_EQ (::futimens (fd, times), 0);
              ::close (fd);
          },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (dir.file ("data.bin").replaceWithData (std::string (4096, 'a').data(), 4096));
        const int fd = ::open (path.c_str(), O_RDONLY);
        ASSERT_GE (fd, 0);
        struct stat st
        {
        };
        ASSERT_EQ (::fstat (fd, &st), 0);
        PosixInputStream stream (fd, st);
        char buffer[4096];
        ASSERT_EQ (stream.read (buffer, 1000), 1000);
        c.change (path);
        const int rest = stream.read (buffer, (int) sizeof (buffer));
        EXPECT_EQ (rest, c.name == std::string ("cut") ? 500 : 3096);
        EXPECT_TRUE (stream.isExhausted());
        EXPECT_EQ (stream.read (buffer, (int) sizeof (buffer)), 0);
        EXPECT_EQ (stream.changedSinceOpening(), c.changed);
        EXPECT_EQ (stream.readError(), 0);
    }
}

// A FLAC or MP3 cut while it was tuned span forever on reads past the new end; a WAV or Ogg was
// written out to its old length, the rest silence, as if nothing had happened. Cut halfway
// through its reads, ahead of the reading (what is left is still read) or behind it (nothing
// more comes), or while it is opened, each fails and leaves neither an output nor a temporary.
TEST (ChangedInput, ASourceCutWhileItIsTunedFailsAndWritesNothing)
{
    TempDir dir;
    bool withoutMp3 = false;
    for (const char* format : { "flac", "mp3", "wav", "ogg" })
    {
        if (juce::String (format) == "mp3" && ::access ("/usr/bin/lame", X_OK) != 0)
        {
            withoutMp3 = true;
            continue;
        }
        const auto source = dir.file (juce::String ("long.") + format);
        writeLongSource (source, format);
        const auto bytes = sizeOf (source);
        Job job;
        job.input.path = pathOf (source);
        TunedFile::analyse (job, 440.0f, false, false);
        ASSERT_TRUE (job.outcome.error.empty()) << job.outcome.error;
        job.plan.output = pathOf (dir.file ("out/long_A1.wav"));
        job.plan.unityNote = 33;
        const auto tune = [&] (int cutAt, juce::int64 cutTo)
        {
            auto attempt = job;
            CutWhileRead cutter (job.input.path, cutAt, cutTo);
            TunedFile::write (attempt, true, CommandLine::Resampler::linear, false);
            EXPECT_EQ (cutter.cut, cutAt > 0);
            return std::pair { attempt, cutter.reads };
        };

        // Left alone it is written; that run counts its reads.
        const auto [whole, reads] = tune (-1, 0);
        ASSERT_TRUE (whole.outcome.done) << format << ": " << whole.outcome.error;
        ASSERT_GT (reads, 8) << format;
        ASSERT_TRUE (dir.file ("out/long_A1.wav").deleteFile());

        for (const auto& [at, to] : { std::pair { reads / 2, bytes * 3 / 4 }, { reads / 2, bytes / 4 }, { 2, bytes / 2 } })
        {
            SCOPED_TRACE (juce::String (format) + ": cut to " + juce::String (to) + " bytes after read " + juce::String (at)
                          + " of " + juce::String (reads));
            writeLongSource (source, format);
            const auto cutRun = tune (at, to);
            EXPECT_EQ (cutRun.first.outcome.error, TunedFile::changedError);
            EXPECT_FALSE (cutRun.first.outcome.done);
            EXPECT_EQ (namesIn (dir.file ("out")), std::set<std::string> {});
        }
    }
    if (withoutMp3)
        GTEST_SKIP() << "no lame to encode the MP3: the other formats were checked";
}

// The analysis reads the start only; a cut while it opens or decodes the file fails it as
// well, and no pitch is read from what is no longer there.
TEST (ChangedInput, ASourceCutWhileItIsAnalysedFails)
{
    TempDir dir;
    for (const char* format : { "flac", "wav", "ogg" })
    {
        const auto source = dir.file (juce::String ("long.") + format);
        writeLongSource (source, format);
        const auto analyse = [&] (int cutAt)
        {
            Job job;
            job.input.path = pathOf (source);
            CutWhileRead cutter (job.input.path, cutAt, sizeOf (source) / 8);
            TunedFile::analyse (job, 440.0f, false, false);
            EXPECT_EQ (cutter.cut, cutAt > 0);
            return std::pair { job, cutter.reads };
        };
        const auto [whole, reads] = analyse (-1);
        ASSERT_TRUE (whole.analysis.analysed) << format << ": " << whole.outcome.error;
        for (const int at : { 2, reads / 2, reads })
        {
            SCOPED_TRACE (juce::String (format) + ": cut after read " + juce::String (at) + " of " + juce::String (reads));
            writeLongSource (source, format);
            const auto cutRun = analyse (at).first;
            EXPECT_EQ (cutRun.outcome.error, TunedFile::changedError);
            EXPECT_FALSE (cutRun.analysis.analysed);
        }
    }
}

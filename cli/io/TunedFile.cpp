#include "cli/io/TunedFile.h"

#include "cli/io/FilePlacement.h"
#include "cli/io/PosixStreams.h"
#include "cli/io/StopSignal.h"
#include "core/analysis/HitCount.h"
#include "core/analysis/PitchDetector.h"
#include "core/music/Notes.h"
#include "core/render/BandLimitedRender.h"
#include "core/render/TunedRender.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace TunedFile
{
namespace
{
// Why what was read of a file is no whole version of it, or empty.
std::string readProblem (const PosixInputStream& source)
{
    if (source.readError() != 0)
        return "cannot be read: " + describeError (source.readError());
    return source.changedSinceOpening() ? changedError : std::string();
}

std::string display (const std::string& rawPath) { return quoteForDisplay (rawPath); }

// The written file read back as any input is: what a user who analyses it will see.
void reread (Job& job)
{
    auto& outcome = job.outcome;
    if (! (job.plan.soundsAtHz > 0.0))
        return;
    auto opened = openInput (job.plan.output);
    if (opened.reader == nullptr)
        return;
    const auto pitch = SampleAnalysis::analyseStart (*opened.reader, opened.length, StopSignal::requested);
    if (StopSignal::requested())
        return;
    outcome.rereadFound = pitch.found && pitch.clarity > 0.0f;
    outcome.rereadCents = outcome.rereadFound ? Notes::centsBetween ((double) pitch.frequency, job.plan.soundsAtHz) : 0.0;
    outcome.rereadOff = ! outcome.rereadFound || std::abs (outcome.rereadCents) > rereadToleranceCents;
}
} // namespace

SampleAnalysis::OpenedAudio openInput (const std::string& path, const PosixInputStream** source)
{
    SampleAnalysis::OpenedAudio opened;
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        opened.error = describeError (path, errno);
        return opened;
    }
    struct stat st
    {
    };
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size == 0)
    {
        ::close (fd);
        opened.error = S_ISDIR (st.st_mode) ? describeError (EISDIR) : S_ISREG (st.st_mode) ? "empty file" : "not a regular file";
        return opened;
    }
    // A file that fails to open takes its stream with it; a copy of the descriptor still tells
    // whether the file changed meanwhile, which is then the reason.
    const int watch = ::dup (fd);
    auto stream = std::make_unique<PosixInputStream> (fd, st, StopSignal::requested);
    const auto* reading = stream.get();
    auto audio = SampleAnalysis::openAudio (std::move (stream));
    if (audio.reader == nullptr)
    {
        if (watch >= 0 && PosixInputStream (watch, st).changedSinceOpening())
            audio.error = changedError;
        return audio;
    }
    if (watch >= 0)
        ::close (watch);
    if (source != nullptr)
        *source = reading; // the reader owns it now
    return audio;
}

bool isOwnOutput (const juce::AudioFormatReader& reader)
{
    return reader.metadataValues.getValue (juce::WavAudioFormat::riffInfoSoftware, {}).startsWith (TunedRender::softwareMark);
}

bool isOwnOutputFile (const std::string& path)
{
    const auto opened = openInput (path);
    return opened.reader != nullptr && isOwnOutput (*opened.reader);
}

std::string madeFrom (const std::string& sourcePath, const std::string& recipe)
{
    const int fd = ::open (sourcePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    // FNV-1a over every byte: an identity for a file of the user's own library, not a guard
    // against a forged one (a forged match only keeps an output the user may --force).
    juce::uint64 hash = 14695981039346656037ull;
    juce::int64 size = 0;
    std::vector<unsigned char> block (1 << 16);
    for (;;)
    {
        const auto got = ::read (fd, block.data(), block.size());
        if (got < 0 && errno == EINTR && ! StopSignal::requested())
            continue;
        if (got <= 0)
        {
            ::close (fd);
            if (got < 0)
                return {};
            break;
        }
        for (ssize_t i = 0; i < got; ++i)
            hash = (hash ^ block[(size_t) i]) * 1099511628211ull;
        size += got;
    }
    char identity[64];
    std::snprintf (identity, sizeof (identity), " (%lld bytes, FNV-1a %016llx): ", (long long) size, (unsigned long long) hash);
    return "tarvik-tune made this from " + display (baseName (sourcePath)) + identity + recipe;
}

std::string recordIn (const std::string& path)
{
    const auto opened = openInput (path);
    if (opened.reader == nullptr || ! isOwnOutput (*opened.reader))
        return {};
    return opened.reader->metadataValues.getValue (juce::WavAudioFormat::riffInfoComment2, {}).toStdString();
}

void analyse (Job& job, float a4, bool skipOwnOutput, bool traced)
{
    const PosixInputStream* source = nullptr;
    auto opened = openInput (job.input.path, &source);
    if (opened.reader == nullptr)
    {
        job.outcome.error = opened.error.toStdString();
        return;
    }
    job.analysis.ownOutput = isOwnOutput (*opened.reader);
    if (skipOwnOutput && job.analysis.ownOutput)
    {
        job.skip (SkipKind::ownOutput, "written by tarvik-tune (use --include-tuned to tune it again)");
        return;
    }
    auto& analysis = job.analysis;
    analysis.truncated = opened.truncated;
    juce::String refusal;
    juce::AudioBuffer<float> start;
    analysis.pitch = SampleAnalysis::analyseStart (*opened.reader, opened.length, StopSignal::requested,
                                                   traced ? &analysis.trace : nullptr, &refusal, &start);
    if (StopSignal::requested())
    {
        job.outcome.error = interruptedError;
        return;
    }
    if (const auto problem = readProblem (*source); ! problem.empty())
    {
        job.outcome.error = problem;
        return;
    }
    if (refusal.isNotEmpty())
    {
        job.outcome.error = refusal.toStdString();
        return;
    }
    analysis.seconds = (double) opened.length / opened.reader->sampleRate;
    // The stretch the analysis read: its hits tell a one-shot from a loop.
    analysis.hits = HitCount::countHits (start, start.getNumSamples(), opened.reader->sampleRate);
    if (analysis.pitch.found)
    {
        analysis.note = Notes::frequencyToMidiNote (analysis.pitch.frequency, a4);
        analysis.cents = Notes::centsFromNote (analysis.pitch.frequency, analysis.note, a4);
    }
    analysis.analysed = true;
}

void write (Job& job, bool withMetadata, CommandLine::Resampler resampler, bool floatSamples)
{
    auto& outcome = job.outcome;
    const auto& output = job.plan.output;
    const auto folder = folderOf (output);
    if (const int error = FilePlacement::makeFolders (folder))
    {
        outcome.error = "cannot create " + display (folder) + ": " + describeError (error);
        return;
    }

    const PosixInputStream* source = nullptr;
    auto opened = openInput (job.input.path, &source);
    if (opened.reader == nullptr)
    {
        outcome.error = opened.error.toStdString();
        return;
    }

    TunedRender::StreamedWrite options;
    if (withMetadata)
        options.metadata = TunedRender::rootNoteMetadata (job.plan.unityNote, job.plan.centsAbove, opened.reader->sampleRate);
    options.shouldStop = StopSignal::requested;
    options.bitsPerSample = floatSamples ? 32 : 24;
    options.comment = madeFrom (job.input.path, job.plan.recipe);
    std::optional<BandLimitedRender> bandLimited;
    if (resampler == CommandLine::Resampler::bandLimited)
    {
        bandLimited.emplace (*opened.reader, opened.length, job.plan.ratio);
        if (bandLimited->getError().isNotEmpty())
        {
            outcome.error = bandLimited->getError().toStdString();
            return;
        }
        options.renderNext = [&] (juce::AudioBuffer<float>& block, int count)
        {
            bandLimited->renderNext (block, count);
            // As the linear render does: the output ends where the decoder does, and a source
            // far beyond full scale fails the write.
            options.sourceEnded = bandLimited->sourceEnded();
            options.refusal = bandLimited->getRefusal();
        };
    }
    juce::String renderError;
    std::string readFailure;
    bool stopped = false;
    // Placed without replacing unless --force: another run may have written the name since
    // the plan looked, and a link there (even a dangling one) is not followed or replaced.
    const auto placed = FilePlacement::placeFile (output, job.plan.replace,
                                                  [&] (int fd)
                                                  {
                                                      int writeError = 0;
                                                      const auto written = TunedRender::writeTunedWav (
                                                          std::make_unique<PosixOutputStream> (fd, writeError), *opened.reader,
                                                          opened.length, job.plan.ratio, options);
                                                      // A stop ends the source's reads, and a file cut meanwhile
                                                      // ends them early: either way the output is no whole
                                                      // tuning of the file, though its write went well.
                                                      stopped = options.stopped || StopSignal::requested();
                                                      readFailure = readProblem (*source);
                                                      if (stopped || ! readFailure.empty())
                                                          return EIO;
                                                      if (written.failed() && writeError == 0)
                                                      {
                                                          renderError = written.getErrorMessage();
                                                          writeError = EIO;
                                                      }
                                                      return writeError;
                                                  });
    // A float output keeps what lies beyond full scale: nothing was clipped.
    outcome.clipped = floatSamples ? 0 : options.clippedSamples;
    // A decoder that ends before its header said: the output ended there too.
    if (options.sourceEnded && opened.reader->lengthInSamples > 0)
        job.analysis.truncated = true;
    if (placed.error == 0)
    {
        outcome.done = true;
        reread (job);
    }
    else if (placed.inFolder)
        outcome.error = "cannot write in " + display (folder) + ": " + describeError (placed.error);
    else
        outcome.error = stopped                        ? interruptedError
                        : ! readFailure.empty()        ? readFailure
                        : options.refusal.isNotEmpty() ? options.refusal.toStdString()
                        : placed.error == EEXIST
                            ? "written meanwhile by another run: " + display (output) + " (use --force to replace it)"
                            : "cannot write " + display (output) + ": "
                                  + (renderError.isNotEmpty() ? renderError.toStdString() : describeError (placed.error));
}
} // namespace TunedFile

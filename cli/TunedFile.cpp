/*
 * Reads sources as audio for analysis and renders tuned files so that a target appears only once
 * it is complete. openInput serves sources and finished outputs alike; analyse fills a job's
 * readings, and write then follows the job's plan, rendering through placeFile, which fills a
 * temporary and renames it. Results and errors are stored in the job. The file mode is shared
 * state, read by readCreationMode before threads start. A stop signal can end both analysis and
 * rendering early.
 */
#include "TunedFile.h"
#include "PosixStreams.h"
#include "StopSignal.h"

#include "PitchDetector.h"
#include "TunedRender.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
    #include "WindowsPosix.h"
#endif

namespace TunedFile
{
namespace
{
mode_t fileCreationMode = 0644;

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
    // After a stop the reading may cover only part of the data, so it is not recorded.
    if (StopSignal::requested())
        return;
    outcome.rereadFound = pitch.found && pitch.clarity > 0.0f;
    // In cents from the expected pitch: 442 Hz against 440 gives 1200 * log2 (442 / 440), about
    // +7.85. Finding no pitch at all also counts as off.
    outcome.rereadCents = outcome.rereadFound ? 1200.0 * std::log2 ((double) pitch.frequency / job.plan.soundsAtHz) : 0.0;
    outcome.rereadOff = ! outcome.rereadFound || std::abs (outcome.rereadCents) > rereadToleranceCents;
}
} // namespace

// umask can only be read by setting it, and it belongs to the whole process: a file created by
// another thread in between would get no mask. A mask of 022 gives 0644.
void readCreationMode()
{
    const auto mask = ::umask (0);
    ::umask (mask);
    fileCreationMode = 0666 & ~mask;
}

mode_t creationMode() { return fileCreationMode; }

SampleAnalysis::OpenedAudio openInput (const std::string& path)
{
    SampleAnalysis::OpenedAudio opened;
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        opened.error = describeError (errno);
        return opened;
    }
    struct stat st {};
    // Checks the opened descriptor and not the path, so the file tested is the file read. Until
    // the stream takes fd over, this function owns it and must close it.
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size == 0)
    {
        ::close (fd);
        opened.error = S_ISDIR (st.st_mode) ? describeError (EISDIR) : S_ISREG (st.st_mode) ? "empty file" : "not a regular file";
        return opened;
    }
    return SampleAnalysis::openAudio (std::make_unique<PosixInputStream> (fd, (juce::int64) st.st_size));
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

void analyse (Job& job, float a4, bool skipOwnOutput, bool traced)
{
    auto opened = openInput (job.input.path);
    if (opened.reader == nullptr)
    {
        job.outcome.error = opened.error.toStdString();
        return;
    }
    job.analysis.ownOutput = isOwnOutput (*opened.reader);
    // Decided before the pitch analysis, which a skipped file does not need; the flag is stored
    // either way.
    if (skipOwnOutput && job.analysis.ownOutput)
    {
        job.skip (SkipKind::ownOutput, "written by tarvik-tune (use --include-tuned to tune it again)");
        return;
    }
    auto& analysis = job.analysis;
    analysis.truncated = opened.truncated;
    analysis.pitch = SampleAnalysis::analyseStart (*opened.reader, opened.length, StopSignal::requested,
                                                   traced ? &analysis.trace : nullptr);
    if (StopSignal::requested())
    {
        job.outcome.error = interruptedError;
        return;
    }
    if (analysis.pitch.found)
    {
        analysis.note = frequencyToMidiNote (analysis.pitch.frequency, a4);
        analysis.cents = centsFromNote (analysis.pitch.frequency, analysis.note, a4);
    }
    // Set even when no pitch was found: the file was analysed, and what a missing note means is
    // for the caller to judge.
    analysis.analysed = true;
}

int makeFolders (const std::string& folder)
{
    // For a/b/c this makes a, a/b and a/b/c. Starting at 1 passes over a leading separator. EEXIST
    // is accepted, as another worker may have made the part, and the stat at the end tells whether
    // the result is a folder.
    for (size_t end = 1; end <= folder.size(); ++end)
    {
        // A drive ("C:", where '\\' separates too: Windows) is never created.
        if ((end != folder.size() && ! isPathSeparator (folder[end])) || (end == 2 && folder[1] == ':' && isPathSeparator ('\\')))
            continue;
        const auto part = folder.substr (0, end);
        if (::mkdir (part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (::stat (folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR (st.st_mode) ? 0 : ENOTDIR;
}

namespace
{
int renameWithoutReplacing (const std::string& from, const std::string& to)
{
   #ifdef _WIN32
    return ::renameNoReplace (from.c_str(), to.c_str()) == 0 ? 0 : errno;
   #else
    // A hard link fails where anything is at `to`, even a dangling link; then the temporary goes.
    if (::link (from.c_str(), to.c_str()) == 0)
        return ::unlink (from.c_str()) == 0 ? 0 : errno;
    if (errno == EEXIST)
        return EEXIST;
    // A file system without hard links: look first.
    struct stat st {};
    // lstat and not stat, so that a dangling link counts as taken here too.
    if (::lstat (to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename (from.c_str(), to.c_str()) == 0 ? 0 : errno;
   #endif
}
} // namespace

// The temporary sits in the target's own folder because rename cannot cross file systems. fill
// gets the open fd and must see to its closing, as nothing here does; a non-zero result drops the
// temporary and leaves the target alone. The second member of the result is true only when no
// temporary could be created.
Placed placeFile (const std::string& target, bool replace, const std::function<int (int fd, const std::string& temporary)>& fill)
{
    // Hidden, so that scans pass over it.
    auto temporary = joinPath (folderOf (target), "." + baseName (target) + ".XXXXXX");
    std::vector<char> name (temporary.begin(), temporary.end());
    name.push_back (0);
    const int fd = ::mkstemp (name.data());
    if (fd < 0)
        return { errno, true };
    // mkstemp has put the real name in place of the pattern. It creates files as 0600, hence the
    // change of mode that follows.
    temporary = name.data();
    ::fchmod (fd, fileCreationMode);

    int error = fill (fd, temporary);
    if (error == 0)
        error = replace ? (::rename (temporary.c_str(), target.c_str()) == 0 ? 0 : errno) : renameWithoutReplacing (temporary, target);
    if (error != 0)
        ::unlink (temporary.c_str());
    return { error, false };
}

void write (Job& job, bool withMetadata)
{
    auto& outcome = job.outcome;
    const auto& output = job.plan.output;
    const auto folder = folderOf (output);
    if (const int error = makeFolders (folder))
    {
        outcome.error = "cannot create " + display (folder) + ": " + describeError (error);
        return;
    }

    auto opened = openInput (job.input.path);
    if (opened.reader == nullptr)
    {
        outcome.error = opened.error.toStdString();
        return;
    }

    TunedRender::StreamedWrite options;
    if (withMetadata)
        options.metadata = TunedRender::rootNoteMetadata (job.plan.unityNote, job.plan.centsAbove, opened.reader->sampleRate);
    options.shouldStop = StopSignal::requested;
    juce::String renderError;
    const auto placed = placeFile (output, true, [&] (int fd, const std::string&)
    {
        int writeError = 0;
        const auto written = TunedRender::writeTunedWav (std::make_unique<PosixOutputStream> (fd, writeError),
                                                         *opened.reader, opened.length, job.plan.ratio, options);
        // A real write errno wins over the render's message. Without one, EIO merely makes
        // placeFile discard the temporary; the text shown is then renderError.
        if (written.failed() && writeError == 0)
        {
            renderError = written.getErrorMessage();
            writeError = EIO;
        }
        return writeError;
    });
    outcome.clipped = options.clippedSamples;
    if (placed.error == 0)
    {
        outcome.done = true;
        reread (job);
    }
    else if (placed.inFolder)
        outcome.error = "cannot write in " + display (folder) + ": " + describeError (placed.error);
    else
        outcome.error = options.stopped ? interruptedError
                                        : "cannot write " + display (output) + ": "
                                              + (renderError.isNotEmpty() ? renderError.toStdString() : describeError (placed.error));
}
} // namespace TunedFile

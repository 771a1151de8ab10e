#include "TunedFile.h"
#include "PosixStreams.h"
#include "StopSignal.h"

#include "PitchDetector.h"
#include "TunedRender.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
    #include "WindowsPosix.h"
#endif

namespace TunedFile
{
const juce::String softwareMark = "tarvik-tune";

namespace
{
mode_t fileCreationMode = 0644;

std::string display (const std::string& rawPath) { return quoteForDisplay (rawPath); }
} // namespace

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
    return reader.metadataValues.getValue (juce::WavAudioFormat::riffInfoSoftware, {}).startsWith (softwareMark);
}

void analyse (Job& job, float a4, bool skipOwnOutput, bool traced)
{
    auto opened = openInput (job.input.path);
    if (opened.reader == nullptr)
    {
        job.outcome.error = opened.error.toStdString();
        return;
    }
    if (skipOwnOutput && isOwnOutput (*opened.reader))
    {
        job.outcome.skipped = "written by tarvik-tune (use --include-tuned to tune it again)";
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
    analysis.analysed = true;
}

// The mark is a LIST/INFO chunk whose ISFT (software) entry names tarvik-tune. JUCE's writer
// would write that chunk only together with a smpl chunk, one filled with defaults (unity note
// 60) when none is wanted, so the chunk is added here after the audio, where RIFF readers look
// for chunks, and the RIFF size is updated. An RF64 file (beyond 4 GiB) is left unmarked.
int appendSoftwareTag (const std::string& path)
{
    errno = 0;
    std::fstream file (path, std::ios::in | std::ios::out | std::ios::binary);
    char header[12] {};
    if (! file.read (header, sizeof (header)))
        return errno != 0 ? errno : EIO;
    if (std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return 0;

    const auto value = softwareMark + " " + TARVIK_VERSION;
    juce::MemoryOutputStream entry;
    entry.write ("INFO", 4);
    entry.write ("ISFT", 4);
    const auto valueBytes = (int) value.getNumBytesAsUTF8() + 1; // with its terminating NUL
    entry.writeInt (valueBytes);
    entry.write (value.toRawUTF8(), (size_t) valueBytes);
    if ((valueBytes & 1) != 0)
        entry.writeByte (0);
    juce::MemoryOutputStream chunk;
    chunk.write ("LIST", 4);
    chunk.writeInt ((int) entry.getDataSize());
    chunk << entry.getMemoryBlock();

    file.seekg (0, std::ios::end);
    const auto size = (juce::int64) file.tellg();
    const auto end = size + (size & 1); // chunks start on even offsets
    const auto riffSize = end + (juce::int64) chunk.getDataSize() - 8;
    if (size < 12 || riffSize > 0xffffffffLL)
        return 0;
    char sizeBytes[4]; // little-endian, as RIFF is
    for (int i = 0; i < 4; ++i)
        sizeBytes[i] = (char) ((riffSize >> (8 * i)) & 0xff);
    if ((size & 1) != 0)
        file.put (0);
    file.write (static_cast<const char*> (chunk.getData()), (std::streamsize) chunk.getDataSize());
    file.seekp (4);
    file.write (sizeBytes, 4);
    file.close();
    return file.fail() ? (errno != 0 ? errno : EIO) : 0;
}

int makeFolders (const std::string& folder)
{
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

    // Written beside the target under a hidden name, which scans pass over, then renamed.
    auto temporary = joinPath (folder, "." + baseName (output) + ".XXXXXX");
    std::vector<char> name (temporary.begin(), temporary.end());
    name.push_back (0);
    const int fd = ::mkstemp (name.data());
    if (fd < 0)
    {
        outcome.error = "cannot write in " + display (folder) + ": " + describeError (errno);
        return;
    }
    temporary = name.data();
    ::fchmod (fd, fileCreationMode);

    int writeError = 0;
    TunedRender::StreamedWrite options;
    if (withMetadata)
        options.metadata = TunedRender::rootNoteMetadata (job.plan.unityNote, job.plan.centsAbove, opened.reader->sampleRate);
    options.shouldStop = StopSignal::requested;
    const auto written = TunedRender::writeTunedWav (std::make_unique<PosixOutputStream> (fd, writeError),
                                                     *opened.reader, opened.length, job.plan.ratio, options);
    outcome.clipped = options.clippedSamples;
    if (written.wasOk() && writeError == 0)
        writeError = appendSoftwareTag (temporary);
    if (written.failed() || writeError != 0)
    {
        ::unlink (temporary.c_str());
        outcome.error = options.stopped ? interruptedError
                                        : "cannot write " + display (output) + ": "
                                              + (writeError != 0 ? describeError (writeError) : written.getErrorMessage().toStdString());
        return;
    }
    if (::rename (temporary.c_str(), output.c_str()) != 0)
    {
        const int error = errno;
        ::unlink (temporary.c_str());
        outcome.error = "cannot write " + display (output) + ": " + describeError (error);
        return;
    }
    outcome.done = true;
}
} // namespace TunedFile

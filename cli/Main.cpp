// tarvik-tune: the plug-in's analysis and tuned export for whole folders of samples.
// Finding files, parsing and printing live here; decoding, analysis and rendering are the
// plug-in's own code.

#include "AnalysisPlot.h"
#include "CommandLine.h"
#include "FileTree.h"
#include "PosixStreams.h"

#include "PitchDetector.h"
#include "SampleAnalysis.h"
#include "SampleDecoding.h"
#include "TunedRender.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifdef _WIN32
    #include "WindowsPosix.h"
#endif

namespace
{
//==============================================================================
// SIGINT and SIGTERM only raise this flag: the workers stop between blocks and remove the
// file they were writing, and the main thread reports and exits. A second signal ends the
// process at once (the handlers reset themselves).
std::atomic<int> stopSignal { 0 };

extern "C" void onStopSignal (int signal) { stopSignal.store (signal); }

bool stopRequested() { return stopSignal.load() != 0; }

void installStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

mode_t fileCreationMode = 0644; // 0666 less the umask, read once at start
bool flatNames = false;         // --flats, set once at start
int stdoutError = 0;            // the first failure to write a report on stdout

// Every file the tool writes says so in its LIST/INFO software tag, so that a later run can
// tell an earlier run's output from a source and does not tune it again.
const juce::String softwareMark = "tarvik-tune";

bool isOwnOutput (const juce::AudioFormatReader& reader)
{
    return reader.metadataValues.getValue (juce::WavAudioFormat::riffInfoSoftware, {}).startsWith (softwareMark);
}

//==============================================================================
std::string display (const std::string& rawPath) { return quoteForDisplay (rawPath); }

std::string toStd (const juce::String& s) { return s.toStdString(); }

// Rounded to 0.01 and printed without trailing zeros; never "-0".
std::string jsonNumber (double value)
{
    double rounded = std::round (value * 100.0) / 100.0;
    if (rounded == 0.0 || ! std::isfinite (rounded))
        rounded = 0.0;
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f", rounded);
    std::string s (text);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// Any bytes as a JSON string that gives them back exactly: valid UTF-8 as its characters, and
// each byte that is not part of valid UTF-8 as a lone surrogate U+DC80..U+DCFF, the form of
// Python's "surrogateescape" (os.fsencode turns the string back into the bytes).
std::string jsonString (const std::string& raw)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < raw.size();)
    {
        unsigned int cp = 0;
        const size_t length = utf8CharacterAt (raw, i, cp);
        const auto c = (unsigned char) raw[i];
        if (length == 0)
            out += std::string ("\\udc") + hex[c >> 4] + hex[c & 0xf];
        else if (c == '"' || c == '\\')
            out += { '\\', (char) c };
        else if (c < 0x20)
            out += std::string ("\\u00") + hex[c >> 4] + hex[c & 0xf];
        else
            out.append (raw, i, length);
        i += length == 0 ? 1 : length;
    }
    return out + "\"";
}

// One JSON object on one line, its keys in the order they are added.
class JsonLine
{
public:
    JsonLine& add (const char* key, const std::string& jsonValue)
    {
        text += (text.empty() ? "{" : ", ") + jsonString (key) + ": " + jsonValue;
        return *this;
    }
    JsonLine& string (const char* key, const std::string& value) { return add (key, jsonString (value)); }
    JsonLine& number (const char* key, double value) { return add (key, jsonNumber (value)); }
    JsonLine& integer (const char* key, long long value) { return add (key, std::to_string (value)); }
    JsonLine& flag (const char* key, bool value) { return add (key, value ? "true" : "false"); }
    JsonLine& null (const char* key) { return add (key, "null"); }
    std::string str() const { return text + "}"; }

private:
    std::string text;
};

std::string formatCents (float cents)
{
    const int rounded = juce::roundToInt (cents);
    return (rounded > 0 ? "+" : "") + std::to_string (rounded) + " ct";
}

std::string formatShift (double semitones)
{
    double rounded = std::round (semitones * 100.0) / 100.0;
    if (rounded == 0.0)
        rounded = 0.0;
    char text[64];
    std::snprintf (text, sizeof (text), "%+.2f st", rounded);
    return text;
}

std::string noteName (int note)
{
    if (! flatNames || note < 0)
        return toStd (PitchDetector::midiNoteToName (note));
    static const char* const names[] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    return names[note % 12] + std::to_string (note / 12 - 1);
}

bool hasAudioExtension (const std::string& name)
{
    const auto dot = name.rfind ('.');
    if (dot == std::string::npos)
        return false;
    auto extension = name.substr (dot);
    std::transform (extension.begin(), extension.end(), extension.begin(),
                    [] (unsigned char c) { return (char) std::tolower (c); });
    return SampleAnalysis::acceptedExtensions().contains (juce::String (extension));
}

//==============================================================================
// Opens a file by its raw path as audio. Never blocks on a FIFO swapped in after the scan.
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

// Appends the mark of the tool's own outputs to a finished WAV file: a LIST/INFO chunk whose
// ISFT (software) entry names tarvik-tune. JUCE's writer would write that chunk only together
// with a smpl chunk, one filled with defaults (unity note 60) when none is wanted, so the chunk
// is added here after the audio, where RIFF readers look for chunks, and the RIFF size is
// updated. An RF64 file (beyond 4 GiB) is left unmarked. 0 or the errno of the failure.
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

// Creates folder and its missing parents; 0 or the errno of the failure.
int makeFolders (const std::string& folder)
{
    for (size_t end = 1; end <= folder.size(); ++end)
    {
       #ifdef _WIN32
        // Windows paths take either separator, and a drive ("C:") is never created.
        if ((end != folder.size() && folder[end] != '/' && folder[end] != '\\') || (end == 2 && folder[1] == ':'))
            continue;
       #else
        if (end != folder.size() && folder[end] != '/')
            continue;
       #endif
        const auto part = folder.substr (0, end);
        if (::mkdir (part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (::stat (folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR (st.st_mode) ? 0 : ENOTDIR;
}

//==============================================================================
// The error of a file whose work was cut short by a signal: not a failure of the file.
const std::string interrupted = "interrupted";

struct Job
{
    InputFile input;

    // What the analysis found.
    PitchEstimate pitch;
    int note = -1; // the detected note, named against the chosen A4
    float cents = 0.0f;
    bool truncated = false;
    bool analysed = false;
    AnalysisTrace trace;  // only with --plot or --track

    // What tuning does with it.
    int root = -1, target = -1;
    double ratio = 1.0, centsRemoved = 0.0;
    int unityNote = -1;       // the smpl chunk: the note the output really sounds at, against
    double centsAbove = 0.0;  // A4 = 440, and the pitch above it
    std::string output;
    juce::int64 clipped = 0;
    bool unclear = false;     // the detected root is not a clear reading

    std::string error;
    std::string skipped;      // why it was left alone on purpose; not a failure
    std::string warning;      // said beside the result
    bool done = false;        // finished without error
    bool reported = false;
};

void analyse (Job& job, float a4, bool skipOwnOutput, bool traced)
{
    auto opened = openInput (job.input.path);
    if (opened.reader == nullptr)
    {
        job.error = toStd (opened.error);
        return;
    }
    if (skipOwnOutput && isOwnOutput (*opened.reader))
    {
        job.skipped = "written by tarvik-tune (use --include-tuned to tune it again)";
        return;
    }
    job.truncated = opened.truncated;
    job.pitch = SampleAnalysis::analyseStart (*opened.reader, opened.length, stopRequested, traced ? &job.trace : nullptr);
    if (stopRequested())
    {
        job.error = interrupted;
        return;
    }
    if (job.pitch.found)
    {
        job.note = frequencyToMidiNote (job.pitch.frequency, a4);
        job.cents = centsFromNote (job.pitch.frequency, job.note, a4);
    }
    job.analysed = true;
}

void writeTuned (Job& job, const CommandLine& cl)
{
   #ifdef _WIN32
    const auto slash = job.output.find_last_of ("/\\"); // Windows paths take either separator
   #else
    const auto slash = job.output.rfind ('/');
   #endif
    const auto folder = slash == std::string::npos ? std::string (".") : job.output.substr (0, std::max<size_t> (slash, 1));
    if (const int error = makeFolders (folder))
    {
        job.error = "cannot create " + display (folder) + ": " + describeError (error);
        return;
    }

    auto opened = openInput (job.input.path);
    if (opened.reader == nullptr)
    {
        job.error = toStd (opened.error);
        return;
    }

    // Written beside the target under a hidden name, which scans pass over, then renamed.
    auto temporary = joinPath (folder, "." + baseName (job.output) + ".XXXXXX");
    std::vector<char> name (temporary.begin(), temporary.end());
    name.push_back (0);
    const int fd = ::mkstemp (name.data());
    if (fd < 0)
    {
        job.error = "cannot write in " + display (folder) + ": " + describeError (errno);
        return;
    }
    temporary = name.data();
    ::fchmod (fd, fileCreationMode);

    int writeError = 0;
    TunedRender::StreamedWrite options;
    if (cl.metadata)
        options.metadata = TunedRender::rootNoteMetadata (job.unityNote, job.centsAbove, opened.reader->sampleRate);
    options.shouldStop = stopRequested;
    const auto written = TunedRender::writeTunedWav (std::make_unique<PosixOutputStream> (fd, writeError),
                                                     *opened.reader, opened.length, job.ratio, options);
    job.clipped = options.clippedSamples;
    if (written.wasOk() && writeError == 0)
        writeError = appendSoftwareTag (temporary);
    if (written.failed() || writeError != 0)
    {
        ::unlink (temporary.c_str());
        job.error = options.stopped ? interrupted
                                    : "cannot write " + display (job.output) + ": "
                                          + (writeError != 0 ? describeError (writeError) : toStd (written.getErrorMessage()));
        return;
    }
    if (::rename (temporary.c_str(), job.output.c_str()) != 0)
    {
        const int error = errno;
        ::unlink (temporary.c_str());
        job.error = "cannot write " + display (job.output) + ": " + describeError (error);
        return;
    }
    job.done = true;
}

//==============================================================================
class Progress
{
public:
    explicit Progress (bool show) : enabled (show) {}

    void clear() const
    {
        if (enabled)
            std::fprintf (stderr, "\r%s\r", std::string (60, ' ').c_str());
    }

    // "[####----] analysing 3/8" on stderr, redrawn in place.
    void draw (const char* phase, int done, int total) const
    {
        if (! enabled)
            return;
        constexpr int width = 30;
        const int filled = total > 0 ? done * width / total : width;
        std::fprintf (stderr, "\r[%s%s] %s %d/%d", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), '-').c_str(), phase, done, total);
        if (done == total)
            clear();
        std::fflush (stderr);
    }

private:
    bool enabled;
};

// Runs work(i) for every job on `threads` threads, and report(i) on this thread in input
// order, each as soon as it and all before it are done. Stops handing out work once a stop
// is requested; returns how many were reported.
template <typename Work, typename Report>
int runInOrder (int total, int threads, const Work& work, const Report& report)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> finished ((size_t) total, 0);
    std::atomic<int> next { 0 };

    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back ([&]
        {
            for (int i = next++; i < total && ! stopRequested(); i = next++)
            {
                work (i);
                const std::lock_guard<std::mutex> lock (mutex);
                finished[(size_t) i] = 1;
                changed.notify_all();
            }
        });

    int reported = 0;
    for (; reported < total; ++reported)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Woken by the workers, and now and then to notice a stop.
        while (! finished[(size_t) reported] && ! stopRequested())
            changed.wait_for (lock, std::chrono::milliseconds (50));
        if (! finished[(size_t) reported])
            break;
        lock.unlock();
        report (reported);
    }

    for (auto& worker : workers)
        worker.join();
    return reported;
}

//==============================================================================
class Run
{
public:
    explicit Run (const CommandLine& c) : cl (c) {}

    int execute()
    {
        const bool tuning = cl.command == CommandLine::Command::tune;
        if (tuning)
            if (const auto problem = checkOutputFolder(); ! problem.empty())
            {
                std::fprintf (stderr, "tarvik-tune: %s\n%s", problem.c_str(), CommandLine::usageHint().toRawUTF8());
                return 2;
            }

        if (! cl.plotDir.empty())
        {
            if (const int error = makeFolders (cl.plotDir))
            {
                std::fprintf (stderr, "tarvik-tune: --plot: cannot create %s: %s\n", display (cl.plotDir).c_str(),
                              describeError (error).c_str());
                return 1;
            }
            // Drawing text needs JUCE's graphics set up, and its fonts released before exit.
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        ScanOptions scan;
        scan.paths = cl.paths;
        scan.nullSeparated = cl.nullSeparated;
        scan.excludedFolder = tuning ? cl.outputDir : std::string();
        scan.accepts = hasAudioExtension;
        scan.skipped = [this] (const std::string& path, const std::string& reason)
        {
            ++skips;
            warn (display (path) + ": skipped: " + reason);
        };

        for (auto& input : collectInputs (scan))
        {
            jobs.emplace_back();
            jobs.back().input = std::move (input);
        }
        const int total = (int) jobs.size();
        if (total == 0)
        {
            std::fprintf (stderr, "tarvik-tune: no audio files found\n");
            failures = 1;
            return finish();
        }
        for (auto& job : jobs)
        {
            job.error = job.input.error;
            if (job.input.insideExcluded && job.error.empty())
                job.skipped = "inside the output folder " + display (cl.outputDir);
        }

        threads = juce::jlimit (1, total, cl.jobs > 0 ? cl.jobs : (int) std::thread::hardware_concurrency());
        const char* term = std::getenv ("TERM");
        progress = std::make_unique<Progress> (total > 1 && ! cl.quiet && isatty (STDERR_FILENO) != 0
                                               && std::getenv ("NO_COLOR") == nullptr
                                               && ! (term != nullptr && std::string (term) == "dumb"));

        const auto analyseJob = [&] (int i)
        {
            auto& job = jobs[(size_t) i];
            if (job.error.empty() && job.skipped.empty())
                analyse (job, cl.a4, tuning && ! cl.includeTuned, cl.track || ! cl.plotDir.empty());
        };

        if (! tuning)
        {
            runInOrder (total, threads, analyseJob, [&] (int i) { reportAnalysis (i); });
            return finish();
        }

        runInOrder (total, threads, analyseJob, [&] (int i) { progress->draw ("analysing", i + 1, total); });
        if (stopRequested())
            return finish();
        planTuning();
        // A clash is said before anything is written.
        for (int i = 0; i < total; ++i)
            if (jobs[(size_t) i].error.rfind (clashPrefix, 0) == 0)
                reportTuning (i);
        runInOrder (total, threads,
                    [&] (int i)
                    {
                        auto& job = jobs[(size_t) i];
                        if (job.error.empty() && job.skipped.empty() && ! cl.dryRun)
                            writeTuned (job, cl);
                    },
                    [&] (int i)
                    {
                        reportTuning (i);
                        progress->draw (cl.dryRun ? "checking" : "writing", i + 1, total);
                    });
        return finish();
    }

private:
    static constexpr const char* clashPrefix = "same output file as ";

    // What makes --out unusable for the whole run, checked before any work; empty when it is fine.
    std::string checkOutputFolder() const
    {
        struct stat st {};
        if (::stat (cl.outputDir.c_str(), &st) != 0)
            return errno == ENOENT ? std::string() : "--out " + display (cl.outputDir) + ": " + describeError (errno);
        if (! S_ISDIR (st.st_mode))
            return "--out " + display (cl.outputDir) + ": not a folder";
        for (const auto& path : cl.paths)
        {
            struct stat in {};
            if (path != "-" && ::stat (path.c_str(), &in) == 0 && S_ISDIR (in.st_mode) && in.st_dev == st.st_dev
                && in.st_ino == st.st_ino)
                return "--out " + display (cl.outputDir) + " is the input folder " + display (path)
                       + ": outputs would be written among the sources; choose another folder";
        }
        return {};
    }

    void warn (const std::string& line)
    {
        if (cl.quiet)
            return;
        if (progress != nullptr)
            progress->clear();
        std::fprintf (stderr, "tarvik-tune: %s\n", line.c_str());
    }

    void fail (const Job& job)
    {
        ++failures;
        if (progress != nullptr)
            progress->clear();
        std::fprintf (stderr, "tarvik-tune: %s: %s\n", display (job.input.path).c_str(), job.error.c_str());
    }

    void print (const std::string& line)
    {
        if (progress != nullptr)
            progress->clear();
        std::printf ("%s\n", line.c_str());
        if (std::fflush (stdout) != 0 && stdoutError == 0)
            stdoutError = errno;
    }

    std::string rootText (const Job& job, int note) const
    {
        const bool detected = note == job.note;
        return noteName (note) + (detected && ! SampleAnalysis::isClearReading (job.pitch) ? "?" : "");
    }

    void reportWarnings (const Job& job)
    {
        if (job.truncated)
            warn (display (job.input.path) + ": warning: truncated: the file ends before its header says; used as far as it goes");
        if (job.clipped > 0)
            warn (display (job.input.path) + ": warning: " + std::to_string (job.clipped)
                  + " samples above full scale were clipped in the 24-bit output");
        if (! job.warning.empty())
            warn (display (job.input.path) + ": warning: " + job.warning);
    }

    // A skipped file is neither done nor failed: it is said on stderr and counted.
    void reportSkip (const Job& job)
    {
        ++skips;
        warn (display (job.input.path) + ": skipped: " + job.skipped);
    }

    void reportAnalysis (int i)
    {
        const auto& job = jobs[(size_t) i];
        if (job.error == interrupted)
            return;
        const bool ok = job.error.empty() && job.analysed;
        const bool found = ok && job.pitch.found && job.note >= 0;
        if (ok)
            ++succeeded;
        else
            fail (job);
        if (found && ! SampleAnalysis::isClearReading (job.pitch))
            ++unclearReadings;
        reportWarnings (job);

        if (cl.json && (! ok || ! cl.quiet))
        {
            JsonLine line;
            line.string ("file", job.input.path).flag ("found", found).number ("hz", ok ? job.pitch.frequency : 0.0);
            found ? line.integer ("note", job.note) : line.null ("note");
            found ? line.string ("name", noteName (job.note)) : line.null ("name");
            found ? line.number ("cents", job.cents) : line.null ("cents");
            line.number ("clarity", ok ? job.pitch.clarity : 0.0).flag ("truncated", job.truncated);
            if (ok && cl.track)
            {
                std::string track = "[";
                for (const auto& frame : job.trace.frames)
                    track += (track.size() > 1 ? ", [" : "[") + jsonNumber (frame.timeMs) + ", " + jsonNumber (frame.hz) + ", "
                             + jsonNumber (frame.levelDb) + "]";
                line.add ("track", track + "]");
            }
            if (! ok)
                line.string ("error", job.error);
            print (line.str());
        }
        else if (! cl.quiet && found)
        {
            print (display (job.input.path) + "  " + rootText (job, job.note) + "  " + toStd (juce::String (job.pitch.frequency, 2))
                   + " Hz  " + formatCents (job.cents));
        }
        else if (! cl.quiet && ok)
        {
            print (display (job.input.path) + "  no pitch found");
        }
        if (ok && ! cl.plotDir.empty())
            writePlot (job);
        progress->draw ("analysing", i + 1, (int) jobs.size());
    }

    // The analysis drawn as <stem>.png in the --plot folder; a stem seen before in this run
    // (in any letter case: some file systems do not tell them apart) is numbered, never
    // drawn over.
    void writePlot (const Job& job)
    {
        const auto stem = stemOf (baseName (job.input.path));
        std::string name = stem + ".png";
        for (int n = 2; ! plotNames.insert (juce::String::fromUTF8 (name.data(), (int) name.size()).toLowerCase().toStdString()).second; ++n)
            name = stem + "-" + std::to_string (n) + ".png";
        const auto path = joinPath (cl.plotDir, name);

        const bool found = job.pitch.found && job.note >= 0;
        auto title = juce::String::fromUTF8 (display (baseName (job.input.path)).c_str()) + "    ";
        title += found ? juce::String (rootText (job, job.note)) + "   " + juce::String (job.pitch.frequency, 2) + " Hz   "
                             + juce::String (formatCents (job.cents)) + "   clarity " + juce::String (job.pitch.clarity, 2)
                       : juce::String ("no pitch found");
        const auto png = AnalysisPlot::toPng (AnalysisPlot::draw (job.trace, found ? job.pitch.frequency : 0.0f, title));

        int error = 0;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fileCreationMode);
        if (fd < 0)
            error = errno;
        else
            PosixOutputStream (fd, error).write (png.getData(), png.getSize());
        if (error != 0)
        {
            ++failures;
            if (progress != nullptr)
                progress->clear();
            std::fprintf (stderr, "tarvik-tune: %s: cannot write the plot %s: %s\n", display (job.input.path).c_str(),
                          display (path).c_str(), describeError (error).c_str());
        }
    }

    // Where --to sends a root: the note itself, or the nearest note of the key within the
    // octaves allowed. -1 when the key has no note there.
    int targetFor (int root) const
    {
        if (cl.targetKey < 0)
            return cl.targetNote;
        return nearestNoteOfKeyWithin (root, cl.targetKey, cl.lowestOctave, cl.highestOctave);
    }

    // The smpl chunk describes the pitch the output really has, against A4 = 440 as samplers
    // read it: a result 30 cents flat of F1 is E1 and 70 cents, and --a4 432 moves every note.
    static void setUnityPitch (Job& job, double outputHz)
    {
        const double midi = 69.0 + 12.0 * std::log2 (outputHz / 440.0);
        // To a hundredth of a cent, so that an exact landing is fraction 0 and not 99.999.
        const double rounded = std::round (midi * 10000.0) / 10000.0;
        const double unity = std::floor (rounded);
        job.unityNote = juce::jlimit (0, 127, (int) unity);
        job.centsAbove = job.unityNote == (int) unity ? (rounded - unity) * 100.0 : 0.0;
    }

    // Root, target and output of every analysed file, settled before anything is written:
    // which files are left alone and why, which shifts are refused, and which outputs clash.
    // A file that failed or is skipped holds no name.
    void planTuning()
    {
        std::set<std::pair<dev_t, ino_t>> inputs;
        for (const auto& job : jobs)
        {
            struct stat st {};
            if (::stat (job.input.path.c_str(), &st) == 0)
                inputs.insert ({ st.st_dev, st.st_ino });
        }

        std::map<std::string, std::vector<size_t>> claims;
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            auto& job = jobs[i];
            if (! job.error.empty() || ! job.skipped.empty())
                continue;

            const bool measured = cl.rootNote < 0;
            job.root = measured ? job.note : cl.rootNote;
            if (job.root < 0)
            {
                job.error = "no pitch found (give --root)";
                continue;
            }
            job.unclear = measured && ! SampleAnalysis::isClearReading (job.pitch);
            if (job.unclear && ! cl.includeUnclear)
            {
                job.skipped = "unclear root " + rootText (job, job.root) + " (clarity " + jsonNumber (job.pitch.clarity)
                              + "; give --root or --include-unclear)";
                continue;
            }
            job.target = targetFor (job.root);
            if (job.target < 0)
            {
                job.error = "no " + noteName (cl.targetKey + 12).substr (0, noteName (cl.targetKey + 12).size() - 1)
                            + " within octaves " + std::to_string (cl.lowestOctave) + "-" + std::to_string (cl.highestOctave);
                continue;
            }

            // Whole semitones, as the plug-in's export; --fine measures from the detected frequency.
            job.ratio = TunedRender::speedRatio (job.target - job.root);
            if (cl.fine && measured)
            {
                job.ratio = (double) midiNoteToFrequency (job.target, cl.a4) / (double) job.pitch.frequency;
                job.centsRemoved = job.cents;
            }
            setUnityPitch (job, measured ? (double) job.pitch.frequency * job.ratio : (double) midiNoteToFrequency (job.target, cl.a4));

            const double shift = 12.0 * std::log2 (job.ratio);
            if (std::abs (shift) > CommandLine::maxShift + 1.0e-9 && ! cl.forceShift)
            {
                job.error = "a shift of " + formatShift (shift) + " is beyond 24 semitones (use --force-shift)";
                continue;
            }
            if (std::abs (shift) > CommandLine::warnShift + 1.0e-9)
                job.warning = "a shift of " + formatShift (shift) + ", more than an octave: expect the sound to change";

            const auto folder = cl.keepTree ? joinPath (cl.outputDir, job.input.folder) : cl.outputDir;
            job.output = joinPath (folder, stemOf (baseName (job.input.path)) + "_" + noteName (job.target) + ".wav");
            claims[job.output].push_back (i);
        }

        // Two sources that would write one name: neither is written, both are named.
        for (const auto& [output, claimants] : claims)
        {
            if (claimants.size() < 2)
                continue;
            for (const auto i : claimants)
            {
                std::string others;
                for (const auto k : claimants)
                    if (k != i)
                        others += (others.empty() ? "" : ", ") + display (jobs[k].input.path);
                jobs[i].error = clashPrefix + others + ": " + display (output);
            }
        }

        for (auto& job : jobs)
        {
            if (! job.error.empty() || ! job.skipped.empty())
                continue;
            struct stat st {};
            const bool exists = ::stat (job.output.c_str(), &st) == 0;
            if (exists && inputs.count ({ st.st_dev, st.st_ino }) > 0)
                job.error = "would overwrite an input file: " + display (job.output);
            else if (exists && S_ISDIR (st.st_mode))
                job.error = "cannot write " + display (job.output) + ": " + describeError (EISDIR);
            else if (exists && cl.skipExisting)
                job.skipped = "exists, kept: " + display (job.output);
            else if (exists && ! cl.force)
                job.error = "exists (use --force or --skip-existing): " + display (job.output);
        }
    }

    void reportTuning (int i)
    {
        auto& job = jobs[(size_t) i];
        if (job.error == interrupted || std::exchange (job.reported, true))
            return;
        const bool skipped = job.error.empty() && ! job.skipped.empty();
        const bool ok = job.error.empty() && ! skipped;
        if (ok)
            ++succeeded;
        else if (skipped)
            reportSkip (job);
        else
            fail (job);
        if (job.unclear)
            ++unclearReadings;
        reportWarnings (job);

        const bool named = ! job.output.empty() && (ok || skipped);
        const double shift = 12.0 * std::log2 (job.ratio);
        if (cl.json && (! ok || ! cl.quiet))
        {
            JsonLine line;
            line.string ("input", job.input.path);
            named ? line.string ("output", job.output) : line.null ("output");
            job.root >= 0 ? line.string ("root", noteName (job.root)) : line.null ("root");
            job.target >= 0 ? line.string ("target", noteName (job.target)) : line.null ("target");
            line.number ("shift", job.target >= 0 ? shift : 0.0)
                .number ("cents", job.centsRemoved)
                .number ("clarity", job.pitch.clarity)
                .integer ("clipped", job.clipped)
                .flag ("truncated", job.truncated);
            if (cl.dryRun)
                line.flag ("dry_run", true);
            if (skipped)
                line.string ("skipped", job.skipped);
            if (! job.error.empty())
                line.string ("error", job.error);
            print (line.str());
        }
        else if (ok && ! cl.quiet)
        {
            print (display (job.input.path) + "  " + rootText (job, job.root) + " -> " + noteName (job.target) + "  "
                   + formatShift (shift) + "  " + display (job.output) + (cl.dryRun ? "  (dry run)" : ""));
        }
    }

    // One line on stderr and, with --json, a last object on stdout: what the run came to.
    void summarise()
    {
        const bool tuning = cl.command == CommandLine::Command::tune;
        if (cl.json)
        {
            JsonLine counts;
            counts.integer (tuning ? "written" : "analysed", succeeded);
            if (tuning)
                counts.integer ("skipped", skips);
            counts.integer ("failed", failures).integer ("unclear", unclearReadings);
            if (cl.dryRun)
                counts.flag ("dry_run", true);
            print (JsonLine().add ("summary", counts.str()).str());
        }
        std::string line = std::to_string (succeeded) + (! tuning ? " analysed" : cl.dryRun ? " to write (dry run)" : " written");
        if (tuning)
            line += ", " + std::to_string (skips) + " skipped";
        line += ", " + std::to_string (failures) + " failed, " + std::to_string (unclearReadings) + " unclear";
        warn (line);
    }

    int finish()
    {
        if (progress != nullptr)
            progress->clear();
        summarise();
        if (const int signal = stopSignal.load())
        {
            std::fprintf (stderr, "tarvik-tune: interrupted: %d of %d files done\n", succeeded, (int) jobs.size());
            return 128 + signal;
        }
        return failures == 0 ? 0 : 1;
    }

    const CommandLine& cl;
    std::vector<Job> jobs;
    int threads = 1, failures = 0, succeeded = 0, skips = 0, unclearReadings = 0;
    std::unique_ptr<Progress> progress;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui; // only with --plot
    std::set<std::string> plotNames;                      // lower case
};
} // namespace

namespace
{
int runCommand (const std::vector<std::string>& args)
{
    juce::String error;
    const auto cl = CommandLine::parse (args, error);
    if (! cl.has_value())
    {
        std::fprintf (stderr, "tarvik-tune: %s\n%s", error.toRawUTF8(), CommandLine::usageHint().toRawUTF8());
        return 2;
    }

    switch (cl->command)
    {
        case CommandLine::Command::help:
            std::printf ("%s", CommandLine::usage().toRawUTF8());
            return 0;
        case CommandLine::Command::version:
            std::printf ("%s", CommandLine::version().toRawUTF8());
            return 0;
        case CommandLine::Command::analyse:
        case CommandLine::Command::tune:
            break;
    }

    flatNames = cl->flats;
    const auto mask = ::umask (0);
    ::umask (mask);
    fileCreationMode = 0666 & ~mask;
    installStopHandlers();
    return Run (*cl).execute();
}
} // namespace

int main (int argc, char* argv[])
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back (argv[i]);

    auto status = runCommand (args);

    // Output that never arrived is a failure, whether on a full disk or a closed pipe: a
    // script must not take a report it did not get for success.
    if (std::fflush (stdout) != 0 && stdoutError == 0)
        stdoutError = errno;
    if (stdoutError != 0 || std::ferror (stdout) != 0)
    {
        std::fprintf (stderr, "tarvik-tune: cannot write to standard output: %s\n",
                      describeError (stdoutError != 0 ? stdoutError : EIO).c_str());
        status = status == 0 ? 1 : status;
    }
    if (std::fflush (stderr) != 0 || std::ferror (stderr) != 0)
        status = status == 0 ? 1 : status;
    return status;
}

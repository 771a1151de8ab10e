// tarvik-tune: the plug-in's analysis and tuned export for whole folders of samples.
// Finding files, parsing and printing live here; decoding, analysis and rendering are the
// plug-in's own code.

#include "CommandLine.h"
#include "FileTree.h"
#include "PosixStreams.h"

#include "PitchDetector.h"
#include "SampleAnalysis.h"
#include "TunedRender.h"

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
#include <fcntl.h>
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

//==============================================================================
std::string display (const std::string& rawPath) { return escapeForDisplay (rawPath); }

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

std::string jsonString (const std::string& utf8)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const unsigned char c : utf8)
    {
        if (c == '"' || c == '\\')
            out += { '\\', (char) c };
        else if (c < 0x20)
            out += std::string ("\\u00") + hex[c >> 4] + hex[c & 0xf];
        else
            out += (char) c;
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

std::string noteName (int note) { return toStd (PitchDetector::midiNoteToName (note)); }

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
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        ::close (fd);
        opened.error = S_ISDIR (st.st_mode) ? describeError (EISDIR) : "not a regular file";
        return opened;
    }
    return SampleAnalysis::openAudio (std::make_unique<PosixInputStream> (fd, (juce::int64) st.st_size));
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

    // What tuning does with it.
    int root = -1, target = -1;
    double ratio = 1.0, centsRemoved = 0.0, centsAbove = 0.0;
    std::string output;
    juce::int64 clipped = 0;

    std::string error;
    bool done = false; // finished without error
};

void analyse (Job& job, float a4)
{
    auto opened = openInput (job.input.path);
    if (opened.reader == nullptr)
    {
        job.error = toStd (opened.error);
        return;
    }
    job.truncated = opened.truncated;
    job.pitch = SampleAnalysis::analyseStart (*opened.reader, opened.length, stopRequested);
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
        options.metadata = TunedRender::rootNoteMetadata (job.target, job.centsAbove, opened.reader->sampleRate);
    options.shouldStop = stopRequested;
    const auto written = TunedRender::writeTunedWav (std::make_unique<PosixOutputStream> (fd, writeError),
                                                     *opened.reader, opened.length, job.ratio, options);
    job.clipped = options.clippedSamples;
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
            std::fprintf (stderr, "\r%s\r", std::string (50, ' ').c_str());
    }

    // "[####----] 3/8" on stderr, redrawn in place.
    void draw (int done, int total) const
    {
        if (! enabled)
            return;
        constexpr int width = 30;
        const int filled = total > 0 ? done * width / total : width;
        std::fprintf (stderr, "\r[%s%s] %d/%d", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), '-').c_str(), done, total);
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
        ScanOptions scan;
        scan.paths = cl.paths;
        scan.excludedFolder = tuning ? cl.outputDir : std::string();
        scan.accepts = hasAudioExtension;
        scan.skipped = [this] (const std::string& line) { warn (display (line)); };

        for (auto& input : collectInputs (scan))
        {
            jobs.emplace_back();
            jobs.back().input = std::move (input);
        }
        const int total = (int) jobs.size();
        if (total == 0)
        {
            std::fprintf (stderr, "tarvik-tune: no audio files found\n");
            return 1;
        }
        for (auto& job : jobs)
            job.error = job.input.error;

        threads = juce::jlimit (1, total, cl.jobs > 0 ? cl.jobs : (int) std::thread::hardware_concurrency());
        const char* term = std::getenv ("TERM");
        progress = std::make_unique<Progress> (total > 1 && ! cl.quiet && isatty (STDERR_FILENO) != 0
                                               && std::getenv ("NO_COLOR") == nullptr
                                               && ! (term != nullptr && std::string (term) == "dumb"));

        const auto analyseJob = [&] (int i)
        {
            if (jobs[(size_t) i].error.empty())
                analyse (jobs[(size_t) i], cl.a4);
        };

        if (! tuning)
        {
            runInOrder (total, threads, analyseJob, [&] (int i) { reportAnalysis (i); });
            return finish();
        }

        runInOrder (total, threads, analyseJob, [&] (int i) { progress->draw (i + 1, total); });
        if (stopRequested())
            return finish();
        planTuning();
        runInOrder (total, threads,
                    [&] (int i)
                    {
                        auto& job = jobs[(size_t) i];
                        if (job.error.empty() && ! cl.dryRun)
                            writeTuned (job, cl);
                    },
                    [&] (int i) { reportTuning (i); });
        return finish();
    }

private:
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
        progress->clear();
        std::printf ("%s\n", line.c_str());
        std::fflush (stdout);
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
        reportWarnings (job);

        if (cl.json && (! ok || ! cl.quiet))
        {
            JsonLine line;
            line.string ("file", display (job.input.path)).flag ("found", found).number ("hz", ok ? job.pitch.frequency : 0.0);
            found ? line.integer ("note", job.note) : line.null ("note");
            found ? line.string ("name", noteName (job.note)) : line.null ("name");
            found ? line.number ("cents", job.cents) : line.null ("cents");
            line.number ("clarity", ok ? job.pitch.clarity : 0.0).flag ("truncated", job.truncated);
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
        progress->draw (i + 1, (int) jobs.size());
    }

    // Root, target and output of every analysed file. A clash of outputs is settled here,
    // before anything is written, among the files that can be tuned at all: a file that
    // failed holds no name.
    void planTuning()
    {
        std::set<std::pair<dev_t, ino_t>> inputs;
        for (const auto& job : jobs)
        {
            struct stat st {};
            if (::stat (job.input.path.c_str(), &st) == 0)
                inputs.insert ({ st.st_dev, st.st_ino });
        }

        std::map<std::string, size_t> claimed;
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            auto& job = jobs[i];
            if (! job.error.empty())
                continue;

            job.root = cl.rootNote >= 0 ? cl.rootNote : job.note;
            if (job.root < 0)
            {
                job.error = "no pitch found (give --root)";
                continue;
            }
            job.target = cl.targetKey >= 0 ? nearestNoteOfKey (job.root, cl.targetKey) : cl.targetNote;
            while (job.target > 127)
                job.target -= 12;
            while (job.target < 0)
                job.target += 12;

            // Whole semitones, as the plug-in's export; --fine measures from the detected frequency.
            const bool measured = cl.rootNote < 0;
            job.ratio = TunedRender::speedRatio (job.target - job.root);
            if (cl.fine && measured)
            {
                job.ratio = (double) midiNoteToFrequency (job.target, cl.a4) / (double) job.pitch.frequency;
                job.centsRemoved = job.cents;
            }
            // The pitch the output lands on, above the target note, for the smpl chunk. That
            // field only counts upwards, so a result that stays flat carries the note alone.
            job.centsAbove = measured && ! cl.fine ? std::max (0.0, (double) job.cents) : 0.0;

            auto folder = cl.outputDir;
            if (cl.keepTree && ! job.input.folder.empty())
                folder = joinPath (folder, job.input.folder);
            job.output = joinPath (folder, stemOf (baseName (job.input.path)) + "_" + noteName (job.target) + ".wav");

            const auto [first, inserted] = claimed.emplace (job.output, i);
            struct stat st {};
            const bool exists = ::stat (job.output.c_str(), &st) == 0;
            if (! inserted)
                job.error = "same output file as " + display (jobs[first->second].input.path) + ": " + display (job.output);
            else if (exists && inputs.count ({ st.st_dev, st.st_ino }) > 0)
                job.error = "would overwrite an input file: " + display (job.output);
            else if (exists && S_ISDIR (st.st_mode))
                job.error = "cannot write " + display (job.output) + ": " + describeError (EISDIR);
            else if (exists && ! cl.force)
                job.error = "exists (use --force): " + display (job.output);
            if (! job.error.empty() && inserted)
                claimed.erase (first);
        }
    }

    void reportTuning (int i)
    {
        const auto& job = jobs[(size_t) i];
        if (job.error == interrupted)
            return;
        const bool ok = job.error.empty();
        if (ok)
            ++succeeded;
        else
            fail (job);
        reportWarnings (job);

        const double shift = 12.0 * std::log2 (job.ratio);
        if (cl.json && (! ok || ! cl.quiet))
        {
            JsonLine line;
            line.string ("input", display (job.input.path));
            job.output.empty() ? line.null ("output") : line.string ("output", display (job.output));
            job.root >= 0 ? line.string ("root", noteName (job.root)) : line.null ("root");
            job.target >= 0 ? line.string ("target", noteName (job.target)) : line.null ("target");
            line.number ("shift", job.target >= 0 ? shift : 0.0)
                .number ("cents", job.centsRemoved)
                .number ("clarity", job.pitch.clarity)
                .integer ("clipped", job.clipped)
                .flag ("truncated", job.truncated);
            if (cl.dryRun)
                line.flag ("dryRun", true);
            if (! ok)
                line.string ("error", job.error);
            print (line.str());
        }
        else if (ok && ! cl.quiet)
        {
            print (display (job.input.path) + "  " + rootText (job, job.root) + " -> " + noteName (job.target) + "  "
                   + formatShift (shift) + "  " + display (job.output) + (cl.dryRun ? "  (dry run)" : ""));
        }
        progress->draw (i + 1, (int) jobs.size());
    }

    int finish()
    {
        progress->clear();
        if (const int signal = stopSignal.load())
        {
            std::fprintf (stderr, "tarvik-tune: interrupted: %d of %d files done\n", succeeded, (int) jobs.size());
            return 128 + signal;
        }
        return failures == 0 ? 0 : 1;
    }

    const CommandLine& cl;
    std::vector<Job> jobs;
    int threads = 1, failures = 0, succeeded = 0;
    std::unique_ptr<Progress> progress;
};
} // namespace

int main (int argc, char* argv[])
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back (argv[i]);

    juce::String error;
    const auto cl = CommandLine::parse (args, error);
    if (! cl.has_value())
    {
        std::fprintf (stderr, "tarvik-tune: %s\n\n%s", error.toRawUTF8(), CommandLine::usage().toRawUTF8());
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

    const auto mask = ::umask (0);
    ::umask (mask);
    fileCreationMode = 0666 & ~mask;
    installStopHandlers();
    return Run (*cl).execute();
}

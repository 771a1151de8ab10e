// tarvik-tune: the plug-in's analysis and tuned export for whole folders of samples.
// Parsing and the run's order live here; finding files, planning, writing and reporting have
// their own parts, and decoding, analysis and rendering are the plug-in's own code.

#include "cli/io/FilePlacement.h"
#include "cli/io/StopSignal.h"
#include "cli/io/TunedFile.h"
#include "cli/options/CommandLine.h"
#include "cli/plan/OrderedWork.h"
#include "cli/plan/RootsTable.h"
#include "cli/plan/TuningPlan.h"
#include "cli/report/PlotWriter.h"
#include "cli/report/Report.h"
#include "cli/scan/FileTree.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace
{
bool hasAudioExtension (const std::string& name)
{
    // Only the extension is handed over: the rest of a raw name need not be UTF-8.
    const auto dot = name.rfind ('.');
    // A name without a dot is refused; for "kick.wav" only ".wav" is tested.
    return dot != std::string::npos
           && SampleAnalysis::hasAcceptedExtension (juce::String::fromUTF8 (name.data() + dot, (int) (name.size() - dot)));
}

class Run
{
public:
    // cl keeps a reference, so the CommandLine must outlive the Run.
    explicit Run (const CommandLine& c) : cl (c), reporter (c) {}

    int execute()
    {
        const bool tuning = cl.command == CommandLine::Command::tune;
        if (tuning)
            if (const auto problem = TuningPlan::checkOutputFolder (cl); ! problem.empty())
            {
                std::fprintf (stderr, "tarvik-tune: %s\n%s", problem.c_str(), CommandLine::usageHint().toRawUTF8());
                return 2;
            }

        if (! cl.rootsFile.empty())
        {
            std::string problem;
            roots = RootsTable::read (cl.rootsFile, problem, cl.a4);
            if (! roots)
            {
                std::fprintf (stderr, "tarvik-tune: %s\n", problem.c_str());
                return 2;
            }
            for (const auto& unknown : roots->unknownFiles)
                reporter.warnEvenIfQuiet ("--roots " + display (cl.rootsFile) + ": " + unknown);
        }

        if (! cl.plotDir.empty())
        {
            if (const int error = FilePlacement::makeFolders (cl.plotDir))
            {
                std::fprintf (stderr, "tarvik-tune: --plot: cannot create %s: %s\n", display (cl.plotDir).c_str(),
                              describeError (error).c_str());
                return 1;
            }
            // Drawing text needs JUCE's graphics set up, and its fonts released before exit.
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            plots = std::make_unique<PlotWriter> (cl.plotDir, cl.force);
        }

        ScanOptions scan;
        scan.paths = cl.paths;
        scan.nullSeparated = cl.nullSeparated;
        scan.excludedFolder = tuning ? cl.outputDir : std::string();
        scan.accepts = hasAudioExtension;
        scan.skipped = [this] (const std::string& path, const std::string& reason) { reporter.skipFound (path, reason); };

        for (auto& input : collectInputs (scan))
        {
            jobs.emplace_back();
            jobs.back().input = std::move (input);
        }
        const int total = (int) jobs.size();
        if (total == 0)
        {
            std::fprintf (stderr, "tarvik-tune: no audio files found\n");
            reporter.failures = 1;
            return reporter.finish (total);
        }
        for (auto& job : jobs)
        {
            job.outcome.error = job.input.error;
            if (job.input.insideExcluded && job.outcome.error.empty())
                job.skip (SkipKind::other, "inside the output folder " + display (cl.outputDir));
        }

        // More threads than cores would not go faster, and each takes its stack and buffers: a
        // large -j would ask the system for more than it gives.
        const int cores = juce::jmax (1, (int) std::thread::hardware_concurrency());
        const int threads = juce::jlimit (1, juce::jmin (total, cores), cl.jobs > 0 ? cl.jobs : cores);
        const char* term = std::getenv ("TERM");
        progress = std::make_unique<Progress> (total > 1 && ! cl.quiet && isatty (STDERR_FILENO) != 0
                                               && std::getenv ("NO_COLOR") == nullptr
                                               && ! (term != nullptr && std::string (term) == "dumb"));
        reporter.setProgress (progress.get());

        const auto analyseJob = [&] (int i)
        {
            auto& job = jobs[(size_t) i];
            if (job.open())
                TunedFile::analyse (job, cl.a4, tuning && ! cl.includeTuned, cl.track || plots != nullptr);
            else if (job.input.insideExcluded && job.outcome.error.empty())
            {
                // An earlier run's output there is the run's own, never an input to protect.
                job.analysis.ownOutput = TunedFile::isOwnOutputFile (job.input.path);
                if (job.analysis.ownOutput)
                    job.skip (SkipKind::ownOutput, "written by tarvik-tune, inside the output folder " + display (cl.outputDir));
            }
        };

        if (! tuning)
        {
            runInOrder (total, threads, analyseJob,
                        [&] (int i)
                        {
                            const auto& job = jobs[(size_t) i];
                            // Drawn first, so that the file's line can say where its picture is.
                            std::string plot, problem;
                            if (plots != nullptr && job.outcome.error.empty() && job.analysis.analysed)
                                plot = plots->write (job, problem);
                            reporter.reportAnalysis (job, plot);
                            if (! problem.empty())
                                reporter.failure (problem);
                            progress->draw ("analysing", i + 1, total);
                        });
            return reporter.finish (total);
        }

        runInOrder (total, threads, analyseJob, [&] (int i) { progress->draw ("analysing", i + 1, total); });
        if (StopSignal::requested())
            return reporter.finish (total);
        TuningPlan::plan (jobs, cl, roots ? &*roots : nullptr);
        // A clash is said before anything is written.
        for (auto& job : jobs)
            if (TuningPlan::isClash (job))
                reporter.reportTuning (job);
        runInOrder (
            total, threads,
            [&] (int i)
            {
                auto& job = jobs[(size_t) i];
                if (job.open() && ! cl.dryRun)
                    TunedFile::write (job, cl.metadata, cl.resampler, cl.floatSamples);
            },
            [&] (int i)
            {
                reporter.reportTuning (jobs[(size_t) i]);
                progress->draw (cl.dryRun ? "checking" : "writing", i + 1, total);
            });
        return reporter.finish (total);
    }

private:
    const CommandLine& cl;
    Reporter reporter;
    std::vector<Job> jobs;
    std::unique_ptr<Progress> progress;
    // Declared before plots so that it is destroyed after it: members go in reverse order.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui; // only with --plot
    std::unique_ptr<PlotWriter> plots;                    // only with --plot
    std::optional<RootsTable> roots;                      // only with --roots
};

// Text on stdout that keeps the errno of a failed write: a text longer than stdio's buffer is
// written out while it is printed, and the final flush would no longer know why it failed.
void printText (const juce::String& text)
{
    if (std::fputs (text.toRawUTF8(), stdout) == EOF && stdoutError() == 0)
    {
        stdoutError() = errno;
        StopSignal::noteWriteFailure (errno);
    }
}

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
            printText (CommandLine::usage());
            return 0;
        case CommandLine::Command::version:
            printText (CommandLine::version());
            return 0;
        case CommandLine::Command::analyse:
        case CommandLine::Command::tune:
            break;
    }

    useFlatNames (cl->flats);
    FilePlacement::readCreationMode();
    StopSignal::install();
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
    auto& outError = stdoutError();
    if (std::fflush (stdout) != 0 && outError == 0)
        outError = errno;
    StopSignal::noteWriteFailure (outError);
    if (StopSignal::readerWentAway())
    {
        // As standard tools end when their reader goes away (| head): by the signal, saying
        // nothing. The tool ignored it only to clean up first.
        std::fflush (stderr);
#ifndef _WIN32
        std::signal (SIGPIPE, SIG_DFL);
        std::raise (SIGPIPE);
#endif
        return 128 + SIGPIPE;
    }
    if (outError != 0 || std::ferror (stdout) != 0)
    {
        std::fprintf (stderr, "tarvik-tune: cannot write to standard output: %s\n",
                      describeError (outError != 0 ? outError : EIO).c_str());
        status = status == 0 ? 1 : status;
    }
    if (std::fflush (stderr) != 0 || std::ferror (stderr) != 0)
        status = status == 0 ? 1 : status;
    return status;
}

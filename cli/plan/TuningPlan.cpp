#include "cli/plan/TuningPlan.h"
#include "cli/io/TunedFile.h"
#include "cli/report/Report.h"
#include "cli/scan/FileIdentity.h"
#include "core/music/Notes.h"
#include "core/render/Retune.h"

#include "core/analysis/PitchDetector.h"
#include "core/render/TunedRender.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sys/stat.h>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace TuningPlan
{
namespace
{
const std::string clashPrefix = "same output file as ";

// The settings that shape an output, as its record says them: two runs that would write the
// same bytes from the same source say the same words.
std::string recipeOf (const CommandLine& cl, const JobPlan& plan)
{
    char ratio[48];
    std::snprintf (ratio, sizeof (ratio), "%.17g", plan.ratio);
    return "to " + Notes::noteName (plan.target).toStdString() + ", speed ratio " + ratio + ", "
           + (cl.resampler == CommandLine::Resampler::linear ? "linear" : "soxr") + " resampler, "
           + (cl.floatSamples ? "32-bit float" : "24-bit") + ", "
           + (cl.metadata ? "smpl chunk against A4 = " + jsonNumber (cl.a4) + " Hz" : "no smpl chunk");
}
} // namespace

std::string checkOutputFolder (const CommandLine& cl)
{
    struct stat st
    {
    };
    if (::stat (cl.outputDir.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : "--out " + display (cl.outputDir) + ": " + describeError (errno);
    if (! S_ISDIR (st.st_mode))
        return "--out " + display (cl.outputDir) + ": not a folder";
    const auto out = identifyFile (cl.outputDir, st);
    for (const auto& path : cl.paths)
    {
        struct stat in
        {
        };
        if (path != "-" && ::stat (path.c_str(), &in) == 0 && S_ISDIR (in.st_mode) && identifyFile (path, in) == out)
            return "--out " + display (cl.outputDir) + " is the input folder " + display (path)
                   + ": outputs would be written among the sources; choose another folder";
    }
    return {};
}

int targetFor (const CommandLine& cl, int root)
{
    if (cl.targetKey < 0)
        return cl.targetNote;
    return Notes::nearestNoteOfKeyWithin (root, cl.targetKey, cl.lowestOctave, cl.highestOctave);
}

void setUnityPitch (JobPlan& plan, double outputHz)
{
    const auto pitch = Retune::unityPitchOf (outputHz);
    plan.unityNote = pitch.note;
    plan.centsAbove = pitch.centsAbove;
}

namespace
{
// A path as one word of a shell command: as it is when nothing in it needs quoting.
std::string shellWord (const std::string& raw)
{
    const bool plain = ! raw.empty() && raw[0] != '-'
                       && raw.find_first_not_of ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+:,@%=-")
                              == std::string::npos;
    if (plain)
        return raw;
    const auto quoted = quoteForDisplay (raw);
    return quoted != raw ? quoted : "'" + raw + "'";
}
} // namespace

std::string commandFor (const CommandLine& cl, const InputFile& input, const std::string& root)
{
    const auto& path = input.path;
    std::string command = "tarvik-tune tune --to " + shellWord (cl.targetText) + " --root " + shellWord (root);
    // The folder this run would have written the file in: under --keep-tree that is the mirrored
    // folder, which a file given by name alone would not reach (it mirrors nothing).
    const auto folder = cl.keepTree ? joinPath (cl.outputDir, input.folder) : cl.outputDir;
    if (folder != CommandLine::defaultOutputDir)
        command += " --out " + shellWord (folder);
    if (cl.targetKey >= 0
        && (cl.lowestOctave != CommandLine::defaultLowestOctave || cl.highestOctave != CommandLine::defaultHighestOctave))
        command += " --octaves " + std::to_string (cl.lowestOctave) + "-" + std::to_string (cl.highestOctave);
    if (cl.resampler == CommandLine::Resampler::linear)
        command += " --resampler linear";
    if (! cl.metadata)
        command += " --no-metadata";
    if (cl.floatSamples)
        command += " --float";
    if (cl.a4 != Notes::standardA4Hz)
        command += " --a4 " + jsonNumber (cl.a4);
    if (cl.flats)
        command += " --flats";
    if (! cl.fine)
        command += " --keep-cents";
    return command + " " + (path == "-" || path.empty() || path[0] == '-' ? "-- " : "") + shellWord (path);
}

void plan (std::vector<Job>& jobs, const CommandLine& cl, const RootsTable* roots)
{
    // The files an output must never land on: every input but the earlier runs' outputs that
    // this run leaves alone, which are the run's own to replace (--force) or keep.
    std::set<FileIdentity> inputs;
    for (const auto& job : jobs)
        if (! (job.analysis.ownOutput && ! job.outcome.skipped.empty()))
            if (const auto identity = identifyFile (job.input.path))
                inputs.insert (*identity);

    // Keyed by the name as a case-blind file system sees it: Kick_F1.wav and kick_F1.wav are
    // one file on NTFS and on macOS' default volumes.
    std::map<std::string, std::vector<size_t>> claims;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& job = jobs[i];
        if (! job.open())
            continue;
        const auto& analysis = job.analysis;
        auto& plan = job.plan;
        auto& outcome = job.outcome;

        if (! cl.includeLoops && ! isOneShot (analysis))
        {
            job.skip (SkipKind::notOneShot, "not a one-shot: " + notOneShotReason (analysis) + " (--include-loops tunes it)");
            continue;
        }
        const auto given = roots != nullptr ? roots->givenFor (job.input.path) : RootsTable::Given { cl.rootNote, cl.rootHz };
        const bool measured = given.note < 0;
        plan.root = measured ? analysis.note : given.note;
        plan.byEar = ! measured;
        if (measured && ! hasReading (analysis))
        {
            outcome.command = commandFor (cl, job.input, "NOTE");
            job.skip (SkipKind::noPitch, "no pitch found; give its root by ear: " + outcome.command);
            continue;
        }
        plan.unclear = measured && ! SampleAnalysis::isClearReading (analysis.pitch);
        if (plan.unclear && ! cl.includeUnclear)
        {
            outcome.command = commandFor (cl, job.input, noteName (plan.root));
            job.skip (SkipKind::unclear, "unclear root " + rootText (analysis, plan.root) + " (clarity "
                                             + jsonNumber (analysis.pitch.clarity) + "); listen, then: " + outcome.command);
            continue;
        }
        plan.target = targetFor (cl, plan.root);
        if (plan.target < 0)
        {
            const auto keyName = noteName (cl.targetKey + 12);
            outcome.error = "no " + keyName.substr (0, keyName.size() - 1) + " within octaves " + std::to_string (cl.lowestOctave)
                            + "-" + std::to_string (cl.highestOctave);
            continue;
        }

        // By default the output lands on the target's exact pitch, measured from the detected
        // frequency, or from the one given (a tuner's 51.6Hz). A root given by ear as a note
        // names no frequency: it moves by whole semitones, as --keep-cents does, and the output
        // is taken to sound at its target.
        const double fromHz = measured ? (double) analysis.pitch.frequency : given.hz;
        plan.ratio = Retune::speedRatio (plan.target - plan.root);
        if (cl.fine && fromHz > 0.0)
        {
            plan.ratio = Retune::ratioOnto (plan.target, fromHz, cl.a4);
            plan.centsRemoved = measured ? analysis.cents : Notes::centsFromNote ((float) fromHz, plan.root, cl.a4);
        }
        const double outputHz = Retune::outputPitch (fromHz, plan.ratio, plan.target, cl.a4);
        plan.soundsAtHz = fromHz > 0.0 ? outputHz : 0.0;
        setUnityPitch (plan, outputHz);

        const double shift = Retune::semitonesOf (plan.ratio);
        if (std::abs (shift) > CommandLine::maxShift + 1.0e-9 && ! cl.forceShift)
        {
            outcome.error = "a shift of " + formatShift (shift) + " is beyond 24 semitones (use --force-shift)";
            continue;
        }
        if (std::abs (shift) > CommandLine::warnShift + 1.0e-9)
            outcome.warning = "a shift of " + formatShift (shift) + ", more than an octave: expect the sound to change";

        const auto folder = cl.keepTree ? joinPath (cl.outputDir, job.input.folder) : cl.outputDir;
        plan.output = joinPath (folder, stemOf (baseName (job.input.path)) + "_" + noteName (plan.target) + ".wav");
        plan.replace = cl.force;
        plan.recipe = recipeOf (cl, plan);
        claims[caseFolded (plan.output)].push_back (i);
    }

    // Two sources that would write one name: neither is written, both are named.
    for (const auto& [folded, claimants] : claims)
    {
        if (claimants.size() < 2)
            continue;
        // Sources from different folders of a scan keep apart under --keep-tree; others need a new name.
        std::set<std::string> folders;
        for (const auto i : claimants)
            folders.insert (caseFolded (jobs[i].input.folder));
        const bool treeHelps = ! cl.keepTree && folders.size() > 1;
        // Each line names one other claimant and counts the rest: 2000 folders of kick.wav give
        // 2000 short lines, not 2000 lines of 1999 names.
        const auto more = claimants.size() - 2;
        const auto others = more == 0 ? std::string() : " and " + std::to_string (more) + (more == 1 ? " other" : " others");
        for (const auto i : claimants)
        {
            const auto other = claimants[claimants[0] == i ? 1 : 0];
            jobs[i].outcome.error = clashPrefix + display (jobs[other].input.path) + others + ": " + display (jobs[i].plan.output)
                                    + (treeHelps ? " (--keep-tree keeps the folders apart under --out)"
                                                 : " (rename one of them, or tune them in separate runs)");
        }
    }

    for (auto& job : jobs)
    {
        if (! job.open())
            continue;
        auto& outcome = job.outcome;
        const auto& output = job.plan.output;
        struct stat st
        {
        };
        const bool exists = ::stat (output.c_str(), &st) == 0;
        if (exists && inputs.count (identifyFile (output, st)) > 0)
            outcome.error = "would overwrite an input file: " + display (output);
        else if (exists && S_ISDIR (st.st_mode))
            outcome.error = "cannot write " + display (output) + ": " + describeError (EISDIR);
        else if (exists && cl.skipExisting)
            job.skip (SkipKind::kept, "exists, kept: " + display (output));
        else if (exists && ! cl.force)
        {
            // An earlier run's output of this very source and settings is this run's result
            // already: kept, so that a re-run adds the new files. Anything else of that name
            // stays the user's to decide on.
            const auto record = TunedFile::recordIn (output);
            if (! record.empty() && record == TunedFile::madeFrom (job.input.path, job.plan.recipe))
                job.skip (SkipKind::kept, "already in the output folder: " + display (output));
            else if (! record.empty())
                outcome.error = "exists, made from another source or with other settings (use --force or --skip-existing): "
                                + display (output);
            else
                outcome.error = "exists (use --force or --skip-existing): " + display (output);
        }
    }
}

bool isClash (const Job& job) { return job.outcome.error.rfind (clashPrefix, 0) == 0; }
} // namespace TuningPlan

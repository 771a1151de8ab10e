/*
 * Decides for each job, before anything is rendered, its root, target, speed ratio and output
 * path, or the error or skip that ends it. plan works in passes over the jobs: it collects the
 * identity of the inputs, fills the plans, marks jobs that claim one output, then compares the
 * remaining outputs with the disk. It expects the analysis to be done and the flat or sharp choice
 * behind noteName to be settled, since note names become part of file names.
 */
#include "TuningPlan.h"
#include "Report.h"

#include "PitchDetector.h"
#include "TunedRender.h"

#include <cerrno>
#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>

#ifdef _WIN32
    #include "WindowsPosix.h"
#endif

namespace TuningPlan
{
namespace
{
const std::string clashPrefix = "same output file as ";
}

std::string checkOutputFolder (const CommandLine& cl)
{
    struct stat st {};
    if (::stat (cl.outputDir.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : "--out " + display (cl.outputDir) + ": " + describeError (errno);
    if (! S_ISDIR (st.st_mode))
        return "--out " + display (cl.outputDir) + ": not a folder";
    // Compares device and inode, so another spelling of the path or a symbolic link to the folder
    // is recognised too.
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

int targetFor (const CommandLine& cl, int root)
{
    if (cl.targetKey < 0)
        return cl.targetNote;
    return nearestNoteOfKeyWithin (root, cl.targetKey, cl.lowestOctave, cl.highestOctave);
}

// Splits a pitch into a whole MIDI note and the cents above it, against A = 440 whatever the run's
// A4: 442 Hz is 69.0785, so note 69 and 7.85 cents; 439 Hz is 68.9606, so note 68 and 96.06 cents.
// Outside 0 to 127 the note is clamped and the cents are 0. outputHz must be above 0.
void setUnityPitch (JobPlan& plan, double outputHz)
{
    const double midi = 69.0 + 12.0 * std::log2 (outputHz / 440.0);
    // To a hundredth of a cent, so that an exact landing is fraction 0 and not 99.999.
    const double rounded = std::round (midi * 10000.0) / 10000.0;
    const double unity = std::floor (rounded);
    plan.unityNote = juce::jlimit (0, 127, (int) unity);
    plan.centsAbove = plan.unityNote == (int) unity ? (rounded - unity) * 100.0 : 0.0;
}

void plan (std::vector<Job>& jobs, const CommandLine& cl)
{
    // Jobs that have already ended count as well, so that an output landing on their sources is
    // refused below.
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
        if (! job.open())
            continue;
        const auto& analysis = job.analysis;
        auto& plan = job.plan;
        auto& outcome = job.outcome;

        const bool measured = cl.rootNote < 0;
        plan.root = measured ? analysis.note : cl.rootNote;
        if (plan.root < 0)
        {
            outcome.error = "no pitch found (give --root)";
            continue;
        }
        plan.unclear = measured && ! SampleAnalysis::isClearReading (analysis.pitch);
        if (plan.unclear && ! cl.includeUnclear)
        {
            outcome.skipped = "unclear root " + rootText (analysis, plan.root) + " (clarity " + jsonNumber (analysis.pitch.clarity)
                              + "; give --root or --include-unclear)";
            continue;
        }
        plan.target = targetFor (cl, plan.root);
        if (plan.target < 0)
        {
            // Key 1 plus 12 is note 13, in octave 0; that one-digit octave is cut off to leave the
            // bare key name.
            const auto keyName = noteName (cl.targetKey + 12);
            outcome.error = "no " + keyName.substr (0, keyName.size() - 1) + " within octaves " + std::to_string (cl.lowestOctave)
                            + "-" + std::to_string (cl.highestOctave);
            continue;
        }

        // Whole semitones, as the plug-in's export; --fine measures from the detected frequency.
        plan.ratio = TunedRender::speedRatio (plan.target - plan.root);
        // A detected 60.2 moved to 62 goes up 2 semitones and stays 20 cents sharp; with --fine it
        // goes up 1.8 and lands on the note. A root given by hand has no measured frequency to
        // start from.
        if (cl.fine && measured)
        {
            plan.ratio = (double) midiNoteToFrequency (plan.target, cl.a4) / (double) analysis.pitch.frequency;
            plan.centsRemoved = analysis.cents;
        }
        setUnityPitch (plan, measured ? (double) analysis.pitch.frequency * plan.ratio
                                      : (double) midiNoteToFrequency (plan.target, cl.a4));

        const double shift = 12.0 * std::log2 (plan.ratio);
        // The small margin lets a shift of exactly the limit pass despite rounding in the
        // logarithm.
        if (std::abs (shift) > CommandLine::maxShift + 1.0e-9 && ! cl.forceShift)
        {
            outcome.error = "a shift of " + formatShift (shift) + " is beyond 24 semitones (use --force-shift)";
            continue;
        }
        if (std::abs (shift) > CommandLine::warnShift + 1.0e-9)
            outcome.warning = "a shift of " + formatShift (shift) + ", more than an octave: expect the sound to change";

        const auto folder = cl.keepTree ? joinPath (cl.outputDir, job.input.folder) : cl.outputDir;
        plan.output = joinPath (folder, stemOf (baseName (job.input.path)) + "_" + noteName (plan.target) + ".wav");
        claims[plan.output].push_back (i);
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
            // The prefix must stay at the front: isClash knows a clash by it.
            jobs[i].outcome.error = clashPrefix + others + ": " + display (output);
        }
    }

    for (auto& job : jobs)
    {
        if (! job.open())
            continue;
        auto& outcome = job.outcome;
        const auto& output = job.plan.output;
        struct stat st {};
        const bool exists = ::stat (output.c_str(), &st) == 0;
        // Tested before the options, so that not even --force replaces a source; stat follows
        // links, so an output path linked to an input is caught too.
        if (exists && inputs.count ({ st.st_dev, st.st_ino }) > 0)
            outcome.error = "would overwrite an input file: " + display (output);
        else if (exists && S_ISDIR (st.st_mode))
            outcome.error = "cannot write " + display (output) + ": " + describeError (EISDIR);
        else if (exists && cl.skipExisting)
            outcome.skipped = "exists, kept: " + display (output);
        else if (exists && ! cl.force)
            outcome.error = "exists (use --force or --skip-existing): " + display (output);
    }
}

bool isClash (const Job& job) { return job.outcome.error.rfind (clashPrefix, 0) == 0; }
} // namespace TuningPlan

#pragma once

#include "cli/scan/FileTree.h"

#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"

#include <juce_core/juce_core.h>

#include <string>

// One file's way through a run: what the analysis found, what tuning plans for it, and what
// came of it. Each part is written by one stage and only read by the later ones.

// Why a file was left alone on purpose: none of these is a failure.
enum class SkipKind
{
    none,
    ownOutput, // an earlier run's output (its software mark)
    noPitch,   // no reading the analysis stands behind
    unclear,   // a reading that is not clear
    kept,      // its output exists: made from it by an earlier run as this one would, or kept by --skip-existing
    other,     // inside the output folder but not the tool's, or not a regular file
    notOneShot // a loop or a bounce: several hits, or longer than a one-shot
};

struct JobAnalysis
{
    PitchEstimate pitch;
    int note = -1; // the detected note, named against the chosen A4
    float cents = 0.0f;
    bool truncated = false;
    bool analysed = false;
    bool ownOutput = false; // carries the tool's software mark: an earlier run's output
    int hits = 0;           // separate hits in the analysed stretch (HitCount)
    double seconds = 0.0;   // the file's length
    AnalysisTrace trace;    // only with --plot or --track
};

struct JobPlan
{
    int root = -1, target = -1;
    double ratio = 1.0, centsRemoved = 0.0;
    int unityNote = -1;      // the smpl chunk: the note the output really sounds at, against
    double centsAbove = 0.0; // A4 = 440, and the pitch above it
    std::string output;
    std::string recipe;      // the settings that shape the output, as its record says them
    bool replace = false;    // --force: a file already at output is replaced
    bool unclear = false;    // the detected root is not a clear reading
    bool byEar = false;      // the root was given (--root, --roots), not read by the analysis
    double soundsAtHz = 0.0; // what the output should read: the reading moved by ratio; 0
                             // for a root given by ear, which names no frequency
};

struct JobOutcome
{
    std::string error;
    std::string skipped; // why it was left alone on purpose; not a failure
    SkipKind skipKind = SkipKind::none;
    std::string command; // for a file skipped for its root: a command that tunes it alone
    std::string warning; // said beside the result
    juce::int64 clipped = 0;
    bool rereadOff = false;   // the written file, read back, misses soundsAtHz by more than
    double rereadCents = 0.0; // rereadToleranceCents, by this (no reading: rereadFound false)
    bool rereadFound = true;
    bool done = false; // finished without error
    bool reported = false;
};

struct Job
{
    InputFile input;
    JobAnalysis analysis;
    JobPlan plan;
    JobOutcome outcome;

    bool open() const { return outcome.error.empty() && outcome.skipped.empty(); } // neither failed nor skipped

    void skip (SkipKind kind, std::string reason)
    {
        outcome.skipKind = kind;
        outcome.skipped = std::move (reason);
    }
};

// Whether the file has a reading, by the analysis' own rule (the window shows the same one), and
// a note against the chosen A4.
inline bool hasReading (const JobAnalysis& analysis)
{
    return analysis.analysed && SampleAnalysis::hasReading (analysis.pitch) && analysis.note >= 0;
}

// A one-shot holds one hit in the stretch the analysis reads, and is no longer than the plug-in
// loads; a loop or a bounce is neither, and its "root" is no root to tune to.
inline bool isOneShot (const JobAnalysis& analysis)
{
    return analysis.hits <= 1 && analysis.seconds <= SampleAnalysis::maxSeconds;
}

// Why a file is not a one-shot, as said beside it; empty for a one-shot.
std::string notOneShotReason (const JobAnalysis& analysis);

// The error of a file whose work was cut short by a signal: not a failure of the file.
inline const std::string interruptedError = "interrupted";

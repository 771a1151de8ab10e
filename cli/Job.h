#pragma once

#include "FileTree.h"

#include "SampleAnalysis.h"

#include <juce_core/juce_core.h>

#include <string>

// One file's way through a run: what the analysis found, what tuning plans for it, and what
// came of it. Each part is written by one stage and only read by the later ones.

struct JobAnalysis
{
    PitchEstimate pitch;
    int note = -1;        // the detected note, named against the chosen A4
    float cents = 0.0f;
    bool truncated = false;
    bool analysed = false;
    AnalysisTrace trace;  // only with --plot or --track
};

struct JobPlan
{
    int root = -1, target = -1;
    double ratio = 1.0, centsRemoved = 0.0;
    int unityNote = -1;       // the smpl chunk: the note the output really sounds at, against
    double centsAbove = 0.0;  // A4 = 440, and the pitch above it
    std::string output;
    bool unclear = false;     // the detected root is not a clear reading
};

struct JobOutcome
{
    std::string error;
    std::string skipped;      // why it was left alone on purpose; not a failure
    std::string warning;      // said beside the result
    juce::int64 clipped = 0;
    bool done = false;        // finished without error
    bool reported = false;
};

struct Job
{
    InputFile input;
    JobAnalysis analysis;
    JobPlan plan;
    JobOutcome outcome;

    bool open() const { return outcome.error.empty() && outcome.skipped.empty(); } // neither failed nor skipped
};

// The error of a file whose work was cut short by a signal: not a failure of the file.
inline const std::string interruptedError = "interrupted";

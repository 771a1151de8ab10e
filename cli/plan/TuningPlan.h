#pragma once

#include "cli/options/CommandLine.h"
#include "cli/plan/RootsTable.h"
#include "cli/scan/Job.h"

#include <string>
#include <vector>

// What tuning does with each analysed file, settled before anything is written: its root and
// target, the ratio and the pitch its output will really have, its output name, and which
// files are left alone, refused or clash with one another.
namespace TuningPlan
{
// What makes --out unusable for the whole run, checked before any work; empty when it is fine.
std::string checkOutputFolder (const CommandLine& cl);

// Where --to sends a root: the note itself, or the nearest note of the key within the octaves
// allowed. -1 when the key has no note there.
int targetFor (const CommandLine& cl, int root);

// The smpl chunk describes the pitch the output really has, against A4 = 440 as samplers read
// it (--a4 432 moves every note).
void setUnityPitch (JobPlan& plan, double outputHz);

// Fills the plan of every job still open; a job that fails or is skipped gets its reason in
// its outcome and holds no output name. A file that is not a one-shot is skipped unless
// --include-loops, whatever its root. A file the analysis gives no reading for, or an unclear
// one, is skipped unless its root is given (--root, or for it in roots); --include-unclear
// takes unclear readings but never a file with no reading.
void plan (std::vector<Job>& jobs, const CommandLine& cl, const RootsTable* roots = nullptr);

// The command that tunes one file alone from the root given by ear, with every option of this
// run that shapes its output, each word quoted for the shell: run as given, it writes the
// file this run would have written.
std::string commandFor (const CommandLine& cl, const InputFile& input, const std::string& root);

// Whether a job was refused because another one would write its output.
bool isClash (const Job& job);
} // namespace TuningPlan

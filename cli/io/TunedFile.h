#pragma once

#include "cli/options/CommandLine.h"
#include "cli/scan/Job.h"

#include "core/decoding/SampleDecoding.h"

#include <string>

class PosixInputStream;

// Reading a source by its raw path, and writing its tuned file, marked as the tool's own and
// put in place by FilePlacement.
namespace TunedFile
{
// Opens a file by its raw path as audio. Never blocks on a FIFO swapped in after the scan.
// source (when given, and the file opens) is pointed at the stream the reader reads, which
// tells afterwards whether the file changed while it was read.
SampleAnalysis::OpenedAudio openInput (const std::string& path, const PosixInputStream** source = nullptr);

// The error of a file that another process cut or rewrote while the tool read it.
inline const std::string changedError = "changed while it was read";

// Whether a file carries the software mark of the tool's (and the window's) tuned files.
bool isOwnOutput (const juce::AudioFormatReader& reader);

// Whether the file at path is an earlier run's output; false when it cannot be read.
bool isOwnOutputFile (const std::string& path);

// What an output is made from, as each output records it in its comment entry: the source's
// identity (its name, its size and a hash of its bytes, so that a moved library is still known
// and an edited sample is not) and recipe, the settings that shape the output. Empty when the
// source cannot be read. A re-run keeps an output whose record is what it would write.
std::string madeFrom (const std::string& sourcePath, const std::string& recipe);

// The record of the tool's own output at path; empty for a file that holds none or is not the
// tool's.
std::string recordIn (const std::string& path);

// Fills job.analysis (or job.outcome with an error or a skip) from the file's start.
void analyse (Job& job, float a4, bool skipOwnOutput, bool traced);

// Writes job's planned output, rendered by the resampler chosen, as 24-bit PCM or with
// floatSamples as 32-bit float, with its record (madeFrom); on failure job.outcome.error says
// why and nothing is left. Then reads the written file back with the same analysis: a
// reading more than rereadToleranceCents from what the plan says it sounds at is noted in
// job.outcome (a note for the user, never a failure).
constexpr double rereadToleranceCents = 3.0;
void write (Job& job, bool withMetadata, CommandLine::Resampler resampler, bool floatSamples);
} // namespace TunedFile

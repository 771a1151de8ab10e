#pragma once

#include "Job.h"

#include "SampleDecoding.h"

#include <string>
#include <sys/types.h>

// Reading a source by its raw path, and writing its tuned file: in a hidden temporary beside
// the target, marked as the tool's own, then renamed over the target.
namespace TunedFile
{
// Every file the tool writes says so in its LIST/INFO software tag, so that a later run can
// tell an earlier run's output from a source and does not tune it again.
extern const juce::String softwareMark;

// Reads the umask once, before any worker starts: files are created 0666 less it.
void readCreationMode();
mode_t creationMode();

// Opens a file by its raw path as audio. Never blocks on a FIFO swapped in after the scan.
SampleAnalysis::OpenedAudio openInput (const std::string& path);

bool isOwnOutput (const juce::AudioFormatReader& reader);

// Fills job.analysis (or job.outcome with an error or a skip) from the file's start.
void analyse (Job& job, float a4, bool skipOwnOutput, bool traced);

// Appends the tool's software mark to a finished WAV file. 0 or the errno of the failure.
int appendSoftwareTag (const std::string& path);

// Creates folder and its missing parents; 0 or the errno of the failure.
int makeFolders (const std::string& folder);

// Writes job's planned output; on failure job.outcome.error says why and nothing is left.
void write (Job& job, bool withMetadata);
} // namespace TunedFile

#pragma once

#include "cli/options/CommandLine.h"
#include "cli/plan/OrderedWork.h"
#include "cli/scan/Job.h"

#include <array>
#include <string>

// What the tool says: a line per file as text or JSON on stdout, warnings, skips and failures
// on stderr, and the summary a run ends with.

// Rounded to 0.01 and printed without trailing zeros; never "-0".
std::string jsonNumber (double value);

// Any bytes as a JSON string that gives them back exactly: valid UTF-8 as its characters, and
// each byte that is not part of valid UTF-8 as a lone surrogate U+DC80..U+DCFF, the form of
// Python's "surrogateescape" (os.fsencode turns the string back into the bytes).
std::string jsonString (const std::string& raw);

// One JSON object on one line, its keys in the order they are added.
class JsonLine
{
public:
    JsonLine& add (const char* key, const std::string& jsonValue);
    JsonLine& string (const char* key, const std::string& value) { return add (key, jsonString (value)); }
    JsonLine& number (const char* key, double value) { return add (key, jsonNumber (value)); }
    JsonLine& integer (const char* key, long long value) { return add (key, std::to_string (value)); }
    JsonLine& flag (const char* key, bool value) { return add (key, value ? "true" : "false"); }
    JsonLine& null (const char* key) { return add (key, "null"); }
    std::string str() const { return text + "}"; }

private:
    std::string text;
};

std::string formatCents (float cents);      // "+28 ct"
std::string formatShift (double semitones); // "+2.72 st"
std::string formatLength (double seconds);  // "3:00", and beyond an hour "2:00:00"

// Note names with sharps, or with flats after useFlatNames (set once, before any worker starts).
void useFlatNames (bool flats);
std::string noteName (int note);

// A path as printed: as it is, or quoted when it would not read unambiguously.
std::string display (const std::string& rawPath);

// A note the analysis read, with "?" when the reading is not clear.
std::string rootText (const JobAnalysis& analysis, int note);

// The root a tuning starts from: one given by ear is the user's word and never carries "?",
// even where it names the note the analysis read.
std::string rootText (const Job& job);

// The first errno of a failure to write a report on stdout, 0 while there is none.
int& stdoutError();

// "tarvik-tune: <line>" on stderr; a reader that went away asks for a stop.
void sayOnStderr (const std::string& line);

// The run's report and its counts, written from the main thread only.
class Reporter
{
public:
    explicit Reporter (const CommandLine& c) : cl (c) {}

    void setProgress (const Progress* p) { progress = p; }

    void warn (const std::string& line);
    void warnEvenIfQuiet (const std::string& line); // about the user's own input (a roots line), not a notice
    void skipFound (const std::string& path, const std::string& reason); // passed over by the scan
    void failure (const std::string& line);                              // counts a failure
    void print (const std::string& line);

    // plot: the picture drawn of it, or empty.
    void reportAnalysis (const Job& job, const std::string& plot = {});
    void reportTuning (Job& job);

    // The summary on stderr (and with --json on stdout), then the exit status.
    int finish (int total);

    int skipped (SkipKind kind) const;

    int failures = 0, succeeded = 0;
    int rereadOff = 0; // written files that read back off their target

private:
    void fail (const Job& job);
    void reportWarnings (const Job& job);
    void reportSkip (const Job& job);
    void summarise();

    const CommandLine& cl;
    const Progress* progress = nullptr;
    std::array<int, 7> skips {}; // by SkipKind
};

/*
 * Turns finished jobs into text or JSON lines on stdout, warnings and failures on stderr, and
 * counts that end in the summary and the exit code. The free functions format numbers, notes and
 * paths, and the Reporter methods build their lines from them. finish comes last, since it reads
 * the counters the report methods have raised. useFlatNames sets a choice for the whole process
 * that noteName reads, so it belongs before the first name is made.
 */
#include "Report.h"

#include "PitchDetector.h"

#include <cmath>
#include <cstdio>

namespace
{
bool flatNames = false;
}

int& stdoutError()
{
    static int error = 0;
    return error;
}

// Two decimals at most, without trailing zeros: 100.0 goes from "100.00" to "100." to "100", and
// 0.256 becomes 0.26. The zeros are stripped only as far as the point, so those of the whole part
// stay.
std::string jsonNumber (double value)
{
    double rounded = std::round (value * 100.0) / 100.0;
    // JSON has no NaN or infinity, so both become 0; the same assignment turns -0.0, as from
    // -0.001, into plain 0.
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

std::string jsonString (const std::string& raw)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < raw.size();)
    {
        unsigned int cp = 0;
        const size_t length = utf8CharacterAt (raw, i, cp);
        const auto c = (unsigned char) raw[i];
        if (length == 0)
            out += std::string ("\\udc") + hex[c >> 4] + hex[c & 0xf];
        else if (c == '"' || c == '\\')
            out += { '\\', (char) c };
        else if (c < 0x20)
            out += std::string ("\\u00") + hex[c >> 4] + hex[c & 0xf];
        else
            out.append (raw, i, length);
        i += length == 0 ? 1 : length;
    }
    return out + "\"";
}

// jsonValue must already be JSON, since only the key is quoted here; this lets arrays and whole
// objects be nested as they are. The brace opens with the first member, and this method does not
// close it.
JsonLine& JsonLine::add (const char* key, const std::string& jsonValue)
{
    text += (text.empty() ? "{" : ", ") + jsonString (key) + ": " + jsonValue;
    return *this;
}

std::string formatCents (float cents)
{
    const int rounded = juce::roundToInt (cents);
    return (rounded > 0 ? "+" : "") + std::to_string (rounded) + " ct";
}

std::string formatShift (double semitones)
{
    double rounded = std::round (semitones * 100.0) / 100.0;
    // Clears the sign of a negative zero, so that -0.001 prints as +0.00 st and not -0.00 st.
    if (rounded == 0.0)
        rounded = 0.0;
    char text[64];
    std::snprintf (text, sizeof (text), "%+.2f st", rounded);
    return text;
}

void useFlatNames (bool flats) { flatNames = flats; }

// With flats, note 61 is names[1] and 61 / 12 - 1 = 4, so Db4. Negative notes go to the detector's
// own naming, because note % 12 would be negative and index before the array.
std::string noteName (int note)
{
    if (! flatNames || note < 0)
        return PitchDetector::midiNoteToName (note).toStdString();
    static const char* const names[] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    return names[note % 12] + std::to_string (note / 12 - 1);
}

std::string display (const std::string& rawPath) { return quoteForDisplay (rawPath); }

std::string rootText (const JobAnalysis& analysis, int note)
{
    const bool detected = note == analysis.note;
    return noteName (note) + (detected && ! SampleAnalysis::isClearReading (analysis.pitch) ? "?" : "");
}

//==============================================================================
void Reporter::warn (const std::string& line)
{
    if (cl.quiet)
        return;
    if (progress != nullptr)
        progress->clear();
    std::fprintf (stderr, "tarvik-tune: %s\n", line.c_str());
}

void Reporter::skipFound (const std::string& path, const std::string& reason)
{
    ++skips;
    warn (display (path) + ": skipped: " + reason);
}

// Unlike warn, this pays no heed to quiet: a failure is said regardless.
void Reporter::failure (const std::string& line)
{
    ++failures;
    if (progress != nullptr)
        progress->clear();
    std::fprintf (stderr, "tarvik-tune: %s\n", line.c_str());
}

void Reporter::fail (const Job& job) { failure (display (job.input.path) + ": " + job.outcome.error); }

void Reporter::print (const std::string& line)
{
    if (progress != nullptr)
        progress->clear();
    std::printf ("%s\n", line.c_str());
    // Flushing after each line brings a write error such as a full disk to light here; only the
    // first errno is kept.
    if (std::fflush (stdout) != 0 && stdoutError() == 0)
        stdoutError() = errno;
}

void Reporter::reportWarnings (const Job& job)
{
    if (job.analysis.truncated)
        warn (display (job.input.path) + ": warning: truncated: the file ends before its header says; used as far as it goes");
    if (job.outcome.clipped > 0)
        warn (display (job.input.path) + ": warning: " + std::to_string (job.outcome.clipped)
              + " samples above full scale were clipped in the 24-bit output");
    if (! job.outcome.warning.empty())
        warn (display (job.input.path) + ": warning: " + job.outcome.warning);
}

// A skipped file is neither done nor failed: it is said on stderr and counted.
void Reporter::reportSkip (const Job& job)
{
    ++skips;
    warn (display (job.input.path) + ": skipped: " + job.outcome.skipped);
}

void Reporter::reportAnalysis (const Job& job)
{
    const auto& analysis = job.analysis;
    const auto& error = job.outcome.error;
    // An interrupted job is neither a success nor a failure, so it is left out of the counts and
    // the output.
    if (error == interruptedError)
        return;
    const bool ok = error.empty() && analysis.analysed;
    const bool found = ok && analysis.pitch.found && analysis.note >= 0;
    if (ok)
        ++succeeded;
    else
        fail (job);
    if (found && ! SampleAnalysis::isClearReading (analysis.pitch))
        ++unclearReadings;
    reportWarnings (job);

    // Under quiet, JSON still gets a line for a failure, while successes are dropped.
    if (cl.json && (! ok || ! cl.quiet))
    {
        JsonLine line;
        line.string ("file", job.input.path).flag ("found", found).number ("hz", ok ? analysis.pitch.frequency : 0.0);
        // The keys stay in the object as null when there is no pitch, so a reader finds the same
        // fields either way.
        found ? line.integer ("note", analysis.note) : line.null ("note");
        found ? line.string ("name", noteName (analysis.note)) : line.null ("name");
        found ? line.number ("cents", analysis.cents) : line.null ("cents");
        line.number ("clarity", ok ? analysis.pitch.clarity : 0.0).flag ("truncated", analysis.truncated);
        if (ok && cl.track)
        {
            std::string track = "[";
            for (const auto& frame : analysis.trace.frames)
                track += (track.size() > 1 ? ", [" : "[") + jsonNumber (frame.timeMs) + ", " + jsonNumber (frame.hz) + ", "
                         + jsonNumber (frame.levelDb) + "]";
            line.add ("track", track + "]");
        }
        if (! ok)
            line.string ("error", error);
        print (line.str());
    }
    else if (! cl.quiet && found)
    {
        print (display (job.input.path) + "  " + rootText (analysis, analysis.note) + "  "
               + juce::String (analysis.pitch.frequency, 2).toStdString() + " Hz  " + formatCents (analysis.cents));
    }
    else if (! cl.quiet && ok)
    {
        print (display (job.input.path) + "  no pitch found");
    }
}

void Reporter::reportTuning (Job& job)
{
    const auto& plan = job.plan;
    auto& outcome = job.outcome;
    // std::exchange marks the job as reported and returns the old value, so a second call for it
    // counts and prints nothing. An interrupted job leaves before the mark is set.
    if (outcome.error == interruptedError || std::exchange (outcome.reported, true))
        return;
    const bool skipped = outcome.error.empty() && ! outcome.skipped.empty();
    const bool ok = outcome.error.empty() && ! skipped;
    if (ok)
        ++succeeded;
    else if (skipped)
        reportSkip (job);
    else
        fail (job);
    if (plan.unclear)
        ++unclearReadings;
    reportWarnings (job);

    const bool named = ! plan.output.empty() && (ok || skipped);
    const double shift = 12.0 * std::log2 (plan.ratio);
    if (cl.json && (! ok || ! cl.quiet))
    {
        JsonLine line;
        line.string ("input", job.input.path);
        named ? line.string ("output", plan.output) : line.null ("output");
        plan.root >= 0 ? line.string ("root", noteName (plan.root)) : line.null ("root");
        plan.target >= 0 ? line.string ("target", noteName (plan.target)) : line.null ("target");
        // Without a target no ratio was worked out, so the shift is given as 0.
        line.number ("shift", plan.target >= 0 ? shift : 0.0)
            .number ("cents", plan.centsRemoved)
            .number ("clarity", job.analysis.pitch.clarity)
            .integer ("clipped", outcome.clipped)
            .flag ("truncated", job.analysis.truncated);
        if (cl.dryRun)
            line.flag ("dry_run", true);
        if (skipped)
            line.string ("skipped", outcome.skipped);
        if (! outcome.error.empty())
            line.string ("error", outcome.error);
        print (line.str());
    }
    else if (ok && ! cl.quiet)
    {
        print (display (job.input.path) + "  " + rootText (job.analysis, plan.root) + " -> " + noteName (plan.target) + "  "
               + formatShift (shift) + "  " + display (plan.output) + (cl.dryRun ? "  (dry run)" : ""));
    }
}

// One line on stderr and, with --json, a last object on stdout: what the run came to.
void Reporter::summarise()
{
    const bool tuning = cl.command == CommandLine::Command::tune;
    // Printed even under quiet, unlike the text line below, which goes through warn. The counts
    // are nested as an object by add.
    if (cl.json)
    {
        JsonLine counts;
        counts.integer (tuning ? "written" : "analysed", succeeded);
        if (tuning)
            counts.integer ("skipped", skips);
        counts.integer ("failed", failures).integer ("unclear", unclearReadings);
        if (cl.dryRun)
            counts.flag ("dry_run", true);
        print (JsonLine().add ("summary", counts.str()).str());
    }
    std::string line = std::to_string (succeeded) + (! tuning ? " analysed" : cl.dryRun ? " to write (dry run)" : " written");
    if (tuning)
        line += ", " + std::to_string (skips) + " skipped";
    line += ", " + std::to_string (failures) + " failed, " + std::to_string (unclearReadings) + " unclear";
    warn (line);
}

// Skips do not touch the exit code: it is 1 only for failures, and 128 plus the signal after a
// stop, so 130 for SIGINT (2).
int Reporter::finish (int total)
{
    if (progress != nullptr)
        progress->clear();
    summarise();
    if (const int signal = StopSignal::received())
    {
        std::fprintf (stderr, "tarvik-tune: interrupted: %d of %d files done\n", succeeded, total);
        return 128 + signal;
    }
    return failures == 0 ? 0 : 1;
}

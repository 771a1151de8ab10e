/*
 * Puts the results of a run into words: result lines or JSON objects on stdout, warnings, skips
 * and failures on stderr. The free functions format numbers, notes, lengths and paths. Reporter
 * uses them as jobs are handed to reportAnalysis or reportTuning, and counts each outcome on the
 * way; finish comes last, as the summary and the exit status are made from those counts. Lines
 * pass through a few methods that first clear the progress display, so that text does not run into
 * it.
 */
#include "cli/report/Report.h"

#include "cli/io/StopSignal.h"
#include "cli/io/TunedFile.h"
#include "core/music/Notes.h"
#include "core/render/Retune.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <utility>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace
{
// Read whenever a note or a reason is put into words, so useFlatNames has to be called before the
// first of them, or one run would mix sharps and flats.
bool flatNames = false;
}

// Holds the errno of the first failed write to stdout, 0 while none has failed. It is returned by
// reference so that print can set it.
int& stdoutError()
{
    static int error = 0;
    return error;
}

void sayOnStderr (const std::string& line)
{
    if (std::fprintf (stderr, "tarvik-tune: %s\n", line.c_str()) < 0)
        StopSignal::noteWriteFailure (errno);
}

// Two decimals at most, with no zeros at the end: 3.10 becomes 3.1 and 5.00 becomes 5.
std::string jsonNumber (double value)
{
    double rounded = std::round (value * 100.0) / 100.0;
    // A small negative such as -0.004 rounds to -0.0, which equals 0.0 and would print with a
    // minus. JSON has no NaN or infinity, so these become 0 as well.
    if (rounded == 0.0 || ! std::isfinite (rounded))
        rounded = 0.0;
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f", rounded);
    std::string s (text);
    // The zeros go before the point: 100.00 shrinks to "100." and then to 100. The point stops the
    // loop from eating the zeros of the whole part.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// Gives the string in quotes, with characters beyond ASCII copied as they are. Paths may hold
// bytes that are not UTF-8, and these must not break the JSON.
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
        // A byte that starts no character still moves the loop on by one, or it would never end.
        i += length == 0 ? 1 : length;
    }
    return out + "\"";
}

// The value goes in as it stands, so it must already be JSON; only the key is quoted here. Empty
// text marks the first member, which gets the opening brace in place of a comma.
JsonLine& JsonLine::add (const char* key, const std::string& jsonValue)
{
    text += (text.empty() ? "{" : ", ") + jsonString (key) + ": " + jsonValue;
    return *this;
}

std::string formatCents (float cents)
{
    // The sign is chosen after rounding, so 0.4 reads "0 ct" and not "+0 ct", while 12.6 reads
    // "+13 ct".
    const int rounded = juce::roundToInt (cents);
    return (rounded > 0 ? "+" : "") + std::to_string (rounded) + " ct";
}

// Seconds are cut, not rounded: 75.9 gives 1:15, and 3725 gives 1:02:05. A negative length gives
// 0:00.
std::string formatLength (double seconds)
{
    // A header may claim billions of frames at a rate of a few Hz: counted in 64 bits, and
    // bounded (at some 30 million years) so that even a claim beyond that converts.
    constexpr double longest = 1.0e15;
    // Converting NaN or a value out of range to an integer is undefined, so both are dealt with
    // before the cast.
    const auto whole = (long long) juce::jlimit (0.0, longest, std::isfinite (seconds) ? seconds : longest);
    char text[64];
    if (whole < 3600)
        std::snprintf (text, sizeof (text), "%lld:%02lld", whole / 60, whole % 60);
    else
        std::snprintf (text, sizeof (text), "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

std::string formatShift (double semitones)
{
    // The sign is always printed, so -0.001 would read "-0.00 st" without the reset of negative
    // zero below.
    double rounded = std::round (semitones * 100.0) / 100.0;
    if (rounded == 0.0)
        rounded = 0.0;
    char text[64];
    std::snprintf (text, sizeof (text), "%+.2f st", rounded);
    return text;
}

void useFlatNames (bool flats) { flatNames = flats; }

std::string noteName (int note) { return Notes::noteName (note, flatNames).toStdString(); }

// Why a reading is not clear, in the analysis's own words.
std::string unclearReason (const JobAnalysis& analysis)
{
    return SampleAnalysis::describe (analysis.pitch.reason, flatNames).toStdString();
}

std::string display (const std::string& rawPath) { return quoteForDisplay (rawPath); }

std::string rootText (const JobAnalysis& analysis, int note)
{
    // Only the note the analysis itself found can carry the question mark; any other root is
    // printed plain.
    const bool detected = note == analysis.note;
    return noteName (note) + (detected && ! SampleAnalysis::isClearReading (analysis.pitch) ? "?" : "");
}

// Empty for a one-shot. Length is tested first, so a file that is both too long and full of hits
// is described by its length.
std::string notOneShotReason (const JobAnalysis& analysis)
{
    if (analysis.seconds > SampleAnalysis::maxSeconds)
        return formatLength (analysis.seconds) + " long, more than the " + jsonNumber (SampleAnalysis::maxSeconds)
               + " s of a one-shot";
    if (analysis.hits > 1)
        return std::to_string (analysis.hits) + " separate hits in its first " + jsonNumber (SampleAnalysis::analysisSeconds)
               + " s";
    return {};
}

std::string rootText (const Job& job)
{
    // A root given by ear is not in doubt, so it gets no question mark even when it equals an
    // unclear reading.
    return job.plan.byEar ? noteName (job.plan.root) : rootText (job.analysis, job.plan.root);
}

// What a written file that reads back off its target is told with on its line.
std::string rereadText (const JobOutcome& outcome)
{
    if (! outcome.rereadOff)
        return {};
    // No pitch found on reading back leaves no distance to give, so this case must come before the
    // number is formatted.
    if (! outcome.rereadFound)
        return "  (re-reads no pitch)";
    char text[64];
    std::snprintf (text, sizeof (text), "  (re-reads %+.1f c off)", outcome.rereadCents);
    return text;
}

//==============================================================================
void Reporter::warn (const std::string& line)
{
    if (! cl.quiet)
        warnEvenIfQuiet (line);
}

// For lines that must appear under --quiet too; warn is the same behind that test.
void Reporter::warnEvenIfQuiet (const std::string& line)
{
    if (progress != nullptr)
        progress->clear();
    sayOnStderr (line);
}

void Reporter::skipFound (const std::string& path, const std::string& reason)
{
    // Counted before the --verbose test, so the summary includes what was not named.
    ++skips[(size_t) SkipKind::other];
    if (cl.verbose)
        warn (display (path) + ": skipped: " + reason);
}

// --quiet does not silence this, and the count it raises makes the exit status 1.
void Reporter::failure (const std::string& line)
{
    ++failures;
    if (progress != nullptr)
        progress->clear();
    sayOnStderr (line);
}

void Reporter::fail (const Job& job) { failure (display (job.input.path) + ": " + job.outcome.error); }

void Reporter::print (const std::string& line)
{
    if (progress != nullptr)
        progress->clear();
    std::printf ("%s\n", line.c_str());
    // Flushing each line brings a full disk or a closed pipe to light here, while errno still
    // tells the cause, and lets a reader at the other end follow the results as they come.
    if (std::fflush (stdout) != 0)
    {
        // The first cause is kept; later failures would only hide it.
        if (stdoutError() == 0)
            stdoutError() = errno;
        StopSignal::noteWriteFailure (errno);
    }
}

void Reporter::reportWarnings (const Job& job)
{
    if (job.analysis.truncated)
        warn (display (job.input.path) + ": warning: truncated: the file ends before its header says; used as far as it goes");
    if (job.outcome.clipped > 0)
        warn (display (job.input.path) + ": warning: " + std::to_string (job.outcome.clipped)
              + " samples above full scale were clipped in the 24-bit output (--float keeps them)");
    if (! job.outcome.warning.empty())
        warn (display (job.input.path) + ": warning: " + job.outcome.warning);
}

// A skipped file is neither done nor failed: it is counted by its kind, and named on stderr
// only with --verbose (a folder of 120 files may skip 40; the summary says how many of each).
void Reporter::reportSkip (const Job& job)
{
    ++skips[(size_t) job.outcome.skipKind];
    if (cl.verbose)
        warn (display (job.input.path) + ": skipped: " + job.outcome.skipped);
}

void Reporter::reportAnalysis (const Job& job, const std::string& plot)
{
    const auto& analysis = job.analysis;
    const auto& error = job.outcome.error;
    // A job cut short by a stop is neither counted nor printed.
    if (error == interruptedError)
        return;
    const bool ok = error.empty() && analysis.analysed;
    const bool found = ok && hasReading (analysis);
    const bool clear = found && SampleAnalysis::isClearReading (analysis.pitch);
    if (ok)
        ++succeeded;
    else
        fail (job);
    // These counts overlap, unlike those of a tuning run: an analysed loop with an unclear root
    // adds one each to succeeded, unclear and not one-shot.
    if (ok && ! found)
        ++skips[(size_t) SkipKind::noPitch];
    if (found && ! clear)
        ++skips[(size_t) SkipKind::unclear];
    const bool oneShot = isOneShot (analysis);
    if (ok && ! oneShot)
        ++skips[(size_t) SkipKind::notOneShot];
    reportWarnings (job);

    if (cl.json)
    {
        JsonLine line;
        line.string ("file", job.input.path).flag ("found", found).flag ("clear", clear);
        line.number ("hz", found ? analysis.pitch.frequency : 0.0);
        // "note" carries the question mark of an unclear reading, while "name" is the bare note.
        // Without a reading these keys stay in the object as null, so a reader need not test for
        // them.
        found ? line.string ("note", rootText (analysis, analysis.note)) : line.null ("note");
        found ? line.integer ("midi", analysis.note) : line.null ("midi");
        found ? line.string ("name", noteName (analysis.note)) : line.null ("name");
        found ? line.number ("cents", analysis.cents) : line.null ("cents");
        line.number ("clarity", found ? analysis.pitch.clarity : 0.0).flag ("truncated", analysis.truncated);
        found && ! clear ? line.string ("reason", unclearReason (analysis)) : line.null ("reason");
        line.flag ("one_shot", ok && oneShot).integer ("hits", analysis.hits).number ("seconds", analysis.seconds);
        if (ok && cl.track)
        {
            // One triple per frame: milliseconds, Hz, dB. A size above 1 means that a triple is
            // already there and a comma is due.
            std::string track = "[";
            for (const auto& frame : analysis.trace.frames)
                track += (track.size() > 1 ? ", [" : "[") + jsonNumber (frame.timeMs) + ", " + jsonNumber (frame.hz) + ", "
                         + jsonNumber (frame.levelDb) + "]";
            line.add ("track", track + "]");
        }
        if (! plot.empty())
            line.string ("plot", plot);
        // With --json a failed job has its object on stdout besides the line on stderr; in the
        // text form stderr alone names it.
        if (! ok)
            line.string ("error", error);
        print (line.str());
    }
    else if (ok)
    {
        const auto plotText = (oneShot ? std::string() : "  not a one-shot: " + notOneShotReason (analysis))
                              + (plot.empty() ? std::string() : "  plot: " + display (plot));
        if (found)
            print (display (job.input.path) + "  " + rootText (analysis, analysis.note)
                   + (clear ? std::string() : " (" + unclearReason (analysis) + ")") + "  "
                   + juce::String (analysis.pitch.frequency, 2).toStdString() + " Hz  " + formatCents (analysis.cents)
                   + plotText);
        else
            print (display (job.input.path) + "  no pitch found" + plotText);
    }
}

void Reporter::reportTuning (Job& job)
{
    const auto& plan = job.plan;
    auto& outcome = job.outcome;
    // exchange marks the job as reported, so a second call neither prints nor counts it again. The
    // interrupted test comes first and leaves such a job unmarked.
    if (outcome.error == interruptedError || std::exchange (outcome.reported, true))
        return;
    // An error outranks a skip, so each job falls into exactly one of done, skipped and failed.
    const bool skipped = outcome.error.empty() && ! outcome.skipped.empty();
    const bool ok = outcome.error.empty() && ! skipped;
    if (ok)
    {
        // In a dry run this counts the files that would be written.
        ++succeeded;
        rereadOff += outcome.rereadOff ? 1 : 0;
    }
    else if (skipped)
        reportSkip (job);
    else
        fail (job);
    reportWarnings (job);

    // A failed job names no output, even when its plan holds one.
    const bool named = ! plan.output.empty() && (ok || skipped);
    const double shift = Retune::semitonesOf (plan.ratio);
    if (cl.json)
    {
        // Indexed by the value of SkipKind, so the order must match that enum, and a new kind
        // needs its name in the same place.
        static const char* const kinds[] { "", "own_output", "no_pitch", "unclear", "kept", "other", "not_one_shot" };
        const bool found = hasReading (job.analysis);
        JsonLine line;
        line.string ("input", job.input.path);
        named ? line.string ("output", plan.output) : line.null ("output");
        plan.root >= 0 ? line.string ("root", rootText (job)) : line.null ("root");
        plan.target >= 0 ? line.string ("target", noteName (plan.target)) : line.null ("target");
        // Without a target the shift is given as 0, whatever ratio the plan holds.
        line.number ("shift", plan.target >= 0 ? shift : 0.0)
            .number ("cents", plan.centsRemoved)
            .number ("clarity", found ? job.analysis.pitch.clarity : 0.0)
            .flag ("clear", found && SampleAnalysis::isClearReading (job.analysis.pitch))
            .integer ("clipped", outcome.clipped)
            .flag ("truncated", job.analysis.truncated);
        if (cl.dryRun)
            line.flag ("dry_run", true);
        // The key appears only for a file that misses its target; null then means that reading it
        // back found no pitch.
        if (ok && outcome.rereadOff)
            outcome.rereadFound ? line.number ("reread_cents", outcome.rereadCents) : line.null ("reread_cents");
        if (skipped)
            line.string ("skipped", outcome.skipped).string ("skip", kinds[(size_t) outcome.skipKind]);
        if (skipped && ! outcome.command.empty())
            line.string ("command", outcome.command);
        if (! outcome.error.empty())
            line.string ("error", outcome.error);
        print (line.str());
    }
    else if (ok)
    {
        // A drum moved by more than a fifth no longer sounds like itself: said where the shift is.
        const bool large = std::abs (shift) > CommandLine::noteShift + 1.0e-9;
        // Only finished jobs get a line here, as skips and failures belong to stderr. The 1.0e-9
        // added to the limit above keeps a shift of just that size from being called large through
        // rounding.
        print (display (job.input.path) + "  " + rootText (job) + " -> " + noteName (plan.target) + "  " + formatShift (shift)
               + (large ? " (more than " + jsonNumber (CommandLine::noteShift) + " semitones)" : "") + "  "
               + display (plan.output) + (cl.dryRun ? "  (dry run)" : "") + rereadText (outcome));
    }
}

int Reporter::skipped (SkipKind kind) const { return skips[(size_t) kind]; }

// With --json a last object on stdout; on stderr, without --verbose, a line for each kind of
// skip that happened (what it means and what to do), then the one summary line.
void Reporter::summarise()
{
    const bool tuning = cl.command == CommandLine::Command::tune;
    const int ownOutputs = skipped (SkipKind::ownOutput), noPitch = skipped (SkipKind::noPitch),
              unclear = skipped (SkipKind::unclear), kept = skipped (SkipKind::kept), others = skipped (SkipKind::other),
              loops = skipped (SkipKind::notOneShot);
    // --quiet keeps the results and silences the rest: the summary too, in either form.
    if (cl.quiet)
        return;
    if (cl.json)
    {
        JsonLine counts;
        counts.integer (tuning ? "written" : "analysed", succeeded);
        if (tuning)
            counts.integer ("own_output", ownOutputs);
        counts.integer ("no_pitch", noPitch).integer ("unclear", unclear).integer ("not_one_shot", loops);
        // The sum holds because a tuning run puts each skipped file under one kind. In an analysis
        // the kinds overlap, so no total is given.
        if (tuning)
            counts.integer ("kept", kept)
                .integer ("other_skipped", others)
                .integer ("skipped", ownOutputs + noPitch + unclear + kept + others + loops);
        counts.integer ("failed", failures);
        if (tuning)
            counts.integer ("reread_off", rereadOff);
        if (cl.dryRun)
            counts.flag ("dry_run", true);
        // The finished counts go in as a raw value, giving one object inside another: {"summary":
        // {...}}.
        print (JsonLine().add ("summary", counts.str()).str());
    }

    if (tuning && ! cl.verbose)
    {
        const auto say = [this] (int count, const std::string& what)
        {
            if (count > 0)
                warn (std::to_string (count) + " skipped: " + what + " (--verbose names each)");
        };
        say (ownOutputs, "written by tarvik-tune earlier; --include-tuned tunes them again");
        say (loops, "not a one-shot (several hits, or longer than 10 s: a loop or a bounce); --include-loops tunes them");
        say (noPitch, "no pitch found; give the root of each by ear with --roots FILE");
        say (unclear,
             "unclear root (?); listen, then give each root with --roots FILE, or take the readings with --include-unclear");
        // The same count is told in two ways: with --skip-existing the files were kept on request,
        // otherwise the line says how to replace them.
        if (cl.skipExisting)
            say (kept, "the output exists and --skip-existing keeps it");
        else if (kept > 0)
            warn (std::to_string (kept) + " kept: already in the output folder; --force replaces them");
        say (others, "inside the output folder, not a regular file, or a broken link");
    }
    // These files are also counted as written and do not change the exit status.
    if (tuning && rereadOff > 0)
        warn (std::to_string (rereadOff) + " written, read back, miss their target by more than "
              + jsonNumber (TunedFile::rereadToleranceCents) + " c ("
              + (cl.json ? "reread_cents says" : "the end of each one's line says") + " by how much)");

    // Reads for example "12 written, 3 own output, 2 no pitch, 1 unclear, 0 failed". Loops, kept
    // files and other skips are named only when there are some.
    std::string line = std::to_string (succeeded) + (! tuning ? " analysed" : cl.dryRun ? " to write (dry run)" : " written");
    if (tuning)
        line += ", " + std::to_string (ownOutputs) + " own output";
    line += ", " + std::to_string (noPitch) + " no pitch, " + std::to_string (unclear) + " unclear";
    if (loops > 0)
        line += ", " + std::to_string (loops) + " not a one-shot";
    if (tuning && kept > 0)
        line += ", " + std::to_string (kept) + " kept";
    if (tuning && others > 0)
        line += ", " + std::to_string (others) + " other skipped";
    line += ", " + std::to_string (failures) + " failed";
    warn (line);
}

int Reporter::finish (int total)
{
    if (progress != nullptr)
        progress->clear();
    // A reader that went away (| head) took what was left to say with it: the run ends as
    // quietly as a tool killed by that signal.
    if (StopSignal::readerWentAway())
        return 128 + SIGPIPE;
    summarise();
    // A stop outranks failures in the status: SIGINT, signal 2, gives 130, as shells report it.
    // The summary has already been given by then, and this line appears even with --quiet.
    if (const int signal = StopSignal::received())
    {
        std::fprintf (stderr, "tarvik-tune: interrupted: %d of %d files done\n", succeeded, total);
        return 128 + signal;
    }
    // Skipped files leave the status at 0; only failures make it 1.
    return failures == 0 ? 0 : 1;
}

/*
 * Describes each option of the command line in one table row and holds the functions that check
 * and store its value. CommandLine::parse() finds a row by name or alias, fetches a value if the
 * row takes one, and calls the row's apply function, which writes into the CommandLine or returns
 * false with an error text. CommandLine::usage() prints the help of the listed rows. Seen notes
 * that certain options were given at all, where the stored value could equally be the default. An
 * apply function cannot know what comes later on the command line, so checks across options are
 * left to parse().
 */
#include "cli/options/OptionTable.h"

#include "core/music/Notes.h"

namespace
{
using Takes = OptionSpec::Takes;
using Listed = OptionSpec::Listed;
using Seen = OptionSpec::Seen;

// For values that are read as text. Paths do not go through here, because their bytes need not be
// UTF-8.
juce::String textOf (const std::string& raw) { return juce::String::fromUTF8 (raw.data(), (int) raw.size()); }

// Looks at the characters, not at the form of the number, so the caller has to check the range:
// "e" gets through as 0, which --a4 then refuses.
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    // No letter but e is let in, which keeps out units, as in "440Hz", and words such as "nan" and
    // "inf".
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    return true;
}

// LOW-HIGH, each -1..9; a lower bound of -1 reads "-1-2".
bool applyOctaves (CommandLine& cl, Seen&, const std::string& raw, juce::String& error)
{
    const auto valueText = textOf (raw);
    // A leading '-' is the sign of LOW, not the separator, so it is set aside for the search and
    // put back. "-1-2" searches "1-2", finds "1" and gives low "-1"; "1-3" gives low "1".
    const auto low = valueText.startsWithChar ('-') ? "-" + valueText.substring (1).upToFirstOccurrenceOf ("-", false, false)
                                                    : valueText.upToFirstOccurrenceOf ("-", false, false);
    // Skips LOW and one separator: for "-1-2" it starts at 3 and gives "2". Without a separator,
    // as in "13", low is the whole text and high is empty, which the check below refuses.
    const auto high = valueText.substring (low.length() + 1);
    // Two characters hold a signed digit or two digits. A bare "-" needs its own test, because
    // without its sign it is an empty text, and containsOnly() accepts that. "10" passes here and
    // falls to the range check.
    const auto isOctave = [] (const juce::String& t)
    { return t.isNotEmpty() && t.length() <= 2 && t.substring (t[0] == '-' ? 1 : 0).containsOnly ("0123456789") && t != "-"; };
    // Both ends are included and may be equal: "2-2" stands for a single octave. The text tests
    // come first, so that the comparisons work on real numbers.
    if (! isOctave (low) || ! isOctave (high) || low.getIntValue() < -1 || high.getIntValue() > 9
        || low.getIntValue() > high.getIntValue() || valueText[low.length()] != '-')
    {
        error = "--octaves: expected LOW-HIGH between -1 and 9, such as 1-2: '" + valueText + "'";
        return false;
    }
    cl.lowestOctave = low.getIntValue();
    cl.highestOctave = high.getIntValue();
    return true;
}

// A frequency names its note against --a4, which may come later: parse() names it at the end.
bool applyTarget (CommandLine& cl, Seen&, const std::string& raw, juce::String& error)
{
    const auto valueText = textOf (raw);
    cl.targetText = valueText.trim().toStdString();
    // The key is tried first and excludes a note: "F#" sets targetKey and leaves targetNote at -1,
    // while "F#2" goes on to the note parser.
    cl.targetKey = Notes::parsePitchClass (valueText);
    // cl.a4 may still be the default here, so for a frequency parse() sets targetNote again: 43.65
    // Hz is F1 (29) against 440 Hz but E1 (28) against 466 Hz.
    cl.targetNote = cl.targetKey >= 0 ? -1 : Notes::parseNoteOrFrequency (valueText, cl.a4, cl.targetHz);
    // Written as "not above 0" rather than "at most 0", so that a NaN would count as no frequency
    // too.
    if (cl.targetKey < 0 && cl.targetNote < 0 && ! (cl.targetHz > 0.0))
    {
        error = "--to: not a note: '" + valueText + "'";
        return false;
    }
    return true;
}

// Takes a note or a frequency but no bare key, since a root needs its octave. A frequency passes
// with rootHz above 0 alone; parse() then finds its note, and refuses it if there is none.
bool applyRoot (CommandLine& cl, Seen&, const std::string& raw, juce::String& error)
{
    const auto valueText = textOf (raw);
    cl.rootNote = Notes::parseNoteOrFrequency (valueText, cl.a4, cl.rootHz);
    if (cl.rootNote < 0 && ! (cl.rootHz > 0.0))
    {
        error = "--root: not a note: '" + valueText + "'";
        return false;
    }
    return true;
}

bool applyResampler (CommandLine& cl, Seen& seen, const std::string& raw, juce::String& error)
{
    const auto valueText = textOf (raw);
    if (valueText == "soxr")
        cl.resampler = CommandLine::Resampler::bandLimited;
    else if (valueText == "linear")
        cl.resampler = CommandLine::Resampler::linear;
    else
    {
        error = "--resampler: expected soxr or linear: '" + valueText + "'";
        return false;
    }
    // Soxr is also the default, so the stored value does not tell whether it was asked for.
    // parse() needs to know: in a build without it, a request is an error and the default turns
    // into linear.
    seen.resampler = true;
    return true;
}

bool applyA4 (CommandLine& cl, Seen&, const std::string& raw, juce::String& error)
{
    double number = 0.0;
    // Both limits are allowed. The lower one also catches the 0 that parseNumber() gives for text
    // without a number in it.
    if (! parseNumber (textOf (raw), number) || number < 200.0 || number > 600.0)
    {
        error = "--a4: expected a frequency between 200 and 600 Hz";
        return false;
    }
    cl.a4 = (float) number;
    return true;
}

bool applyJobs (CommandLine& cl, Seen&, const std::string& raw, juce::String& error)
{
    const auto valueText = textOf (raw);
    // Digits only, so a sign, a space or a decimal point is refused. So is "0", although jobs is 0
    // by default and means all cores: that is had by leaving the option out. Four digits allow up
    // to 9999; the number of cores is not looked at here.
    if (! valueText.containsOnly ("0123456789") || valueText.isEmpty() || valueText.getIntValue() < 1 || valueText.length() > 4)
    {
        error = "--jobs: expected a positive number";
        return false;
    }
    cl.jobs = valueText.getIntValue();
    return true;
}

// A flag that sets one member of CommandLine to a fixed value.
template <auto member, auto to>
bool set (CommandLine& cl, Seen&, const std::string&, juce::String&)
{
    // Member and value are template arguments, so a row names both in its last column and needs no
    // function of its own. The value may be false, as for --no-metadata, or an enum, as for
    // --help.
    cl.*member = to;
    return true;
}

// Stores the bytes as given, for a std::string member. It does not test for an empty name: parse()
// does that for rows marked Takes::path, so a row using this must be marked so.
template <auto member>
bool setPath (CommandLine& cl, Seen&, const std::string& raw, juce::String&)
{
    cl.*member = raw;
    return true;
}
} // namespace

// A row reads: name, alias, taken by analyse, taken by tune, kind of value, the value's name in
// the help, the word for it in errors, help section, help text, apply function. Path rows need
// that word, because parse() builds its "empty ... name" error from it. The table is built once
// and stays unchanged, so the row addresses parse() collects remain valid.
const std::vector<OptionSpec>& optionTable()
{
    // In the order usage() lists them.
    static const std::vector<OptionSpec> table {
        { "--plot", nullptr, true, false, Takes::path, "DIR", "folder", Listed::analyse,
          "also draw each file's analysis as <stem>.png in DIR: the level,\n"
          "the pitch track in cents against the reading, the stretch that\n"
          "was read and, over it, the band a semitone either side of the\n"
          "reading with the share of the energy read that lies in it (a\n"
          "repeated stem is numbered: <stem>-2.png).\n"
          "A plot already there is kept (and said) unless --force.",
          setPath<&CommandLine::plotDir> },
        { "--track", nullptr, true, false, Takes::flag, nullptr, nullptr, Listed::analyse,
          "with --json: add the pitch track, \"track\": [[ms, hz, level_db], ...]\n"
          "(hz 0 where a frame holds no pitch).",
          set<&CommandLine::track, true> },

        { "--to", nullptr, false, true, Takes::text, "NOTE|KEY", nullptr, Listed::unlisted, nullptr, applyTarget },
        { "--octaves", nullptr, false, true, Takes::text, "LOW-HIGH", nullptr, Listed::unlisted, nullptr, applyOctaves },
        { "--root", nullptr, false, true, Takes::text, "NOTE", nullptr, Listed::tune,
          "use this root instead of the detected one: a note, or its\n"
          "frequency from a tuner (51.6Hz), which it lands from exactly.",
          applyRoot },
        { "--roots", nullptr, false, true, Takes::path, "FILE", "file", Listed::tune,
          "a root for each file: lines of PATH<TAB>NOTE, or the JSON lines\n"
          "of analyse with \"note\" edited; a note still ending in ? is\n"
          "not taken. A relative PATH is looked for beside FILE first, then\n"
          "in the working folder. Files not in it are tuned as usual.",
          setPath<&CommandLine::rootsFile> },
        { "--keep-cents", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "move by whole semitones and keep the sample's own offset in\n"
          "cents (--fine, the default: land on the exact pitch).",
          [] (CommandLine& cl, Seen& seen, const std::string&, juce::String&)
          {
              // The mark is kept apart from cl.fine because a later --fine would set that back to
              // true and leave no trace of this option.
              seen.keepCents = true;
              cl.fine = false;
              return true;
          } },
        { "--fine", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::unlisted, nullptr,
          [] (CommandLine& cl, Seen& seen, const std::string&, juce::String&)
          {
              // Sets what is already the default; the mark is what lets parse() refuse --fine
              // together with --keep-cents.
              seen.fine = true;
              cl.fine = true;
              return true;
          } },
        { "--out", nullptr, false, true, Takes::path, "DIR", "folder", Listed::tune, "where to write (default ./tuned).",
          setPath<&CommandLine::outputDir> },
        { "--keep-tree", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "mirror the folders below each folder PATH under DIR.", set<&CommandLine::keepTree, true> },
        { "--force", nullptr, true, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "replace existing output files (inputs are never replaced).", set<&CommandLine::force, true> },
        { "--skip-existing", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "keep every existing output file, whoever wrote it.", set<&CommandLine::skipExisting, true> },
        { "--force-shift", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "allow shifts beyond 24 semitones (beyond 12 warns).", set<&CommandLine::forceShift, true> },
        { "--include-tuned", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "also tune files written by tarvik-tune.", set<&CommandLine::includeTuned, true> },
        { "--include-unclear", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "also tune files whose root reading is unclear (never a file\n"
          "with no reading the analysis stands behind).",
          set<&CommandLine::includeUnclear, true> },
        { "--include-loops", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "also tune files that are not one-shots: several separate hits\n"
          "in the first two seconds, or longer than 10 s (loops, bounces).",
          set<&CommandLine::includeLoops, true> },
        { "--dry-run", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "print what would be written; write nothing.", set<&CommandLine::dryRun, true> },
        { "--float", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune,
          "write 32-bit float WAV, which keeps samples above full scale\n"
          "(24-bit clips them, and says how many).",
          set<&CommandLine::floatSamples, true> },
        { "--no-metadata", nullptr, false, true, Takes::flag, nullptr, nullptr, Listed::tune, "no smpl chunk.",
          set<&CommandLine::metadata, false> },
        { "--resampler", nullptr, false, true, Takes::text, "soxr|linear", nullptr, Listed::tune,
          "soxr (the default): band-limited, as clean as sox's own\n"
          "speed effect; linear: the plug-in window's export, byte for byte.",
          applyResampler },

        { "--json", nullptr, true, true, Takes::flag, nullptr, nullptr, Listed::common,
          "one JSON object per line instead of text.", set<&CommandLine::json, true> },
        { "--quiet", "-q", true, true, Takes::flag, nullptr, nullptr, Listed::common,
          "the results and errors only: no summary, warnings or notices.", set<&CommandLine::quiet, true> },
        { "--verbose", "-v", true, true, Takes::flag, nullptr, nullptr, Listed::common,
          "also a line for each skipped file (else one line per kind of skip).", set<&CommandLine::verbose, true> },
        { "--flats", nullptr, true, true, Takes::flag, nullptr, nullptr, Listed::common,
          "name notes with flats (Bb1) instead of sharps (A#1).", set<&CommandLine::flats, true> },
        { "--a4", nullptr, true, true, Takes::text, "HZ", nullptr, Listed::common,
          "reference for note names and tuning (default 440).", applyA4 },
        { "--jobs", "-j", true, true, Takes::text, "N", nullptr, Listed::common,
          "files processed in parallel (default and at most: all cores).", applyJobs },
        { "--null", "-0", true, true, Takes::flag, nullptr, nullptr, Listed::common,
          "paths on standard input end with NUL instead of a newline.", set<&CommandLine::nullSeparated, true> },
        { "--help", "-h", true, true, Takes::flag, nullptr, nullptr, Listed::unlisted, nullptr,
          set<&CommandLine::command, CommandLine::Command::help> },
    };
    // parse() takes the first row that matches, so a name or alias used twice for the same command
    // would hide the later row.
    return table;
}

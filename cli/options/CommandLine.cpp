/*
 * Turns the tool's arguments into one CommandLine, or into an error text, and builds the help and
 * version texts. The first argument picks the command; the rest are walked once, left to right,
 * each being a path or an option looked up in optionTable(), whose apply function checks the value
 * and stores it. Rules that join two options, or an option and the command, run after that walk,
 * so the order of the options does not matter to them. usage() reads its option help from the same
 * table, so a listed option's help sits beside its parsing.
 */
#include "cli/options/CommandLine.h"

#include "cli/options/OptionTable.h"
#include "core/render/BandLimitedRender.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace
{
// "          --plot DIR     also draw ...": the option's name (its alias first) and value, then its
// help, every line of it starting in the help column.
juce::String optionLines (OptionSpec::Listed section, int indent)
{
    // "--plot DIR" is 10 characters and gets 5 spaces to fill the 15. "--resampler soxr|linear" is
    // 23 and gets the minimum of 2, so its first help line starts further right than the lines
    // below it.
    constexpr int labelWidth = 15;
    juce::String lines;
    for (const auto& option : optionTable())
    {
        // Rows without help, such as --to and --fine, must be passed over before option.help is
        // made into a string below.
        if (option.listed != section || option.help == nullptr)
            continue;
        juce::String label = option.alias != nullptr ? juce::String (option.alias) + ", " + option.name
                                                     : juce::String (option.name);
        if (option.valueName != nullptr)
            label << " " << option.valueName;
        const auto pad = juce::jmax (2, labelWidth - label.length());
        // With an indent of 10, each newline inside a help text becomes a newline and 25 spaces.
        const auto continuation = "\n" + juce::String::repeatedString (" ", indent + labelWidth);
        lines << juce::String::repeatedString (" ", indent) << label << juce::String::repeatedString (" ", pad)
              << juce::String (option.help).replace ("\n", continuation) << "\n";
    }
    return lines;
}
} // namespace

// Option sections fill themselves from the table, but the synopsis at the top and the prose on
// --to and --octaves are written by hand: a new option needs its place in the synopsis added here.
juce::String CommandLine::usage()
{
    using Listed = OptionSpec::Listed;
    return juce::String (
               "Usage:\n"
               "  tarvik-tune analyse [--json [--track]] [--plot DIR [--force]] [--quiet] [--flats] [--a4 HZ]\n"
               "                      [--jobs N] [-0] PATH...\n"
               "  tarvik-tune tune --to NOTE|KEY [--octaves LOW-HIGH] [--root NOTE | --roots FILE] [--keep-cents]\n"
               "                   [--out DIR] [--keep-tree] [--force | --skip-existing] [--force-shift]\n"
               "                   [--include-tuned] [--include-unclear] [--include-loops] [--dry-run] [--no-metadata]\n"
               "                   [--float] [--resampler soxr|linear] [--json]\n"
               "                   [--quiet | --verbose] [--flats] [--a4 HZ] [--jobs N] [-0] PATH...\n"
               "  tarvik-tune --help | --version\n"
               "\n"
               "PATH is an audio file or a folder, searched recursively for .wav .aiff .aif .flac .mp3 .ogg\n"
               "(hidden files, ._* files and special files are left out; files a scan finds inside the\n"
               "output folder are reported as skipped). A PATH of - reads one path per line from standard\n"
               "input. The format is read from the content.\n"
               "\n"
               "analyse   prints each file's root note, its frequency and its offset in cents; a reading\n"
               "          that is not clear is marked with ? after the note, and a file that is not a\n"
               "          one-shot (a loop, a bounce) is marked so.\n")
           + optionLines (Listed::analyse, 10)
           + "tune      writes each whole file retuned to NOTE as <stem>_<NOTE>.wav (24-bit) in DIR, landing\n"
             "          on its exact pitch, with that pitch in a smpl chunk so that samplers map it by\n"
             "          themselves.\n"
             "          NOTE is a name such as A1, F#2, F♯2, Bb1, B♭1, a MIDI number (60 = C4) or a\n"
             "          frequency (43.65Hz: the note nearest it). KEY is a note without octave (F, F#,\n"
             "          Bb): each file moves to its nearest one within the octaves of --octaves\n"
             "          (default 1-3: C1 32.7 Hz .. B3 246.9 Hz, the range the analysis reads).\n"
             "          An output an earlier run made from the same file with the same settings is\n"
             "          kept (its record says so); any other file of that name fails, unless --force.\n"
             "          Files this tool wrote, files that are not one-shots, files with no pitch and files\n"
             "          whose root is unclear (?) are skipped (not failures); --verbose names each, with a\n"
             "          command that tunes it.\n"
           + optionLines (Listed::tune, 10) + "both      commands take these:\n" + optionLines (Listed::common, 10)
           + "          Options taking a value also take it as --option=VALUE.\n"
             "\n"
             "Exit status: 0 every file written (or analysed) or skipped for a stated reason, 1 some\n"
             "file failed (unreadable, unwritable, clashing) or a report could not be written,\n"
             "2 usage error, 130/143 interrupted.\n";
}

juce::String CommandLine::usageHint() { return "Try 'tarvik-tune --help' for more information.\n"; }

juce::String CommandLine::version()
{
    return juce::String ("tarvik-tune ") + TARVIK_VERSION
           + "\n"
             "Copyright (C) 2026 Tarvik\n"
             "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::optional<CommandLine> CommandLine::parse (const std::vector<std::string>& rawArgs, juce::String& error)
{
    CommandLine cl;
    if (rawArgs.empty())
    {
        error = "missing command";
        return std::nullopt;
    }

    // Options are read as text; paths keep their raw bytes.
    const auto text = [] (const std::string& raw) { return juce::String::fromUTF8 (raw.data(), (int) raw.size()); };
    const auto first = text (rawArgs[0]);
    // What follows help or --version is not looked at, so "--help --nonsense" succeeds.
    if (first == "--help" || first == "-h" || first == "help")
    {
        cl.command = Command::help;
        return cl;
    }
    if (first == "--version")
    {
        cl.command = Command::version;
        return cl;
    }
    if (first == "analyse" || first == "analyze")
        cl.command = Command::analyse;
    else if (first == "tune")
        cl.command = Command::tune;
    else
    {
        error = "unknown command '" + first + "'";
        return std::nullopt;
    }

    // Fixed before the walk: a later --help replaces cl.command, yet the arguments after it are
    // still looked up among the options of the command given first.
    const bool tuning = cl.command == Command::tune;
    const int count = (int) rawArgs.size();
    bool optionsEnded = false;
    OptionSpec::Seen seen;
    // Holds table rows rather than names, because an alias and its long name lead to the same row:
    // "-j 2 --jobs 4" counts as given twice.
    std::set<const OptionSpec*> valuesGiven;
    for (int i = 1; i < count; ++i)
    {
        const auto& raw = rawArgs[(size_t) i];
        // A lone "-" is a path (standard input), not an option. An empty argument comes in here
        // too, to be refused, unless an option before it has already taken it as its value.
        if (optionsEnded || raw.empty() || raw[0] != '-' || raw == "-")
        {
            // An empty path would stand for the current folder: almost always a script's mistake.
            if (raw.empty())
            {
                error = "empty PATH";
                return std::nullopt;
            }
            cl.paths.push_back (raw);
            continue;
        }
        // The first "--" is dropped and makes paths of the rest, so "-- -kick.wav" names a file. A
        // second "--" is itself a path, since optionsEnded is tested first.
        if (raw == "--")
        {
            optionsEnded = true;
            continue;
        }

        // --option=VALUE: the value given inline, as raw bytes (it may be a folder name).
        const auto equals = raw.find ('=');
        // Short options have no inline form: "-j=4" is looked up whole and is unknown. The split
        // is at the first '=', so "--out=a=b" gives the value "a=b".
        const bool hasInlineValue = raw.rfind ("--", 0) == 0 && equals != std::string::npos;
        const auto arg = text (hasInlineValue ? raw.substr (0, equals) : raw);

        const auto& table = optionTable();
        // An option of the other command is not found either: "analyse --to F1" ends as unknown
        // option '--to'.
        const auto option = std::find_if (table.begin(), table.end(),
                                          [&] (const OptionSpec& o) {
                                              return (arg == o.name || (o.alias != nullptr && arg == o.alias))
                                                     && (tuning ? o.tune : o.analyse);
                                          });
        if (option == table.end())
        {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }

        std::string value;
        if (option->takes == OptionSpec::Takes::flag)
        {
            if (hasInlineValue)
            {
                error = arg + " takes no value";
                return std::nullopt;
            }
        }
        else
        {
            // The next argument is taken as the value even when it starts with '-', which
            // "--octaves -1-2" depends on. Stepping i past it keeps it from being read again as an
            // option or a path.
            if (hasInlineValue)
                value = raw.substr (equals + 1);
            else if (i + 1 < count)
                value = rawArgs[(size_t) ++i];
            else
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            // A file or folder name: an empty one would silently stand for the current folder.
            if (option->takes == OptionSpec::Takes::path && value.empty())
            {
                error = arg + ": empty " + option->pathKind + " name";
                return std::nullopt;
            }
        }
        // Given twice, one value would silently win over the other: a script's mistake to say.
        if (option->takes != OptionSpec::Takes::flag && ! valuesGiven.insert (&*option).second)
        {
            // Uses the long name whichever form was typed. Flags may be repeated, as a second one
            // sets the same value again.
            error = juce::String (option->name) + " given twice";
            return std::nullopt;
        }
        // A refused value ends the walk; the apply function has then already put its reason in
        // error.
        if (! option->apply (cl, seen, value, error))
            return std::nullopt;
    }
    // A frequency names its note against the A4 of the whole command line.
    if (cl.targetHz > 0.0 && (cl.targetNote = Notes::nearestNote (cl.targetHz, cl.a4)) < 0)
    {
        error = "--to: " + text (cl.targetText) + " is no MIDI note";
        return std::nullopt;
    }
    // Besides naming the note, this makes rootNote 0 or more for a root given as a frequency,
    // which the check against --roots below relies on.
    if (cl.rootHz > 0.0 && (cl.rootNote = Notes::nearestNote (cl.rootHz, cl.a4)) < 0)
    {
        error = "--root: " + juce::String (cl.rootHz) + " Hz is no MIDI note";
        return std::nullopt;
    }

    // Leaving before the remaining checks lets "tune --help" work without --to or a PATH. Errors
    // met during the walk still come first, so "tune --help --nonsense" fails.
    if (cl.command == Command::help)
        return cl;
    if (cl.resampler == Resampler::bandLimited && ! BandLimitedRender::available())
    {
        // A build without the resampler renders as the window does, and says so when asked for it.
        if (seen.resampler)
        {
            error = "--resampler soxr: this build has no band-limited resampler";
            return std::nullopt;
        }
        // Stored back, so that for analyse and tune the returned CommandLine never asks for a
        // resampler the build does not have.
        cl.resampler = Resampler::linear;
    }
    if (cl.rootNote >= 0 && ! cl.rootsFile.empty())
    {
        error = "--root and --roots contradict each other";
        return std::nullopt;
    }
    // cl.fine cannot show this clash: it is true by default, and with both options given it holds
    // whatever the later one set. The seen marks record each of them separately.
    if (seen.fine && seen.keepCents)
    {
        error = "--fine and --keep-cents contradict each other";
        return std::nullopt;
    }
    if (cl.quiet && cl.verbose)
    {
        error = "--quiet and --verbose contradict each other";
        return std::nullopt;
    }
    if (cl.force && cl.skipExisting)
    {
        error = "--force and --skip-existing contradict each other";
        return std::nullopt;
    }
    // The table offers --force to both commands; under analyse the one thing it can replace is a
    // plot, so it is tied to --plot here.
    if (cl.force && ! tuning && cl.plotDir.empty())
    {
        error = "--force with analyse replaces plots: it needs --plot";
        return std::nullopt;
    }
    if (cl.track && ! cl.json)
    {
        error = "--track adds to the JSON report: it needs --json";
        return std::nullopt;
    }
    // Has to come after the frequencies are named: "--to 43.65Hz" may have no targetNote until
    // then. A key such as F# counts through targetKey and leaves targetNote at -1.
    if (tuning && cl.targetNote < 0 && cl.targetKey < 0)
    {
        error = "tune needs --to NOTE";
        return std::nullopt;
    }
    // "--plot kick.wav" with the folder left out takes the file for the folder: say so, rather
    // than that no PATH was given or that the folder cannot be made.
    struct stat plotTarget
    {
    };
    // A folder that does not exist yet passes, because stat fails on it. The check stands before
    // the one for missing paths, since "analyse --plot kick.wav" would fail that one too, with a
    // less helpful message.
    if (! cl.plotDir.empty() && ::stat (cl.plotDir.c_str(), &plotTarget) == 0 && ! S_ISDIR (plotTarget.st_mode))
    {
        error = "--plot takes a folder, and '" + text (cl.plotDir) + "' is a file: --plot DIR PATH...";
        return std::nullopt;
    }
    // "-" counts as a path here, before it is known whether standard input names a file.
    if (cl.paths.empty())
    {
        error = "no PATH given";
        return std::nullopt;
    }
    // A caller that gets analyse or tune from here can count on at least one path, on a target
    // note or key for tune, and on none of the contradictions above.
    return cl;
}

/*
 * Turns the arguments of tarvik-tune into a CommandLine value and note text into MIDI numbers.
 * CommandLine::parse takes the command from the first argument, walks the rest once while filling
 * the value, and then checks the combinations that can only be judged when every option has been
 * read. A failure returns nullopt with the reason in error. parsePitchClass and parseNote share
 * readPitchClass and tell a key such as F from a note such as F1, while the two nearest-note
 * functions turn a key and a root into the note to move to.
 */
#include "CommandLine.h"
#include "BandLimitedRender.h"

#include <cstdlib>
#include <sys/stat.h>

#ifdef _WIN32
    #include "WindowsPosix.h"
#endif

namespace
{
// The character test comes first because getDoubleValue reports no failure: text it cannot read
// becomes 0. It turns away "440Hz" but does not check the grammar, so a lone "-" passes and reads
// as 0. Callers must therefore check the range themselves, as --a4 does.
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    return true;
}

// The letter and accidental at the start of t; the pitch class may be -1 or 12 (Cb, B#),
// which the octave arithmetic carries over. False when t does not start with a note letter.
bool readPitchClass (const juce::String& t, int& pitchClass, int& pos)
{
    // Semitones above C, indexed by the letter's distance from A, so A is 9 and C is 0.
    static const int naturals[] { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    // Empty text gives the terminating zero here and fails the range test below, so callers need
    // not check for it.
    const auto letter = juce::CharacterFunctions::toUpperCase (t[0]);
    if (letter < 'A' || letter > 'G')
        return false;
    pitchClass = naturals[letter - 'A'];
    pos = 1;
    // One accidental at most is taken, and only a lower-case b is a flat: "bb1" reads as B flat 1,
    // while the second sign of "F##" stays in the text for the caller to refuse.
    if (t[pos] == '#')
    {
        ++pitchClass;
        ++pos;
    }
    else if (t[pos] == 'b')
    {
        --pitchClass;
        ++pos;
    }
    return true;
}
} // namespace

// Returns 0 to 11, or -1 when the text is not a bare note name. The name must use up the whole
// text, so "A1" gives -1 and --to can go on to try it as a note with an octave.
int parsePitchClass (const juce::String& text)
{
    const auto t = text.trim();
    int pitchClass = 0, pos = 0;
    if (! readPitchClass (t, pitchClass, pos) || pos != t.length())
        return -1;
    // Brings the two overhanging names back into range: Cb is -1 and becomes 11, B# is 12 and
    // becomes 0.
    return (pitchClass + 12) % 12;
}

// The result lies between root - 6 and root + 5 and is not held to the MIDI range. For root 33
// (A1) and key 5 (F) the upward shift is 8, which becomes -4, so the answer is 29 (F1).
int nearestNoteOfKey (int root, int key)
{
    // The remainder is taken twice because % keeps the sign in C++: 5 - 33 = -28 leaves -4, and
    // adding 12 makes it 8.
    int shift = ((key - root) % 12 + 12) % 12; // 0..11 upwards
    if (shift > 5)
        shift -= 12; // 6 becomes -6: a tie goes down
    return root + shift;
}

// Tries the key once in each octave from lowestOctave to highestOctave and keeps the nearest. Root
// 33 with key 0 in octaves 1 to 2 compares 24 and 36 and gives 36; root 30 is six away from both
// and stays with 24. Returns -1 when no candidate is a MIDI note, as for key 8 in octave 9 alone,
// which would be 128.
int nearestNoteOfKeyWithin (int root, int key, int lowestOctave, int highestOctave)
{
    int best = -1;
    for (int octave = lowestOctave; octave <= highestOctave; ++octave)
    {
        // Octaves start at -1, so octave 4 with key 0 is 60, the C4 of the usage text.
        const int note = (octave + 1) * 12 + key;
        // Ascending, and only a strictly nearer note replaces: a tie goes down.
        if (note >= 0 && note <= 127 && (best < 0 || std::abs (note - root) < std::abs (best - root)))
            best = note;
    }
    return best;
}

// Accepts a MIDI number or a name with an octave, and returns 0 to 127 or -1. Since 0 is a valid
// note, callers must test for a negative result and not for zero.
int parseNote (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return -1;

    if (t.containsOnly ("0123456789"))
    {
        const int n = t.getIntValue();
        // The length limit refuses long runs of digits whatever getIntValue made of them; it also
        // refuses padded numbers such as "0033".
        return t.length() <= 3 && n <= 127 ? n : -1;
    }

    int pitchClass = 0, pos = 0;
    if (! readPitchClass (t, pitchClass, pos))
        return -1;

    const auto octaveText = t.substring (pos);
    // The lone "-" needs a test of its own: once its sign is cut off nothing is left, and
    // containsOnly is true for empty text.
    if (octaveText.isEmpty() || ! octaveText.substring (octaveText[0] == '-' ? 1 : 0).containsOnly ("0123456789")
        || octaveText == "-")
        return -1;
    // "A1" gives (1 + 1) * 12 + 9 = 33. A pitch class of -1 or 12 crosses the octave by itself:
    // "Cb4" is 60 - 1 = 59 and "B#3" is 48 + 12 = 60. "Cb-1" comes to -1 and is refused by the
    // range test.
    const int note = (octaveText.getIntValue() + 1) * 12 + pitchClass;
    return note >= 0 && note <= 127 ? note : -1;
}

// The defaults and limits named here are plain text, not taken from the code that applies them, so
// a change to an option in parse has to be repeated here by hand.
juce::String CommandLine::usage()
{
    return "Usage:\n"
           "  tarvik-tune analyse [--json [--track]] [--plot DIR [--force]] [--quiet] [--flats] [--a4 HZ]\n"
           "                      [--jobs N] [-0] PATH...\n"
           "  tarvik-tune tune --to NOTE|KEY [--octaves LOW-HIGH] [--root NOTE | --roots FILE] [--keep-cents]\n"
           "                   [--out DIR] [--keep-tree] [--force | --skip-existing] [--force-shift]\n"
           "                   [--include-tuned] [--include-unclear] [--include-loops] [--dry-run] [--no-metadata]\n"
           "                   [--resampler soxr|linear] [--json]\n"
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
           "          one-shot (a loop, a bounce) is marked so.\n"
           "          --plot DIR     also draw each file's analysis as <stem>.png in DIR: the level,\n"
           "                         the pitch track in cents against the reading, and the\n"
           "                         stretch that was read (a repeated stem is numbered: <stem>-2.png).\n"
           "                         A plot already there is kept (and said) unless --force.\n"
           "          --track        with --json: add the pitch track, \"track\": [[ms, hz, level_db], ...]\n"
           "                         (hz 0 where a frame holds no pitch).\n"
           "tune      writes each whole file retuned to NOTE as <stem>_<NOTE>.wav (24-bit) in DIR, landing\n"
           "          on its exact pitch, with that pitch in a smpl chunk so that samplers map it by\n"
           "          themselves.\n"
           "          NOTE is a name such as A1, F#2, Bb1 or a MIDI number (60 = C4). KEY is a note\n"
           "          without octave (F, F#, Bb): each file moves to its nearest one within the octaves\n"
           "          of --octaves (default 1-2: C1 32.7 Hz .. B2 123.5 Hz).\n"
           "          Files this tool wrote, files that are not one-shots, files with no pitch and files\n"
           "          whose root is unclear (?) are skipped (not failures); --verbose names each, with a\n"
           "          command that tunes it.\n"
           "          --root NOTE    use this root instead of the detected one.\n"
           "          --roots FILE   a root for each file: lines of PATH<TAB>NOTE, or the JSON lines\n"
           "                         of analyse with \"note\" edited; a note still ending in ? is\n"
           "                         not taken. Files not in it are tuned as usual.\n"
           "          --keep-cents   move by whole semitones and keep the sample's own offset in\n"
           "                         cents (--fine, the default: land on the exact pitch).\n"
           "          --out DIR      where to write (default ./tuned).\n"
           "          --keep-tree    mirror the folders below each folder PATH under DIR.\n"
           "          --force        replace existing output files (inputs are never replaced).\n"
           "          --skip-existing  keep existing output files and report them skipped.\n"
           "          --force-shift  allow shifts beyond 24 semitones (beyond 12 warns).\n"
           "          --include-tuned    also tune files written by tarvik-tune.\n"
           "          --include-unclear  also tune files whose root reading is unclear (never a file\n"
           "                         with no reading the analysis stands behind).\n"
           "          --include-loops    also tune files that are not one-shots: several separate hits\n"
           "                         in the first two seconds, or longer than 10 s (loops, bounces).\n"
           "          --dry-run      print what would be written; write nothing.\n"
           "          --no-metadata  no smpl chunk.\n"
           "          --resampler soxr|linear  soxr (the default): band-limited, as clean as sox's own\n"
           "                         speed effect; linear: the plug-in window's export, byte for byte.\n"
           "--json     one JSON object per line instead of text.\n"
           "--quiet    print the results and errors only: no summary, no warnings or notices.\n"
           "--verbose  also a line for each skipped file (otherwise one line per kind of skip).\n"
           "--flats    name notes with flats (Bb1) instead of sharps (A#1).\n"
           "--a4 HZ    reference for note names and tuning (default 440).\n"
           "--jobs N   files processed in parallel (default: all cores).\n"
           "-0, --null paths on standard input end with NUL instead of a newline.\n"
           "Options taking a value also take it as --option=VALUE.\n"
           "\n"
           "Exit status: 0 every file written (or analysed) or skipped for a stated reason, 1 some\n"
           "file failed (unreadable, unwritable, clashing) or a report could not be written,\n"
           "2 usage error, 130/143 interrupted.\n";
}

juce::String CommandLine::usageHint() { return "Try 'tarvik-tune --help' for more information.\n"; }

juce::String CommandLine::version()
{
    return juce::String ("tarvik-tune ") + TARVIK_VERSION + "\n"
           "Copyright (C) 2026 Tarvik\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The arguments start at the command, without the program's name. Only the help and version words
// may stand in the command's place; every other option must follow it. When an option that takes a
// value is repeated, the last one counts.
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

    // Fixed before the loop, because --help may change cl.command later while the options must
    // still be judged by the command that was given.
    const bool tuning = cl.command == Command::tune;
    const int count = (int) rawArgs.size();
    // These record that an option was written out, which the fields of cl cannot show: cl.fine
    // holds the same value for --fine as for the default, and only the last of two opposite
    // options would be left in it.
    bool optionsEnded = false, fineGiven = false, keepCentsGiven = false, resamplerGiven = false;
    for (int i = 1; i < count; ++i)
    {
        const auto& raw = rawArgs[(size_t) i];
        // --option=VALUE: the value given inline, as raw bytes (it may be a folder name).
        const auto equals = raw.find ('=');
        // The rfind at position 0 is a starts-with test. Only long options are split, so a PATH
        // such as "a=b.wav" stays whole, and the split is at the first equals sign, so "--out=x=y"
        // names the folder "x=y".
        const bool hasInlineValue = ! optionsEnded && raw.rfind ("--", 0) == 0 && equals != std::string::npos;
        const auto arg = text (hasInlineValue ? raw.substr (0, equals) : raw);
        const std::string inlineValue = hasInlineValue ? raw.substr (equals + 1) : std::string();
        // Set by rawValue and compared after the option chain, so that a plain switch written as
        // "--json=1" is refused.
        bool valueTaken = false;
        // Takes the inline value if there is one, otherwise the next argument, moving i on so that
        // the loop does not read it again. The next argument is taken as it stands even when it
        // begins with a dash, which "--octaves -1-2" depends on.
        auto rawValue = [&] (std::string& out) -> bool
        {
            valueTaken = true;
            if (hasInlineValue)
            {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= count)
            {
                error = arg + " needs a value";
                return false;
            }
            out = rawArgs[(size_t) ++i];
            return true;
        };
        // A file or folder name: an empty one would silently stand for the current folder.
        auto pathValue = [&] (std::string& out, const char* what) -> bool
        {
            if (! rawValue (out))
                return false;
            // Only an empty value gets its message here; a missing one has already been given its
            // own by rawValue.
            if (out.empty())
                error = arg + ": empty " + what + " name";
            return ! out.empty();
        };
        // For values that are not file names: the same as rawValue, but decoded to text.
        auto value = [&] (juce::String& out) -> bool
        {
            std::string bytes;
            if (! rawValue (bytes))
                return false;
            out = text (bytes);
            return true;
        };

        // A lone "-" counts as a PATH because it stands for standard input. After "--" everything
        // does, including names that begin with a dash.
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

        juce::String valueText;
        double number = 0.0;
        // --help only switches the command and the loop carries on, so an unknown option after it
        // is still an error.
        if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help" || arg == "-h")
            cl.command = Command::help;
        else if (arg == "--json")
            cl.json = true;
        else if (arg == "--quiet" || arg == "-q")
            cl.quiet = true;
        else if (arg == "--fine" && tuning)
        {
            fineGiven = true;
            cl.fine = true;
        }
        else if (arg == "--keep-cents" && tuning)
        {
            keepCentsGiven = true;
            cl.fine = false;
        }
        else if (arg == "--verbose" || arg == "-v")
            cl.verbose = true;
        else if (arg == "--roots" && tuning)
        {
            if (! pathValue (cl.rootsFile, "file"))
                return std::nullopt;
        }
        else if (arg == "--force")
            cl.force = true;
        else if (arg == "--keep-tree" && tuning)
            cl.keepTree = true;
        else if (arg == "--dry-run" && tuning)
            cl.dryRun = true;
        else if (arg == "--no-metadata" && tuning)
            cl.metadata = false;
        else if (arg == "--skip-existing" && tuning)
            cl.skipExisting = true;
        else if (arg == "--include-tuned" && tuning)
            cl.includeTuned = true;
        else if (arg == "--include-unclear" && tuning)
            cl.includeUnclear = true;
        else if (arg == "--include-loops" && tuning)
            cl.includeLoops = true;
        else if (arg == "--force-shift" && tuning)
            cl.forceShift = true;
        else if (arg == "--flats")
            cl.flats = true;
        else if (arg == "-0" || arg == "--null")
            cl.nullSeparated = true;
        else if (arg == "--resampler" && tuning)
        {
            if (! value (valueText))
                return std::nullopt;
            if (valueText == "soxr")
                cl.resampler = Resampler::bandLimited;
            else if (valueText == "linear")
                cl.resampler = Resampler::linear;
            else
            {
                error = "--resampler: expected soxr or linear: '" + valueText + "'";
                return std::nullopt;
            }
            // Set for linear as well, but read only while the choice is still bandLimited, that is
            // when soxr was asked for.
            resamplerGiven = true;
        }
        else if (arg == "--octaves" && tuning)
        {
            if (! value (valueText))
                return std::nullopt;
            // LOW-HIGH, each -1..9; a lower bound of -1 reads "-1-2".
            const auto low = valueText.startsWithChar ('-') ? "-" + valueText.substring (1).upToFirstOccurrenceOf ("-", false, false)
                                                            : valueText.upToFirstOccurrenceOf ("-", false, false);
            // Skips the lower bound and the dash after it. "1-2" splits into "1" and "2"; for
            // "-1-2" the lower bound is "-1", so the rest starts at index 3 and is "2".
            const auto high = valueText.substring (low.length() + 1);
            // Two characters are enough for "-1"; a value such as "10" passes here and is stopped
            // by the limits below.
            const auto isOctave = [] (const juce::String& t)
            { return t.isNotEmpty() && t.length() <= 2 && t.substring (t[0] == '-' ? 1 : 0).containsOnly ("0123456789") && t != "-"; };
            // The lower bound is compared only with -1 and the upper only with 9, since the test
            // that they are in order closes the other two ends. Text without a dash, such as "12",
            // becomes the lower bound whole and fails on an empty upper one.
            if (! isOctave (low) || ! isOctave (high) || low.getIntValue() < -1 || high.getIntValue() > 9
                || low.getIntValue() > high.getIntValue() || valueText[low.length()] != '-')
            {
                error = "--octaves: expected LOW-HIGH between -1 and 9, such as 1-2: '" + valueText + "'";
                return std::nullopt;
            }
            cl.lowestOctave = low.getIntValue();
            cl.highestOctave = high.getIntValue();
        }
        else if (arg == "--to" && tuning)
        {
            if (! value (valueText))
                return std::nullopt;
            cl.targetText = valueText.trim().toStdString();
            // The key is tried first and the note only if that fails, so exactly one of the two is
            // set: "F" gives key 5 and note -1, "F1" gives key -1 and note 29. Both are assigned
            // each time, so a repeated --to leaves nothing of the earlier one.
            cl.targetKey = parsePitchClass (valueText);
            cl.targetNote = cl.targetKey >= 0 ? -1 : parseNote (valueText);
            if (cl.targetKey < 0 && cl.targetNote < 0)
            {
                error = "--to: not a note: '" + valueText + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--root" && tuning)
        {
            if (! value (valueText))
                return std::nullopt;
            // A negative rootNote means that no root was given, which the check against --roots
            // relies on.
            if ((cl.rootNote = parseNote (valueText)) < 0)
            {
                error = "--root: not a note: '" + valueText + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--plot" && ! tuning)
        {
            if (! pathValue (cl.plotDir, "folder"))
                return std::nullopt;
        }
        else if (arg == "--track" && ! tuning)
            cl.track = true;
        else if (arg == "--out" && tuning)
        {
            if (! pathValue (cl.outputDir, "folder"))
                return std::nullopt;
        }
        else if (arg == "--a4")
        {
            if (! value (valueText))
                return std::nullopt;
            if (! parseNumber (valueText, number) || number < 200.0 || number > 600.0)
            {
                error = "--a4: expected a frequency between 200 and 600 Hz";
                return std::nullopt;
            }
            cl.a4 = (float) number;
        }
        else if (arg == "--jobs" || arg == "-j")
        {
            if (! value (valueText))
                return std::nullopt;
            // With digits only and at most four of them the largest count is 9999. Zero is refused
            // by the comparison with 1.
            if (! valueText.containsOnly ("0123456789") || valueText.isEmpty() || valueText.getIntValue() < 1
                || valueText.length() > 4)
            {
                error = "--jobs: expected a positive number";
                return std::nullopt;
            }
            cl.jobs = valueText.getIntValue();
        }
        else
        {
            // Options of the other command end up here too, since their branches also test tuning:
            // "analyse --to A1" reports --to as unknown.
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        // The switch has already been applied to cl by now, but cl is dropped with the error.
        if (hasInlineValue && ! valueTaken)
        {
            error = arg + " takes no value";
            return std::nullopt;
        }
    }

    // Help leaves before the checks below, so "tune --help" needs neither --to nor a PATH.
    if (cl.command == Command::help)
        return cl;
    if (cl.resampler == Resampler::bandLimited && ! BandLimitedRender::available())
    {
        // A build without the resampler renders as the window does, and says so when asked for it.
        if (resamplerGiven)
        {
            error = "--resampler soxr: this build has no band-limited resampler";
            return std::nullopt;
        }
        cl.resampler = Resampler::linear;
    }
    // The contradictions are looked for after the loop so that the order of the options makes no
    // difference. The test is >= 0 because note 0 is a root like the others.
    if (cl.rootNote >= 0 && ! cl.rootsFile.empty())
    {
        error = "--root and --roots contradict each other";
        return std::nullopt;
    }
    if (fineGiven && keepCentsGiven)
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
    // For analyse the plots are the only files --force applies to, so without --plot it would have
    // no effect.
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
    // Either form of target will do. A key stays unresolved here, as its note depends on each
    // file's root.
    if (tuning && cl.targetNote < 0 && cl.targetKey < 0)
    {
        error = "tune needs --to NOTE";
        return std::nullopt;
    }
    // "--plot kick.wav" with the folder left out takes the file for the folder: say so, rather
    // than that no PATH was given or that the folder cannot be made.
    struct stat plotTarget {};
    // A folder that does not exist yet makes stat fail and is accepted; only something that is
    // there and is not a folder is refused.
    if (! cl.plotDir.empty() && ::stat (cl.plotDir.c_str(), &plotTarget) == 0 && ! S_ISDIR (plotTarget.st_mode))
    {
        error = "--plot takes a folder, and '" + text (cl.plotDir) + "' is a file: --plot DIR PATH...";
        return std::nullopt;
    }
    // This must stay behind the --plot check: in "analyse --plot kick.wav" the file was taken as
    // the folder and no PATH is left, and this message would hide the real mistake.
    if (cl.paths.empty())
    {
        error = "no PATH given";
        return std::nullopt;
    }
    return cl;
}

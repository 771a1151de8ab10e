#include "CommandLine.h"

namespace
{
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    return true;
}
} // namespace

int parseNote (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return -1;

    if (t.containsOnly ("0123456789"))
    {
        const int n = t.getIntValue();
        return t.length() <= 3 && n <= 127 ? n : -1;
    }

    static const int naturals[] { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    const auto letter = juce::CharacterFunctions::toUpperCase (t[0]);
    if (letter < 'A' || letter > 'G')
        return -1;
    int pitchClass = naturals[letter - 'A'];
    int pos = 1;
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

    const auto octaveText = t.substring (pos);
    if (octaveText.isEmpty() || ! octaveText.substring (octaveText[0] == '-' ? 1 : 0).containsOnly ("0123456789")
        || octaveText == "-")
        return -1;
    const int note = (octaveText.getIntValue() + 1) * 12 + pitchClass;
    return note >= 0 && note <= 127 ? note : -1;
}

juce::String CommandLine::usage()
{
    return "Usage:\n"
           "  tarvik-tune analyse [--json] [--a4 HZ] [--jobs N] PATH...\n"
           "  tarvik-tune tune --to NOTE [--root NOTE] [--fine] [--out DIR] [--force] [--a4 HZ] [--jobs N] PATH...\n"
           "  tarvik-tune --help | --version\n"
           "\n"
           "PATH is an audio file or a folder, searched recursively for .wav .aiff .aif .flac .mp3 .ogg.\n"
           "\n"
           "analyse   prints each file's root note, its frequency and its offset in cents.\n"
           "          --json  one JSON object per line instead of text.\n"
           "tune      writes each file retuned to NOTE as <stem>_<NOTE>.wav (24-bit) in DIR.\n"
           "          NOTE is a name such as A1, F#2, Bb1 or a MIDI number (60 = C4).\n"
           "          --root NOTE  use this root instead of the detected one.\n"
           "          --fine       also remove the detected offset in cents, so the result lands\n"
           "                       on the exact pitch (ignored with --root).\n"
           "          --out DIR    where to write (default ./tuned).\n"
           "          --force      replace existing output files (inputs are never replaced).\n"
           "--a4 HZ    reference for note names and tuning (default 440).\n"
           "--jobs N   files processed in parallel (default: all cores).\n"
           "\n"
           "Exit status: 0 all files done, 1 some file failed, 2 usage error.\n";
}

std::optional<CommandLine> CommandLine::parse (const juce::StringArray& args, juce::String& error)
{
    CommandLine cl;
    if (args.isEmpty())
    {
        error = "missing command";
        return std::nullopt;
    }

    const auto& first = args[0];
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

    const bool tuning = cl.command == Command::tune;
    bool optionsEnded = false;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto value = [&] (juce::String& out) -> bool
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };

        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            cl.paths.add (arg);
            continue;
        }

        juce::String text;
        double number = 0.0;
        if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help" || arg == "-h")
            cl.command = Command::help;
        else if (arg == "--json" && ! tuning)
            cl.json = true;
        else if (arg == "--fine" && tuning)
            cl.fine = true;
        else if (arg == "--force" && tuning)
            cl.force = true;
        else if (arg == "--to" && tuning)
        {
            if (! value (text))
                return std::nullopt;
            if ((cl.targetNote = parseNote (text)) < 0)
            {
                error = "--to: not a note: '" + text + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--root" && tuning)
        {
            if (! value (text))
                return std::nullopt;
            if ((cl.rootNote = parseNote (text)) < 0)
            {
                error = "--root: not a note: '" + text + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--out" && tuning)
        {
            if (! value (cl.outputDir))
                return std::nullopt;
        }
        else if (arg == "--a4")
        {
            if (! value (text))
                return std::nullopt;
            if (! parseNumber (text, number) || number < 200.0 || number > 600.0)
            {
                error = "--a4: expected a frequency between 200 and 600 Hz";
                return std::nullopt;
            }
            cl.a4 = (float) number;
        }
        else if (arg == "--jobs" || arg == "-j")
        {
            if (! value (text))
                return std::nullopt;
            if (! text.containsOnly ("0123456789") || text.isEmpty() || text.getIntValue() < 1 || text.length() > 4)
            {
                error = "--jobs: expected a positive number";
                return std::nullopt;
            }
            cl.jobs = text.getIntValue();
        }
        else
        {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }

    if (cl.command == Command::help)
        return cl;
    if (tuning && cl.targetNote < 0)
    {
        error = "tune needs --to NOTE";
        return std::nullopt;
    }
    if (cl.paths.isEmpty())
    {
        error = "no PATH given";
        return std::nullopt;
    }
    return cl;
}

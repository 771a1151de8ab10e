#pragma once

#include "core/music/Notes.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// What the user asked tarvik-tune to do, parsed from its arguments.
struct CommandLine
{
    enum class Command
    {
        analyse,
        tune,
        help,
        version
    };

    Command command = Command::help;
    std::vector<std::string> paths; // raw bytes as given: names need not be UTF-8; "-" reads stdin
    bool json = false;
    bool quiet = false;        // the results and errors only: no summary, no notices
    bool verbose = false;      // --verbose: a line for every skipped file too
    int targetNote = -1;       // tune --to with an octave
    int targetKey = -1;        // tune --to with a pitch class only (0 = C .. 11 = B): the nearest one
    int rootNote = -1;         // tune --root; -1 = the detected root
    double rootHz = 0.0;       // tune --root 51.6Hz: the root's own frequency, from a tuner; 0 = a note name
    double targetHz = 0.0;     // tune --to 43.65Hz: the target is the note nearest it (against --a4)
    std::string targetText;    // tune --to as given, for the commands the report suggests
    bool fine = true;          // tune: land on the target's exact pitch; --keep-cents moves by whole
                               // semitones and keeps the sample's own offset (--fine: the default)
    bool force = false;        // tune --force; analyse --plot --force replaces plots
    bool keepTree = false;     // tune --keep-tree
    bool dryRun = false;       // tune --dry-run
    bool metadata = true;      // tune: smpl chunk with the root note unless --no-metadata
    bool floatSamples = false; // tune --float: 32-bit float WAV, which keeps samples beyond full scale
    enum class Resampler
    {
        bandLimited, // libsoxr's, where the build has it
        linear       // the window's own render, byte for byte
    };
    Resampler resampler = Resampler::bandLimited; // tune --resampler soxr|linear
    bool skipExisting = false;                    // tune --skip-existing: keep an existing output, report it skipped
    bool includeTuned = false;                    // tune --include-tuned: also tune files this tool wrote
    bool includeUnclear = false;                  // tune --include-unclear: also tune roots the analysis calls unclear
    bool includeLoops = false;                    // tune --include-loops: also tune loops and bounces (not one-shots)
    bool forceShift = false;                      // tune --force-shift: allow shifts beyond maxShift
    bool flats = false;                           // --flats: name notes with flats (Bb1), not sharps
    bool nullSeparated = false;                   // -0 / --null: paths on stdin end with NUL, not newline
    // tune --octaves: where --to KEY may land; by default the whole range the analysis reads,
    // so that a tom or a snare lands in its own octave rather than being dragged down to a kick's.
    static constexpr int defaultLowestOctave = 1, defaultHighestOctave = 3;
    int lowestOctave = defaultLowestOctave, highestOctave = defaultHighestOctave;
    std::string outputDir = "tuned";
    static constexpr const char* defaultOutputDir = "tuned";
    std::string rootsFile; // tune --roots: a root for each file, decided by ear; empty = none
    std::string plotDir;   // analyse --plot: where to draw each analysis; empty = none
    bool track = false;    // analyse --track: the pitch track in the JSON
    float a4 = Notes::standardA4Hz;
    int jobs = 0; // 0 = all cores

    // Parses argv[1..]; on failure returns nothing and sets error.
    static std::optional<CommandLine> parse (const std::vector<std::string>& args, juce::String& error);

    // A shift beyond noteShift semitones is said on the file's line (more than a fifth either
    // way changes how a drum sounds); beyond warnShift it is warned about; beyond maxShift it
    // is refused unless --force-shift: the render is then more artefact than sample.
    static constexpr double noteShift = 7.0, warnShift = 12.0, maxShift = 24.0;

    static juce::String usage();
    static juce::String usageHint();
    static juce::String version();
};

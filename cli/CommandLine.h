#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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
    juce::StringArray paths;
    bool json = false;
    int targetNote = -1;     // tune --to
    int rootNote = -1;       // tune --root; -1 = the detected root
    bool fine = false;       // tune --fine
    bool force = false;      // tune --force
    juce::String outputDir = "tuned";
    float a4 = 440.0f;
    int jobs = 0;            // 0 = all cores

    // Parses argv[1..]; on failure returns nothing and sets error.
    static std::optional<CommandLine> parse (const juce::StringArray& args, juce::String& error);

    static juce::String usage();
};

// "A1", "F#2", "Bb1", "C-1" or a MIDI number "33"; -1 when it is none of these or outside 0..127.
int parseNote (const juce::String& text);

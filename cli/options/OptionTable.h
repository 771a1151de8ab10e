#pragma once

#include "cli/options/CommandLine.h"

#include <string>
#include <vector>

// The tool's options, each once: its names, the commands that take it, its value, its line in
// the usage text and what it does. CommandLine::parse reads arguments against this table and
// CommandLine::usage() lists it, so the two cannot drift apart.
struct OptionSpec
{
    enum class Takes
    {
        flag, // no value
        text, // a value read as text
        path  // a file or folder name, kept as raw bytes; an empty one is refused
    };

    // What parse keeps across options, for the rules that join two of them.
    struct Seen
    {
        bool fine = false, keepCents = false, resampler = false;
    };

    // Where usage() lists it: under one command, among the options of both, or not at all
    // (an option its command's own text explains, or one kept for old scripts).
    enum class Listed
    {
        analyse,
        tune,
        common,
        unlisted
    };

    const char* name;   // "--out"
    const char* alias;  // "-q"; nullptr for none
    bool analyse, tune; // the commands that take it
    Takes takes;
    const char* valueName; // "DIR": how usage() names the value
    const char* pathKind;  // for a path: what the refusal of an empty one calls it ("folder")
    Listed listed;
    const char* help; // its lines in usage(); usage() indents the continuation lines
    // Applies the option with its value (raw bytes; empty for a flag). False with error set when
    // the value is refused.
    bool (*apply) (CommandLine&, Seen&, const std::string& value, juce::String& error);
};

const std::vector<OptionSpec>& optionTable();

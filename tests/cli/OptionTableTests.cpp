/*
 * Walks the option table once and holds each entry against three things: the reference document,
 * the usage text and the parser. The two texts are loaded up front and searched for every entry,
 * then a small command line is built for each command the entry accepts and must parse.
 * Expectations in the loop don't stop it, so one run reports every option that has drifted.
 */
#include "cli/options/CommandLine.h"
#include "cli/options/OptionTable.h"

#include <gtest/gtest.h>

#include <set>

// The option table is what the parser reads and what usage() lists; the table of options in
// the tool's reference (docs/tarvik-tune.md) is written by hand, so this is where the two meet.
TEST (OptionTable, EveryOptionIsParsedListedAndInTheReference)
{
    const auto reference = juce::File (TARVIK_SOURCE_DIR).getChildFile ("docs/tarvik-tune.md").loadFileAsString();
    // A missing file also loads as an empty string, so this stops here instead of failing once per
    // option.
    ASSERT_TRUE (reference.isNotEmpty());
    const auto usage = CommandLine::usage();

    std::set<std::string> names;
    for (const auto& option : optionTable())
    {
        const juce::String name (option.name);
        EXPECT_TRUE (names.insert (option.name).second) << "twice in the table: " << name;
        EXPECT_TRUE (option.analyse || option.tune) << name;

        // The space or closing backtick after the name keeps a longer option from standing in for
        // a shorter one: a row for --force-shift doesn't count for --force.
        const bool inReference = reference.contains ("\n| `" + name + " ") || reference.contains ("\n| `" + name + "`")
                                 || (option.alias != nullptr && reference.contains ("\n| `" + juce::String (option.alias) + "`"));
        EXPECT_TRUE (inReference || name == "--help") << name << " has no row in docs/tarvik-tune.md's table of options";
        if (option.listed != OptionSpec::Listed::unlisted)
        {
            EXPECT_NE (option.help, nullptr) << name;
            EXPECT_TRUE (usage.contains (name + (option.valueName != nullptr ? " " + juce::String (option.valueName) : "")))
                << name << " is not in the usage text";
        }

        // The parser takes each one for its commands, its value given both ways.
        for (const bool tuning : { false, true })
        {
            if (! (tuning ? option.tune : option.analyse) || name == "--help")
                continue;
            std::vector<std::string> args { tuning ? "tune" : "analyse" };
            // tune is refused without a target, so every option but --to itself gets one: --root
            // is tried as "tune --to A1 --root F1 kick.wav".
            if (tuning && name != "--to")
                args.insert (args.end(), { "--to", "A1" });
            // Options whose values are checked need a valid one: --octaves takes a rising range,
            // so "1" or "2-1" would be refused.
            const char* value = name == "--to" || name == "--root" ? "F1"
                                : name == "--octaves"              ? "1-2"
                                : name == "--a4"                   ? "440"
                                : name == "--jobs"                 ? "2"
                                : name == "--resampler"            ? "linear"
                                                                   : "x";
            args.push_back (option.name);
            if (option.takes != OptionSpec::Takes::flag)
                args.push_back (value);
            // analyse refuses --track on its own.
            if (name == "--track")
                args.push_back ("--json");
            if (name == "--force" && ! tuning)
                args.insert (args.end(), { "--plot", "plots" });
            args.push_back ("kick.wav");
            juce::String error;
            EXPECT_TRUE (CommandLine::parse (args, error).has_value())
                << name << (tuning ? " (tune): " : " (analyse): ") << error;
        }
    }
}

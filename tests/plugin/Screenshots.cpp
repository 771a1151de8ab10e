// Renders the plug-in's window headless into PNG files, one per state worth showing:
//   tarvik_screenshots [folder]            the states the README shows, as screenshot-<state>.png
//                                          (default: the project's docs/ folder)
//   tarvik_screenshots --golden [folder]   every state, as the golden reference <state>.png
//                                          (default: tests/plugin/golden/)
// scripts/update-golden.sh runs both.

#include "tests/plugin/WindowStates.h"

#include <juce_events/juce_events.h>

#include <cstring>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const bool golden = argc > 1 && std::strcmp (argv[1], "--golden") == 0;
    const int folderArgument = golden ? 2 : 1;
    const juce::File folder (argc > folderArgument ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[folderArgument])
                                                   : juce::File (golden ? TARVIK_GOLDEN_DIR : TARVIK_DOCS_DIR));
    folder.createDirectory();

    bool ok = true;
    for (const auto& state : WindowStates::all())
    {
        if (! golden && ! state.inDocs)
            continue;
        const auto file = folder.getChildFile ((golden ? juce::String() : juce::String ("screenshot-")) + state.name + ".png");
        const bool written = WindowStates::writePng (WindowStates::render (state), file);
        std::printf ("%s %s\n", written ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8());
        ok &= written;
    }
    return ok ? 0 : 1;
}

#pragma once

#include "plugin/ui/PluginEditor.h"

#include <functional>
#include <ostream>
#include <vector>

// The window's states worth a picture, each set up as a user meets it on a fresh processor and
// window. The screenshot tool writes them for docs/ and as the golden references under
// tests/plugin/golden/; the golden test renders them again and compares.
namespace WindowStates
{
struct State
{
    // The golden reference is "<name>.png"; a state the README shows is also
    // docs/screenshot-<name>.png.
    const char* name;
    bool inDocs;
    std::function<void (TarvikTunerAudioProcessor&, TarvikTunerAudioProcessorEditor&)> setUp;
};

const std::vector<State>& all();

// A test of a state is named by it.
inline void PrintTo (const State& state, std::ostream* os) { *os << state.name; }

// The window in that state at its own size, 880 × 720, as the software renderer paints it
// headless with the embedded faces.
juce::Image render (const State&);

// The PNG of a state's picture, or false when it cannot be written.
bool writePng (const juce::Image&, const juce::File&);
} // namespace WindowStates

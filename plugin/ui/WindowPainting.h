#pragma once

#include "plugin/ui/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

// The window's own chrome, drawn under its children (and the loading overlay over them), each
// part by the rectangles of EditorLayout. The children that change (labels, buttons, the key
// strip, the waveform, the knobs) draw themselves on top.
namespace WindowPainting
{
// A caption drawn with the window's face, shortened with an ellipsis when too wide.
void caption (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, float height, int style, juce::Colour colour,
              juce::Justification justification = juce::Justification::centredLeft);

// The title bar: the logo (or, without one, the bar icon), the product's name and its version.
void titleBar (juce::Graphics&, const EditorLayout&, const juce::Image& logo);

// The pitch panel: its background, the target boxes with their captions and the
// semitone-shift meter, which shows ±6 semitones either side of its centre.
void resultPanel (juce::Graphics&, const EditorLayout&, int semitoneShift);

// The waveform area's highlight while files a drop would load are dragged over the window.
void dragHighlight (juce::Graphics&, const EditorLayout&);

// The key panel with its heading and the readout strip under the key strip.
void keyPanel (juce::Graphics&, const EditorLayout&);

// The bottom bar, with the ROOT NOTE caption over the root controls once a sample is loaded.
void bottomBar (juce::Graphics&, const EditorLayout&, bool sampleLoaded);

// The sound-shaping area: its panel, the divider between the knob groups and their captions.
void shapingArea (juce::Graphics&, const EditorLayout&);

// Over the children while a sample is analysed: the waveform dimmed and a spinner that turns
// clockwise as phase (radians) grows.
void loadingOverlay (juce::Graphics&, const EditorLayout&, float phase);
} // namespace WindowPainting

#pragma once

#include "core/analysis/SampleAnalysis.h"

#include <juce_graphics/juce_graphics.h>

// A picture of one analysis, so that a producer can see why a file reads what it reads: the
// level envelope, the pitch track in cents against the reading, the stretch that was read
// shaded, the band a semitone either side of the reading with the share of the energy read
// that lies in it, and the reading itself in the title.
namespace AnalysisPlot
{
constexpr int width = 1200, height = 500;

// The colour the pitch track is drawn in (a check that a plot really holds a track looks for it).
juce::Colour trackColour();

// readingHz: the reading the track is measured against; 0 when there is none, and the track is
// then measured against the median of its own frames. The title is drawn as given.
juce::Image draw (const AnalysisTrace& trace, float readingHz, const juce::String& title);

// The image as PNG bytes.
juce::MemoryBlock toPng (const juce::Image& image);
} // namespace AnalysisPlot

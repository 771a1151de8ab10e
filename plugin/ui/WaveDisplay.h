#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The waveform panel: a mirrored peak envelope over a faint grid, a drop hint while empty,
// a highlighted border while files are dragged over the window, and a free-running playhead
// while PLAY is on. It knows nothing of the processor; the editor feeds it and repaints it.
class WaveDisplay
    : public juce::Component
    , private juce::Timer
{
public:
    WaveDisplay();
    ~WaveDisplay() override;

    void paint (juce::Graphics&) override;

    // One playhead step: advances and wraps the playhead while playing, then repaints.
    void timerCallback() override;

    bool dragHover = false;
    std::vector<float> peaks;
    float playhead = 0.0f;
    bool playing = false;

    static constexpr int timerPeriodMs = 16;
    static constexpr float playheadStep = 0.003f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveDisplay)
};

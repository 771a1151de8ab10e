#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A labelled rotary control: caption, slider and a readout kept in step with the slider.
// The owner attaches `slider` to a parameter and installs the look and feel on it.
class TarvikKnob : public juce::Component
{
public:
    // `suffix` picks the readout format: "s", "dB", "ct", or anything else for a bare number.
    TarvikKnob (const juce::String& name, const juce::String& suffix);
    ~TarvikKnob() override;

    void resized() override;

    // Reformats the readout from the slider's value. The owner calls it once after attaching
    // the slider, so a restored value shows before the first change.
    void updateValueLabel();

    // The readout text for a value under a suffix.
    static juce::String formatValue (double value, const juce::String& suffix);

    juce::Slider slider;
    juce::Label nameLabel;
    juce::Label valueLabel;
    juce::String suffix;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvikKnob)
};

/*
 * Stacks a caption, a rotary slider and a readout into one knob; a change of the slider's value
 * rewrites the readout in the format its unit selects.
 */
#include "plugin/ui/TarvikKnob.h"

#include "brand/Palette.h"

// Nothing here fills the readout: it stays blank until the slider's value first changes or
// updateValueLabel is called.
TarvikKnob::TarvikKnob (const juce::String& name, const juce::String& unitSuffix) : suffix (unitSuffix)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (slider);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setFont (Palette::font (9.0f, juce::Font::bold));
    nameLabel.setColour (juce::Label::textColourId, Palette::textMuted);
    nameLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (nameLabel);

    valueLabel.setFont (Palette::font (9.0f));
    valueLabel.setColour (juce::Label::textColourId, Palette::textSecondary);
    valueLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (valueLabel);

    // Host automation reaches the slider through its attachment on the message thread, so
    // this one callback covers mouse drags and automation alike.
    slider.onValueChange = [this] { updateValueLabel(); };
}

TarvikKnob::~TarvikKnob() = default;

void TarvikKnob::resized()
{
    // Heights follow from the width alone: at w = 60 the slider is a 52-pixel square from y = 14
    // to 66, where the readout starts, ending at 80. A knob shorter than w + 20 cuts the readout
    // off.
    const int w = getWidth();
    nameLabel.setBounds (0, 0, w, 14);
    slider.setBounds (4, 14, w - 8, w - 8);
    valueLabel.setBounds (0, w + 6, w, 14);
}

void TarvikKnob::updateValueLabel() { valueLabel.setText (formatValue (slider.getValue(), suffix), juce::dontSendNotification); }

juce::String TarvikKnob::formatValue (double value, const juce::String& unit)
{
    if (unit == "s")
        return juce::String (value, 2) + "s";
    if (unit == "dB")
        return juce::String (value, 1) + "dB";
    if (unit == "ct")
        return juce::String ((int) value) + "ct"; // truncation toward zero: -0.4 reads 0ct
    // A unit not matched above is left out of the text: 0.5 with "%" reads 0.50.
    return juce::String (value, 2);
}

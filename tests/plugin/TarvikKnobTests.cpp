/*
 * Checks a knob made of a name label, a rotary slider and a value label: its text formats, first
 * look, layout and link to a parameter. The readout is rewritten by updateValueLabel, called
 * directly or through the slider's change callback, so a silent slider change needs the direct
 * call.
 */
#include "tests/plugin/GuiTestSupport.h"

#include "brand/Palette.h"
#include "plugin/PluginProcessor.h"
#include "plugin/ui/TarvikKnob.h"

TEST (TarvikKnob, ReadoutFormats)
{
    struct Case
    {
        double value;
        const char* suffix;
        const char* expected;
    };
    // Seconds and unknown suffixes get two decimals, dB one, and ct is cut toward zero: -12.7
    // gives -12, and -0.4 gives 0 without a minus sign. The suffix match is case-sensitive, and an
    // unknown one such as "S" or "Hz" is left out of the text.
    const Case cases[] = {
        { 0.25, "s", "0.25s" },    { 1.0, "s", "1.00s" },   { 0.006, "s", "0.01s" },  { -6.0, "dB", "-6.0dB" },
        { 3.0, "dB", "3.0dB" },    { 2.26, "dB", "2.3dB" }, { -12.7, "ct", "-12ct" }, { 5.9, "ct", "5ct" },
        { 0.0, "ct", "0ct" },      { -0.4, "ct", "0ct" },   { 0.8, "", "0.80" },      { 0.8, "S", "0.80" },
        { 100.0, "Hz", "100.00" },
    };
    for (const auto& c : cases)
    {
        TarvikKnob knob ("X", c.suffix);
        // The range comes first because a slider clamps its value to the range in force.
        knob.slider.setRange (-100.0, 100.0);
        knob.slider.setValue (c.value, juce::dontSendNotification);
        knob.updateValueLabel();
        EXPECT_EQ (knob.valueLabel.getText(), juce::String (c.expected)) << c.value << " " << c.suffix;
    }
}

TEST (TarvikKnob, ConstructionSettings)
{
    TarvikKnob knob ("ATTACK", "s");
    EXPECT_EQ (knob.nameLabel.getText(), "ATTACK");
    EXPECT_TRUE (knob.valueLabel.getText().isEmpty()); // nothing until the owner's first update
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.nameLabel.findColour (juce::Label::textColourId), Palette::textMuted);
    EXPECT_EQ (knob.valueLabel.findColour (juce::Label::textColourId), Palette::textSecondary);
    EXPECT_TRUE (knob.nameLabel.getFont().isBold());
    EXPECT_FALSE (knob.valueLabel.getFont().isBold());
    EXPECT_FLOAT_EQ (knob.nameLabel.getFont().getHeight(), 9.0f);
}

TEST (TarvikKnob, LayoutFollowsTheWidth)
{
    // The slider is a square of the width less 4 px each side, 40 - 8 = 32. The value label starts
    // at 14 + 32 = 46, and the height left below 60 stays empty.
    TarvikKnob knob ("GAIN", "dB");
    knob.setSize (40, 100);
    EXPECT_EQ (knob.nameLabel.getBounds(), juce::Rectangle<int> (0, 0, 40, 14));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (4, 14, 32, 32));
    EXPECT_EQ (knob.valueLabel.getBounds(), juce::Rectangle<int> (0, 46, 40, 14));
}

TEST (TarvikKnob, ReadoutFollowsTheAttachedParameter)
{
    TarvikTunerAudioProcessor processor;
    TarvikKnob knob ("GAIN", "dB");
    // Declared after the knob, so it is destroyed first, while the slider it listens to still
    // exists.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, ParamID::gain, knob.slider);
    knob.updateValueLabel();
    const auto initial = knob.valueLabel.getText();
    EXPECT_EQ (initial, TarvikKnob::formatValue (processor.getParameterValue (ParamID::gain), "dB"));

    // As host automation would: the parameter moves, the attachment moves the slider on this
    // (the message) thread, and the slider's callback rewrites the readout.
    auto* gain = processor.apvts.getParameter (ParamID::gain);
    // The host-side setter takes a normalised 0 to 1 value, hence the conversion from dB.
    gain->setValueNotifyingHost (gain->convertTo0to1 (-6.0f));
    EXPECT_EQ (knob.valueLabel.getText(), "-6.0dB");

    // A drag goes the same way.
    knob.slider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueLabel.getText(), "3.0dB");
}

#pragma once

#include "brand/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window's dark theme. A text button's style follows the exact value of its own
// TextButton::buttonColourId (mint, buttonDark, accent, or anything else for the quiet
// toggle style), so the editor picks a style by giving a button a palette colour.
// Its text is drawn with Palette::font, which carries its own face, so this look and feel is
// only ever set on the window's components, never made the process's default.
class TarvikLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TarvikLookAndFeel();
    ~TarvikLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    // A toggle as the window's headings are marked: a dot, lit in the accent colour while on,
    // before its text, which is bright while on and muted while off.
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    // A tooltip as a small panel of the window, its text in the window's own face, so that it
    // looks, and draws, the same wherever the window runs.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // True when "Helvetica Neue" is drawn with the embedded face rather than a system one.
    bool usesEmbeddedFace() const { return Palette::usesEmbeddedFace(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvikLookAndFeel)
};

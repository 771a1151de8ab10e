#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's dark theme. A text button's style follows the exact value of its own
// TextButton::buttonColourId (mint, buttonDark, accent, or anything else for the quiet
// toggle style), so the editor picks a style by giving a button a palette colour.
//
// It also serves the window's one family, "Helvetica Neue". Linux has no such face, so an
// embedded Helvetica-metric face stands in for it there. JUCE 7 resolves typefaces through
// the default look and feel only, so whoever wants the embedded face must make this instance
// the default (the editor does, for as long as it lives).
class TarvikLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TarvikLookAndFeel();
    ~TarvikLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // True when "Helvetica Neue" is drawn with the embedded face rather than a system one.
    bool usesEmbeddedFace() const noexcept { return embeddedRegular != nullptr; }

private:
    // Null when the system has "Helvetica Neue" of its own.
    juce::Typeface::Ptr embeddedRegular, embeddedBold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvikLookAndFeel)
};

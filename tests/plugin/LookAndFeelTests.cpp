/*
 * Calls the drawing methods of TarvikLookAndFeel directly on small images and compares chosen
 * pixels with colours worked out from the palette. Buttons get most of the attention, since their
 * style is picked from the button's own colour: mint, dark, accent, or the default for the rest.
 * Hover and press are passed in as arguments, while the toggle is read from the button. The
 * remaining tests cover the colour table, the combo box, the knob and the size at which the
 * embedded font is drawn.
 */
#include "tests/plugin/GuiTestSupport.h"

#include "brand/Palette.h"
#include "plugin/ui/TarvikLookAndFeel.h"

#include <cmath>
#include <optional>

using GuiTest::over;
using GuiTest::pixelIs;

namespace
{
// Opaque and known, so the expected result of a translucent fill can be computed by blending over
// it.
const juce::Colour backdrop = Palette::windowBackground;

// Samples the gradient at the centre of the pixel row, hence the half: row 20 of 40 lies at 20.5 /
// 40 = 0.5125 of the way down.
juce::Colour verticalGradientAt (juce::Colour top, juce::Colour bottom, float height, int y)
{
    return top.interpolatedWith (bottom, ((float) y + 0.5f) / height);
}

// One button state, one pixel to look at in button coordinates, and the colour that pixel must
// have.
struct ButtonCase
{
    const char* name;
    juce::Colour buttonColour;
    bool toggled, hovered, pressed;
    juce::Point<int> probe;
    juce::Colour expected;
};

// A 100 × 40 button; probes away from the rounded corners and the outlines unless named.
std::vector<ButtonCase> buttonCases()
{
    const float h = 40.0f;
    // Opacity is applied to both ends of the gradient before blending with the backdrop, so a
    // pressed button at 0.8 lets a fifth of the backdrop through.
    const auto accentAt = [&] (int y, float opacity)
    {
        return over (backdrop, verticalGradientAt (Palette::accentLight.withMultipliedAlpha (opacity),
                                                   Palette::accentDeep.withMultipliedAlpha (opacity), h, y));
    };
    // A white film of 0x1a / 255, about 10 %, on the upper part of an accent button. Probes at row
    // 10 expect it and probes at row 30 do not.
    const auto glossed = [] (juce::Colour c) { return over (c, juce::Colours::white.withAlpha ((juce::uint8) 0x1a)); };

    // Column 0 hits the outline and row 38 the underline of a toggled default button. In the
    // default style the toggle wins over hover: toggled alone and toggled with hover expect the
    // same fill. Cases named "ignores" switch on the states that must have no effect and expect
    // the plain colour.
    return {
        { "mint fill",
          Palette::mint,
          false,
          false,
          false,
          { 50, 20 },
          verticalGradientAt (Palette::mintLight, Palette::mintDeep, h, 20) },
        { "mint ignores toggle, hover, press",
          Palette::mint,
          true,
          true,
          true,
          { 50, 30 },
          verticalGradientAt (Palette::mintLight, Palette::mintDeep, h, 30) },
        { "dark fill", Palette::buttonDark, false, false, false, { 50, 20 }, Palette::trackBackground },
        { "dark hover fill", Palette::buttonDark, false, true, false, { 50, 20 }, Palette::buttonDarkHover },
        { "dark outline", Palette::buttonDark, false, false, false, { 0, 20 }, Palette::outline },
        { "dark hover outline", Palette::buttonDark, false, true, false, { 0, 20 }, Palette::accent },
        { "dark ignores toggle and press", Palette::buttonDark, true, false, true, { 50, 20 }, Palette::trackBackground },
        { "accent below the gloss", Palette::accent, false, true, false, { 50, 30 }, accentAt (30, 1.0f) },
        { "accent gloss", Palette::accent, false, false, false, { 50, 10 }, glossed (accentAt (10, 1.0f)) },
        { "accent pressed at 80 %", Palette::accent, false, false, true, { 50, 30 }, accentAt (30, 0.8f) },
        { "accent pressed keeps the gloss", Palette::accent, false, false, true, { 50, 10 }, glossed (accentAt (10, 0.8f)) },
        { "default is transparent", Palette::barBackground, false, false, false, { 50, 20 }, backdrop },
        { "default hover", Palette::barBackground, false, true, false, { 50, 20 }, Palette::buttonDark },
        { "default toggled",
          Palette::barBackground,
          true,
          false,
          false,
          { 50, 20 },
          over (backdrop, Palette::accent.withAlpha ((juce::uint8) 0x1a)) },
        { "default toggled and hovered",
          Palette::barBackground,
          true,
          true,
          false,
          { 50, 20 },
          over (backdrop, Palette::accent.withAlpha ((juce::uint8) 0x1a)) },
        { "default toggled underline", Palette::barBackground, true, false, false, { 50, 38 }, Palette::accent },
        { "default untoggled has no underline", Palette::barBackground, false, true, false, { 50, 38 }, Palette::buttonDark },
        { "any other colour is the default style", juce::Colours::red, false, false, false, { 50, 20 }, backdrop },
    };
}
} // namespace

TEST (LookAndFeel, ButtonStylesFollowTheButtonsOwnColour)
{
    TarvikLookAndFeel laf;

    for (const auto& c : buttonCases())
    {
        juce::TextButton button;
        button.setSize (100, 40);
        button.setColour (juce::TextButton::buttonColourId, c.buttonColour);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        // The colour the framework passes in must not matter.
        const auto image = GuiTest::render (
            100, 40, backdrop,
            [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, juce::Colours::green, c.hovered, c.pressed); });
        // A tolerance of 3 absorbs the rounding of gradients and alpha blending.
        EXPECT_TRUE (pixelIs (image, c.probe.x, c.probe.y, c.expected, 3)) << c.name;
    }
}

TEST (LookAndFeel, ButtonWithoutItsOwnColourTakesTheDefaultStyle)
{
    TarvikLookAndFeel laf;
    juce::Component parent;
    juce::TextButton button;
    // The button has to be a real child, or a colour lookup that climbs to the parent would have
    // nothing to find and the test would prove nothing.
    parent.addChildComponent (button);
    // With no colour of its own, the button falls back on this look and feel, whose default button
    // colour is barBackground.
    button.setLookAndFeel (&laf);
    button.setSize (100, 40);
    // A parent's colour must not leak into the style choice.
    parent.setColour (juce::TextButton::buttonColourId, Palette::mint);

    // Mint is also passed as the background argument, so both wrong sources would give a mint
    // fill. Hover is on because the default style without it draws nothing that could be told from
    // the backdrop.
    const auto image = GuiTest::render (
        100, 40, backdrop, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, Palette::mint, true, false); });
    EXPECT_TRUE (pixelIs (image, 50, 20, Palette::buttonDark));
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, DegenerateButtonDrawsNothingOutsideItself)
{
    TarvikLookAndFeel laf;

    // One colour for each of the four styles, at sizes where insets, outlines and rounded corners
    // have no room left.
    for (auto colour : { Palette::mint, Palette::buttonDark, Palette::accent, Palette::barBackground })
        for (auto size : { juce::Point<int> (1, 30), juce::Point<int> (30, 1), juce::Point<int> (1, 1) })
        {
            juce::TextButton button;
            button.setSize (size.x, size.y);
            button.setColour (juce::TextButton::buttonColourId, colour);
            // Toggle, hover and press are on together, so the extra parts of each style are drawn
            // too.
            button.setToggleState (true, juce::dontSendNotification);

            const auto image = GuiTest::render (60, 60, backdrop,
                                                [&] (juce::Graphics& g)
                                                {
                                                    // The offset leaves a margin around the button in
                                                    // which stray pixels show.
                                                    g.setOrigin (10, 10);
                                                    laf.drawButtonBackground (g, button, colour, true, true);
                                                });
            const juce::Rectangle<int> inside (10, 10, size.x, size.y);
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x)
                {
                    // Only the outside is checked, with no tolerance. The assertion stops at the
                    // first bad pixel, which avoids thousands of failures from one stray fill.
                    if (! inside.contains (x, y))
                    {
                        ASSERT_TRUE (pixelIs (image, x, y, backdrop, 0)) << colour.toDisplayString (true);
                    }
                }
        }
}

TEST (LookAndFeel, ButtonTextColourRules)
{
    TarvikLookAndFeel laf;
    juce::Component holder;
    // Makes laf the default for the length of the test, so a button without colours of its own
    // finds the palette's values.
    GuiTest::ScopedDefaultLookAndFeel fonts (laf);

    struct Case
    {
        const char* name;
        // Empty means the colour is not set on the button, which differs from setting it to the
        // default value.
        std::optional<juce::Colour> buttonColour;
        std::optional<juce::Colour> textColour;
        bool toggled;
        juce::Colour expected;
    };
    // In the default style the text is muted until toggled, even if the button has a text colour;
    // once toggled it uses that colour, or textPrimary if none is set. The accent and dark styles
    // use the button's text colour, whatever the toggle says for dark.
    const Case cases[] = {
        { "no colours of its own, untoggled", {}, {}, false, Palette::textMuted },
        { "no colours of its own, toggled", {}, {}, true, Palette::textPrimary },
        { "bar colour untoggled ignores its text colour", Palette::barBackground, juce::Colours::white, false,
          Palette::textMuted },
        { "bar colour toggled uses its text colour", Palette::barBackground, juce::Colours::white, true, juce::Colours::white },
        { "accent style", Palette::accent, juce::Colours::white, false, juce::Colours::white },
        { "dark style", Palette::buttonDark, Palette::textMuted, true, Palette::textMuted },
    };

    for (const auto& c : cases)
    {
        // Wide letters with solid strokes give some pixels that the text covers almost fully.
        juce::TextButton button ("MMMM");
        holder.addChildComponent (button);
        button.setSize (80, 30);
        if (c.buttonColour)
            button.setColour (juce::TextButton::buttonColourId, *c.buttonColour);
        if (c.textColour)
            button.setColour (juce::TextButton::textColourOffId, *c.textColour);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        // On black, partly covered edge pixels can only be darker than the text, so the brightest
        // channel in the image stands for the text colour. Hover and press are both on and must
        // not change it.
        const auto image = GuiTest::render (80, 30, juce::Colours::black,
                                            [&] (juce::Graphics& g) { laf.drawButtonText (g, button, true, true); });
        const int expected = juce::jmax (c.expected.getRed(), c.expected.getGreen(), c.expected.getBlue());
        const int brightest = GuiTest::brightestChannel (image, { 0, 0, 80, 30 });
        // The margin of 12 allows for strokes that do not quite fill a pixel.
        EXPECT_NEAR (brightest, expected, 12) << c.name;
        holder.removeChildComponent (&button);
    }
}

TEST (LookAndFeel, ColourDefaults)
{
    TarvikLookAndFeel laf;
    // These are what components without their own colours fall back on. The menu highlight is the
    // only translucent entry, with alpha 0x33, which is 20 %.
    const std::pair<int, juce::Colour> expected[] = {
        { juce::ResizableWindow::backgroundColourId, Palette::windowBackground },
        { juce::TextButton::buttonColourId, Palette::barBackground },
        { juce::TextButton::textColourOffId, Palette::textPrimary },
        { juce::ComboBox::backgroundColourId, Palette::barBackground },
        { juce::ComboBox::textColourId, Palette::textPrimary },
        { juce::ComboBox::outlineColourId, Palette::outline },
        { juce::Label::textColourId, Palette::textPrimary },
        { juce::PopupMenu::backgroundColourId, Palette::barBackground },
        { juce::PopupMenu::textColourId, Palette::textPrimary },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x33ff6b1a) },
    };
    // Hexadecimal, because that is how JUCE's headers write colour ids.
    for (const auto& [id, colour] : expected)
        EXPECT_EQ (laf.findColour (id), colour) << std::hex << id;
}

TEST (LookAndFeel, ComboBoxFillOutlineAndArrow)
{
    TarvikLookAndFeel laf;
    juce::ComboBox box;
    // The arrow's area runs from x = 90 to 120, so column 104 is next to its middle. Row 14 falls
    // in the arrow and row 20 below its point, back on the fill.
    const auto image = GuiTest::render (120, 30, backdrop,
                                        [&] (juce::Graphics& g) { laf.drawComboBox (g, 120, 30, false, 90, 0, 30, 30, box); });
    EXPECT_TRUE (pixelIs (image, 50, 15, Palette::trackBackground));
    EXPECT_TRUE (pixelIs (image, 50, 0, Palette::outline));
    EXPECT_TRUE (pixelIs (image, 104, 14, Palette::accent)); // inside the arrow, just under its top edge
    EXPECT_TRUE (pixelIs (image, 104, 20, Palette::trackBackground));
}

TEST (LookAndFeel, KnobPointerPointsAtTheEndsOfTheRange)
{
    TarvikLookAndFeel laf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (100, 100);
    // The angles come from the slider itself, so the test follows its range instead of repeating
    // numbers.
    const auto params = slider.getRotaryParameters();

    // r = 46 around (50, 50); the pointer's tip disc sits 36 from the centre.
    const auto tipAt = [] (float angle)
    {
        // JUCE measures rotary angles clockwise from 12 o'clock, so x takes the sine and y the
        // negative cosine: angle 0 gives (50, 14). Rounding down names the pixel that contains the
        // point.
        return juce::Point<int> ((int) std::floor (50.0f + 36.0f * std::sin (angle)),
                                 (int) std::floor (50.0f - 36.0f * std::cos (angle)));
    };
    const auto startTip = tipAt (params.startAngleRadians);
    const auto endTip = tipAt (params.endAngleRadians);

    for (float position : { 0.0f, 1.0f })
    {
        const auto image = GuiTest::render (
            100, 100, backdrop,
            [&] (juce::Graphics& g)
            { laf.drawRotarySlider (g, 0, 0, 100, 100, position, params.startAngleRadians, params.endAngleRadians, slider); });
        const auto lit = position == 0.0f ? startTip : endTip;
        // The opposite end must stay clear of the accent colour, which rules out a pointer drawn
        // at both ends or a knob filled with accent.
        const auto dark = position == 0.0f ? endTip : startTip;
        EXPECT_TRUE (pixelIs (image, lit.x, lit.y, Palette::accent)) << position;
        EXPECT_GT (GuiTest::channelDistance (image.getPixelAt (dark.x, dark.y), Palette::accent), 100) << position;

        // The value arc (radius 44) covers the whole track at 1 and none of it at 0; at 12
        // o'clock the track lies at (50, 6), the middle of the sweep.
        const auto arcTop = position == 1.0f ? Palette::accent.withAlpha ((juce::uint8) 0xd9) : Palette::trackBackground;
        EXPECT_TRUE (pixelIs (image, 50, 6, over (backdrop, arcTop), 4)) << position;
        // Without the mouse there is no glow between the body (radius 40) and the arc.
        EXPECT_TRUE (pixelIs (image, 50, 91, backdrop)) << position;
    }
}

TEST (LookAndFeel, HelveticaNeueIsDrawnAtHelveticaSize)
{
    // No look and feel is installed anywhere: the font carries its face itself.
    TarvikLookAndFeel laf;
    // The measurements below belong to the embedded face, so they say nothing where the system's
    // own font is used.
    if (! laf.usesEmbeddedFace())
        GTEST_SKIP() << "the system has its own Helvetica Neue";

    // Both styles are checked, so a bold face of another family or size would show.
    for (int style : { (int) juce::Font::plain, (int) juce::Font::bold })
    {
        const auto font = Palette::font (100.0f, style);
        EXPECT_TRUE (font.getTypefacePtr()->getName().startsWith ("TeX Gyre Heros"));

        // Helvetica's capital H: 0.722 em wide plain and bold alike; the height is
        // ascent + descent = 1.165 em, so 100 units of height are 85.8 px per em.
        EXPECT_NEAR (font.getStringWidthFloat ("H"), 0.722f * 100.0f / 1.165f, 1.0f);

        // Cap height 0.718 em: measure the drawn glyph.
        const auto image = GuiTest::render (120, 120, juce::Colours::black,
                                            [&] (juce::Graphics& g)
                                            {
                                                g.setColour (juce::Colours::white);
                                                g.setFont (font);
                                                g.drawSingleLineText ("H", 10, 100);
                                            });
        // First and last row with ink. Both stay at -1 if nothing is drawn, which fails the checks
        // below.
        int top = -1, bottom = -1;
        // Scans one row at a time. The threshold of 128 counts a row only where a pixel is at
        // least about half lit, so faint antialiasing does not add to the height.
        for (int y = 0; y < 120; ++y)
            if (GuiTest::anyPixelDiffers (image, { 0, y, 120, 1 }, juce::Colours::black, 128))
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        // 0.718 × 85.8 is about 61.6 pixels, so the H should fill roughly rows 38 to 99.
        EXPECT_NEAR (bottom - top + 1, 0.718f * 100.0f / 1.165f, 2.0f);
        // The baseline at y = 100 is the lower edge of row 99, so a letter standing on it has its
        // last ink there.
        EXPECT_EQ (bottom, 99);
    }
}

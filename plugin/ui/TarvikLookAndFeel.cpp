/*
 * These methods paint the window's buttons, toggles, tooltips, combo boxes and knobs, mostly in
 * Palette colours over JUCE's dark scheme. JUCE calls them while a component paints, and they keep
 * no state: a look is worked out each time from the component's colours, toggle state and mouse
 * state. The constructor's default colours are part of that logic, because a text button without a
 * colour of its own resolves to them and so gets the quiet style. The two tooltip methods depend
 * on each other, one sizing the box for the text the other draws.
 */
#include "plugin/ui/TarvikLookAndFeel.h"

#include "brand/Palette.h"

#include <cmath>

// The dark scheme fills in every colour id first, so ids not set below keep JUCE's dark values.
// Setting buttonColourId to barBackground also decides how plain buttons are drawn:
// drawButtonBackground finds no match for it and takes its last branch, and drawButtonText mutes
// its text.
TarvikLookAndFeel::TarvikLookAndFeel() : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    setColour (juce::ResizableWindow::backgroundColourId, Palette::windowBackground);
    setColour (juce::TextButton::buttonColourId, Palette::barBackground);
    setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
    setColour (juce::ComboBox::backgroundColourId, Palette::barBackground);
    setColour (juce::ComboBox::textColourId, Palette::textPrimary);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::Label::textColourId, Palette::textPrimary);
    setColour (juce::PopupMenu::backgroundColourId, Palette::barBackground);
    setColour (juce::PopupMenu::textColourId, Palette::textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.withAlpha ((juce::uint8) 0x33));
}

TarvikLookAndFeel::~TarvikLookAndFeel() = default;

//==============================================================================
void TarvikLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isHovered,
                                              bool isPressed)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // The half-pixel inset puts a 1-pixel outline exactly on the outer pixels: a 100 by 24 button
    // gives a box from 0.5 to 99.5 across and 0.5 to 23.5 down. The lower limit of 0 keeps an
    // empty button from giving a negative size.
    const juce::Rectangle<float> box (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1));

    // Strokes of a degenerate box would spill half their width past the button's edge.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (0, 0, w, h);

    // The colour is looked up on the button and then in the look and feel, not in parent
    // components. The comparisons below are exact, so a palette colour with even its alpha changed
    // falls through to the quiet style.
    const auto style = button.findColour (juce::TextButton::buttonColourId, false);

    if (style == Palette::mint)
    {
        g.setGradientFill (juce::ColourGradient (Palette::mintLight, 0.0f, 0.0f, Palette::mintDeep, 0.0f, (float) h, false));
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (Palette::mint.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (box, 7.0f, 1.0f);
    }
    else if (style == Palette::buttonDark)
    {
        g.setColour (isHovered ? Palette::buttonDarkHover : Palette::trackBackground);
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (isHovered ? Palette::accent : Palette::outline);
        g.drawRoundedRectangle (box, 7.0f, 1.5f);
    }
    else if (style == Palette::accent)
    {
        // Pressing fades only the gradient, to 80 per cent; the sheen and the outline keep their
        // strength.
        const float opacity = isPressed ? 0.8f : 1.0f;
        g.setGradientFill (juce::ColourGradient (Palette::accentLight.withMultipliedAlpha (opacity), 0.0f, 0.0f,
                                                 Palette::accentDeep.withMultipliedAlpha (opacity), 0.0f, (float) h, false));
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        // A faint white sheen over the upper half, laid on the gradient and under the outline.
        g.fillRoundedRectangle (box.withHeight (box.getHeight() * 0.5f), 7.0f);
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (box, 7.0f, 1.0f);
    }
    else
    {
        const bool on = button.getToggleState();
        // The toggled state wins over hovering, so a button that is on looks the same under the
        // mouse. Off and not hovered, the fill is fully transparent and the background behind
        // shows.
        g.setColour (on ? Palette::accent.withAlpha ((juce::uint8) 0x1a)
                        : (isHovered ? Palette::buttonDark : juce::Colours::transparentBlack));
        g.fillRoundedRectangle (box, 5.0f);

        if (on)
        {
            g.setColour (Palette::accent);
            // The underline ends where the box does: at a height of 24 it runs from 21.5 to 23.5.
            g.fillRect (juce::Rectangle<float> (0.5f, box.getBottom() - 2.0f, box.getWidth(), 2.0f));
        }
    }
}

void TarvikLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (juce::TextButton::textColourOffId, false);

    // Text is muted only for the exact default colour while off. A button with some other
    // unmatched colour gets the quiet background but keeps its full text colour.
    if (button.findColour (juce::TextButton::buttonColourId, false) == Palette::barBackground && ! button.getToggleState())
        colour = Palette::textMuted;

    g.setColour (colour);
    g.setFont (Palette::font (11.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void TarvikLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHovered, bool)
{
    const bool on = button.getToggleState();
    const auto bounds = button.getLocalBounds().toFloat();
    // The same 8-pixel dot as a heading's, centred on the text's height.
    const juce::Rectangle<float> dot (0.0f, bounds.getCentreY() - 4.0f, 8.0f, 8.0f);

    if (on)
    {
        g.setColour (Palette::accent);
        g.fillEllipse (dot);
    }
    else
    {
        g.setColour (Palette::keyDotDim);
        g.fillEllipse (dot);
        // The ring is drawn half a pixel inside the dot, so the dot keeps its 8-pixel size whether
        // on or off.
        g.setColour (isHovered ? Palette::accent : Palette::textMuted);
        g.drawEllipse (dot.reduced (0.5f), 1.0f);
    }

    g.setColour (on ? Palette::textPrimary
                    : (isHovered ? Palette::textPrimary.withAlpha ((juce::uint8) 0xb3) : Palette::textMuted));
    // The text starts at 14, which leaves 6 pixels after the 8-pixel dot.
    g.setFont (Palette::font (10.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), bounds.withTrimmedLeft (14.0f), juce::Justification::centredLeft, false);
}

namespace
{
// Measuring and drawing must share this font; with different ones the text would no longer fit the
// width computed for it.
juce::Font tooltipFont() { return Palette::font (12.0f, juce::Font::bold); }
constexpr int tooltipPadding = 8, tooltipHeight = 24;
} // namespace

juce::Rectangle<int> TarvikLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // Rounded up so that the last glyph is not cut: text 90.2 wide gives 91 + 16 = 107.
    const int width = (int) std::ceil (tooltipFont().getStringWidthFloat (tipText)) + 2 * tooltipPadding;
    // Beside the mouse, on the side of the window with room for it.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - width - 12 : screenPos.x + 16;
    // With a 1000-pixel-wide parent and the mouse at x = 800, a tooltip 107 wide starts at 681 and
    // ends 12 pixels left of the mouse. The vertical choice works the same way.
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - tooltipHeight - 6 : screenPos.y + 10;
    // Moves the box inside the parent, and shrinks it if it is larger than the parent.
    return juce::Rectangle<int> (x, y, width, tooltipHeight).constrainedWithin (parentArea);
}

void TarvikLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Square: the tooltip window is opaque, so nothing of the window shows through corners.
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.fillAll (Palette::buttonDark);
    g.setColour (Palette::accent);
    g.drawRect (bounds, 1.0f);
    g.setColour (Palette::textPrimary);
    g.setFont (tooltipFont());
    g.drawText (text, bounds.reduced ((float) tooltipPadding, 0.0f), juce::Justification::centredLeft, false);
}

void TarvikLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (Palette::trackBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);

    // The arrow is placed from the right edge and the button rectangle JUCE passes is ignored. At
    // 100 by 24 its corners are (80, 10), (88, 10) and (84, 15).
    juce::Path arrow;
    arrow.addTriangle (w - 20.0f, h / 2.0f - 2.0f, w - 12.0f, h / 2.0f - 2.0f, w - 16.0f, h / 2.0f + 3.0f);
    g.setColour (Palette::accent);
    g.fillPath (arrow);
}

void TarvikLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 4.0f, (float) y + 4.0f, (float) juce::jmax (0, width - 8),
                                       (float) juce::jmax (0, height - 8));
    // Everything below scales from r. A 60 by 60 control gives r = 26: arcs at radius 24, body 20,
    // pointer tip 16.
    const float r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const auto c = area.getCentre();
    const bool active = slider.isMouseOverOrDragging();
    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (c.x, c.y, r - 2.0f, r - 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (Palette::trackBackground);
    g.strokePath (track, arcStroke);

    // Angles run clockwise from twelve o'clock. With a start of 1.2 pi and an end of 2.8 pi,
    // position 0.5 gives 2 pi, straight up.
    const float angle = startAngle + position * (endAngle - startAngle);

    juce::Path valueArc;
    valueArc.addCentredArc (c.x, c.y, r - 2.0f, r - 2.0f, 0.0f, startAngle, angle, true);
    g.setColour (active ? Palette::accent : Palette::accent.withAlpha ((juce::uint8) 0xd9));
    g.strokePath (valueArc, arcStroke);

    const float bodyRadius = juce::jmax (0.0f, r - 6.0f);
    const juce::Rectangle<float> body (c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);

    // The light falls from the upper left.
    g.setGradientFill (juce::ColourGradient (Palette::knobFace, c.x - 0.3f * r, c.y - 0.3f * r, Palette::panelBackground,
                                             c.x + 0.3f * r, c.y + 0.3f * r, true));
    g.fillEllipse (body);
    g.setColour (Palette::knobRim);
    g.drawEllipse (body, 1.0f);

    // A soft highlight that has faded out by the distance of the knob's centre, leaving the rest
    // of the face as it was.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x1f), c.x - 0.2f * r, c.y - 0.4f * r,
                                             juce::Colours::transparentBlack, c.x, c.y, true));
    g.fillEllipse (body);

    // Sine gives x and cosine is subtracted from y because the angle starts at the top and y grows
    // downwards.
    const juce::Point<float> tip (c.x + (r - 10.0f) * std::sin (angle), c.y - (r - 10.0f) * std::cos (angle));
    g.setColour (Palette::accent);
    g.drawLine (c.x, c.y, tip.x, tip.y, 2.0f);
    g.fillEllipse (tip.x - 3.0f, tip.y - 3.0f, 6.0f, 6.0f);

    // Drawn last, so the glow tints the arcs as well as the body.
    if (active)
    {
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x1f));
        g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    }
}

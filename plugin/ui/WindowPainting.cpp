/*
 * These functions paint the fixed parts of the window: bars, panels, captions, the shift meter and
 * the loading spinner. Each takes its rectangles from an EditorLayout and the little state it
 * shows as arguments, and keeps nothing between calls. Within a function the order matters, since
 * fills cover what was drawn before them. The helpers also leave their last colour set in the
 * graphics context, which shapingArea relies on.
 */
#include "plugin/ui/WindowPainting.h"

#include "brand/Palette.h"

#include <cmath>

namespace WindowPainting
{
namespace
{
void wholeWidthLine (juce::Graphics& g, int y, int width, juce::Colour colour)
{
    if (width <= 0)
        return;
    g.setColour (colour);
    g.fillRect (0, y, width, 1);
}

// A rounded panel in the panel colour with its one-pixel outline.
void panel (juce::Graphics& g, juce::Rectangle<int> area, float corner)
{
    const auto box = area.toFloat();
    g.setColour (Palette::panelBackground);
    g.fillRoundedRectangle (box, corner);
    g.setColour (Palette::outline);
    // Drawn half a pixel inside so that the outline stays within the area. The outline colour is
    // still set on return.
    g.drawRoundedRectangle (box.reduced (0.5f), corner, 1.0f);
}

void barIcon (juce::Graphics& g, juce::Rectangle<int> square)
{
    static constexpr float heights[7] = { 0.35f, 0.55f, 0.75f, 1.0f, 0.75f, 0.55f, 0.35f };
    // The bars stand two pixels above the square's bottom; the middle one is 25.5 high.
    const float baseline = (float) (square.getBottom() - 2);

    for (int i = 0; i < 7; ++i)
    {
        const float barHeight = 25.5f * heights[i];
        // Bars 3 wide at steps of 4.5 leave gaps of 1.5 and span 30 pixels in all. The size is
        // fixed; only the square's left and bottom edges are used.
        const float x = (float) square.getX() + 4.5f * (float) i;
        g.setGradientFill (juce::ColourGradient (Palette::cyan, x, baseline - barHeight, Palette::cyanDeep, x, baseline, false));
        g.fillRoundedRectangle (x, baseline - barHeight, 3.0f, barHeight, 1.5f);
        g.setColour (Palette::cyan.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (x + 0.25f, baseline - barHeight + 0.25f, 2.5f, juce::jmax (0.0f, barHeight - 0.5f), 1.5f, 0.5f);
    }
}
} // namespace

void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height, int style,
              juce::Colour colour, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (Palette::font (height, style));
    g.drawText (text, area.toFloat(), justification, true);
}

void titleBar (juce::Graphics& g, const EditorLayout& layout, const juce::Image& logo)
{
    g.setColour (Palette::barBackground);
    g.fillRect (layout.titleBar);

    const auto square = layout.logo;
    // An invalid image has no size, so this check also keeps the divisions below from dividing by
    // zero.
    if (logo.isValid())
    {
        const float side = (float) square.getWidth();
        const float iw = (float) logo.getWidth();
        const float ih = (float) logo.getHeight();
        const float s = juce::jmin (side / iw, side / ih, 1.0f); // shrink to fit, never enlarge
        // A 120 by 60 logo in a 30-pixel square gives s = 0.25, so it is drawn 30 by 15 and 7.5
        // pixels down. The target already has the image's proportions, so stretching to fit does
        // not distort it.
        g.drawImage (
            logo,
            { (float) square.getX() + (side - s * iw) / 2.0f, (float) square.getY() + (side - s * ih) / 2.0f, s * iw, s * ih },
            juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        barIcon (g, square);
    }

    caption (g, "TARVIK", layout.titleWord, 14.0f, juce::Font::bold, juce::Colours::white);
    caption (g, "TUNER", layout.tunerWord, 14.0f, juce::Font::bold, Palette::accent);
    caption (g, "v1.0", layout.version, 9.0f, juce::Font::plain, Palette::textMuted);
    // getBottom is the first row below the bar, so this line lies just under it; bottomBar draws
    // its line on the bar's own top row.
    wholeWidthLine (g, layout.titleBar.getBottom(), layout.width, Palette::outline);
}

void resultPanel (juce::Graphics& g, const EditorLayout& layout, int semitoneShift)
{
    panel (g, layout.pitchPanel, 8.0f);
    for (const auto& box : layout.readoutBoxes)
        panel (g, box, 6.0f);

    caption (g, "TARGET KEY", layout.targetKeyCaption, 8.0f, juce::Font::plain, Palette::textMuted);
    caption (g, "TARGET HZ", layout.targetHzCaption, 8.0f, juce::Font::plain, Palette::textMuted);
    caption (g, "SEMITONE SHIFT", layout.shiftCaption, 8.0f, juce::Font::plain, Palette::textMuted);

    // The meter: a bar from the track's centre to the marker, the thumb, and the centre tick
    // drawn last so that it shows over the thumb at a shift of 0.
    const auto track = layout.shiftMeter.toFloat();
    const float centre = track.getCentreX();
    // A shift of 0 gives 0.5 and +3 gives 0.75. From 6 semitones either way the limit holds the
    // marker at the end of the track.
    const float p = juce::jlimit (0.0f, 1.0f, (float) semitoneShift / 12.0f + 0.5f);
    g.setColour (Palette::trackBackground);
    g.fillRoundedRectangle (track, 2.0f);

    const float m = track.getX() + track.getWidth() * p;
    if (std::abs (m - centre) > 0.5f)
    {
        g.setColour (Palette::accent);
        // For a downward shift the marker is left of the centre, so the bar starts at whichever of
        // the two is smaller.
        g.fillRoundedRectangle (juce::jmin (m, centre), track.getY(), std::abs (m - centre), track.getHeight(), 2.0f);
    }
    g.setColour (juce::Colours::white);
    // The thumb and the tick use fixed offsets that centre both 2.5 pixels below the track's top,
    // the middle of a track 5 pixels high. A meter of another height needs new offsets.
    g.fillEllipse (m - 5.0f, track.getY() - 3.0f, 11.0f, 11.0f);
    g.setColour (Palette::textMuted);
    g.fillRect ((int) centre - 1, layout.shiftMeter.getY() - 2, 2, 9);
}

void dragHighlight (juce::Graphics& g, const EditorLayout& layout)
{
    // Only the outer edge stays visible around the wave display, which draws its own border.
    const auto waveform = layout.waveform.toFloat();
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x1f));
    g.fillRoundedRectangle (waveform, 8.0f);
    g.setColour (Palette::accent);
    // The stroke is 2 pixels wide on a line half a pixel inside, so it reaches half a pixel beyond
    // the waveform's rectangle.
    g.drawRoundedRectangle (waveform.reduced (0.5f), 8.0f, 2.0f);
}

void keyPanel (juce::Graphics& g, const EditorLayout& layout)
{
    // The panel's fill is opaque to what follows only if it comes first, so it is painted before
    // the dot, captions and summary bar.
    panel (g, layout.keyPanel, 8.0f);
    g.setColour (Palette::accent);
    g.fillEllipse (layout.keyHeadingDot.toFloat());
    caption (g, "TUNE TO KEY", layout.keyHeading, 10.0f, juce::Font::bold, Palette::textPrimary);
    caption (g, "OCTAVE", layout.octaveCaption, 9.0f, juce::Font::plain, Palette::textMuted, juce::Justification::centredRight);

    g.setColour (Palette::insetBackground);
    g.fillRoundedRectangle (layout.summaryBar.toFloat(), 5.0f);
    caption (g, "DETECTED", layout.summaryDetectedCaption, 7.5f, juce::Font::plain, Palette::textMuted);
    caption (g, "TARGET", layout.summaryTargetCaption, 7.5f, juce::Font::plain, Palette::textMuted);
    caption (g, "SHIFT", layout.summaryShiftCaption, 7.5f, juce::Font::plain, Palette::textMuted);
    caption (g, "TARGET HZ", layout.summaryTargetHzCaption, 7.5f, juce::Font::plain, Palette::textMuted);
}

void bottomBar (juce::Graphics& g, const EditorLayout& layout, bool sampleLoaded)
{
    g.setColour (Palette::barBackground);
    g.fillRect (layout.bottomBar);
    wholeWidthLine (g, layout.bottomBar.getY(), layout.width, Palette::outline);
    caption (g, "WAV  -  AIFF  -  FLAC  -  MP3", layout.formatsCaption, 9.0f, juce::Font::plain, Palette::textMuted,
             juce::Justification::centredRight);

    // The caption appears only with a sample loaded; the rest of the bar is the same either way.
    if (sampleLoaded)
        caption (g, "ROOT NOTE", layout.rootCaption, 7.5f, juce::Font::bold, Palette::textMuted);
}

void shapingArea (juce::Graphics& g, const EditorLayout& layout)
{
    const int W = layout.width;
    const int H = layout.height;

    g.setColour (Palette::windowBackground);
    g.fillRect (layout.shapingArea);
    wholeWidthLine (g, layout.shapingArea.getY(), W, Palette::outline);
    panel (g, layout.shapingPanel, 8.0f);

    // The divider sits at the centre of the knob row, between the envelope and the tone group.
    const int top = layout.shapingPanel.getY() + 4;
    // No colour is set here: the divider uses the outline colour that panel left behind, so a
    // drawing call put in between could change it. With a panel top of 500 and a window height of
    // 600 it runs from 504 to 592. The check skips it when there is no height left.
    if (H - 8 > top)
        g.fillRect (W / 2 - 4, top, 1, H - 8 - top);

    caption (g, "ENVELOPE", layout.envelopeCaption, 8.0f, juce::Font::bold, Palette::textMuted);
    caption (g, "SOUND SHAPING", layout.shapingCaption, 8.0f, juce::Font::bold, Palette::textMuted);
}

void loadingOverlay (juce::Graphics& g, const EditorLayout& layout, float phase)
{
    const auto waveform = layout.waveform.toFloat();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (waveform, 8.0f);

    const juce::Point<float> c (waveform.getCentreX(), waveform.getCentreY());

    // The brightest spoke leads, so the spinner turns clockwise as the phase grows.
    for (int k = 0; k < 8; ++k)
    {
        // Eight spokes stand 45 degrees apart, with the phase in radians. Since y grows downwards,
        // a larger angle lies further clockwise.
        const float a = phase + (float) k * juce::MathConstants<float>::pi / 4.0f;
        // Counting from k + 1 keeps the first spoke visible: alpha climbs from 32 at k = 0 to 255
        // at k = 7.
        const auto alpha = (juce::uint8) juce::roundToInt (255.0f * (float) (k + 1) / 8.0f);
        g.setColour (Palette::accent.withAlpha (alpha));
        g.drawLine (c.x + 18.0f * std::cos (a), c.y + 18.0f * std::sin (a), c.x + 28.0f * std::cos (a),
                    c.y + 28.0f * std::sin (a), 2.5f);
    }

    g.setColour (Palette::textMuted);
    g.setFont (Palette::font (11.0f, juce::Font::plain));
    // The text follows the waveform's centre across, cut to a whole pixel, but its height in the
    // window is the fixed 232.
    g.drawText ("Analysing pitch...", juce::Rectangle<float> ((float) (int) (c.x - 80.0f), 232.0f, 160.0f, 16.0f),
                juce::Justification::centred, true);
}
} // namespace WindowPainting

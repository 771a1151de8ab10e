/*
 * The panel draws its whole picture from a few public fields: the peaks, the playhead, and the
 * playing and drag flags. Assigning a field does not redraw anything, so whoever changes one must
 * also call repaint. Only the timer repaints by itself, and only while playing is set, after it
 * has moved the playhead.
 */
#include "plugin/ui/WaveDisplay.h"

#include "brand/Palette.h"

// The timer runs for the panel's whole life; the playing flag, not the timer, starts and stops the
// sweep.
WaveDisplay::WaveDisplay() { startTimer (timerPeriodMs); }

WaveDisplay::~WaveDisplay() { stopTimer(); }

void WaveDisplay::timerCallback()
{
    // Stopping leaves the playhead where it was, and playing again goes on from there unless the
    // owner resets it.
    if (! playing)
        return;

    // The playhead is not tied to the voice: it sweeps the width in about 5.3 s and starts over.
    playhead += playheadStep;
    // From 0 it takes 334 steps of 0.003 to pass 1, and 334 times 16 ms is about 5.3 s. The small
    // overshoot is dropped.
    if (playhead > 1.0f)
        playhead = 0.0f;
    repaint();
}

void WaveDisplay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float midY = h * 0.5f;

    g.setColour (Palette::insetBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));
    for (float x = 0.0f; x < w; x += 40.0f)
        g.drawVerticalLine ((int) x, 0.0f, h);
    for (float y = 0.0f; y < h; y += 40.0f)
        g.drawHorizontalLine ((int) y, 0.0f, w);

    g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x0f));
    g.drawHorizontalLine ((int) midY, 0.0f, w);

    if (peaks.empty())
    {
        g.setFont (Palette::font (13.0f));
        g.setColour (Palette::textFaint);
        g.drawText ("Drop 808 / Kick sample here", juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, true);
    }
    else
    {
        const auto count = peaks.size();
        // Each peak sits at the left of its own slot: 4 peaks over 400 pixels land at 0, 100, 200
        // and 300. The factor 0.88 below leaves a margin, so in a height of 200 a peak of 1
        // reaches from 12 to 188.
        const auto xAt = [&] (size_t i) { return (float) i * w / (float) count; };
        const auto topAt = [&] (size_t i) { return midY - peaks[i] * midY * 0.88f; };
        const auto bottomAt = [&] (size_t i) { return midY + peaks[i] * midY * 0.88f; };

        // The area is closed for filling, while the two edges stay open so that their strokes draw
        // no vertical line at the ends.
        juce::Path area, upper, lower;
        area.startNewSubPath (xAt (0), topAt (0));
        upper.startNewSubPath (xAt (0), topAt (0));
        lower.startNewSubPath (xAt (0), bottomAt (0));
        for (size_t i = 1; i < count; ++i)
        {
            area.lineTo (xAt (i), topAt (i));
            upper.lineTo (xAt (i), topAt (i));
            lower.lineTo (xAt (i), bottomAt (i));
        }
        // Returns along the bottom from right to left. The index is unsigned, so it is tested
        // before it is decremented; a test for i >= 0 would never end.
        for (size_t i = count; i-- > 0;)
            area.lineTo (xAt (i), bottomAt (i));
        area.closeSubPath();

        g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 0x38), 0.0f, 0.0f,
                                                 Palette::accent.withAlpha ((juce::uint8) 0x0a), w, 0.0f, false));
        g.fillPath (area);

        const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 0xf2), 0.0f, 0.0f,
                                                 Palette::accent.withAlpha ((juce::uint8) 0x26), w, 0.0f, false));
        g.strokePath (upper, stroke);
        g.strokePath (lower, stroke);
    }

    if (playing)
    {
        const float px = playhead * w;

        g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 0x66), px, 0.0f,
                                                 juce::Colours::transparentBlack, px + 20.0f, 0.0f, false));
        // The glow starts 6 pixels before the playhead, where the gradient holds its first colour,
        // and fades out over the 20 pixels after it.
        g.fillRect (px - 6.0f, 0.0f, 26.0f, h);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
        g.drawVerticalLine ((int) px, 0.0f, h);

        juce::Path marker;
        marker.addTriangle (px - 5.0f, 0.0f, px + 5.0f, 0.0f, px, 8.0f);
        g.setColour (Palette::accent);
        g.fillPath (marker);
    }

    if (dragHover)
    {
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 8.0f, 2.0f);
    }
    else
    {
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);
    }
}

/*
 * Draws the octave over the component's whole area and turns a click into a pitch class. A click
 * passes through keyAt into selectedKey and on to the owner's callback; paint highlights whichever
 * key selectedKey names.
 */
#include "plugin/ui/KeyStrip.h"

#include "brand/Palette.h"

KeyStrip::KeyStrip() = default;

KeyStrip::~KeyStrip() = default;

int KeyStrip::keyAt (juce::Point<int> position) const
{
    const float k = (float) getWidth() / 7.0f;
    const float x = (float) position.x;

    // Black keys are tested first because they overlap the white ones. In a 700 by 100 strip the
    // first spans x 70 to just under 130, so (75, 10) gives 1 but (75, 60) gives 0.
    if ((float) position.y < 0.56f * (float) getHeight())
    {
        const float bw = 0.6f * k;
        for (int j = 0; j < 5; ++j)
        {
            const float left = (float) bBoundary[j] * k - bw / 2.0f;
            if (left <= x && x < left + bw)
                return bMidi[j];
        }
    }

    // A strip without width must not divide by zero, and the clamp gives points beyond either end
    // the nearest white key.
    const int i = k > 0.0f ? (int) (x / k) : 0;
    return wMidi[juce::jlimit (0, 6, i)];
}

void KeyStrip::mouseDown (const juce::MouseEvent& event)
{
    // Set before the callback, since the owner may answer with setSelectedKey and its value must
    // win.
    selectedKey = keyAt (event.getPosition());
    if (onKeySelected)
        onKeySelected (selectedKey);
    repaint();
}

// The editor calls this from within onKeySelected, so reporting the key here would recurse.
void KeyStrip::setSelectedKey (int key)
{
    selectedKey = key;
    repaint();
}

void KeyStrip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float k = w / 7.0f;

    for (int i = 0; i < 7; ++i)
    {
        const float xi = (float) i * k;
        const bool selected = wMidi[i] == selectedKey;

        g.setColour (selected ? Palette::accent : Palette::trackBackground);
        g.fillRoundedRectangle (xi + 1.0f, 0.0f, k - 2.0f, h, 6.0f);
        g.setColour (selected ? Palette::accentSoft : Palette::whiteKeyOutline);
        // Inset by half the line's thickness, so the stroke ends exactly at the fill's edge.
        g.drawRoundedRectangle (xi + 1.5f, 0.5f, juce::jmax (0.0f, k - 3.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);

        if (selected)
        {
            // The glow reaches 3 units past the key and over its neighbours.
            g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x26));
            g.fillRoundedRectangle (xi - 2.0f, -3.0f, k + 4.0f, h + 6.0f, 8.0f);
        }

        g.setColour (selected ? juce::Colours::white : Palette::keyLabelDim);
        g.setFont (Palette::font (10.0f, juce::Font::bold));
        g.drawText (wName[i], juce::Rectangle<int> ((int) xi, (int) (h - 22.0f), (int) k, 14), juce::Justification::centred,
                    true);

        g.setColour (selected ? juce::Colours::white : Palette::keyDotDim);
        g.fillEllipse (xi + k / 2.0f - 3.0f, h - 10.0f, 6.0f, 6.0f);
    }

    // The same fractions as in keyAt; change both together, or clicks miss the drawn keys. Painted
    // after the white keys to lie on top.
    const float bw = 0.6f * k;
    const float bh = 0.56f * h;

    for (int j = 0; j < 5; ++j)
    {
        const float left = (float) bBoundary[j] * k - bw / 2.0f;
        const bool selected = bMidi[j] == selectedKey;

        g.setColour (selected ? Palette::accent : Palette::blackKey);
        g.fillRoundedRectangle (left, 1.0f, bw, bh, 4.0f);
        g.setColour (selected ? Palette::accentSoft : Palette::blackKeyOutline);
        g.drawRoundedRectangle (left + 0.5f, 1.5f, juce::jmax (0.0f, bw - 1.0f), juce::jmax (0.0f, bh - 1.0f), 4.0f, 1.0f);
    }
}

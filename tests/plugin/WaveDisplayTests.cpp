#include "tests/plugin/GuiTestSupport.h"

#include "brand/Palette.h"
#include "plugin/ui/TarvikLookAndFeel.h"
#include "plugin/ui/WaveDisplay.h"

using GuiTest::over;
using GuiTest::pixelIs;

namespace
{
const juce::Colour inset = Palette::insetBackground;
const juce::Colour gridOnInset = over (inset, juce::Colours::white.withAlpha ((juce::uint8) 0x08));

// The topmost and bottommost rows of a column that the envelope has visibly changed.
std::pair<int, int> envelopeExtent (const juce::Image& image, int x, int height)
{
    int top = -1, bottom = -1;
    for (int y = 2; y < height - 2; ++y)
    {
        const auto c = image.getPixelAt (x, y);
        // The accent tints red up against the grey insets and grid lines.
        if ((int) c.getRed() - (int) c.getBlue() > 12)
        {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    return { top, bottom };
}
} // namespace

TEST (WaveDisplay, EmptyPanelShowsGridCentreLineAndHint)
{
    TarvikLookAndFeel laf;
    GuiTest::ScopedDefaultLookAndFeel fonts (laf);
    WaveDisplay display;
    display.setSize (200, 120);
    const auto image = GuiTest::snapshot (display);

    // Vertical grid lines at 0, 40, 80, 120, 160 (probe rows clear of horizontals and text).
    for (int x = 0; x < 200; ++x)
    {
        const bool onGrid = x % 40 == 0 && x > 0; // x = 0 lies under the rounded border
        if (onGrid)
        {
            EXPECT_TRUE (pixelIs (image, x, 20, gridOnInset, 1)) << x;
        }
        else if (x > 8 && x < 192)
        {
            EXPECT_TRUE (pixelIs (image, x, 20, inset, 1)) << x;
        }
    }
    EXPECT_TRUE (pixelIs (image, 20, 40, gridOnInset, 1)); // horizontal at y = 40
    EXPECT_TRUE (pixelIs (image, 20, 80, gridOnInset, 1)); // horizontal at y = 80
    EXPECT_TRUE (pixelIs (image, 20, 60, over (inset, Palette::accent.withAlpha ((juce::uint8) 0x0f)), 1)); // centre line

    // The hint is drawn in the faint text colour across the middle, nowhere else.
    EXPECT_TRUE (GuiTest::anyPixelDiffers (image, { 10, 52, 180, 16 }, inset, 8));
    EXPECT_FALSE (GuiTest::anyPixelDiffers (image, { 10, 90, 180, 20 }, inset, 8));

    // The border: outline colour on the edge.
    EXPECT_TRUE (pixelIs (image, 100, 0, Palette::outline, 3));
}

TEST (WaveDisplay, EnvelopeStopsShortOfTheEdges)
{
    WaveDisplay display;
    display.setSize (200, 100);
    display.peaks.assign (100, 1.0f);
    const auto image = GuiTest::snapshot (display);

    // Full scale reaches midY ± 0.88 · midY: rows 6 to 94 (the outline adds under a pixel); the drop hint is gone.
    const auto [top, bottom] = envelopeExtent (image, 50, 100);
    EXPECT_NEAR (top, 6, 1);
    EXPECT_NEAR (bottom, 94, 1);
    EXPECT_TRUE (pixelIs (image, 50, 3, inset, 1));
    EXPECT_TRUE (pixelIs (image, 50, 97, inset, 1));

    // Half scale stops half way.
    display.peaks.assign (100, 0.5f);
    const auto half = envelopeExtent (GuiTest::snapshot (display), 50, 100);
    EXPECT_NEAR (half.first, 28, 1);
    EXPECT_NEAR (half.second, 72, 1);
}

TEST (WaveDisplay, SinglePeakShowsNoEnvelope)
{
    WaveDisplay display;
    display.setSize (200, 100);
    display.peaks = { 1.0f };
    const auto image = GuiTest::snapshot (display);
    for (int x = 4; x < 196; x += 8)
        EXPECT_EQ (envelopeExtent (image, x, 100).first, -1) << x;
}

TEST (WaveDisplay, PlayheadAdvancesWrapsAndStaysAtOne)
{
    WaveDisplay display;
    display.playhead = 0.5f;
    display.timerCallback();
    EXPECT_FLOAT_EQ (display.playhead, 0.5f); // not playing: nothing moves

    display.playing = true;
    display.timerCallback();
    EXPECT_FLOAT_EQ (display.playhead, 0.5f + 0.003f);

    const float almostOne = 1.0f - 0.003f;
    ASSERT_EQ (almostOne + 0.003f, 1.0f);
    display.playhead = almostOne;
    display.timerCallback();
    EXPECT_EQ (display.playhead, 1.0f);
    display.timerCallback();
    EXPECT_EQ (display.playhead, 0.0f);
}

TEST (WaveDisplay, PlayheadIsDrawnOnlyWhilePlaying)
{
    WaveDisplay display;
    display.setSize (200, 100);
    display.playhead = 0.5f; // px = 100

    const auto stopped = GuiTest::snapshot (display);
    EXPECT_TRUE (pixelIs (stopped, 100, 30, inset, 1));

    display.playing = true;
    const auto playing = GuiTest::snapshot (display);
    // The white line over the glow's start colour, and the marker at the top.
    const auto glowStart = over (inset, Palette::accent.withAlpha ((juce::uint8) 0x66));
    EXPECT_TRUE (pixelIs (playing, 100, 30, over (glowStart, juce::Colours::white.withAlpha ((juce::uint8) 0xe6)), 3));
    EXPECT_TRUE (pixelIs (playing, 97, 30, glowStart, 3)); // left of px the glow keeps its start colour
    EXPECT_TRUE (pixelIs (playing, 119, 30, inset, 4));    // the glow has faded 20 to the right
    EXPECT_TRUE (pixelIs (playing, 100, 2, Palette::accent, 3));
}

TEST (WaveDisplay, DragBorder)
{
    WaveDisplay display;
    display.setSize (200, 100);

    const auto normal = GuiTest::snapshot (display);
    EXPECT_TRUE (pixelIs (normal, 100, 0, Palette::outline, 3));
    EXPECT_TRUE (pixelIs (normal, 100, 1, inset, 1));

    display.dragHover = true;
    const auto hovered = GuiTest::snapshot (display);
    const auto border = over (inset, Palette::accent.withAlpha ((juce::uint8) 0x99));
    EXPECT_TRUE (pixelIs (hovered, 100, 1, border, 3));
    EXPECT_TRUE (pixelIs (hovered, 0, 50, border, 8));
}

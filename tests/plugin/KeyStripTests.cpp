/*
 * Drives a KeyStrip without a window or a real mouse: presses are built by hand and given to
 * mouseDown, and painting is read back pixel by pixel. The tests that depend on geometry give the
 * strip 700 × 100, so white key boundaries fall on multiples of 100 and coordinates can be read
 * straight off. Clicks are checked through both selectedKey and the callback, painting through
 * probes placed inside the keys and just outside the strip.
 */
#include "tests/plugin/GuiTestSupport.h"

#include "brand/Palette.h"
#include "plugin/ui/KeyStrip.h"

namespace
{
// A press at a point of the strip, as the framework would deliver it.
void pressAt (KeyStrip& strip, float x, float y)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> pos (x, y);
    const auto now = juce::Time::getCurrentTime();
    // The press position and time equal the current ones, with one click and no drag, so this
    // reads as the first moment of a plain left click. The strip is both event and originating
    // component, which makes x and y local to it.
    const juce::MouseEvent event (source, pos, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &strip, &strip, now, pos, now, 1, false);
    strip.mouseDown (event);
}
} // namespace

TEST (KeyStrip, HitTest)
{
    // 700 × 100: white keys 100 wide; black keys 60 wide and 56 high, centred on the boundaries.
    struct Case
    {
        const char* name;
        float x, y;
        // Semitones above C with black keys counted, so E is 4, F is 5 and B is 11.
        int expected;
    };
    // C# is centred on 100 and spans 70 to 130, left edge included and right edge not: x = 70
    // gives 1, x = 130 gives 2. Under the black keys the white boundary decides alone, and points
    // off either end clamp to C or B.
    const Case cases[] = {
        { "C# in its upper part", 100, 20, 1 },
        { "C below C#'s height", 95, 60, 0 },
        { "D below C#'s height", 105, 60, 2 },
        { "C# left edge is inside", 70, 55, 1 },
        { "left of C#", 69, 20, 0 },
        { "C# right edge is outside", 130, 20, 2 },
        { "D#", 200, 20, 3 },
        { "no black key between E and F", 295, 20, 4 },
        { "nor on F's side of that boundary", 305, 20, 5 },
        { "F#", 400, 10, 6 },
        { "G#", 500, 10, 8 },
        { "A#", 600, 10, 10 },
        { "gap between white keys belongs to the key on the right", 100, 90, 2 },
        { "last pixel of E", 299, 90, 4 },
        { "B", 650, 90, 11 },
        { "at the right edge", 700, 90, 11 },
        { "beyond the right edge", 900, 90, 11 },
        { "left of the strip", -5, 90, 0 },
        { "far left of the strip", -500, 90, 0 },
    };

    KeyStrip strip;
    strip.setSize (700, 100);
    std::vector<int> reported;
    // Collecting the calls instead of the last value lets the comparison below catch a missing
    // report as well as a double one. Three cases in a row expect 11, so pressing the key already
    // selected must report again.
    strip.onKeySelected = [&] (int key) { reported.push_back (key); };

    for (const auto& c : cases)
    {
        reported.clear();
        pressAt (strip, c.x, c.y);
        EXPECT_EQ (strip.selectedKey, c.expected) << c.name;
        EXPECT_EQ (reported, std::vector<int> { c.expected }) << c.name;
    }
}

TEST (KeyStrip, WithoutCallbackAClickStillMovesTheSelection)
{
    KeyStrip strip;
    strip.setSize (700, 100);
    // A new strip starts on A, so the press on C below is a visible change.
    EXPECT_EQ (strip.selectedKey, 9);
    pressAt (strip, 50, 90);
    EXPECT_EQ (strip.selectedKey, 0);
}

TEST (KeyStrip, SetSelectedKeyDoesNotReport)
{
    KeyStrip strip;
    bool called = false;
    strip.onKeySelected = [&] (int) { called = true; };
    strip.setSelectedKey (4);
    EXPECT_EQ (strip.selectedKey, 4);
    EXPECT_FALSE (called);
}

TEST (KeyStrip, OnlyTheSelectedKeyIsLit)
{
    KeyStrip strip;
    strip.setSize (700, 100);
    const auto backdrop = Palette::panelBackground;

    // A probe inside each key, clear of labels, dots, outlines and black keys.
    const int whiteProbeX[7] = { 50, 150, 250, 350, 450, 550, 650 };
    // There is no probe at 300 because E and F have no black key between them.
    const int blackProbeX[5] = { 100, 200, 400, 500, 600 };
    // Row 65 lies below the black keys, which end at 56, and row 30 lies within them.
    const int whiteY = 65, blackY = 30;

    // 12 is one past B, so the last round expects no key to be lit.
    for (int selection = 0; selection <= 12; ++selection)
    {
        strip.setSelectedKey (selection);
        const auto image = GuiTest::snapshot (strip, backdrop);

        for (int i = 0; i < 7; ++i)
        {
            const bool lit = KeyStrip::wMidi[i] == selection;
            // A lit key also lies under its own glow; an unlit neighbour may lie under it too.
            const auto glow = Palette::accent.withAlpha ((juce::uint8) 0x26);
            if (lit)
                EXPECT_TRUE (GuiTest::pixelIs (image, whiteProbeX[i], whiteY, GuiTest::over (Palette::accent, glow)))
                    << selection;
            else
                EXPECT_TRUE (GuiTest::pixelIs (image, whiteProbeX[i], whiteY, Palette::trackBackground)) << selection << " " << i;
        }
        for (int j = 0; j < 5; ++j)
        {
            const bool lit = KeyStrip::bMidi[j] == selection;
            // Read only for the failure message, to show the colour that was found.
            const auto probe = image.getPixelAt (blackProbeX[j], blackY);
            if (lit)
                EXPECT_TRUE (GuiTest::pixelIs (image, blackProbeX[j], blackY, Palette::accent)) << selection;
            else
                EXPECT_TRUE (GuiTest::pixelIs (image, blackProbeX[j], blackY, Palette::blackKey))
                    << selection << " " << j << probe.toDisplayString (true);
        }
    }
}

TEST (KeyStrip, SelectedWhiteKeyGlowReachesThreeUnitsBeyondIt)
{
    KeyStrip strip;
    strip.setSize (700, 100);
    strip.setSelectedKey (4); // E: x 200..300, no black key on its right
    juce::Image image (juce::Image::ARGB, 720, 120, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (Palette::panelBackground);
        // The image leaves 10 pixels around the strip, and paint is called directly, so what is
        // drawn outside the strip's own bounds stays visible.
        g.setOrigin (10, 10);
        strip.paint (g);
    }
    const auto glow = GuiTest::over (Palette::panelBackground, Palette::accent.withAlpha ((juce::uint8) 0x26));
    EXPECT_TRUE (GuiTest::pixelIs (image, 10 + 250, 10 - 2, glow));                     // above the key
    EXPECT_TRUE (GuiTest::pixelIs (image, 10 + 250, 10 - 4, Palette::panelBackground)); // beyond the glow
}

/*
 * Computes the window's rectangles in one constructor, by plain arithmetic on the width and
 * height. The editor builds a fresh layout from its current size both when it places its children
 * and when it paints, so panels and child components agree without stored state. Coordinates count
 * from the window's top left, not from a panel, so moving a panel means moving its contents here
 * too.
 */
#include "plugin/ui/EditorLayout.h"

EditorLayout::EditorLayout (int w, int h) : width (w), height (h)
{
    titleBar = { 0, 0, w, 46 };
    pitchPanel = { 12, 58, 396, 276 };
    // The right edge stays 12 pixels inside the window: 420 + (w - 432) = w - 12, so a width of
    // 880 gives 448.
    waveform = { 420, 58, w - 432, 276 };
    keyPanel = { 12, 358, w - 24, 160 };
    summaryBar = { 14, 476, w - 28, 30 };
    bottomBar = { 0, 530, w, 68 };
    shapingArea = { 0, 598, w, h - 598 };
    shapingPanel = { 12, 602, w - 24, h - 606 };
    readoutBoxes = { juce::Rectangle<int> (26, 213, 180, 88), juce::Rectangle<int> (214, 213, 188, 88) };

    logo = { 8, 8, 30, 30 };
    titleWord = { 44, 0, 60, 46 };
    tunerWord = { 98, 0, 56, 46 };
    version = { 152, 0, 36, 46 };

    status = { 26, 72, 260, 18 };
    detectedNote = { 26, 88, 160, 96 };
    detectedOctave = { 176, 138, 60, 46 };
    detectedHz = { 26, 186, 200, 18 };
    targetNote = { 30, 231, 180, 28 };
    targetHz = { 218, 231, 180, 22 };
    shift = { 30, 265, 180, 28 };
    inTune = { 218, 265, 200, 18 };
    targetKeyCaption = { 30, 219, 180, 12 };
    targetHzCaption = { 218, 219, 180, 12 };
    shiftCaption = { 30, 259, 180, 12 };
    shiftMeter = { 26, 208, 368, 5 };

    keyStrip = { 12, 386, w - 24, 100 };
    keepKey = { 162, 363, 72, 20 };
    showWhy = { 250, 363, 76, 20 };
    for (int i = 0; i < octaveCount; ++i)
        octaveButtons[(size_t) i] = { w - 252 + 40 * i, 354, 36, 24 };
    summaryDetected = { 20, 468, 72, 18 };
    summaryTarget = { 102, 468, 72, 18 };
    summaryShift = { 184, 468, 72, 18 };
    summaryTargetHz = { 266, 468, 92, 18 };
    keyHeadingDot = { 24, 369, 8, 8 };
    keyHeading = { 38, 365, 120, 16 };
    octaveCaption = { w - 304, 369, 48, 14 };
    summaryDetectedCaption = { 20, 466, 72, 12 };
    summaryTargetCaption = { 102, 466, 72, 12 };
    summaryShiftCaption = { 184, 466, 72, 12 };
    summaryTargetHzCaption = { 286, 466, 92, 12 };

    loadButton = { 12, 518, 160, 44 };
    exportButton = { 180, 518, 160, 44 };
    playButton = { 348, 518, 110, 44 };
    rootDown = { 474, 524, 28, 32 };
    rootValue = { 506, 524, 72, 32 };
    rootUp = { 582, 524, 28, 32 };
    rootAuto = { 614, 524, 46, 32 };
    formatsCaption = { w - 200, 542, 188, 14 };
    rootCaption = { 474, 538, 200, 11 };

    envelopeCaption = { 26, 608, 80, 11 };
    shapingCaption = { w / 2 + 10, 608, 120, 11 };

    // Above a height of 694 the knobs stop growing and half the spare height goes above them: 720
    // gives 84 by 108 at y = 587.
    const int m = juce::jmin (h, 694);
    const int knobWidth = m - 610;
    const int knobHeight = m - 586;
    const int y = (h - m) / 2 + 574;
    // 4202 is 7 × 610 less 68, the sum of the gaps the loop adds, so it must change with them; 880
    // by 720 starts at x = 112.
    int x = (w - 7 * m + 4202) / 2;
    for (int i = 0; i < knobCount; ++i)
    {
        knobs[(size_t) i] = { x, y, knobWidth, knobHeight };
        // A wider gap between the envelope group (attack to release) and the tone group.
        x += i == 3 ? knobWidth + 20 : knobWidth + 8;
    }
}

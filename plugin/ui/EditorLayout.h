#pragma once

#include "plugin/Parameters.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything in the window goes, in pixels, for a window of the given size: the panels
// that paint() draws and the children that resized() places, each rectangle written once. The
// window is 880 × 720; the right-hand parts and the knob row follow its width and height.
struct EditorLayout
{
    static constexpr int knobCount = 7;
    static constexpr int octaveCount = TargetRange::octaveCount;

    EditorLayout (int width, int height);

    int width, height;

    // Panels, drawn by paint() (and the waveform's overlays by paintOverChildren()).
    juce::Rectangle<int> titleBar, pitchPanel, waveform, keyPanel, summaryBar, bottomBar, shapingArea, shapingPanel;
    std::array<juce::Rectangle<int>, 2> readoutBoxes; // the target key and target Hz boxes

    // The title bar's logo square and texts.
    juce::Rectangle<int> logo, titleWord, tunerWord, version;

    // The pitch panel's texts, its captions and the semitone-shift meter's track.
    juce::Rectangle<int> status, detectedNote, detectedOctave, detectedHz, targetNote, targetHz, shift, inTune;
    juce::Rectangle<int> targetKeyCaption, targetHzCaption, shiftCaption, shiftMeter;

    // The key panel: its strip, the KEEP KEY and SHOW WHY toggles beside its caption, the
    // octave buttons and the summary line under the strip.
    juce::Rectangle<int> keyStrip, keepKey, showWhy;
    std::array<juce::Rectangle<int>, octaveCount> octaveButtons;
    juce::Rectangle<int> summaryDetected, summaryTarget, summaryShift, summaryTargetHz;
    juce::Rectangle<int> keyHeadingDot, keyHeading, octaveCaption;
    juce::Rectangle<int> summaryDetectedCaption, summaryTargetCaption, summaryShiftCaption, summaryTargetHzCaption;

    // The bottom bar's buttons and the root controls.
    juce::Rectangle<int> loadButton, exportButton, playButton, rootDown, rootValue, rootUp, rootAuto;
    juce::Rectangle<int> formatsCaption, rootCaption;

    // The sound-shaping panel's captions over its two knob groups.
    juce::Rectangle<int> envelopeCaption, shapingCaption;

    // The knob row, left to right; it shrinks with a shorter window and stays centred on the width.
    std::array<juce::Rectangle<int>, knobCount> knobs;
};

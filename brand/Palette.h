#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's named colours. Every part of the editor draws with these names, so that a
// shade is changed in one place; translucent variants are made with withAlpha (juce::uint8).
namespace Palette
{
inline const juce::Colour windowBackground { 0xff0a0a0c };
inline const juce::Colour barBackground { 0xff111114 };
inline const juce::Colour panelBackground { 0xff141418 };
inline const juce::Colour insetBackground { 0xff0c0c10 };
inline const juce::Colour trackBackground { 0xff1a1a22 };
inline const juce::Colour outline { 0xff2a2a35 };
inline const juce::Colour textPrimary { 0xffe8e8f0 };
inline const juce::Colour textSecondary { 0xff9a9aaa };
inline const juce::Colour textMuted { 0xff6a6a80 };
inline const juce::Colour textFaint { 0xff3a3a50 };
inline const juce::Colour accent { 0xffff6b1a };
inline const juce::Colour accentLight { 0xffff7f38 };
inline const juce::Colour accentDeep { 0xffd45510 };
inline const juce::Colour accentSoft { 0xffff8844 };
inline const juce::Colour mint { 0xff00e5a0 };
inline const juce::Colour mintLight { 0xff00ffb3 };
inline const juce::Colour mintDeep { 0xff00b37a };
inline const juce::Colour violet { 0xff9d6fff };
inline const juce::Colour cyan { 0xff00eeff };
inline const juce::Colour cyanDeep { 0xff0099cc };
inline const juce::Colour buttonDark { 0xff1e1e28 };
inline const juce::Colour buttonDarkHover { 0xff252530 };
inline const juce::Colour knobFace { 0xff2e2e3a };
inline const juce::Colour knobRim { 0xff3a3a48 };
inline const juce::Colour whiteKeyOutline { 0xff2a2a38 };
inline const juce::Colour blackKey { 0xff0e0e14 };
inline const juce::Colour blackKeyOutline { 0xff1a1a24 };
inline const juce::Colour keyLabelDim { 0xff5a5a70 };
inline const juce::Colour keyDotDim { 0xff2e2e3e };

// The one family the window asks for.
inline const juce::String fontFamily { "Helvetica Neue" };

// The window's family at a height, plain or bold (the window uses no other style). Linux has
// no "Helvetica Neue", so there the font carries an embedded Helvetica-metric face itself: it
// draws the same whatever look and feel is the process's default and whichever windows are
// open, and nothing outside the window is touched.
juce::Font font (float height, int styleFlags = juce::Font::plain);

// True when font() draws the embedded face rather than a system "Helvetica Neue".
bool usesEmbeddedFace();
} // namespace Palette
